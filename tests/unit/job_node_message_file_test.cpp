// locateNodeMessageFile at the edge of its 80-byte path, for node numbers of
// every width: the longest directory that fits is found, one character more
// is never formatted (and counts as a directory without the file); and node
// numbers whose file name DOS would cut short.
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
            setup.host.environment["DOROZ"] = directory;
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

TEST(JobNodeMessageFile, NodeNumbersTooWideForADosNameHaveNoFile) {
    // DOS would cut node10000.ra to NODE1000.RA: node 1000's message.
    const int16_t nodes[] = {10000, 32767, -1000, -32768};
    for (const int16_t node : nodes) {
        SCOPED_TRACE(node);
        BbsSetup setup;
        setup.nodeNumber = node;
        setup.host.environment["DOROZ"] = "C:\\DOROZ";
        NativeHost host(setup);
        host.drive().write("DOROZ\\NODE1000.RA", "for node 1000");
        host.drive().write("DOROZ\\NODE-100.RA", "for node -100");
        host.drive().write("DOROZ\\NODE3276.RA", "for node 3276");
        host.drive().write("DOROZ\\NODE-327.RA", "for node -327");
        const char* path = reinterpret_cast<const char*>(1);
        EXPECT_EQ(host.runGuarded([&] { path = job::locateNodeMessageFile(); }), "");
        EXPECT_EQ(path, nullptr);
        for (const std::string& line : host.log()) EXPECT_NE(line.rfind("sprintf(", 0), 0u) << line;
    }
}

}  // namespace
