#include "host/session/Session.h"

#include "host/core/dos/BiosKeyboard.h"
#include "host/core/CallLog.h"
#include "host/core/caller/CallerTerminal.h"
#include "host/core/HostCore.h"
#include "host/core/HostHeap.h"
#include "host/core/handlers/ServiceSignatures.h"
#include "host/core/caller/TerminalKeys.h"
#include "host/emu/EmulatedBinding.h"
#include "host/native/NativeBinding.h"
#include "host/session/InstalledPaths.h"
#include "host/session/SessionSetup.h"

namespace tarn {

PluginPaths PluginPaths::product() {
    // An installed tarnhost runs what was installed with it, not the build's.
    if (const std::optional<std::filesystem::path> data = InstalledPaths::dataDirectory())
        return PluginPaths{*data / "NODEMSG.EXE",
                           *InstalledPaths::pluginDirectory() / std::filesystem::path(TARN_PRODUCT_NATIVE).filename()};
    return PluginPaths{TARN_PRODUCT_IMAGE, TARN_PRODUCT_NATIVE};
}
PluginPaths PluginPaths::probe() { return PluginPaths{TARN_PROBE_IMAGE, TARN_PROBE_NATIVE}; }

namespace {

constexpr int kStandardInput = 0;

EmulatorOptions emulatorOptions(const BbsSetup& setup) {
    EmulatorOptions options;
    options.countInstructions = setup.countInstructions;
    options.instructionBudget = setup.instructionBudget;
    options.failMallocAt = setup.host.failMallocAt;
    return options;
}

std::unique_ptr<Binding> makeBinding(Build build, const PluginPaths& paths, const BbsSetup& setup) {
    if (build == Build::Native) return std::make_unique<NativeBinding>(paths.native);
    return makeEmulatedBinding(paths.image, emulatorOptions(setup));
}

// Counts by slot as counts by the service's name.
std::map<std::string, std::uint64_t> callsByService(const std::array<std::uint64_t, 256>& bySlot) {
    std::map<std::string, std::uint64_t> byService;
    for (std::size_t slot = 0; slot < bySlot.size(); ++slot) {
        if (bySlot[slot] == 0) continue;
        const ServiceSignature* signature = signatureOf(static_cast<std::uint8_t>(slot));
        // Adds rather than assigns, so slots sharing a name are summed: counts of 3 and 2 give 5.
        // Slots with no calls were skipped and have no entry.
        byService[signature ? std::string(signature->name) : "slot " + std::to_string(slot)] += bySlot[slot];
    }
    return byService;
}

}  // namespace

// The node message files of the setup's node, as the plug-in names them:
// node<N>.ra in the DOROZ directory, then in the TARNWICK one.
static BbsSetup withNodeMessageFiles(BbsSetup setup) {
    if (!setup.host.nodeMessageFiles.empty()) return setup;
    for (const char* variable : {"DOROZ", "TARNWICK"}) {
        const auto it = setup.host.environment.find(variable);
        if (it != setup.host.environment.end())
            setup.host.nodeMessageFiles.push_back(it->second + "\\node" + std::to_string(setup.nodeNumber) + ".ra");
    }
    return setup;
}

struct Session::Impl {
    Impl(BbsSetup s, Build b, PluginPaths p)
        : setup(withNodeMessageFiles(std::move(s))), build(b), paths(std::move(p)), core(setup.host) {
        if (setup.keySource)
            core.setKeySource(setup.keySource());
        else if (setup.keyInput == KeyInput::Terminal && Session::terminalKeysAvailable())
            core.setKeySource(std::make_unique<TerminalKeys>(kStandardInput));
    }

    // After a fault the plug-in is abandoned where it stood: it is unloaded
    // without its exit routine, as nothing it holds can be trusted.
    void abandon() {
        // A fault while unloading is dropped, so the one that led here keeps its text in failure.
        // binding is still null when makeBinding faulted on the first load.
        try {
            if (binding) binding->unload();
        } catch (const HostFault&) {
        }
        loaded = false;
    }

    // Must stay declared before core, which is constructed from setup.host.
    BbsSetup setup;
    Build build;
    PluginPaths paths;
    HostCore core;
    // Declared after core, so it is destroyed before the core it was loaded with.
    std::unique_ptr<Binding> binding;
    bool loaded = false;
    std::string failure;   // why the plug-in is not loaded, when loading failed
    bool refused = false;  // the failure came before any of the plug-in's code ran
};

bool Session::terminalKeysAvailable() { return TerminalKeys::isTerminal(kStandardInput); }

Session::Session(BbsSetup setup, Build build, PluginPaths paths)
    : impl_(std::make_unique<Impl>(std::move(setup), build, std::move(paths))) {}

Session::~Session() { unload(); }

void Session::load() {
    Impl& s = *impl_;
    if (s.loaded) unload();
    // Cleared after the unload above, so a fault in the previous load's exit routine is not taken
    // for a failure of this one.
    s.failure.clear();
    s.refused = false;
    try {
        // Assumed until the binding has loaded: a fault in makeBinding or in the binding's load
        // leaves it true, one in callInit finds it already false.
        s.refused = true;
        s.binding = makeBinding(s.build, s.paths, s.setup);
        s.binding->load(s.core, SessionSetup::handover(s.setup));
        s.loaded = true;
        s.refused = false;
        s.core.beginEntry();
        s.binding->callInit();
    } catch (const HostFault& f) {
        s.failure = std::string("loading the plug-in: ") + f.what();
        s.abandon();
    }
}

RunResult Session::callMain(std::int16_t a, std::int16_t b, std::int16_t c) {
    Impl& s = *impl_;
    RunResult r;
    bool entered = false;
    const std::size_t logMark = s.core.log().size();
    const std::size_t outputMark = s.core.terminal().bytesSent();
    if (!s.loaded) {
        r.ok = false;
        r.failure = s.failure.empty() ? "the plug-in is not loaded" : s.failure;
        r.pluginRefused = s.refused;
    } else {
        try {
            s.core.beginEntry();
            entered = true;
            r.mainResult = s.binding->callMain(a, b, c);
        } catch (const HostFault& f) {
            r.ok = false;
            r.failure = f.what();
        }
        r.entryCheck = s.binding->lastEntryCheck();
        r.figures = s.binding->figures();
        r.hostHeapOutstanding = static_cast<std::int64_t>(s.core.heap().outstanding());
        r.filesOpen = s.core.openFiles();
        if (entered) {
            s.core.mainEntryEnded();
            r.nodeMessageFates = s.core.nodeMessageFates();
        }
        if (!r.ok) s.abandon();
    }
    r.callLog = s.core.log().since(logMark);
    r.transcript = s.core.terminal().transcript().substr(outputMark);
    r.screen = s.core.terminal().screenLines();
    r.screenCells = s.core.terminal().screenRows();
    r.scrolledOff = s.core.terminal().scrolledOff();
    r.scrolledOffLeftOut = s.core.terminal().scrolledOffLeftOut();
    r.keyboardBuffer = s.core.keyboard().keys();
    // Recorded for this entry alone (beginEntry starts them afresh).
    if (entered) {
        r.menuCalls = s.core.menuCalls();
        r.delays = s.core.delays();
        r.menuCallsLeftOut = s.core.menuCallsLeftOut();
        r.delaysLeftOut = s.core.delaysLeftOut();
        r.callsByService = callsByService(s.core.callsBySlot());
        r.fopenPaths = s.core.fopenPaths();
        r.fopenPathsLeftOut = s.core.fopenPathsLeftOut();
        r.fileLookups = s.core.fileLookups();
        r.fileLookupsLeftOut = s.core.fileLookupsLeftOut();
    }
    return r;
}

void Session::unload() {
    Impl& s = *impl_;
    // Lets the destructor follow an explicit unload, and keeps the exit routine from running after
    // a fault, since abandon has cleared loaded.
    if (!s.loaded) return;
    try {
        s.core.beginEntry();
        s.binding->callExit();
    } catch (const HostFault& f) {
        s.failure = std::string("the exit routine: ") + f.what();
    }
    s.abandon();
}

void Session::prepareForForks(const BbsSetup& setup, Build build, const PluginPaths& paths) {
    if (build != Build::Image) return;
    try {
        prepareEmulatedBinding(paths.image, emulatorOptions(setup));
    } catch (const HostFault&) {
        // Each session's load says why, as without the prepared engine.
    }
}

RunResult Session::runOnce(const BbsSetup& setup, Build build, PluginPaths paths, std::int16_t a, std::int16_t b,
                           std::int16_t c) {
    Session session(setup, build, std::move(paths));
    session.load();
    RunResult r = session.callMain(a, b, c);
    // Only now: keys left in the script are the next main call's otherwise.
    r.keysNeverRead = session.impl_->core.takeUnreadKeys();
    session.unload();
    // A fault in the exit routine turns a good run into a failed one, but a run that has already
    // failed keeps its first message.
    if (r.ok && !session.impl_->failure.empty()) {
        r.ok = false;
        r.failure = session.impl_->failure;
    }
    return r;
}

}  // namespace tarn
