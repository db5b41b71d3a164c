/*
 * Gives the tracked screen its storage, starting top left on 80 columns by 25 rows.
 */
#include "terminal/ScreenState.h"

namespace terminal {

ScreenState theScreenState = kInitialScreenState;

}  // namespace terminal
