/*
 * Runs a scenario through Session::runOnce on one build or on both, then boils two results down to
 * a GoogleTest verdict. The run comparisons gather differences as text in a list of problems and
 * go on after the first, so one failed assertion shows them together. Call logs pass through
 * comparableLog before lineDiff sees them, and an empty diff is what counts as agreement. The
 * strict and the up-to-failure comparison share compareOutcome and differ in how they treat
 * failure messages.
 */
#include "tests/support/BuildComparison.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "host/core/CallLog.h"

namespace tarn::test {

namespace {

constexpr std::size_t kContextLines = 3;
constexpr std::size_t kMostShownLines = 40;   // of each side's differing run

std::string numbered(char mark, std::size_t index, const std::string& line) {
    return std::string(1, mark) + " " + std::to_string(index + 1) + ": " + line + "\n";
}

void showRun(std::string& out, char mark, const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    const std::size_t shownTo = std::min(to, from + kMostShownLines);
    for (std::size_t i = from; i < shownTo; ++i) out += numbered(mark, i, lines[i]);
    if (shownTo < to) out += std::string(1, mark) + " ... " + std::to_string(to - shownTo) + " more lines\n";
}

// The first byte where two texts part, with a little of each around it.
std::string textDiff(const std::string& native, const std::string& image) {
    // Stops at the end of the shorter text, so a text that is a mere prefix of the other differs
    // at its own length.
    std::size_t at = 0;
    while (at < native.size() && at < image.size() && native[at] == image[at]) ++at;
    // Up to 16 equal bytes lead in: a difference at byte 20 shows bytes 4 to 51 of each side. The
    // start cannot pass the end of either text, which substr would answer with an exception.
    const std::size_t from = at < 16 ? 0 : at - 16;
    return "differ at byte " + std::to_string(at) + ": native " +
           CallLog::quote(std::string_view(native).substr(from, 48)) + " (" + std::to_string(native.size()) +
           " bytes), image " + CallLog::quote(std::string_view(image).substr(from, 48)) + " (" +
           std::to_string(image.size()) + " bytes)";
}

std::string keysText(const std::vector<std::uint16_t>& keys) {
    std::string text = "{";
    for (std::size_t i = 0; i < keys.size(); ++i) text += (i ? " " : "") + CallLog::hexWord(keys[i]);
    return text + "}";
}

// Everything but the failure message and the log, which the callers compare
// each in their own way.
void compareOutcome(const RunResult& native, const RunResult& image, std::vector<std::string>& problems) {
    // Speaks up only when exactly one run failed, so native.ok alone tells whose message to print.
    // Two failures pass here and are left to the callers.
    if (native.ok != image.ok) {
        problems.push_back(std::string("one build failed: ") + (native.ok ? "image: " + image.failure
                                                                          : "native: " + native.failure));
    }
    if (native.mainResult != image.mainResult) {
        problems.push_back("main entry result: native " + std::to_string(native.mainResult) + ", image " +
                           std::to_string(image.mainResult));
    }
    if (native.transcript != image.transcript)
        problems.push_back("bytes to the caller " + textDiff(native.transcript, image.transcript));
    // Colours are looked at only when the text agrees, so a text difference is reported once, with
    // its line diff.
    if (native.screen != image.screen)
        problems.push_back("screens differ:\n" + lineDiff(native.screen, image.screen));
    else if (native.screenCells != image.screenCells)
        problems.push_back("screens show the same text in different colours");
    if (native.scrolledOff != image.scrolledOff || native.scrolledOffLeftOut != image.scrolledOffLeftOut)
        problems.push_back("the lines scrolled off the screen differ");
    if (native.filesOpen != image.filesOpen) {
        problems.push_back("FILEs left open: native " + std::to_string(native.filesOpen) + ", image " +
                           std::to_string(image.filesOpen));
    }
    if (native.keyboardBuffer != image.keyboardBuffer) {
        problems.push_back("BIOS keyboard buffers: native " + keysText(native.keyboardBuffer) + ", image " +
                           keysText(image.keyboardBuffer));
    }
}

::testing::AssertionResult verdict(const std::vector<std::string>& problems) {
    if (problems.empty()) return ::testing::AssertionSuccess();
    std::string text = "the builds behaved differently:";
    for (const std::string& p : problems) text += "\n* " + p;
    return ::testing::AssertionFailure() << text;
}

// A failed call's line ends in " !! message"; the message may carry a build's
// own address, the call itself does not.
std::string withoutFaultMessage(const std::string& line) {
    // Keeps the marker, so a call that failed still differs from the same call that succeeded:
    // "f(1) !! bad pointer" becomes "f(1) !! ...".
    const std::size_t at = line.find(" !! ");
    return at == std::string::npos ? line : line.substr(0, at) + " !! ...";
}

}  // namespace

std::vector<std::string> comparableLog(const std::vector<std::string>& log) { return CallLog::withoutHeapCalls(log); }

// Strips the common head and the common tail and prints the rest as one removed and one added run.
// A B C against A X Y C gives head 1 and tail 1, so the runs are "- 2: B" and "+ 2: X", "+ 3: Y".
// Equal lines between two distant differences are printed in both runs.
std::string lineDiff(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                     const std::string& expectedName, const std::string& actualName) {
    // Callers take an empty string for equality; unequal lists yield at least the two header
    // lines.
    if (expected == actual) return {};
    std::size_t head = 0;
    while (head < expected.size() && head < actual.size() && expected[head] == actual[head]) ++head;
    std::size_t tail = 0;
    // The tail must not reach back into the head, or a repeated line would count twice: for A A
    // against A the head is 1, the tail stays 0 and the second A shows as removed.
    while (tail < expected.size() - head && tail < actual.size() - head &&
           expected[expected.size() - 1 - tail] == actual[actual.size() - 1 - tail]) {
        ++tail;
    }
    std::string out = "--- " + expectedName + " (" + std::to_string(expected.size()) + " lines)\n+++ " + actualName +
                      " (" + std::to_string(actual.size()) + " lines)\n";
    for (std::size_t i = head < kContextLines ? 0 : head - kContextLines; i < head; ++i)
        out += numbered(' ', i, expected[i]);
    showRun(out, '-', expected, head, expected.size() - tail);
    showRun(out, '+', actual, head, actual.size() - tail);
    // The runs may differ in length and shift the lists against each other, so the numbers of the
    // closing context are those of expected.
    const std::size_t resume = expected.size() - tail;
    for (std::size_t i = resume; i < std::min(expected.size(), resume + kContextLines); ++i)
        out += numbered(' ', i, expected[i]);
    return out;
}

::testing::AssertionResult logsAgree(const RunResult& native, const RunResult& image) {
    const std::string diff = lineDiff(comparableLog(native.callLog), comparableLog(image.callLog));
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the call logs differ:\n" << diff;
}

::testing::AssertionResult runsAgree(const RunResult& native, const RunResult& image) {
    std::vector<std::string> problems;
    compareOutcome(native, image, problems);
    // A failure on one side only is already in the list from compareOutcome.
    if (!native.ok && !image.ok && native.failure != image.failure)
        problems.push_back("failures: native \"" + native.failure + "\", image \"" + image.failure + "\"");
    const std::string diff = lineDiff(comparableLog(native.callLog), comparableLog(image.callLog));
    if (!diff.empty()) problems.push_back("call logs:\n" + diff);
    return verdict(problems);
}

::testing::AssertionResult runsAgreeUpToFailure(const RunResult& native, const RunResult& image) {
    std::vector<std::string> problems;
    // Only adds a problem and goes on, so the report also shows where the runs parted.
    if (native.ok || image.ok) {
        problems.push_back(std::string("expected both runs to fail; ") + (native.ok ? "native" : "image") +
                           " ran through");
    }
    compareOutcome(native, image, problems);
    auto trimmed = [](const std::vector<std::string>& log) {
        std::vector<std::string> lines = comparableLog(log);
        for (std::string& line : lines) line = withoutFaultMessage(line);
        return lines;
    };
    const std::string diff = lineDiff(trimmed(native.callLog), trimmed(image.callLog));
    if (!diff.empty()) problems.push_back("call logs:\n" + diff);
    return verdict(problems);
}

::testing::AssertionResult runsAgree(const BothRuns& runs) { return runsAgree(runs.native.result, runs.image.result); }

::testing::AssertionResult runsAgreeUpToFailure(const BothRuns& runs) {
    return runsAgreeUpToFailure(runs.native.result, runs.image.result);
}

BuildRun runOnBuild(Build build, const Prepare& prepare, const PluginPaths& paths, std::int16_t a, std::int16_t b,
                    std::int16_t c) {
    BuildRun run;
    run.build = build;
    run.drive = std::make_shared<TempDrive>();
    BbsSetup setup;
    setup.host.driveC = run.drive->root();
    // An empty function is allowed and leaves the drive bare; calling it would throw
    // std::bad_function_call.
    if (prepare) prepare(*run.drive, setup);
    // prepare may overwrite any field of the setup, so the root is set before it, for prepare to
    // read, and again after it, so that the run uses this drive.
    setup.host.driveC = run.drive->root();
    run.result = Session::runOnce(setup, build, paths, a, b, c);
    return run;
}

// Both drives are prepared here, one after the other, so that a prepare
// function needs no locking; then the image runs on a thread of its own while
// the native build runs on this one. The two sessions share nothing but the
// native build's process-wide service table, which the image never touches.
// Keys from a real terminal are read by one run at a time.
BothRuns runOnBothBuilds(const Prepare& prepare, const PluginPaths& paths, std::int16_t a, std::int16_t b,
                         std::int16_t c) {
    BothRuns runs;
    BbsSetup setups[2];
    BuildRun* targets[2] = {&runs.native, &runs.image};
    const Build builds[2] = {Build::Native, Build::Image};
    for (int i = 0; i < 2; ++i) {
        targets[i]->build = builds[i];
        targets[i]->drive = std::make_shared<TempDrive>();
        setups[i].host.driveC = targets[i]->drive->root();
        if (prepare) prepare(*targets[i]->drive, setups[i]);
        setups[i].host.driveC = targets[i]->drive->root();
    }
    auto run = [&](int i) { targets[i]->result = Session::runOnce(setups[i], builds[i], paths, a, b, c); };
    // One setup asking for the terminal is enough to run both in turn, native first.
    const bool terminal = setups[0].keyInput == KeyInput::Terminal || setups[1].keyInput == KeyInput::Terminal;
    if (terminal) {
        run(0);
        run(1);
        return runs;
    }
    std::exception_ptr imageError;
    // An exception leaving the thread's function would end the process through std::terminate, so
    // it is kept and rethrown on the calling thread.
    std::thread image([&] {
        try {
            run(1);
        } catch (...) {
            imageError = std::current_exception();
        }
    });
    // The join has to come before the exception leaves: destroying a joinable std::thread
    // terminates the process, and the image run still uses this function's locals. When both runs
    // throw, the native exception is the one passed on.
    try {
        run(0);
    } catch (...) {
        image.join();
        throw;
    }
    // The join also orders the threads, so imageError and the image's result can be read without a
    // lock.
    image.join();
    if (imageError) std::rethrow_exception(imageError);
    return runs;
}

// GoogleTest puts this into the test's name, where it accepts only letters, digits and
// underscores.
std::string buildName(const ::testing::TestParamInfo<Build>& info) {
    return info.param == Build::Native ? "Native" : "Image";
}

}  // namespace tarn::test
