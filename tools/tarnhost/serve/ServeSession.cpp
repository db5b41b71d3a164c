#include "tools/tarnhost/serve/ServeSession.h"

#include <signal.h>
#include <sys/prctl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <memory>
#include <iostream>
#include <sstream>

#include "host/core/caller/CrLfTranslator.h"
#include "host/core/caller/CallerTerminal.h"
#include "host/core/caller/RawView.h"
#include "runtime/HostData.h"
#include "host/core/Guest.h"
#include "toolbase/Counted.h"
#include "toolbase/TerminalSafe.h"
#include "tools/tarnhost/ExitCodes.h"
#include "tools/tarnhost/report/NodeMessageWatch.h"
#include "tools/tarnhost/report/RunReport.h"
#include "tools/tarnhost/serve/ServeLog.h"
#include "tools/tarnhost/serve/TelnetConnection.h"

namespace tarn {

namespace {

constexpr int kStoppingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// How long the client may answer the host's option requests before the run.
constexpr auto kNegotiationWait = std::chrono::milliseconds(500);
// How long the client gets to close its side once the host has closed its own.
constexpr auto kLinger = std::chrono::milliseconds(2000);
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kMessageFilePrefix = "node message file ";
// The kernel's buffer for the caller's output: enough for a screenful many
// times over, small enough that a caller who takes nothing is found out soon.
constexpr int kSendBuffer = 64 * 1024;

volatile std::sig_atomic_t stopRequested = 0;

void askStop(int) { stopRequested = 1; }

// The signal mask to wait with: the stopping signals, blocked at all other
// times, let in.
sigset_t waitMask() {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (int s : kStoppingSignals) sigdelset(&mask, s);
    return mask;
}

// The caller's keys for the host core, from the connection.
class TelnetKeys : public KeySource {
public:
    explicit TelnetKeys(TelnetConnection& telnet) : telnet_(telnet) {}
    std::optional<std::uint16_t> waitKey(std::size_t, std::string& why) override {
        auto key = telnet_.waitKey();
        if (!key) why = telnet_.endReason();
        return key;
    }
    std::optional<std::uint16_t> pollKey(std::size_t) override { return telnet_.pollKey(); }
    std::vector<std::uint16_t> takeUnread() override { return telnet_.takeWaitingKeys(); }

private:
    TelnetConnection& telnet_;
};

// What became of the run, in a few words.
std::string runOutcome(const RunResult& result, const TelnetConnection& telnet) {
    if (result.ok) return "the run ended";
    if (result.failure.rfind("the caller hung up", 0) == 0) return result.failure;
    if (telnet.ended()) return "the caller hung up: " + telnet.endReason() + " (" + result.failure + ")";
    return "the run failed: " + result.failure;
}

}  // namespace

void ServeSession::becomeSessionProcess() {
    // The stopping signals stay blocked but for the connection's waits, which let
    // them in (see TelnetConnection); the server's own handlers are not ours.
    sigset_t stopping;
    sigemptyset(&stopping);
    for (int s : kStoppingSignals) sigaddset(&stopping, s);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    struct sigaction stop {};
    stop.sa_handler = askStop;
    sigemptyset(&stop.sa_mask);
    for (int s : kStoppingSignals) sigaction(s, &stop, nullptr);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &plain, nullptr);
    plain.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &plain, nullptr);
    // No transparent huge pages: the emulator asks for them for its code
    // buffer, and a session, which translates a few hundred KiB of code, would
    // have a 2 MiB page zeroed and held for it (a third of an image session's
    // memory and a quarter of its time).
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    // A server that dies without ending its sessions still ends them.
    const pid_t server = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != server) stopRequested = 1;
}

int ServeSession::run(const ServeSessionSettings& settings, int connection, NodeClaim& claim, const std::string& peer) {
    const int node = claim.node();
    const std::time_t started = std::time(nullptr);
    claim.describe(ServeLog::timestamp(started), peer);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
    // The line's writes are already gathered (TelnetConnection): Nagle's wait
    // for the client's acknowledgement only holds each screen back.
    const int noDelay = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    TelnetConnection telnet(connection, settings.idle, &stopRequested, waitMask());
    telnet.negotiate(kNegotiationWait);

    BbsSetup setup = settings.setup;
    setup.nodeNumber = static_cast<std::int16_t>(node);
    setup.host.keys.clear();
    setup.host.keepCallLog = false;
    setup.keySource = [&telnet] { return std::make_unique<TelnetKeys>(telnet); };
    constexpr std::uint16_t kTerminalBits = host::USER_ANSI | host::USER_AVATAR | host::USER_AVATAR_PLUS;
    if (settings.terminalFlags)
        setup.userFlags = static_cast<std::uint16_t>((setup.userFlags & ~kTerminalBits) | *settings.terminalFlags);
    else if (!telnet.terminalType().empty())
        setup.userFlags = static_cast<std::uint16_t>((setup.userFlags & ~kTerminalBits) | host::USER_ANSI);
    // The caller's screen made what the host's model starts from: blank, with
    // the cursor where the local screen has it.
    const std::string start =
        std::string(kClearScreen) + CallerTerminal::gotoSequence(setup.host.cursorColumn, setup.host.cursorRow);
    bool sendFailed = false;
    // The caller gets the bytes as the host puts them on the connection (CrLfTranslator).
    // For a UTF-8 caller, what its DOS terminal would show, as the raw view writes it.
    std::optional<RawView> utf8;
    if (settings.charset == ServeSessionSettings::Charset::Utf8) utf8.emplace();
    setup.host.onOutput = [&telnet, &sendFailed, &utf8, start, started = false, crLf = CrLfTranslator()](std::string_view bytes) mutable {
        if (sendFailed) return;   // the run is already ending for it
        if (!started) telnet.send(start);
        started = true;
        if (!telnet.send(utf8 ? utf8->feed(bytes) : crLf.carry(bytes))) {
            sendFailed = true;
            throw HostFault("the caller hung up: " + telnet.endReason() + " while the plug-in sent to the caller");
        }
    };

    const NodeMessageWatch watch(setup);
    const RunResult result = Session::runOnce(setup, settings.build, settings.paths);
    if (utf8 && !sendFailed) telnet.send(utf8->finish());
    const std::size_t unread = result.keysNeverRead.size();
    // What became of the node's files, seen before another caller may have the node.
    const std::vector<std::string> fates = watch.afterRun(RunReport::fileFacts(result));
    claim.release();
    telnet.close(kLinger);

    std::ostringstream log;
    log << "node " << node << " peer " << peer << " start " << ServeLog::timestamp(started) << " end "
        << ServeLog::timestamp(std::time(nullptr));
    const std::string window = telnet.windowSize();
    log << " window " << (window.empty() ? "not told" : window) << ": " << runOutcome(result, telnet);
    if (unread > 0) log << "; " << unread << (unread == 1 ? " key" : " keys") << " typed and not read";
    if (telnet.keysDropped() > 0) log << "; " << counted(telnet.keysDropped(), "key") << " typed ahead dropped";
    for (std::string message : fates) {
        if (message.rfind(kMessageFilePrefix, 0) == 0) message.erase(0, kMessageFilePrefix.size());
        log << "; " << message;
    }
    // The language file, the display files and the host menu functions, as run's report names them.
    for (const std::string& finding : RunReport::findings(setup, RunReport::fromRun(result, {}))) log << "; " << finding;
    // Opened afresh: a log rotated while the session ran gets its line in the new file.
    try {
        ServeLog(settings.logPath).write(log.str());
    } catch (const ServeLogRefused& e) {
        std::cerr << "tarnhost serve: node " << node << ": " << terminalSafe(e.what()) << std::endl;
        ServeLog().write(log.str());
    }
    return result.ok ? kExitOk : kExitRunFailed;
}

}  // namespace tarn
