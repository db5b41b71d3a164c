#include "terminal/AnsiParameters.h"

#include "runtime/HostServices.h"

namespace terminal {

namespace {
const char kSeparator[] = ";";
}

int16_t parseAnsiParameters(int16_t* parameters, char* text) {
    int16_t count = 0;
    if (text[0] == kSeparator[0]) parameters[count++] = 0;
    // An empty text has no token; strtok need not be asked.
    if (text[0] == 0) return count;
    char* token = host::strtok(text, kSeparator);
    while (token != nullptr) {
        parameters[count++] = host::atoi(token);
        if (count >= kMaxAnsiParameters) break;
        token = host::strtok(nullptr, kSeparator);
    }
    return count;
}

}  // namespace terminal
