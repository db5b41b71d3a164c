// The host's option requests count as answered by the client's yes or no to
// each, and by nothing else: what libtelnet's telnet-client (which refuses
// everything) and inetutils telnet send, split anywhere, and commands that
// only look like answers (an 0xFF doubled as data, inside a subnegotiation).
#include <gtest/gtest.h>

#include <cstddef>
#include <libtelnet.h>
#include <string>

#include "tools/tarnhost/serve/TelnetAnswers.h"

namespace tarn::test {
namespace {

using namespace std::string_literals;

// What serve asks for.
TelnetAnswers serveRequests() {
    TelnetAnswers answers;
    for (const TelnetAnswers::Request r : {TelnetAnswers::Request{TELNET_WILL, TELNET_TELOPT_ECHO},
                                          {TELNET_WILL, TELNET_TELOPT_SGA}, {TELNET_DO, TELNET_TELOPT_SGA},
                                          {TELNET_WILL, TELNET_TELOPT_BINARY}, {TELNET_DO, TELNET_TELOPT_BINARY},
                                          {TELNET_DO, TELNET_TELOPT_NAWS}})
        answers.expect(r);
    return answers;
}

// libtelnet's telnet-client, as it answered serve: DO ECHO, then no to the rest.
const std::string kRefusals = "\xff\xfd\x01\xff\xfe\x03\xff\xfc\x03\xff\xfe\x00\xff\xfc\x00\xff\xfc\x1f"s;
// A client that agrees to all, with its window size.
const std::string kAgreements =
    "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;

struct Case {
    const char* name;
    std::string bytes;
    bool allIn;
};

TEST(TelnetAnswers, EachRequestIsAnsweredByTheClientsYesOrNoAndByNothingElse) {
    const Case cases[] = {
        {"every request refused", kRefusals, true},
        {"every request agreed to", kAgreements, true},
        {"the last answer missing", kRefusals.substr(0, kRefusals.size() - 3), false},
        {"the client's own requests for other options", "\xff\xfd\x18\xff\xfb\x18\xff\xfd\x20"s, false},
        // An answer to our WILL is a DO or DONT, never a WILL.
        {"the verbs the wrong way round", "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x1f"s,
         false},
        // Data 0xFF followed by bytes that would read as DO ECHO.
        {"a doubled 0xFF before DO's bytes", kRefusals.substr(3) + "\xff\xff\xfd\x01"s, false},
        {"an answer inside a subnegotiation", "\xff\xfa\x18\xff\xfd\x01\xff\xf0"s + kRefusals.substr(3), false},
        {"keys around the answers", "ab\r\n"s + kRefusals + "cd", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetAnswers whole = serveRequests();
        whole.scan(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(whole.allIn(), c.allIn);
        // The same bytes a read at a time, split after every byte.
        TelnetAnswers bytewise = serveRequests();
        for (char b : c.bytes) bytewise.scan(&b, 1);
        EXPECT_EQ(bytewise.allIn(), c.allIn);
    }
}

}  // namespace
}  // namespace tarn::test
