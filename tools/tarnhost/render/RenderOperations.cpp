// The in-process half of tarnhost render --ops: the plug-in's engine, linked in,
// writes the bytes through the job's chain into a driver that notes every
// operation. Built without RTTI, like the plug-in classes it derives from.
#include "tools/tarnhost/render/RenderOperations.h"

#include <filesystem>

#include "host/native/NativeServices.h"
#include "host/session/InProcessHost.h"
#include "host/session/Session.h"
#include "terminal/StandardHandlers.h"
#include "terminal/OutputStream.h"
#include "terminal/ScreenState.h"
#include "terminal/TerminalDriver.h"
#include "host/session/OperationRecorder.h"
#include "tools/tarnhost/ScratchDirectory.h"

namespace tarn {

namespace {

// The bytes through the job's chain in this process (the plug-in's pieces are
// linked in), its driver replaced by the recorder. The handlers are destroyed
// before the stream, as the job does, so a code cut off at the end is written
// out as text by them.
void renderOperations(const std::string& bytes, std::vector<std::string>& lines) {
    OperationRecorder recorder;
    {
        terminal::StandardChain chain;
        chain.stream.setDriver(&recorder);
        for (char c : bytes) chain.stream.writeChar(c);
    }
    // Taken only now: the teardown above writes out a code cut off at the end.
    lines = std::move(recorder.ops);
}

}  // namespace

OperationTrace traceOperations(const std::string& bytes) {
    // An empty directory stands for drive C: while the engine runs.
    const ScratchDirectory scratch("tarnhost-ops");
    const std::filesystem::path& drive = scratch.root();
    BbsSetup setup;
    setup.host.driveC = drive;
    setup.host.keepCallLog = false;   // the operations are the trace here
    const InProcessHost host(setup, LinkedPlugin::linked());
    terminal::screenState() = terminal::kInitialScreenState;
    OperationTrace trace;
    try {
        NativeServices::runGuarded([&bytes, &trace] { renderOperations(bytes, trace.operations); });
        trace.state = stateLine(terminal::screenState());
    } catch (const HostFault& fault) {
        trace.failure = fault.what();
    }
    return trace;
}

}  // namespace tarn
