// What the caller sees and types. Everything sent to the caller goes to
// standard output through DOS (so that it can be redirected to a file), with
// the host-rendered operations (cursor, colour, clear to end of line, form
// feed) written as ANSI sequences; keys come from the BIOS (INT 16h).
#include "services/CallerSequences.h"
#include "services/KeyWait.h"
#include "twdos/Formatter.h"
#include "twdos/HostState.h"
#include "twdos/ServiceCall.h"

namespace twdos {

namespace {

constexpr uint16_t kFormattedBytes = 4096;
constexpr uint16_t kKeysBytes = 128;

char formatted[kFormattedBytes];

void send(const char* bytes, uint16_t n) { state.caller.write(bytes, n); }
void send(const char* s) { state.caller.write(s); }

// Formats the call's format string and values; the run ends when the text
// would not fit the host's buffer.
template <int FormatIndex, typename TypedCall>
uint16_t formatCall(TypedCall& call, Text& out) {
    char format[ServiceCall::kStringBytes];
    const uint16_t length = call.template stringArg<FormatIndex>(format);
    formatValues(call, call.values(), format, length, out);
    if (out.cut()) call.fault("formatted text longer than the host's 4096 bytes");
    return out.size();
}

void showSkipped(ServiceCall& call, const services::SkippedKeys& skipped) {
    if (skipped.empty()) return;
    Text& e = call.newEffect();
    e.add("skipped");
    for (uint16_t i = 0; i < skipped.kept(); ++i) {
        e.add(' ');
        e.addQuotedChar(skipped.key(i));
    }
    if (skipped.more() > 0) {
        e.add(" (and ");
        e.addUnsigned(skipped.more());
        e.add(" more)");
    }
}

}  // namespace

uint32_t servePutcUser(PutcUserCall call) {
    const uint8_t c = call.charArg<0>();
    const char byte = static_cast<char>(c);
    send(&byte, 1);
    call.result().addQuotedChar(c);
    return c;
}

uint32_t servePrintfUser(PrintfUserCall call) {
    Text out(formatted, sizeof formatted);
    const uint16_t n = formatCall<0>(call, out);
    services::sendClearingAtFormFeeds(
        formatted, n, [](const char* piece, uint16_t length) { send(piece, length); },
        [] { send(services::kClearScreenHome); });
    call.result().addUnsigned(n);
    return n;
}

uint32_t serveSprintf(SprintfCall call) {
    const Far buffer = call.bufferArg<0>();
    Text out(formatted, sizeof formatted);
    const uint16_t n = formatCall<1>(call, out);
    call.writeTo<0>(buffer, formatted, static_cast<uint16_t>(n + 1));
    call.result().addUnsigned(n);
    Text& e = call.newEffect();
    e.add("arg1=");
    e.addQuoted(formatted, n);
    return n;
}

uint32_t serveGotoxyUser(GotoxyUserCall call) {
    const int16_t column = call.intArg<0>();
    const int16_t row = call.intArg<1>();
    char sequence[services::kSequenceBytes];
    send(sequence, services::gotoSequence(column, row, sequence));
    return 0;
}

uint32_t serveSetcolorUser(SetcolorUserCall call) {
    const auto attribute = static_cast<uint8_t>(call.word<0>());
    call.newArg().addHexByte(attribute);
    char sequence[services::kSequenceBytes];
    send(sequence, services::colourSequence(attribute, sequence));
    return 0;
}

uint32_t serveClreolUser(ClreolUserCall) {
    send(services::kClearToEndOfLine);
    return 0;
}

uint32_t serveWaitKeyIn(WaitKeyInCall call) {
    char keys[kKeysBytes];
    const uint16_t n = call.stringArg<0>(keys, sizeof keys);
    services::SkippedKeys skipped;
    state.flushAll();
    for (;;) {
        // Scripted keys are all in the buffer before the run: none left is a hang-up.
        if (state.settings.scriptedKeys && !bios::keyWaiting()) {
            showSkipped(call, skipped);
            call.fault("the caller hung up: no keys left in the BIOS keyboard buffer");
        }
        const auto pressed = static_cast<uint8_t>(bios::readKey());
        if (services::waitTakesKey(pressed, keys, n)) {
            showSkipped(call, skipped);
            call.result().addQuotedChar(pressed);
            return pressed;
        }
        skipped.add(pressed);
    }
}

// Takes a waiting key, as the stand-in host's does; 0 when none waits.
uint32_t servePeekKey(PeekKeyCall call) {
    state.flushAll();
    if (!bios::keyWaiting()) {
        call.result().add("0");
        return 0;
    }
    const auto pressed = static_cast<uint8_t>(bios::readKey());
    call.result().addQuotedChar(pressed);
    return pressed;
}

// TWDOS runs no commands: each menu function asked for is a line of the menu
// log, its number and its text quoted as the call log quotes.
uint32_t serveMenuFunction(MenuFunctionCall call) {
    const int16_t number = call.intArg<0>();
    bool isNull = false;
    char text[ServiceCall::kStringBytes];
    const uint16_t n = call.optionalStringArg<1>(text, sizeof text, isNull);
    static char lineStorage[ServiceCall::kStringBytes * 4 + 16];
    Text line(lineStorage, sizeof lineStorage);
    line.addDecimal(number);
    line.add(' ');
    if (isNull) line.add("NULL");
    else line.addQuoted(text, n);
    state.menuLog.writeLine(line.data(), line.size());
    call.result().add("0");
    return 0;
}

// A no-op: nothing under DOS needs the pause, and a run never waits on a clock.
uint32_t serveDelay(DelayCall call) {
    call.longArg<0>();
    return 0;
}

}  // namespace twdos
