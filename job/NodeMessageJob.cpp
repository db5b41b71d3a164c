#include "job/NodeMessageDelivery.h"
#include "job/PromptOutput.h"
#include "runtime/Runtime.h"

// The main entry's job; the host's three words carry nothing for it.
void runNodeMessageJob(int16_t, int16_t, int16_t) {
    job::PromptOutput output;
    job::deliverNodeMessage(output);
}
