// The path helpers natively, through the stand-in host's string services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "hostio/PathHelpers.h"
#include "tests/support/NativeHostFixture.h"

namespace {

using tarn::test::NativeHostFixture;

constexpr char kSentinel = '~';
constexpr std::size_t kRoom = 160;

class PathHelpers : public NativeHostFixture {
protected:
    template <typename F>
    void guarded(F&& f) {
        EXPECT_EQ(host().runGuarded(std::forward<F>(f)), "");
    }
    // A destination filled with sentinels, to show any byte written past the result.
    void fill(char* buffer) { std::memset(buffer, kSentinel, kRoom); }
    // The bytes after the result's NUL, and after the source copied first, are untouched.
    void expectNothingPast(const char* buffer, const char* source = "") {
        std::size_t end = std::max(std::strlen(buffer), std::strlen(source)) + 1;
        for (std::size_t i = end; i < kRoom; ++i) ASSERT_EQ(buffer[i], kSentinel) << "byte " << i;
    }
};

struct ExtensionCase {
    const char* source;
    const char* extension;   // null: remove it
    const char* expected;
};

TEST_F(PathHelpers, ChangeExtensionReplacesOnlyARealExtension) {
    const ExtensionCase cases[] = {
        {"LANG.TWL", ".TLI", "LANG.TLI"},
        {"C:\\LANG\\ENGLISH.TWL", ".TLI", "C:\\LANG\\ENGLISH.TLI"},
        {"NEWS", ".ANS", "NEWS.ANS"},
        {"FILE.TEXT", ".ASC", "FILE.TEXT.ASC"},        // a five-character tail is no extension
        {"FILE.ABC", ".ASC", "FILE.ASC"},              // four characters with the dot still is
        {"C:\\A.B\\C", ".ASC", "C:\\A.B\\C.ASC"},      // a separator after the dot
        {"C:/A.B/C", ".ASC", "C:/A.B/C.ASC"},
        {"A.B.C", ".D", "A.B.D"},                      // the last dot counts
        {"FILE.", ".ASC", "FILE.ASC"},                 // a bare dot at the end
        {"FILE.TXT", nullptr, "FILE"},
        {"NEWS", nullptr, "NEWS"},
        {"C:\\A.B\\C", nullptr, "C:\\A.B\\C"},
    };
    for (const ExtensionCase& c : cases) {
        char out[kRoom];
        fill(out);
        char* result = nullptr;
        guarded([&] { result = hostio::changeExtension(out, c.source, c.extension); });
        EXPECT_EQ(result, out) << c.source;
        EXPECT_STREQ(out, c.expected) << c.source << " with " << (c.extension ? c.extension : "(null)");
        expectNothingPast(out, c.source);
    }
}

struct SplitCase {
    const char* path;
    const char* directory;   // directoryPart
    std::size_t nameAt;      // fileNamePart's offset into the path
};

TEST_F(PathHelpers, DirectoryAndNameSplitAtTheirOwnSeparators) {
    const SplitCase cases[] = {
        {"C:\\BBS\\NODE1.RA", "C:\\BBS\\", 7},
        {"NODE1.RA", ".\\", 0},
        {"C:NODE1.RA", ".\\", 0},       // a drive prefix is plain text
        {"C:/BBS/NEWS", "C:/BBS/", 7},
        {"A\\B/C\\D", "A\\B/C\\", 4},   // directoryPart at the last backslash, fileNamePart at the last slash
        {"C:\\BBS\\", "C:\\BBS\\", 7},
        {"", ".\\", 0},
    };
    for (const SplitCase& c : cases) {
        std::string directory;
        const char* name = nullptr;
        guarded([&] {
            directory = hostio::directoryPart(c.path);
            name = hostio::fileNamePart(c.path);
        });
        EXPECT_EQ(directory, c.directory) << c.path;
        EXPECT_EQ(name, c.path + c.nameAt) << c.path;
    }
}

TEST_F(PathHelpers, DirectoryPartIsOneBufferThatRefusesWhatDoesNotFit) {
    // 81 characters fit the 82-byte buffer; 82 do not and give an empty result
    // rather than a write past it or a shortened directory.
    const std::string fits = "C:\\" + std::string(hostio::kDirectoryPartCapacity - 1 - 3 - 4, 'D') + "\\A.B";
    const std::string tooLong = "C:\\" + std::string(hostio::kDirectoryPartCapacity - 3 - 4, 'D') + "\\A.B";
    ASSERT_EQ(fits.size(), hostio::kDirectoryPartCapacity - 1u);
    char* first = nullptr;
    char* second = nullptr;
    std::string fitsResult;
    guarded([&] {
        first = hostio::directoryPart(fits.c_str());
        fitsResult = first;
        second = hostio::directoryPart(tooLong.c_str());
    });
    EXPECT_EQ(fitsResult, fits.substr(0, fits.size() - 3));
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "");
}

struct TrailingCase {
    const char* source;   // null: the destination's own text
    const char* destination;
    char c;
    const char* expected;
};

TEST_F(PathHelpers, EnsureTrailingCharAddsOnlyWhatIsMissing) {
    const TrailingCase cases[] = {
        {"C:\\BBS", "", '\\', "C:\\BBS\\"},
        {"C:\\BBS\\", "", '\\', "C:\\BBS\\"},
        {"", "", '\\', ""},                       // nothing is added to an empty string
        {nullptr, "C:\\TXT", '\\', "C:\\TXT\\"},  // no source: the destination as it is
        {nullptr, "", '\\', ""},
        {"A/B", "", '/', "A/B/"},
        {"A\\", "", '/', "A\\/"},
    };
    for (const TrailingCase& c : cases) {
        char out[kRoom];
        fill(out);
        std::strcpy(out, c.destination);
        char* result = nullptr;
        guarded([&] { result = hostio::ensureTrailingChar(out, c.source, c.c); });
        EXPECT_EQ(result, out);
        EXPECT_STREQ(out, c.expected) << (c.source ? c.source : c.destination);
        expectNothingPast(out);
    }
    char* none = reinterpret_cast<char*>(1);
    guarded([&] { none = hostio::ensureTrailingChar(nullptr, "C:\\BBS", '\\'); });
    EXPECT_EQ(none, nullptr);
}

struct FindCase {
    const char* s;
    int c;
    int at;   // -1: not found
};

TEST_F(PathHelpers, FindCharNoCaseIgnoresCase) {
    const FindCase cases[] = {
        {"YNC", 'n', 1},
        {"YNC", 'N', 1},
        {"ync", 'Y', 0},
        {"YNC", 'c', 2},
        {"YNC", 0, 3},      // the terminator
        {"YNC", 'x', -1},
        {"", 'a', -1},
        {"", 0, 0},
        {"A1!", '!', 2},
    };
    for (const FindCase& c : cases) {
        const char* found = nullptr;
        guarded([&] { found = hostio::findCharNoCase(c.s, static_cast<int16_t>(c.c)); });
        if (c.at < 0) {
            EXPECT_EQ(found, nullptr) << c.s << " " << c.c;
        } else {
            EXPECT_EQ(found, c.s + c.at) << c.s << " " << c.c;
        }
    }
}

}  // namespace
