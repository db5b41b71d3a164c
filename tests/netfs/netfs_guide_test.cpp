// The sysop's guide (docs/SYSOP.md, "Nodes on several machines") gives the
// settings the suite's shared trees run with: the GlusterFS volume options,
// the mounts' options. Read from the guide and from shared_tree_lab.sh, they
// must be the same, so that what the guide requires is what was tested.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace tarn::test::netfs {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string guideSection() {
    const std::string guide =
        readAll(std::string(TARN_SHARED_TREE_LAB).substr(0, std::string(TARN_SHARED_TREE_LAB).rfind("/tests/")) +
                "/docs/SYSOP.md");
    const std::size_t start = guide.find("## Nodes on several machines");
    if (start == std::string::npos) return {};
    return guide.substr(start, guide.find("\n## ", start + 1) - start);
}

std::set<std::string> matchesOf(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1]);
    return found;
}

TEST(SharedTreeGuide, TheGuidesSettingsAreTheOnesTheSuiteRunsWith) {
    const std::string guide = guideSection();
    ASSERT_FALSE(guide.empty());
    const std::string lab = readAll(TARN_SHARED_TREE_LAB);

    const std::set<std::string> guideOptions = matchesOf(guide, "gluster volume set bbs performance\\.([a-z-]+) off");
    std::set<std::string> labOptions;
    std::smatch list;
    ASSERT_TRUE(std::regex_search(lab, list, std::regex("for option in ([a-z -]+); do")));
    std::istringstream words(list[1].str());
    for (std::string w; words >> w;) labOptions.insert(w);
    EXPECT_EQ(guideOptions, labOptions);
    EXPECT_EQ(guideOptions.size(), 7u);

    const std::set<std::string> timeouts = {"entry-timeout", "attribute-timeout", "negative-timeout"};
    EXPECT_EQ(matchesOf(guide, "--([a-z-]+-timeout)=0"), timeouts);
    EXPECT_EQ(matchesOf(lab, "--([a-z-]+-timeout)=0"), timeouts);

    const std::set<std::string> guideMoose = matchesOf(guide, "-o (mfs[a-z]+=[A-Z0-9]+)");
    EXPECT_EQ(guideMoose, matchesOf(lab, "-o (mfs[a-z]+=[A-Z0-9]+)"));
    EXPECT_EQ(guideMoose.size(), 4u);
}

}  // namespace
}  // namespace tarn::test::netfs
