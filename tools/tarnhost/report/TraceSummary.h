// The call log as a sysop reads it (--trace): the calls that show what the
// plug-in did with the host (files looked for, opened, read, deleted; the
// environment; keys waited for; menu functions; text sent), the caller's text
// from runs of putc_user joined into one quoted line, runs of fgetc counted,
// and the string and character helpers left out. --trace=all gives every call.
#pragma once
#include <string>
#include <vector>

namespace tarn {

class TraceSummary {
public:
    // The summary of decoded call log lines (the stand-in host's or TWDOS's).
    static std::vector<std::string> of(const std::vector<std::string>& callLog);
};

}  // namespace tarn
