// What the tests of a tree shared by two machines have in common: a lab made
// for each test (SharedTreeLab), the example BBS tree laid out on the shared
// file system, and tarnhost run on one machine or the other.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/netfs/SharedTreeLab.h"
#include "tests/session/example_bbs_fixture.h"
#include "tests/support/ToolProcess.h"

namespace tarn::test::netfs {

namespace fs = std::filesystem;

inline bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The example tree at root, without node messages: its settings, language
// files, display files, and the two node message directories empty.
inline void placeExampleTree(const fs::path& root) {
    const fs::path source = examplebbs::sourceExample();
    fs::create_directories(root / "DOROZ");
    fs::create_directories(root / "TARNWICK");
    fs::create_directories(root / "LANG");
    fs::copy(source / "TXT", root / "TXT", fs::copy_options::recursive);
    fs::copy_file(source / "tarnhost.toml", root / "tarnhost.toml");
    for (const char* name : {"ENGLISH.TWL", "ENGLISH.TLI"})
        fs::copy_file(tarnhostPath().parent_path().parent_path() / "examples" / "bbs" / "LANG" / name,
                      root / "LANG" / name);
}

// tarnhost with args, run on the machine.
inline ToolOutcome tarnhostOn(const SharedTreeLab& lab, char machine, std::vector<std::string> args,
                              int watchdogSeconds = 120) {
    ToolRequest request;
    request.program = tarnhostPath();
    request.args = std::move(args);
    request.watchdogSeconds = watchdogSeconds;
    const OnMachine on(lab, machine);
    return runTool(request);
}

inline std::string describe(const ToolOutcome& o) {
    return "exit " + std::to_string(o.exitCode) + " signal " + std::to_string(o.signal) + "\nout: " + o.out +
           "\nerr: " + o.err;
}

// A lab of the test's file system for each test, with the tree on it.
class SharedTreeTest : public ::testing::TestWithParam<SharedFileSystem> {
protected:
    void SetUp() override {
        lab_ = std::make_unique<SharedTreeLab>(GetParam());
        if (!lab_->skipReason().empty()) GTEST_SKIP() << lab_->skipReason();
        ASSERT_TRUE(lab_->failure().empty()) << lab_->failure();
        std::cout << "[figures] " << nameOf(GetParam()) << ": set up in " << lab_->setUpTime().count() << " ms\n";
        placeExampleTree(treeOn('a'));
    }
    void TearDown() override {
        if (!lab_ || !lab_->up()) return;
        const auto took = lab_->tearDown();
        std::cout << "[figures] " << nameOf(GetParam()) << ": torn down in " << took.count() << " ms\n";
    }

    // The tree as the machine's mount shows it.
    fs::path treeOn(char machine) const { return lab_->mount(machine) / "bbs"; }

    std::unique_ptr<SharedTreeLab> lab_;
};

inline std::string fileSystemName(const ::testing::TestParamInfo<SharedFileSystem>& info) {
    std::string name = nameOf(info.param);
    for (char& c : name) if (c == '-') c = '_';
    return name;
}

#define TARN_SHARED_FILE_SYSTEMS(suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(FileSystems, suite,                                                             \
                             ::testing::Values(SharedFileSystem::GlusterFs, SharedFileSystem::MooseFs),      \
                             fileSystemName)

}  // namespace tarn::test::netfs
