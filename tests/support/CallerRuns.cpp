/*
 * Feeds bytes to a build by writing them to a throwaway drive and running one session on it, and
 * finds and reads corpus files to serve as such bytes.
 */
#include "tests/support/CallerRuns.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/probe/ProbeJobs.h"
#include "tests/probe/ProbeRenderCases.h"
#include "tests/support/TempDrive.h"

namespace tarn::test {

namespace fs = std::filesystem;

RunResult renderInProcess(const std::string& bytes, Build build) {
    TempDrive drive;
    drive.write("RENDER.DAT", bytes);
    BbsSetup setup;
    setup.host.driveC = drive.root();
    return Session::runOnce(setup, build, PluginPaths::probe(), kProbeRender, probe::kRenderThroughChain);
}

RunResult nodeMessageInProcess(const std::string& bytes, Build build) {
    constexpr std::uint16_t kEnter = 0x000D;
    constexpr int kEnterKeys = 8;   // for the press-Enter prompt and any prompt code in the text
    TempDrive drive;
    drive.write("DOROZ\\NODE1.RA", bytes);
    BbsSetup setup;
    setup.host.driveC = drive.root();
    setup.host.environment["DOROZ"] = "C:\\DOROZ";
    setup.nodeNumber = 1;
    setup.host.keys.assign(kEnterKeys, {kEnter, 0});
    return Session::runOnce(setup, build);
}

// Climbs from this source file to the directory beside the checkout:
// /w/repo/tests/support/CallerRuns.cpp leads to /w/shared/corpus.
fs::path corpusDirectory() {
    return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "shared" / "corpus";
}

std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    // With the error code a missing directory gives an empty range instead of an exception.
    std::error_code ec;
    for (const fs::path& directory : {corpusDirectory(), corpusDirectory() / "iniquity"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file(ec) && extension != ".md") files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting by full path keeps the order of the tests stable.
    std::sort(files.begin(), files.end());
    return files;
}

// A file that cannot be opened reads as an empty string.
std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tarn::test
