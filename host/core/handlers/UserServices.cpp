// What the caller sees and types: character and formatted output, the
// host-rendered screen operations, keys, menu functions and delay; and sprintf,
// which shares the formatting.
#include <chrono>

#include "host/core/handlers/Formatter.h"
#include "host/core/handlers/ServiceCall.h"
#include "services/CallLogForm.h"
#include "services/CallerSequences.h"
#include "services/KeyWait.h"

namespace tarn {

namespace {

constexpr std::uint16_t kCharMask = 0x00FF;
constexpr std::uint64_t kWordMask = 0xFFFF;

Formatter::Result formatArgs(ServiceCall& call, VarArgs& values, const std::string& format) {
    Formatter::Result r = Formatter::format(format, values, [&call](Addr p, std::size_t max) {
        try {
            return max >= 65535 ? call.memory.readCString(p) : call.readBounded(p, max);
        } catch (const HostFault& f) {
            call.fault(std::string("a %s value: ") + f.what());
        }
    });
    if (call.logging()) {
        for (const Formatter::ShownValue& value : r.shownValues) {
            LogText shown = call.arg();
            switch (value.kind) {
                case Formatter::ShownValue::Number: shown.number(value.number); break;
                case Formatter::ShownValue::Character: shown.character(static_cast<std::uint8_t>(value.number)); break;
                case Formatter::ShownValue::String: shown.quoted(value.text); break;
                case Formatter::ShownValue::Null: shown.text("NULL"); break;
            }
        }
    }
    return r;
}

void showSkipped(ServiceCall& call, const services::SkippedKeys& skipped) {
    if (skipped.empty()) return;
    LogText shown = call.effect();
    shown.text("skipped");
    for (std::uint16_t i = 0; i < skipped.kept(); ++i) shown.text(" ").character(skipped.key(i));
    if (skipped.more() > 0) shown.text(" (and " + std::to_string(skipped.more()) + " more)");
}

}  // namespace

std::uint64_t handlePutcUser(PutcUserCall call) {
    const std::uint8_t c = call.charArg<0>();
    call.state.terminal.send(std::string(1, static_cast<char>(c)));
    call.result().character(c);
    return c;
}

std::uint64_t handlePrintfUser(PrintfUserCall call) {
    const std::string format = call.stringArg<0>();
    const Formatter::Result r = formatArgs(call, call.values(), format);
    CallerTerminal& terminal = call.state.terminal;
    services::sendClearingAtFormFeeds(
        r.text.data(), r.text.size(),
        [&terminal](const char* piece, std::size_t length) { terminal.send(std::string_view(piece, length)); },
        [&terminal] { terminal.clearScreen(); });
    call.result().number(static_cast<std::int64_t>(r.text.size()));
    return r.text.size() & kWordMask;
}

std::uint64_t handleSprintf(SprintfCall call) {
    const Addr buffer = call.bufferArg<0>();
    const std::string format = call.stringArg<1>();
    const Formatter::Result r = formatArgs(call, call.values(), format);
    call.writeTo<0>(buffer, r.text.c_str(), r.text.size() + 1);
    call.result().number(static_cast<std::int64_t>(r.text.size()));
    call.effect().text("arg1=").quoted(r.text);
    return r.text.size() & kWordMask;
}

std::uint64_t handleGotoxyUser(GotoxyUserCall call) {
    const std::int16_t column = call.intArg<0>();
    const std::int16_t row = call.intArg<1>();
    call.state.terminal.gotoXY(column, row);
    return 0;
}

std::uint64_t handleSetcolorUser(SetcolorUserCall call) {
    const auto attribute = static_cast<std::uint8_t>(call.word<0>());
    call.arg().hexByte(attribute);
    call.state.terminal.setColour(attribute);
    return 0;
}

std::uint64_t handleClreolUser(ClreolUserCall call) {
    call.state.terminal.clearToEndOfLine();
    return 0;
}

std::uint64_t handleWaitKeyIn(WaitKeyInCall call) {
    const std::string keys = call.stringArg<0>();
    CoreState& s = call.state;
    services::SkippedKeys skipped;
    for (;;) {
        std::string why;
        const auto waitBegan = std::chrono::steady_clock::now();
        const auto key = s.keys->waitKey(s.terminal.bytesSent(), why);
        s.keyWaits += std::chrono::steady_clock::now() - waitBegan;   // the caller's time, not the plug-in's
        if (!key) {
            showSkipped(call, skipped);
            throw HostFault("the caller hung up: " + why + " while the plug-in waited for one of " + CallLog::quote(keys));
        }
        const auto pressed = static_cast<std::uint8_t>(*key & kCharMask);
        if (services::waitTakesKey(pressed, keys.data(), keys.size())) {
            showSkipped(call, skipped);
            call.result().character(pressed);
            return pressed;
        }
        skipped.add(pressed);
    }
}

std::uint64_t handlePeekKey(PeekKeyCall call) {
    CoreState& s = call.state;
    const auto key = s.keys->pollKey(s.terminal.bytesSent());
    const std::uint8_t pressed = key ? static_cast<std::uint8_t>(*key & kCharMask) : 0;
    if (key) call.result().character(pressed);
    else call.result().number(0);
    return pressed;
}

// Keeps value as the latest of records, which holds the first
// CoreState::kRecordedCalls - 1 and the latest; counts the ones it drops.
template <typename T>
void record(std::vector<T>& records, std::size_t& leftOut, T value) {
    if (records.size() < CoreState::kRecordedCalls) {
        records.push_back(std::move(value));
    } else {
        records.back() = std::move(value);
        ++leftOut;
    }
}

std::uint64_t handleMenuFunction(MenuFunctionCall call) {
    const std::int16_t number = call.intArg<0>();
    bool isNull = false;
    std::string text = call.optionalStringArg<1>(isNull);
    record(call.state.menuCalls, call.state.menuCallsLeftOut, MenuCall{number, std::move(text)});
    call.result().number(0);
    return 0;
}

std::uint64_t handleDelay(DelayCall call) {
    record(call.state.delays, call.state.delaysLeftOut, call.longArg<0>());
    return 0;
}

std::uint64_t handleMalloc(MallocCall call) {
    call.heapCall();
    const std::uint16_t size = call.wordArg<0>();
    const Addr block = call.state.heap.allocate(call.memory, size);
    const HostHeap::Block* info = call.state.heap.blockAt(block);
    if (info) call.result().text(services::kHeapBlockWord).number(info->order);
    else call.result().text("NULL");
    return block;
}

std::uint64_t handleFree(FreeCall call) {
    call.heapCall();
    const Addr block = call.pointer<0>();
    if (block == 0) {
        call.showArg("NULL");
        return 0;
    }
    Addr start = 0;
    const HostHeap::Block* info = call.state.heap.blockAt(block, &start);
    if (info) call.arg().text(services::kHeapBlockWord).number(info->order);
    else call.showArg("ptr");
    if (info == nullptr || start != block || !call.state.heap.release(call.memory, block))
        call.fault("the pointer is not a block from malloc (or it was freed already)");
    return 0;
}

std::uint64_t handleGetenv(GetenvCall call) {
    const std::string name = call.stringArg<0>();
    CoreState& s = call.state;
    const auto value = s.environment.find(name);
    if (value == s.environment.end()) {
        call.result().text("NULL");
        return 0;
    }
    // One string a name for the whole load, as the environment block stays put.
    auto placed = s.environmentStrings.find(name);
    if (placed == s.environmentStrings.end()) {
        const Addr at = call.memory.allocHost(value->second.size() + 1);
        if (at == 0) call.fault("no host memory for the environment string");
        call.memory.write(at, value->second.c_str(), value->second.size() + 1);
        s.namedObjects[at] = NamedObject{value->second.size() + 1, services::kEnvironmentWord + name};
        placed = s.environmentStrings.emplace(name, at).first;
    }
    call.result().text(services::kEnvironmentWord).text(name).text(" ").quoted(value->second);
    return placed->second;
}

}  // namespace tarn
