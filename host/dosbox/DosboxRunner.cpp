#include "host/dosbox/DosboxRunner.h"

#include "host/session/InstalledPaths.h"
#include "toolbase/SignalCleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace tarn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDosbox = "dosbox";
// The files that programs inside DOSBox open have names in DOS's 8.3 form. dosbox.conf and
// dosbox.log need not, as they are used from the host side.
constexpr const char* kTwdosName = "TWDOS.EXE";
constexpr const char* kImageName = "NODEMSG.EXE";
constexpr const char* kSettingsName = "TWDOS.CFG";
constexpr const char* kBatchName = "RUN.BAT";
constexpr const char* kConfName = "dosbox.conf";
constexpr const char* kOutputName = "OUT.TXT";
constexpr const char* kCallLogName = "CALLS.LOG";
constexpr const char* kMenuLogName = "MENU.LOG";
constexpr const char* kReportName = "REPORT.TXT";
// batchText spells this name out in its text, so the two must change together.
constexpr const char* kLevelName = "LEVEL.TXT";
constexpr const char* kDosboxLogName = "dosbox.log";
// This prefix and the next are matched against the start of the lines in TWDOS's report, so they
// must agree with what TWDOS writes.
constexpr const char* kKeyboardLine = "keyboard buffer:";
constexpr const char* kFailureLine = "failure: ";
constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr int kCannotStart = 127;   // the child's exit code when dosbox cannot be run
// The longest path DOS takes for a directory TWDOS hands on (its fields are 64 bytes).
constexpr std::size_t kMaxDirectory = 63;
// The longest host directory DOSBox 0.74 mounts: one byte more overflows a
// buffer of its own and ends DOSBox ("buffer overflow detected").
constexpr std::size_t kMaxMountPath = 238;

// Sound is off, and cycles=max lets the emulated processor run as fast as the host allows, so that
// less of the time limit is used up.
constexpr const char* kConf =
    "[sdl]\nfullscreen=false\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
    "[cpu]\ncycles=max\n[dos]\nkeyboardlayout=none\n";

// A file that cannot be opened gives an empty string and no error, so a log that was not written
// simply comes out empty.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes DOS and Unix line ends alike: "a\r\nb\r\n" gives "a" and "b", with no empty line at the
// end. An empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A value that goes into a batch file's SET line or a settings line: no byte
// that COMMAND.COM would take as a redirection, a pipe or a variable, and none
// that ends the line.
void requireInert(const std::string& what, const std::string& value) {
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // The comparison uses the unsigned byte: where char is signed, letters from 0x80 up would
        // be negative and be refused as control characters.
        if (byte < 0x20 || c == '%' || c == '<' || c == '>' || c == '|' || c == '"' || byte == 0x7F) {
            throw DosboxSetupError(what + " holds a character that DOS's command line would act on: " + value);
        }
    }
}

// The name stands before the equals sign of a SET line, so a character such as '=' in it would
// change what is assigned. The ranges are spelled out so that the locale has no say.
void requireName(const std::string& name) {
    if (name.empty()) throw DosboxSetupError("an environment variable without a name");
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) throw DosboxSetupError("the environment variable name " + name + " is not a plain DOS name");
    }
}

// 63 characters and the terminating zero fill the 64-byte field. An empty value passes;
// settingsText then leaves out the line for directory 0 or 7.
void requireDirectory(const std::string& what, const std::string& value) {
    requireInert(what, value);
    if (value.size() > kMaxDirectory) throw DosboxSetupError(what + " is longer than 63 characters: " + value);
}

// DOSBox follows symbolic links and opens special files as they are, so a tree
// holding either could make a run reach outside the tree or wait forever.
void requirePlainTree(const fs::path& tree) {
    std::error_code ec;
    if (!fs::is_directory(tree, ec)) throw DosboxSetupError("the BBS tree " + tree.string() + " is not a directory");
    // Errors go into ec instead of being thrown. One from opening, reading or stepping ends the
    // loop and is reported below it, so a tree that could be read only in part is refused.
    for (fs::recursive_directory_iterator it(tree, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Looks at the entry itself. A plain status() would follow a link, and a link to an
        // ordinary file would pass as that file.
        const fs::file_status s = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_symlink(s)) {
            throw DosboxSetupError("the BBS tree holds a symbolic link, which DOSBox would follow: " + it->path().string());
        }
        if (!fs::is_regular_file(s) && !fs::is_directory(s)) {
            throw DosboxSetupError("the BBS tree holds a special file, which DOSBox cannot read safely: " +
                                   it->path().string());
        }
    }
    if (ec) throw DosboxSetupError("cannot read the BBS tree " + tree.string() + ": " + ec.message());
}

// Four digits with leading zeros: 13 becomes "0x000d". That is six characters and the terminating
// zero, within the 8 bytes.
std::string hexWord(std::uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

// Builds the settings file, one name=value line per setting with DOS line ends. It checks nothing
// itself: run() must have tested the language name and the directories before.
std::string settingsText(const BbsSetup& setup, const DosboxOptions& options) {
    std::ostringstream s;
    s << "; written by tarnhost for TWDOS\r\n";
    s << "node=" << setup.nodeNumber << "\r\n";
    s << "language=" << setup.languageName << "\r\n";
    s << "screen_length=" << setup.screenLength << "\r\n";
    s << "user_flags=" << hexWord(setup.userFlags) << "\r\n";
    if (!setup.systemDirectory.empty()) s << "directory0=" << setup.systemDirectory << "\r\n";
    if (!setup.directory7.empty()) s << "directory7=" << setup.directory7 << "\r\n";
    for (const auto& [offset, directory] : setup.configDirectories) s << "config" << offset << "=" << directory << "\r\n";
    s << "keys=";
    // Keys already in the keyboard buffer come before the planned ones, so that the plug-in reads
    // them in that order.
    for (std::uint16_t k : setup.host.keyboardBuffer) s << " " << hexWord(k);
    for (const KeyPress& k : setup.host.keys) s << " " << hexWord(k.code);
    s << "\r\n";
    s << "main_args=";
    // Written as the unsigned 16-bit word: -1 becomes 65535.
    for (std::int16_t word : options.mainArgs) s << " " << static_cast<std::uint16_t>(word);
    s << "\r\n";
    s << "call_log=D:\\" << kCallLogName << "\r\n";
    s << "menu_log=D:\\" << kMenuLogName << "\r\n";
    s << "report=D:\\" << kReportName << "\r\n";
    // Added last and just as given, so each must be a complete line without its line end.
    for (const std::string& line : options.extraSettings) s << line << "\r\n";
    return s.str();
}

// Sets the environment, runs TWDOS and turns its exit level into a file, as the level cannot leave
// DOSBox otherwise here. The tests go from high to low: 3 fails the test for 4 and jumps at the
// next, 1 falls through to the last test and ends as "other", and 0 passes all four.
std::string batchText(const BbsSetup& setup) {
    std::ostringstream b;
    b << "@echo off\r\n";
    for (const auto& [name, value] : setup.host.environment) b << "SET " << name << "=" << value << "\r\n";
    b << "D:\\" << kTwdosName << " D:\\" << kImageName << " D:\\" << kSettingsName << " > D:\\" << kOutputName << "\r\n";
    // IF ERRORLEVEL n means "at least n".
    b << "IF ERRORLEVEL 4 GOTO OTHER\r\n"
         "IF ERRORLEVEL 3 GOTO THREE\r\n"
         "IF ERRORLEVEL 2 GOTO TWO\r\n"
         "IF ERRORLEVEL 1 GOTO OTHER\r\n"
         "echo 0 > D:\\LEVEL.TXT\r\nGOTO END\r\n"
         ":THREE\r\necho 3 > D:\\LEVEL.TXT\r\nGOTO END\r\n"
         ":TWO\r\necho 2 > D:\\LEVEL.TXT\r\nGOTO END\r\n"
         ":OTHER\r\necho other > D:\\LEVEL.TXT\r\n"
         ":END\r\n";
    return b.str();
}

// A temporary work directory, removed when the object goes.
class WorkDirectory {
public:
    // mkdtemp replaces the X's in pattern itself, so pattern holds the real path afterwards. The
    // directory is registered because a signal that ends the program would skip the destructor.
    WorkDirectory() {
        std::string pattern = (fs::temp_directory_path() / "twdos-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory for DOSBox");
        path_ = pattern;
        registerScratchDirectory(path_);
    }
    ~WorkDirectory() {
        // The error code keeps remove_all from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
        // Only after the removal, so that a signal in the middle of it still finds the directory
        // registered.
        unregisterScratchDirectory(path_);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// DOSBox's -c commands quote a path with double quotes, which a path cannot
// then hold; a control character (a line end above all) would end or change
// the command, so that drive C: would not be the tree.
std::string mountCommand(char drive, const fs::path& directory) {
    const std::string text = directory.string();
    if (text.find('"') != std::string::npos) throw DosboxSetupError("DOSBox cannot mount a path with a double quote: " + text);
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            throw DosboxSetupError("DOSBox cannot mount a path holding a control character: " + text);
    }
    // Holds for both drives, the work directory included: 238 bytes pass and 239 are refused.
    if (text.size() > kMaxMountPath) {
        throw DosboxSetupError("DOSBox cannot mount a path longer than " + std::to_string(kMaxMountPath) + " bytes (this one has " +
                               std::to_string(text.size()) + "; DOSBox would crash): " + text);
    }
    return std::string("mount ") + drive + " \"" + text + "\"";
}

// Runs DOSBox with these arguments, its output into log; false when it had to
// be killed after the timeout. DOSBox dies with us too (a signal that ends
// tarnhost must not leave it running).
bool runDosbox(const std::vector<std::string>& args, const fs::path& log, int timeoutSeconds) {
    // argv, like the environment below, is built before the fork, because allocating memory in the
    // child is not async-signal-safe. The pointers lead into args, which must stay unchanged until
    // exec; the cast is there only for exec's parameter type.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The dummy drivers let DOSBox run without a display or sound device. The loop leaves out
    // inherited entries of the same names, so that each is present once. rfind with position 0
    // tests for a prefix.
    std::vector<std::string> envText = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (entry.rfind("SDL_VIDEODRIVER=", 0) == 0 || entry.rfind("SDL_AUDIODRIVER=", 0) == 0) continue;
        envText.push_back(entry);
    }
    std::vector<char*> envp;
    // Taken only once envText is complete, since a growing vector may move its strings and leave
    // the pointers dangling.
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Close-on-exec drops these descriptors in DOSBox, while the copies made by dup2 do not carry
    // the flag and stay open as its standard streams.
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (logFd < 0 || nullFd < 0) {
        if (logFd >= 0) close(logFd);
        if (nullFd >= 0) close(nullFd);
        throw std::runtime_error("cannot open DOSBox's log in " + log.parent_path().string());
    }
    // Read before the fork, so that the child has a value to compare its parent with.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If tarnhost ended before prctl took effect, the death signal would never come. The child
        // then already has another parent and gives up.
        if (getppid() != parent) _exit(kCannotStart);
        dup2(nullFd, STDIN_FILENO);
        dup2(logFd, STDOUT_FILENO);
        dup2(logFd, STDERR_FILENO);
        execvpe(kDosbox, argv.data(), envp.data());
        // Reached only when exec failed. _exit skips the exit handlers and buffered output copied
        // from the parent, which are the parent's to run and write.
        _exit(kCannotStart);
    }
    close(logFd);
    close(nullFd);
    if (pid < 0) throw std::runtime_error("cannot start dosbox");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // A result of 0 means still running. A child that could not start DOSBox also counts as
        // ended here; run() notices it by the missing report.
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Waits for the killed child, so that no zombie is left and DOSBox writes nothing more
            // when the work directory is removed.
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

// The line must begin with kKeyboardLine, whose length is cut off unchecked. "keyboard buffer:
// 0x1c0d 0x0020" gives 0x1C0D and 0x0020; a word that is not hexadecimal makes stoul throw.
std::vector<std::uint16_t> keysOf(const std::string& line) {
    std::vector<std::uint16_t> keys;
    std::istringstream in(line.substr(std::string(kKeyboardLine).size()));
    std::string word;
    while (in >> word) keys.push_back(static_cast<std::uint16_t>(std::stoul(word, nullptr, 16)));
    return keys;
}

}  // namespace

// Asks the shell whether dosbox is on the PATH, where execvpe will look for it as well.
bool DosboxRunner::available() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

fs::path DosboxRunner::builtTwdos() {
    if (const std::optional<fs::path> data = InstalledPaths::dataDirectory()) return *data / kTwdosName;
    return TARN_TWDOS_EXE;
}

DosboxResult DosboxRunner::run(const BbsSetup& setup, const DosboxOptions& options) {
    // The tree itself may be reached through a link: DOSBox mounts where it leads.
    std::error_code ec;
    const fs::path tree = fs::canonical(setup.host.driveC, ec);
    if (ec) throw DosboxSetupError("the BBS tree " + setup.host.driveC.string() + " cannot be found: " + ec.message());
    // Built early for its checks: a path that cannot be mounted is refused before the tree is
    // searched or anything is created.
    const std::string mountTree = mountCommand('c', tree);
    requirePlainTree(tree);
    for (const auto& [name, value] : setup.host.environment) {
        requireName(name);
        requireInert("the environment variable " + name, value);
    }
    requireInert("the language name", setup.languageName);
    requireDirectory("host directory 0", setup.systemDirectory);
    requireDirectory("host directory 7", setup.directory7);
    for (const auto& [offset, directory] : setup.configDirectories) requireDirectory("a host directory", directory);
    // Both lists end up in the one keys= line, so their sum counts: 10 waiting keys and 6 planned
    // ones make 16 and are refused.
    if (setup.host.keyboardBuffer.size() + setup.host.keys.size() > kBiosKeys) {
        throw DosboxSetupError("under DOS the caller's keys go into the BIOS keyboard buffer, which holds 15 keys; "
                               "this run has " + std::to_string(setup.host.keyboardBuffer.size() + setup.host.keys.size()));
    }
    for (const fs::path& p : {options.twdos, options.image}) {
        if (!fs::is_regular_file(p, ec)) throw DosboxSetupError("no file at " + p.string());
    }

    // Made only after the checks, and kept until run() returns, so the result files can be read up
    // to the last line.
    WorkDirectory work;
    // The copies get fixed DOS names, so the batch line does not depend on what the files are
    // called on the host.
    fs::copy_file(options.twdos, work.path() / kTwdosName);
    fs::copy_file(options.image, work.path() / kImageName);
    writeFile(work.path() / kSettingsName, settingsText(setup, options));
    writeFile(work.path() / kBatchName, batchText(setup));
    writeFile(work.path() / kConfName, kConf);

    // DOSBox carries out the -c commands in order: both mounts, the change to C:, the batch file,
    // the exit. Without "call", control would not come back from the batch file, and DOSBox would
    // stay open until the timeout.
    const std::vector<std::string> args = {
        kDosbox, "-conf", (work.path() / kConfName).string(),
        "-c", mountTree,
        "-c", mountCommand('d', work.path()),
        "-c", "c:",
        "-c", std::string("call D:\\") + kBatchName,
        "-c", "exit"};
    DosboxResult result;
    const bool ended = runDosbox(args, work.path() / kDosboxLogName, options.timeoutSeconds);
    const auto at = [&](const char* name) { return work.path() / name; };
    if (!ended) {
        result.failure = "DOSBox did not finish within " + std::to_string(options.timeoutSeconds) + " seconds";
        return result;
    }
    // TWDOS writes the report, and the batch file writes the level after TWDOS has returned. If
    // either is absent the run did not get through, and DOSBox's own log is given as the reason.
    if (!fs::exists(at(kReportName), ec) || !fs::exists(at(kLevelName), ec)) {
        result.failure = "TWDOS did not run under DOSBox: " + readFile(at(kDosboxLogName));
        return result;
    }
    result.finished = true;
    const std::string level = readFile(at(kLevelName));
    // Only the start is compared, because echo adds a blank and a line end to the digit. "other"
    // gives -1.
    result.exitCode = level.rfind("0", 0) == 0 ? 0 : level.rfind("2", 0) == 0 ? 2 : level.rfind("3", 0) == 0 ? 3 : -1;
    result.output = readFile(at(kOutputName));
    result.callLog = lines(readFile(at(kCallLogName)));
    result.menuLog = lines(readFile(at(kMenuLogName)));
    result.report = lines(readFile(at(kReportName)));
    // A later matching line replaces an earlier one. finished stays true even when a failure is
    // found here, so a caller must look at both.
    for (const std::string& line : result.report) {
        if (line.rfind(kKeyboardLine, 0) == 0) result.keyboardBuffer = keysOf(line);
        if (line.rfind(kFailureLine, 0) == 0) result.failure = line.substr(std::string(kFailureLine).size());
        if (line.rfind("settings: ", 0) == 0 || line.rfind("image: ", 0) == 0 || line.rfind("keys: ", 0) == 0)
            result.failure = line;
    }
    return result;
}

}  // namespace tarn
