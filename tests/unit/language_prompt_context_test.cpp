// Constructing and destroying a PromptContext: the paths it builds, whether it
// trusts the index, and when it fails.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "host/core/HostCore.h"
#include "host/core/HostHeap.h"
#include "language/PromptCache.h"
#include "language/PromptContext.h"
#include "terminal/OutputStream.h"
#include "tests/session/language_files_fixture.h"
#include "tests/support/NativeHostFixture.h"

namespace {

using language::PromptContext;
using languagetest::FixtureFile;
using languagetest::kStepStart;

// The values double as subscripts into times[] in the test below, so the order of both must agree:
// None is 0 and takes the unused first slot, OneStepOlder is 3 and picks kStepStart - 2.
enum class Index { None, SameStep, Newer, OneStepOlder };

// The defaults describe a construction that succeeds with a trusted index. A case sets just the
// fields in which it differs, inputs and expectations alike, so a changed default reaches every
// case that leaves it alone.
struct ContextCase {
    const char* name;
    std::string directory = "C:\\LANG";
    std::string language = "ENGLISH";
    bool languageFile = true;
    std::size_t languageBytes = 0;   // 0: the whole file; else cut to this size
    Index index = Index::SameStep;
    bool stream = true;
    // Expected:
    int16_t status = 0;
    int16_t useIndex = 1;
    bool cache = true;
    std::string languagePath = "C:\\LANG\\ENGLISH.TWL";
    std::string indexPath = "C:\\LANG\\ENGLISH.TLI";
};

void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.name; }

std::vector<ContextCase> contextCases() {
    std::vector<ContextCase> cases;
    auto add = [&](ContextCase c) { cases.push_back(std::move(c)); };
    add({"index in the same two-second step"});
    {
        ContextCase c{"index written later"};
        c.index = Index::Newer;
        add(c);
    }
    {
        ContextCase c{"index one step older"};
        c.index = Index::OneStepOlder;
        c.useIndex = 0;
        add(c);
    }
    {
        ContextCase c{"no index"};
        c.index = Index::None;
        c.useIndex = 0;
        add(c);
    }
    {
        ContextCase c{"no language file"};
        // The index is still written with its usual time, yet useIndex is expected to be 0: an
        // index without its language file counts for nothing.
        c.languageFile = false;
        c.status = 1;
        c.useIndex = 0;
        c.cache = false;
        add(c);
    }
    {
        ContextCase c{"header cut short"};
        // One byte less than the header. It is read as a single item, so fread returns 0 items for
        // 814 bytes and construction fails although the file opened.
        c.languageBytes = 814;
        c.status = 1;
        c.useIndex = 0;
        c.cache = false;
        add(c);
    }
    {
        ContextCase c{"no stream"};
        // The status is 1, but useIndex and the cache keep their success values: a missing stream
        // does not stop the header from being read.
        c.stream = false;
        c.status = 1;
        add(c);
    }
    {
        ContextCase c{"directory with its backslash"};
        c.directory = "C:\\LANG\\";
        add(c);
    }
    {
        ContextCase c{"empty language name"};
        c.language = "";
        c.languageFile = false;
        c.status = 1;
        c.useIndex = 0;
        c.cache = false;
        c.languagePath = "C:\\LANG\\.TWL";
        c.indexPath = "C:\\LANG\\.TLI";
        add(c);
    }
    // 68 characters of directory with its backslash, 7 of name, 4 of extension.
    const std::string deep = "C:\\LANG\\" + std::string(59, 'D');
    {
        ContextCase c{"path of 79 characters"};
        c.directory = deep;
        c.languageFile = false;
        c.status = 1;
        c.useIndex = 0;
        c.cache = false;
        c.languagePath = deep + "\\ENGLISH.TWL";
        c.indexPath = deep + "\\ENGLISH.TLI";
        add(c);
    }
    {
        ContextCase c{"path of 80 characters"};
        // One more D makes 80 characters. Both paths are then expected empty and nothing is
        // opened, while at 79 they are built and the failure comes from the absent file.
        c.directory = deep + "D";
        c.status = 1;
        c.useIndex = 0;
        c.cache = false;
        c.languagePath = "";
        c.indexPath = "";
        add(c);
    }
    return cases;
}

class PromptContextConstruction : public ::testing::TestWithParam<ContextCase> {};

TEST_P(PromptContextConstruction, FillsTheContext) {
    const ContextCase& c = GetParam();
    tarn::BbsSetup setup;
    setup.systemDirectory = c.directory;
    setup.languageName = c.language;
    tarn::test::NativeHost host(setup);

    FixtureFile file;
    file.prompts = languagetest::generatedPrompts(3, 5);
    std::string bytes = file.bytes();
    if (c.languageBytes != 0) bytes.resize(c.languageBytes);
    if (c.languageFile) {
        host.drive().write("LANG\\ENGLISH.TWL", bytes);
        // One second into the two-second step. An index stamped kStepStart is thus a second older
        // than the language file and must still be trusted, while kStepStart - 2 falls in the step
        // before.
        host.drive().setModified("LANG\\ENGLISH.TWL", kStepStart + 1);
    }
    if (c.index != Index::None) {
        host.drive().write("LANG\\ENGLISH.TLI", file.index());
        const long long times[] = {0, kStepStart, kStepStart + 5, kStepStart - 2};
        host.drive().setModified("LANG\\ENGLISH.TLI", times[static_cast<int>(c.index)]);
    }

    std::string fault = host.runGuarded([&] {
        terminal::OutputStream stream;
        host.clearLog();
        // Taken after the stream exists and before the context does, so the comparison after the
        // inner block covers the context alone, once its destructor has run.
        const std::size_t heapBefore = host.core().heap().outstanding();
        {
            PromptContext context(c.stream ? &stream : nullptr);
            EXPECT_EQ(context.status(), c.status);
            EXPECT_EQ(context.useIndex(), c.useIndex);
            EXPECT_EQ(context.cache() != nullptr, c.cache);
            if (context.cache() != nullptr) {
                EXPECT_EQ(context.cache()->ownsItems(), 1);
                EXPECT_EQ(context.cache()->count(), 0);
            }
            EXPECT_EQ(context.stream(), c.stream ? &stream : nullptr);
            EXPECT_EQ(context.languagePath(), c.languagePath);
            EXPECT_EQ(context.indexPath(), c.indexPath);
            if (c.status == 0 || c.cache) EXPECT_EQ(context.promptCount(), 3);
            EXPECT_EQ(host.core().openFiles(), 0u) << "no file stays open";
        }
        EXPECT_EQ(host.core().heap().outstanding(), heapBefore) << "destruction gives back what was made";
    });
    EXPECT_EQ(fault, "");

    std::size_t opens = 0, headerReads = 0;
    for (const std::string& line : host.log()) {
        // rfind with position 0 is a prefix test, and its bool adds 1 for a match.
        opens += line.rfind("fopen(", 0) == 0;
        headerReads += line.rfind("fread(buf, 815, 1, FILE#1)", 0) == 0;
    }
    if (c.languagePath.empty()) {
        EXPECT_EQ(opens, 0u) << "a path that does not fit is never opened";
    } else {
        // One open even when an index is there: its age has to be judged without an fopen. An
        // absent language file still logs the attempt, but no header read follows.
        EXPECT_EQ(opens, 1u);
        EXPECT_EQ(headerReads, c.languageFile ? 1u : 0u) << "the header is one item of 815 bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptContextConstruction, ::testing::ValuesIn(contextCases()),
                         [](const ::testing::TestParamInfo<ContextCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts letters, digits and underscores here, so "no
                             // index" becomes no_index. Names must stay distinct after the
                             // replacement. The cast keeps negative values away from isalnum.
                             for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
