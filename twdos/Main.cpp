// TWDOS [IMAGE [SETTINGS]]: runs the node message plug-in under DOS as the
// Tarnwick host would. It loads IMAGE (NODEMSG.EXE), fills the host's areas
// from SETTINGS (TWDOS.CFG, optional when not named), stores the settings'
// keys in the BIOS keyboard buffer, calls the init routine, the main entry and
// the exit routine, and checks every return as the emulated host does. The
// caller's output goes to standard output; the host calls, the menu functions
// and what became of the run go to the files the settings name.
// Exit codes: 0 after a run, 2 for bad settings or an image the host refuses,
// 3 for a run that failed.
#include "services/CallerRegisters.h"
#include "twdos/HostState.h"
#include "twdos/PluginLoader.h"

namespace twdos {
uint16_t closeLeftFiles();
}

extern "C" {
uint32_t twdos_call_entry(uint32_t entry, const uint16_t* words, uint32_t count);
extern uint16_t twdos_entry_expected_sp;
extern uint16_t twdos_entry_return[8];   // ax ds ss sp si di bp flags
extern uint8_t twdos_service_stack[];
extern uint8_t twdos_service_stack_top[];
}

namespace twdos {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitSetup = 2;
constexpr int kExitRunFailed = 3;
constexpr uint16_t kPspCommandLength = 0x80;
constexpr uint16_t kPspCommandText = 0x81;
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kNameBytes = 80;
constexpr uint16_t kMessageBytes = 512;
// What twdos_call_entry puts in SI, DI and BP (PluginCalls.S).
using services::kCallerBp;
using services::kCallerDi;
using services::kCallerSi;

enum ReturnField : uint8_t { kAx, kDs, kSs, kSp, kSi, kDi, kBp, kFlags };

// The services' stack starts filled with this, so that what they used shows.
constexpr uint8_t kStackFill = 0x5A;
constexpr uint16_t kStackGuardBytes = 16;

OutputFile report;
char message[kMessageBytes];

void reportLine(const char* text) { report.writeLine(text, stringLength(text)); }

void reportText(const char* label, const Text& text) {
    report.write(label);
    report.writeLine(text.data(), text.size());
}

// The image and settings file names from the command line.
void commandLine(uint16_t psp, char* image, char* settings, bool& settingsNamed) {
    char text[128];
    const uint8_t length = farByte(Far{kPspCommandLength, psp});
    farRead(text, Far{kPspCommandText, psp}, length);
    text[length] = 0;
    char* names[2] = {image, settings};
    uint8_t found = 0;
    for (uint8_t i = 0; i < length && found < 2;) {
        while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i == length || text[i] == '\r') break;
        uint16_t n = 0;
        while (i < length && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') {
            if (n + 1 < kNameBytes) names[found][n++] = text[i];
            ++i;
        }
        names[found][n] = 0;
        ++found;
    }
    settingsNamed = found == 2;
}

void addMismatch(Text& t, const char* name, uint16_t got, uint16_t want) {
    if (got == want) return;
    if (!t.empty()) t.add(", ");
    t.add(name);
    t.add(' ');
    t.addUnsigned(got, 16, true, 4);
    t.add(" instead of ");
    t.addUnsigned(want, 16, true, 4);
}

// Calls one entry; false when the run failed (the report says why).
bool callEntry(const char* name, Far entry, const uint16_t* args, uint16_t count, bool expectZero) {
    if (twdos_call_entry(entry.raw(), args, count) != 0) {
        report.write(name);
        report.write(": failed: ");
        reportLine(state.failure);
        return false;
    }
    char checkStorage[256];
    Text check(checkStorage, sizeof checkStorage);
    const uint16_t* r = twdos_entry_return;
    addMismatch(check, "DS", r[kDs], ownSegment());
    addMismatch(check, "SS", r[kSs], ownSegment());
    addMismatch(check, "SP", r[kSp], twdos_entry_expected_sp);
    addMismatch(check, "SI", r[kSi], kCallerSi);
    addMismatch(check, "DI", r[kDi], kCallerDi);
    addMismatch(check, "BP", r[kBp], kCallerBp);
    if (expectZero) addMismatch(check, "AX", r[kAx], 0);
    if (r[kFlags] & dos::kDirectionFlag) {
        if (!check.empty()) check.add(", ");
        check.add("direction flag set");
    }
    report.write(name);
    if (check.empty()) {
        reportLine(expectZero ? ": returned 0, registers kept" : ": registers kept");
        return true;
    }
    report.write(": did not give the host its registers back: ");
    reportLine(check.data());
    Text failure(state.failure, HostState::kFailureBytes);
    failure.add(name);
    failure.add(" did not give the host its registers back: ");
    failure.addText(check);
    state.failed = true;
    return false;
}

void fillServiceStack() {
    for (uint8_t* p = twdos_service_stack; p != twdos_service_stack_top; ++p) *p = kStackFill;
}

// The bytes of the services' stack that were written; the whole stack when its
// guard bytes at the bottom were.
uint16_t serviceStackUsed(bool& overran) {
    const auto size = static_cast<uint16_t>(twdos_service_stack_top - twdos_service_stack);
    uint16_t untouched = 0;
    while (untouched < size && twdos_service_stack[untouched] == kStackFill) ++untouched;
    overran = untouched < kStackGuardBytes;
    return static_cast<uint16_t>(size - untouched);
}

void reportKeys(const char* label) {
    uint16_t keys[bios::kKeyboardBufferWords];
    const uint8_t n = bios::waitingKeys(keys, bios::kKeyboardBufferWords);
    char storage[160];
    Text t(storage, sizeof storage);
    t.add(label);
    for (uint8_t i = 0; i < n; ++i) {
        t.add(' ');
        t.addHexWord(keys[i]);
    }
    reportLine(t.data());
}

int finish(int code) {
    state.flushAll();
    state.callLog.close();
    state.menuLog.close();
    reportLine(code == kExitOk ? "result: ok" : code == kExitSetup ? "result: setup failed" : "result: run failed");
    report.close();
    return code;
}

int run(uint16_t psp) {
    char image[kNameBytes] = "NODEMSG.EXE";
    char settingsFile[kNameBytes] = "TWDOS.CFG";
    bool settingsNamed = false;
    commandLine(psp, image, settingsFile, settingsNamed);
    Settings& settings = state.settings;
    settings.setDefaults();
    Text error(message, sizeof message);
    // A settings file not named and not there: the defaults.
    const bool haveSettings = settingsNamed || dos::attributes(own(settingsFile)) >= 0;
    const bool settingsOk = !haveSettings || settings.read(settingsFile, error);
    if (!report.create(settings.report)) return kExitSetup;
    if (!settingsOk) {
        reportText("settings: ", error);
        return finish(kExitSetup);
    }
    if (!state.callLog.create(settings.callLog) || !state.menuLog.create(settings.menuLog)) {
        reportLine("settings: cannot create the call log or the menu log");
        return finish(kExitSetup);
    }
    state.caller.attach(dos::kStandardOutput);
    state.environmentSegment = farWord(Far{kPspEnvironment, psp});
    state.strtok.stop();

    LoadedImage loaded;
    if (!PluginLoader::load(image, loaded, error)) {
        reportText("image: ", error);
        return finish(kExitSetup);
    }
    PluginLoader::fillHostAreas(loaded, settings);
    for (uint8_t i = 0; i < settings.keyCount; ++i) {
        if (bios::storeKey(settings.keys[i])) continue;
        reportLine("keys: the BIOS keyboard buffer is full");
        PluginLoader::unload(loaded);
        return finish(kExitSetup);
    }
    reportKeys("keyboard buffer before the run:");
    fillServiceStack();
    // The caller starts on a blank screen with the cursor at its top left, as
    // on the stand-in host: the plug-in reads the BIOS cursor to know where
    // its output begins.
    bios::clearScreen();

    bool ok = callEntry("init", loaded.initRoutine, nullptr, 0, false) &&
                    callEntry("main", loaded.mainEntry, settings.mainArgs, 3, true) &&
                    callEntry("exit", loaded.exitRoutine, nullptr, 0, false);
    state.flushAll();
    const uint16_t left = closeLeftFiles();
    if (left != 0) {
        char storage[64];
        Text t(storage, sizeof storage);
        t.add("files left open: ");
        t.addUnsigned(left);
        reportLine(t.data());
    }
    reportKeys("keyboard buffer:");
    bool overran = false;
    char figure[64];
    Text used(figure, sizeof figure);
    used.add("service stack used: ");
    used.addUnsigned(serviceStackUsed(overran));
    used.add(" bytes");
    reportLine(figure);
    if (overran) {
        Text failure(state.failure, HostState::kFailureBytes);
        failure.add("the host's services overran their stack");
        state.failed = true;
        ok = false;
    }
    if (!ok) {
        report.write("failure: ");
        reportLine(state.failure);
    }
    PluginLoader::unload(loaded);
    return finish(ok ? kExitOk : kExitRunFailed);
}

}  // namespace

}  // namespace twdos

extern "C" int twdosMain(uint16_t psp) { return twdos::run(psp); }
