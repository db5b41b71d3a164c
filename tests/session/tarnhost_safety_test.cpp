// tarnhost as a hostile but realistic user meets it: huge, special and linked
// files in the BBS tree, bad options, runaway images, signals. Every case runs
// the built executable, on both builds where the plug-in runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDrive.h"
#include "tests/support/ToolProcess.h"

namespace {

namespace fs = std::filesystem;
using tarn::test::TempDrive;
using tarn::test::ToolOutcome;
using tarn::test::ToolRequest;

constexpr const char* kBuilds[] = {"native", "image"};
constexpr const char* kSettings = "node = 1\n[environment]\nDOROZ = 'C:\\DOROZ'\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ToolOutcome tarnhost(std::vector<std::string> args, ToolRequest request = {}) {
    request.program = tarn::test::tarnhostPath();
    request.args = std::move(args);
    return tarn::test::runTool(request);
}

// A tree with a settings file that points DOROZ at C:\DOROZ.
class Tree {
public:
    Tree() {
        drive_.write("tarnhost.toml", kSettings);
        drive_.makeDirectory("DOROZ");
    }
    const TempDrive& drive() const { return drive_; }
    std::string root() const { return drive_.root().string(); }
    fs::path path(const std::string& relative) const { return drive_.hostPath(relative); }

private:
    TempDrive drive_;
};

std::vector<std::string> runArgs(const Tree& tree, const char* build, std::vector<std::string> more = {}) {
    // The caller answers the press-Enter prompt that ends a delivery.
    std::vector<std::string> args{"run", "--bbs", tree.root(), "--build", build, "--show", "none", "--keys", "\\r"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

class TarnhostSafety : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(tarn::test::tarnhostPath())) GTEST_FAIL() << "tarnhost is not built";
    }
};

// The call log costs far more than the message itself; without --trace nobody
// reads it, so a long message must not make the run's memory grow with it.
TEST_F(TarnhostSafety, ALongMessageWithoutTraceKeepsMemorySmall) {
    constexpr std::size_t kMessageBytes = 1 << 20;
    constexpr long kMemoryBoundKiB = 80 * 1024;   // the kept log took about 160 MiB for this message
    const std::string line = "a line of a long node message, sent to the caller byte by byte\r\n";
    std::string message;
    while (message.size() < kMessageBytes) message += line;
    for (const char* build : kBuilds) {
        SCOPED_TRACE(build);
        const Tree tree;
        tree.drive().write("DOROZ\\node1.ra", message);
        const ToolOutcome o = tarnhost(runArgs(tree, build));
        ASSERT_EQ(o.exitCode, 0) << o.err;
        EXPECT_TRUE(contains(o.out, "delivered and deleted (" + std::to_string(message.size()) + " bytes)")) << o.out;
        EXPECT_LT(o.peakMemoryKiB, kMemoryBoundKiB);
    }
}

}  // namespace
