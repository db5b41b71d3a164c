// The example BBS as a test tree: its node messages, display files and the
// language files the build made from its source, with the host set up as its
// tarnhost.toml says; the node message and the screen length can be changed.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/HostData.h"
#include "tests/support/BuildComparison.h"

namespace tarn::test::examplebbs {

namespace fs = std::filesystem;

inline fs::path sourceExample() {
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "bbs";
}
// The build puts the example's language files in examples/bbs/LANG of the build tree.
inline fs::path builtLanguage() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "examples" / "bbs" / "LANG";
}

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

constexpr char kMessagePath[] = "DOROZ\\NODE1.RA";

// The tree with message as node 1's message (the example's own when null).
inline void prepare(const TempDrive& drive, BbsSetup& setup, const std::string* message = nullptr,
                    std::uint16_t screenLength = 24) {
    for (const char* name : {"README.TXT", "node2.ra"})
        drive.write(std::string("TARNWICK\\") + name, readAll(sourceExample() / "TARNWICK" / name));
    for (const char* name : {"BULLETIN.ANS", "BULLETIN.ASC", "BULLETIN.AVT", "WELCOME.ASC"})
        drive.write(std::string("TXT\\") + name, readAll(sourceExample() / "TXT" / name));
    for (const char* name : {"ENGLISH.TWL", "ENGLISH.TLI"})
        drive.write(std::string("LANG\\") + name, readAll(builtLanguage() / name));
    drive.write(kMessagePath, message != nullptr ? *message : readAll(sourceExample() / "DOROZ" / "node1.ra"));
    setup.host.environment["DOROZ"] = "C:\\DOROZ";
    setup.host.environment["TARNWICK"] = "C:\\TARNWICK";
    setup.systemDirectory = "C:\\LANG";
    setup.configDirectories = {{117, "C:\\TXT"}};
    setup.languageName = "ENGLISH";
    setup.screenLength = screenLength;
    setup.userFlags = host::USER_ANSI | host::USER_PAUSE;
    // Enough of the keys any prompt waits for, whichever prompts are shown.
    for (int i = 0; i < 24; ++i) {
        setup.host.keys.push_back({static_cast<std::uint16_t>(' '), 0});
        setup.host.keys.push_back({static_cast<std::uint16_t>('\r'), 0});
    }
}

}  // namespace tarn::test::examplebbs
