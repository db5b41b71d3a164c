// twlc: compiles a language source into a .TWL language file and its .TLI index,
// dumps a .TWL back to source, and checks a .TWL and its index.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "toolbase/LanguageFileKind.h"
#include "toolbase/TerminalSafe.h"
#include "toolbase/CommandLineExit.h"
#include "tools/twlc/LanguageCheck.h"
#include "tools/twlc/LanguageImage.h"
#include "tools/twlc/OutputFiles.h"
#include "tools/twlc/SourceReader.h"
#include "tools/twlc/SourceWriter.h"

namespace fs = std::filesystem;

namespace {

// The exit status: kFailed stands both for an error and for a language file in which check finds a
// problem.
constexpr int kOk = 0;
constexpr int kFailed = 1;

// Reads the source completely before it looks at any output, so a mistake in the source leaves the
// old files untouched.
int build(const fs::path& source, fs::path output, bool withIndex) {
    const twlc::LanguageImage image = twlc::readSource(source);
    // replace_extension edits in place, hence the copy of source. A source that is itself called
    // NAME.TWL gives the same path again, which checkOutputs then refuses.
    if (output.empty()) output = fs::path(source).replace_extension(".TWL");
    const fs::path index = twlc::indexPathFor(output);
    // A stale index with the same DOS time as the new file would be trusted, so
    // an index that is not rewritten is removed, whatever the case of its name.
    const std::optional<fs::path> oldIndex = twlc::findNoCase(index);
    twlc::checkOutputs({source}, {output, index});
    // A separate call, because the old index is usually the same file as index; in one list
    // checkOutputs would report it as written twice.
    if (oldIndex) twlc::checkOutputs({source}, {*oldIndex});   // replaced or removed

    // Both files are written before either replaces an old one: a failed write
    // leaves the old pair as it was.
    tarn::OutputSet files{"twlc"};
    // The language file is added before the index. The failure path below relies on this when it
    // takes a non-zero committed count to mean that the language file is in place.
    files.add(output, image.fileBytes());
    if (withIndex) {
        files.add(index, image.indexBytes());
        files.notOlderThan(index, output);
    }
    try {
        files.commit();
    } catch (const std::runtime_error&) {
        // The new language file in place beside the old index: drop the index.
        std::error_code ignored;
        // With nothing committed the old pair still matches and stays. The error code keeps a
        // failed removal from replacing the exception that is rethrown below.
        if (oldIndex && files.committed() > 0) fs::remove(*oldIndex, ignored);
        throw;
    }
    if (withIndex) {
        // An old index of exactly the new name was replaced by the commit. One that differs in
        // case, such as name.tli beside NAME.TLI, would remain as a second index and is removed.
        if (oldIndex && oldIndex->filename() != index.filename()) fs::remove(*oldIndex);
    } else if (oldIndex) {
        fs::remove(*oldIndex);
        std::cerr << "twlc: removed " << tarn::terminalSafe(*oldIndex) << ", which no longer matches "
                  << tarn::terminalSafe(output) << "\n";
    }
    return kOk;
}

// Checks the output before it reads the language file, and has the whole source in memory before
// it writes. A damaged file therefore leaves an existing output as it was.
int dump(const fs::path& languageFile, const fs::path& output) {
    if (!output.empty()) {
        twlc::checkOutputs({languageFile}, {output});
        twlc::checkNotAnIndex(languageFile, output);
    }
    const twlc::ParsedFile parsed = twlc::parseLanguageFile(twlc::readBytes(languageFile));
    // Parsing stops short at a damaged record, so a source made from the rest would silently lose
    // prompts; dump refuses instead.
    if (parsed.damage)
        throw std::runtime_error(languageFile.string() + ": " + *parsed.damage +
                                 "; a source would not build the same file (see twlc check)");
    const std::string source = twlc::writeSource(parsed.image);
    if (output.empty()) {
        std::cout << source;
        return kOk;
    }
    tarn::OutputSet files{"twlc"};
    files.add(output, source);
    files.commit();
    return kOk;
}

// The index of a language file as it stands, beside it and not older than it.
int index(const fs::path& languageFile) {
    const fs::path index = twlc::indexPathFor(languageFile);
    const std::optional<fs::path> oldIndex = twlc::findNoCase(index);
    // An existing index is rewritten under its own spelling, so no second one differing in case
    // appears beside it.
    const fs::path target = oldIndex ? *oldIndex : index;
    twlc::checkOutputs({languageFile}, {target});
    const std::vector<std::uint8_t> bytes = twlc::readBytes(languageFile);
    // Looks at no more than the start of the file, and at less when the file is shorter, so the
    // view stays inside bytes.
    const std::string_view first(reinterpret_cast<const char*>(bytes.data()),
                                 std::min(bytes.size(), tarn::kLanguageFileSniffLength));
    if (std::optional<std::string> notOne = tarn::notALanguageFile(first, languageFile.string()))
        throw std::runtime_error(languageFile.string() + ": " + *notOne);
    const twlc::ParsedFile parsed = twlc::parseLanguageFile(bytes);
    // parsed.damage may be empty when only the header is incomplete; value_or supplies the message
    // for that case.
    if (!parsed.headerComplete || parsed.damage)
        throw std::runtime_error(languageFile.string() + ": " + parsed.damage.value_or("not a language file") +
                                 "; an index would not help (see twlc check)");
    std::vector<std::uint8_t> entries;
    // The smaller of the two counts wins: a header count of 10 with 8 records gives 8 entries, and
    // so does a count of 8 with 10 records.
    const std::size_t count = std::min<std::size_t>(parsed.image.promptCount, parsed.recordOffsets.size());
    for (std::size_t n = 0; n < count; ++n) {
        const std::uint32_t offset = parsed.recordOffsets[n];
        // Each offset is written with its lowest byte first. An offset of 815, which is 0x32F,
        // becomes 2F 03 00 00.
        for (int shift = 0; shift < 32; shift += 8) entries.push_back(static_cast<std::uint8_t>(offset >> shift));
    }
    tarn::OutputSet files{"twlc"};
    files.add(target, entries);
    files.commit();
    // A language file stamped in the future would make the new index older than it.
    if (fs::last_write_time(target) < fs::last_write_time(languageFile))
        fs::last_write_time(target, fs::last_write_time(languageFile));
    std::cout << tarn::terminalSafe(target) << ": " << count << " entries, for " << tarn::terminalSafe(languageFile) << "\n";
    return kOk;
}

// Prints every finding, but only a problem changes the exit status. A file with nothing but notes
// still gets the closing line that all prompts are found.
int check(const fs::path& languageFile) {
    int result = kOk;
    for (const twlc::Finding& f : twlc::checkLanguageFile(languageFile)) {
        std::cout << tarn::terminalSafe(languageFile) << ": " << (f.problem ? "problem: " : "note: ")
                  << tarn::terminalSafe(f.message) << "\n";
        if (f.problem) result = kFailed;
    }
    if (result == kOk)
        std::cout << tarn::terminalSafe(languageFile)
                  << ": every prompt is found as numbered, the node message plug-in's (4, 7, 68, 69, 70, 234) among them\n";
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"twlc: language files (.TWL) and their indexes (.TLI) for the node message plug-in", "twlc"};
    app.set_version_flag("--version", "twlc " TARN_VERSION);
    // Exactly one subcommand is accepted. That is why dump, check and index can share the variable
    // language without overwriting each other's value.
    app.require_subcommand(1);

    fs::path source, output, dumpOutput, language;
    // The flag is negative on the command line and is inverted when build is called, so the index
    // is written by default.
    bool noIndex = false;
    CLI::App* buildCommand = app.add_subcommand("build", "compile a language source into NAME.TWL and NAME.TLI");
    buildCommand->add_option("source", source, "the language source (TOML)")->required();
    buildCommand->add_option("-o,--output", output, "the language file to write (default: the source's name with .TWL)");
    buildCommand->add_flag("--no-index", noIndex, "write the language file alone (an old index beside it is removed)");

    CLI::App* dumpCommand = app.add_subcommand("dump", "write a language file back as source");
    dumpCommand->add_option("file", language, "the language file (.TWL)")->required();
    dumpCommand->add_option("-o,--output", dumpOutput, "the source to write (default: standard output)");

    CLI::App* checkCommand = app.add_subcommand("check", "report what would make the plug-in find the wrong prompt or none");
    checkCommand->add_option("file", language, "the language file (.TWL)")->required();

    CLI::App* indexCommand = app.add_subcommand("index", "write the index (.TLI) of a language file beside it");
    indexCommand->add_option("file", language, "the language file (.TWL)")->required();

    // Parsing has its own try block because CLI11 also reports --help and --version by throwing a
    // ParseError, which must not be printed as a failure by the handler below.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return tarn::exitOnCommandLine(app, e);
    }
    try {
        // A subcommand converts to true if it was given on the command line.
        if (*buildCommand) return build(source, output, !noIndex);
        if (*dumpCommand) return dump(language, dumpOutput);
        if (*checkCommand) return check(language);
        if (*indexCommand) return index(language);
    } catch (const std::exception& error) {
        std::cerr << "twlc: " << tarn::terminalSafe(error.what()) << "\n";
        return kFailed;
    }
    return kFailed;
}
