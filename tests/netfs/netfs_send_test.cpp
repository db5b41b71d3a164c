// tarnhost send on a tree another machine reads and delivers from, over a
// network file system: where the file system has no unnamed files (FUSE has
// none), a new file still never appears empty or half-written; and a file the
// other machine delivers while send holds it (ESTALE on GlusterFS as it comes)
// is looked at again, never a failed send.
#include "tests/netfs/netfs_fixture.h"

namespace tarn::test::netfs {
namespace {

class SendTest : public SharedTreeTest {};

// A write that fails leaves no file behind: the message was being written
// under another name. Written in place, the node's file would be there,
// empty, for as long as the write took (and for good after this failure).
TEST_P(SendTest, ANewFileIsWrittenWholeBeforeItHasItsName) {
    ToolRequest request;
    request.program = tarnhostPath();
    request.args = {"send", "--bbs", treeOn('a').string(), "--node", "5", "Never half there"};
    request.environment = {{"LD_PRELOAD", TARN_FAIL_WRITE_PRELOAD}, {"TARN_FAIL_WRITE_TO", "/DOROZ/"}};
    ToolOutcome failed;
    {
        const OnMachine on(*lab_, 'a');
        failed = runTool(request);
    }
    EXPECT_EQ(failed.exitCode, 1) << describe(failed);
    EXPECT_TRUE(contains(failed.err, "the write failed")) << failed.err;
    EXPECT_TRUE(fs::is_empty(treeOn('b') / "DOROZ")) << "the failed send left a file behind";

    const ToolOutcome sent = tarnhostOn(*lab_, 'a', {"send", "--bbs", treeOn('a').string(), "--node", "5", "Whole"});
    ASSERT_EQ(sent.exitCode, 0) << describe(sent);
    EXPECT_EQ(examplebbs::readAll(treeOn('b') / "DOROZ" / "node5.ra"), "Whole\r\n");
    // Only the node's file: the name it was written under is gone.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(treeOn('b') / "DOROZ")) ++entries;
    EXPECT_EQ(entries, 1);
}

TARN_SHARED_FILE_SYSTEMS(SendTest);

}  // namespace
}  // namespace tarn::test::netfs
