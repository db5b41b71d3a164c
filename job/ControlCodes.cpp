#include "job/ControlCodes.h"

namespace job {

// Initialised data, not constructed: the image's data segment holds these values
// at every load.
int16_t closingPromptOwed = 1;
int16_t promptCodeState = CodeStateNone;

}  // namespace job
