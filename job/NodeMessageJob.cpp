#include "runtime/Runtime.h"

// Until node message delivery lands the job does nothing.
void runNodeMessageJob(int16_t, int16_t, int16_t) {}
