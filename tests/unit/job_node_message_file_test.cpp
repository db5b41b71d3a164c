// locateNodeMessageFile at the edge of its 80-byte path, for node numbers of
// every width: the longest directory that fits is found, one character more
// is never formatted (and counts as a directory without the file).
#include <gtest/gtest.h>

#include <string>

#include "job/NodeMessageFile.h"
#include "tests/support/NativeHostFixture.h"

namespace {

using tarn::BbsSetup;
using tarn::test::NativeHost;

// A DOS directory of nested 8.3 names, exactly length characters long.
std::string deepDirectory(std::size_t length) {
    std::string dos = "C:";
    std::size_t rest = length - dos.size();
    for (; rest > 10; rest -= 9) dos += "\\ABCDEFGH";
    if (rest == 10) {
        dos += "\\ABCD";
        rest -= 5;
    }
    return dos + "\\" + std::string(rest - 1, 'Z');
}

// Names stay 8.3: node numbers of up to four digits, or three with a sign.
struct EdgeCase {
    int16_t node;
    std::size_t digits;   // the node number's characters, sign included
};

TEST(JobNodeMessageFile, TheLongestDirectoryThatFitsAndOneMore) {
    const EdgeCase cases[] = {{1, 1}, {12, 2}, {999, 3}, {9999, 4}, {-5, 2}, {-999, 4}};
    for (const EdgeCase& c : cases) {
        const std::string name = "node" + std::to_string(c.node) + ".ra";
        // The directory, "\", the name and the NUL in 80 bytes.
        const std::size_t longest = job::kNodeMessagePathCapacity - 1 - 1 - name.size();
        ASSERT_EQ(name.size(), 7 + c.digits);
        for (const std::size_t length : {longest, longest + 1}) {
            SCOPED_TRACE("node " + std::to_string(c.node) + ", directory of " + std::to_string(length));
            const std::string directory = deepDirectory(length);
            ASSERT_EQ(directory.size(), length);
            BbsSetup setup;
            setup.nodeNumber = c.node;
            setup.environment["DOROZ"] = directory;
            NativeHost host(setup);
            host.drive().write(directory.substr(3) + "\\" + name, "x");
            std::string found = "(null)";
            EXPECT_EQ(host.runGuarded([&] {
                          const char* path = job::locateNodeMessageFile();
                          if (path != nullptr) found = path;
                      }),
                      "");
            if (length == longest) {
                EXPECT_EQ(found, directory + "\\" + name);
                EXPECT_EQ(found.size(), job::kNodeMessagePathCapacity - 1u);
            } else {
                EXPECT_EQ(found, "(null)");
                for (const std::string& line : host.log()) EXPECT_NE(line.rfind("sprintf(", 0), 0u) << line;
            }
        }
    }
}

}  // namespace
