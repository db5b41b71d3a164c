// The character and string services answered on the core's short way, while
// nobody keeps the call log, against the same calls logged: the same results,
// the same writes into the plug-in's memory, the same faults, the same bounds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/HostServices.h"
#include "runtime/ServiceSlots.h"
#include "tests/support/NativeHostFixture.h"

namespace tarn::test {
namespace {

// Runs the same calls on two hosts, one keeping the call log and one not, and compares what comes
// back: results as text, fault messages and the counts per service. The logged host is the
// reference, so several tests state no expected answer of their own and only demand that both
// agree. Calls go through runGuarded, which gives back the fault's message or an empty string.
// Pointers are turned into offsets first, because the buffers may lie at different addresses in
// the two runs.
std::string shown(const char* base, const char* p) {
    return p == nullptr ? "NULL" : "+" + std::to_string(p - base) + "=" + p;
}

// Every answer of a run of calls, in order, with the buffers strtok wrote.
std::vector<std::string> answers() {
    std::vector<std::string> out;
    // Mostly the characters on both sides of each range's edge, such as '/' and ':' around the
    // digits, then values above ASCII and above one byte.
    for (int c : std::vector<int>{-1, 0, '/', '0', '5', '9', ':', '@', 'A', 'F', 'G', '`', 'a', 'f', 'g', 'z', '{', 0x7F,
                                  0xE9, 0x1FF})
        out.push_back(std::to_string(c) + ": " + std::to_string(host::isdigit(static_cast<int16_t>(c))) + " " +
                      std::to_string(host::isxdigit(static_cast<int16_t>(c))) + " " +
                      std::to_string(host::toupper(static_cast<int16_t>(c))));
    // 65535, 65536 and -32768 lie at the edges of 16 bits, where a short way with other overflow
    // handling would show.
    for (const char* s : {"", "0", "  -12x", "+7", "\t\n 42", "65535", "65536", "-32768", "99999", "abc", "--1", "1 2"})
        out.push_back(std::string("[") + s + "] " + std::to_string(host::atoi(s)) + " " + std::to_string(host::strlen(s)));
    char line[] = ";;12;;3;45;";
    out.push_back(shown(line, host::strtok(line, ";")));
    // After "+2=12" these give "+6=3" and "+8=45", then the calls go on past the end of the text.
    for (int i = 0; i < 4; ++i) out.push_back(shown(line, host::strtok(nullptr, ";")));
    // Takes the whole array by size, so that the NULs strtok wrote over the delimiters are
    // compared too.
    out.push_back(std::string(line, sizeof line));
    char other[] = "a b";
    out.push_back(shown(other, host::strtok(other, "")));
    out.push_back(shown(other, host::strtok(nullptr, " ")));
    return out;
}

BbsSetup withLog(bool kept) {
    BbsSetup setup;
    setup.host.keepCallLog = kept;
    return setup;
}

TEST(HostQuietCalls, AnswerAndCountAsTheLoggedCallsDo) {
    std::vector<std::string> logged, quiet;
    std::array<std::uint64_t, 256> loggedCounts{}, quietCounts{};
    {
        NativeHost host(withLog(true));
        EXPECT_EQ(host.runGuarded([&] { logged = answers(); }), "");
        // Together with the empty log below, this proves that the two runs really differed in
        // logging.
        EXPECT_FALSE(host.log().empty());
        loggedCounts = host.core().callsBySlot();
    }
    {
        NativeHost host(withLog(false));
        EXPECT_EQ(host.runGuarded([&] { quiet = answers(); }), "");
        EXPECT_TRUE(host.log().empty());
        quietCounts = host.core().callsBySlot();
    }
    // Two empty lists would also be equal.
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(quiet, logged);
    // One call on line, four in the loop and two on other.
    EXPECT_EQ(quietCounts[host::kStrtok], 7u);
    EXPECT_EQ(quietCounts, loggedCounts);
}

// strtok ends a token by writing into the string: in memory the plug-in may
// only read (a string constant) the short way leaves that to the full call.
TEST(HostQuietCalls, StrtokOnReadOnlyTextAsTheLoggedCallDoes) {
    struct Case {
        const char* name;
        std::string (*call)();
    };
    // Static, so that the lambdas can use them without a capture and still become function
    // pointers. Ending "a" means writing over the ';' at index 1; "ab" already ends at the
    // string's own NUL.
    static const char kTwoTokens[] = "a;b";
    static const char kOneToken[] = ";;ab";
    const Case cases[] = {
        {"a token to end", [] { return std::to_string(host::strtok(const_cast<char*>(kTwoTokens), ";") - kTwoTokens); }},
        {"the last token", [] { return std::to_string(host::strtok(const_cast<char*>(kOneToken), ";") - kOneToken); }},
    };
    for (const Case& c : cases) {
        NativeHost logged(withLog(true)), quiet(withLog(false));
        std::string loggedAnswer, quietAnswer;
        const std::string loggedFault = logged.runGuarded([&] { loggedAnswer = c.call(); });
        EXPECT_EQ(quiet.runGuarded([&] { quietAnswer = c.call(); }), loggedFault) << c.name;
        // A fault leaves the call before the assignment, so both answers are then empty.
        EXPECT_EQ(quietAnswer, loggedAnswer) << c.name;
    }
    EXPECT_EQ(std::string(kTwoTokens), "a;b");
    EXPECT_EQ(std::string(kOneToken), ";;ab");
}

// A pointer the short way cannot read goes the full way, with its message.
TEST(HostQuietCalls, BadPointersEndTheRunWithTheLoggedCallsMessage) {
    // One fixed address for both hosts, so messages that contain it can be compared word for word.
    const auto* nowhere = reinterpret_cast<const char*>(std::uintptr_t{16});
    struct Case {
        const char* name;
        void (*call)(const char*);
    };
    const Case cases[] = {
        {"atoi", [](const char* p) { host::atoi(p); }},
        {"strlen", [](const char* p) { host::strlen(p); }},
        {"strtok text", [](const char* p) { host::strtok(const_cast<char*>(p), ";"); }},
        {"strtok delimiters", [](const char* p) {
             // The text is good and writable, which leaves the delimiters as the only bad pointer.
             char text[] = "a;b";
             host::strtok(text, p);
         }},
        {"atoi null", [](const char*) { host::atoi(nullptr); }},
    };
    for (const Case& c : cases) {
        NativeHost logged(withLog(true)), quiet(withLog(false));
        const std::string expected = logged.runGuarded([&] { c.call(nowhere); });
        // Without this, two calls that both passed would count as agreeing.
        EXPECT_NE(expected, "") << c.name;
        EXPECT_EQ(quiet.runGuarded([&] { c.call(nowhere); }), expected) << c.name;
    }
}

TEST(HostQuietCalls, CountAgainstTheBoundOnHostCalls) {
    for (bool kept : {true, false}) {
        BbsSetup setup = withLog(kept);
        setup.host.limits.hostCalls = 5;
        NativeHost host(setup);
        host.core().beginEntry();
        int made = 0;
        const std::string fault = host.runGuarded([&] {
            // made goes up only after a call returns, so the sixth call, which faults, leaves it
            // at 5.
            for (int i = 0; i < 10; ++i, ++made) host::isdigit('1');
        });
        EXPECT_EQ(made, 5) << "log kept: " << kept;
        EXPECT_NE(fault.find("more than 5 host calls"), std::string::npos) << fault;
    }
}

}  // namespace
}  // namespace tarn::test
