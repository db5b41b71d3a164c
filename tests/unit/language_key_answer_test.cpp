// What the prompts make of the key the host's wait_key_in answers with, also
// one that is not among the keys it was given (a host that lets another key
// through): the stand-in never answers so, so its wait_key_in is replaced here
// by one that answers with the key a case names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "language/PromptContext.h"
#include "language/ReadyPrompts.h"
#include "runtime/ServiceSlots.h"
#include "runtime/native/NativeAbi.h"
#include "terminal/ScreenState.h"
#include "terminal/StandardHandlers.h"
#include "tests/session/language_files_fixture.h"
#include "tests/support/NativeHostFixture.h"

namespace {

using languagetest::FixtureFile;
using tarn::test::NativeHost;

struct Answering {
    std::uint8_t key = 0;
    std::string offered;   // the keys the last wait was given
    unsigned waits = 0;
};
Answering answering;

std::uintptr_t answeringWaitKeyIn(std::uintptr_t keys) {
    ++answering.waits;
    answering.offered = reinterpret_cast<const char*>(keys);
    return answering.key;
}

// A host whose language file has prompt 1 asking Y or N and the more prompt
// (4) with Y, N and =; its wait_key_in answers with answering.key.
struct AnsweringHost {
    AnsweringHost() : host(setup()) {
        FixtureFile file;
        file.prompts = {{"Sure? ", "YN"}, {"two"}, {"three"}, {"More? ", "YN="}};
        host.drive().write("LANG\\ENGLISH.TWL", file.bytes());
        host.drive().write("LANG\\ENGLISH.TLI", file.index());
        terminal::screenState() = terminal::kInitialScreenState;
        realWaitKeyIn = tw_native_service_table[host::kWaitKeyIn];
        tw_native_service_table[host::kWaitKeyIn] = reinterpret_cast<void*>(&answeringWaitKeyIn);
    }
    ~AnsweringHost() { tw_native_service_table[host::kWaitKeyIn] = realWaitKeyIn; }
    static tarn::BbsSetup setup() {
        tarn::BbsSetup s;
        s.systemDirectory = "C:\\LANG\\";
        s.languageName = "ENGLISH";
        return s;
    }
    NativeHost host;
    void* realWaitKeyIn = nullptr;
};

TEST(PromptKeyAnswer, AKeyNotAmongTheHotKeysIsNone) {
    struct Case {
        std::uint8_t key;
        std::int16_t result;   // showPrompt's: the hot-key's place from 1, else 0
    };
    const Case cases[] = {{'Y', 1}, {'n', 2}, {'Q', 0}, {'=', 0}, {'\r', 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        AnsweringHost host;
        answering = Answering{};
        answering.key = c.key;
        std::int16_t result = -1;
        const std::string fault = host.host.runGuarded([&] {
            terminal::StandardChain chain;
            language::PromptContext context(&chain.stream);
            result = context.showPrompt(1, 1);
        });
        EXPECT_EQ(fault, "");
        EXPECT_EQ(answering.waits, 1u);
        EXPECT_EQ(answering.offered, "YN");
        EXPECT_EQ(result, c.result);
    }
}

TEST(PromptKeyAnswer, AtTheMorePromptAKeyNotOfferedContinues) {
    struct Case {
        std::uint8_t key;
        language::MoreAnswer answer;
    };
    const Case cases[] = {{'n', language::MoreStop},     {'=', language::MoreNonStop}, {'y', language::MoreContinue},
                          {'Q', language::MoreContinue}, {'S', language::MoreContinue}, {0, language::MoreContinue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        AnsweringHost host;
        answering = Answering{};
        answering.key = c.key;
        int answer = -1;
        const std::string fault = host.host.runGuarded([&] {
            terminal::StandardChain chain;
            answer = language::morePrompt(&chain.stream);
        });
        EXPECT_EQ(fault, "");
        EXPECT_EQ(answering.waits, 1u);
        EXPECT_EQ(answering.offered, "YN=\r");
        EXPECT_EQ(answer, c.answer);
    }
}

}  // namespace
