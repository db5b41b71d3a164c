// What the stand-in host sends to the caller for the bytes the
// plug-in sends: each byte as it is, except a line feed that does not follow a
// carriage return, which goes out as CR LF. The plug-in sends a node message's
// line ends as lone LFs (it reads the file in text mode); a caller's terminal
// moves down on LF without returning, so a BBS host's output makes every new
// line CR LF. A CR LF already there is left alone, so the rule can be applied
// twice with the same result.
#pragma once
#include <string>
#include <string_view>

namespace tarn {

class CrLfTranslator {
public:
    static constexpr char kCarriageReturn = '\r';
    static constexpr char kLineFeed = '\n';

    // The bytes to send for these, following the bytes carried before.
    std::string carry(std::string_view sent);
    // The bytes to send for one whole output.
    static std::string of(std::string_view sent);

private:
    bool afterCarriageReturn_ = false;
};

}  // namespace tarn
