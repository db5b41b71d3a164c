#include "twdos/Settings.h"

#include "twdos/Dos.h"

namespace twdos {

namespace {

constexpr uint16_t kFileBytes = 4096;
constexpr uint16_t kLineBytes = 160;
constexpr char kComment = ';';
constexpr int16_t kDefaultNode = 1;
constexpr uint16_t kDefaultScreenLength = 24;

char fileText[kFileBytes];

bool startsWith(const char* s, const char* prefix) {
    while (*prefix)
        if (*s++ != *prefix++) return false;
    return true;
}

// A decimal or 0x hex number of at most 16 bits, the whole of text.
bool parseNumber(const char* text, uint16_t& value, const char** end = nullptr) {
    uint32_t v = 0;
    uint8_t base = 10;
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    const char* digitsStart = p;
    for (;; ++p) {
        uint8_t d;
        if (*p >= '0' && *p <= '9') d = static_cast<uint8_t>(*p - '0');
        else if (base == 16 && *p >= 'a' && *p <= 'f') d = static_cast<uint8_t>(*p - 'a' + 10);
        else if (base == 16 && *p >= 'A' && *p <= 'F') d = static_cast<uint8_t>(*p - 'A' + 10);
        else break;
        v = v * base + d;
        if (v > 0xFFFF) return false;
    }
    if (p == digitsStart) return false;
    if (end) *end = p;
    else if (*p != 0) return false;
    value = static_cast<uint16_t>(v);
    return true;
}

bool setText(char* field, uint16_t capacity, const char* value, const char* name, Text& error) {
    if (stringLength(value) >= capacity) {
        error.add(name);
        error.add(" is longer than ");
        error.addUnsigned(capacity - 1);
        error.add(" characters");
        return false;
    }
    copyString(field, capacity, value);
    return true;
}

bool setNumber(uint16_t& field, const char* value, const char* name, Text& error) {
    if (parseNumber(value, field)) return true;
    error.add(name);
    error.add(" is not a 16-bit number: ");
    error.add(value);
    return false;
}

// Numbers separated by spaces, at most capacity of them; how many, or -1 with
// the reason in error.
int16_t readNumbers(const char* name, const char* value, uint16_t* to, uint8_t capacity, Text& error) {
    uint8_t count = 0;
    const char* p = value;
    for (;;) {
        while (*p == ' ') ++p;
        if (*p == 0) return count;
        uint16_t number = 0;
        const char* end = nullptr;
        if (!parseNumber(p, number, &end) || (*end != ' ' && *end != 0)) {
            error.add(name);
            error.add(": not a 16-bit number: ");
            error.add(p);
            return -1;
        }
        if (count == capacity) {
            error.add(name);
            error.add(": more than ");
            error.addUnsigned(capacity);
            return -1;
        }
        to[count++] = number;
        p = end;
    }
}

bool readKeys(Settings& s, const char* value, Text& error) {
    s.scriptedKeys = true;
    const int16_t n = readNumbers("keys", value, s.keys, Settings::kMaxKeys, error);
    if (n < 0) return false;
    s.keyCount = static_cast<uint8_t>(n);
    return true;
}

bool readMainArgs(Settings& s, const char* value, Text& error) {
    const int16_t n = readNumbers("main_args", value, s.mainArgs, 3, error);
    if (n < 0) return false;
    for (int16_t i = n; i < 3; ++i) s.mainArgs[i] = 0;
    return true;
}

}  // namespace

void Settings::setDefaults() {
    node = kDefaultNode;
    language[0] = 0;
    screenLength = kDefaultScreenLength;
    userFlags = 0;
    systemDirectory[0] = 0;
    directory7[0] = 0;
    configCount = 0;
    keyCount = 0;
    scriptedKeys = false;
    for (uint16_t& a : mainArgs) a = 0;
    copyString(callLog, kNameBytes, "CALLS.LOG");
    copyString(menuLog, kNameBytes, "MENU.LOG");
    copyString(report, kNameBytes, "REPORT.TXT");
}

bool Settings::apply(const char* line, Text& error) {
    const char* equals = line;
    while (*equals && *equals != '=') ++equals;
    if (*equals != '=') {
        error.add("not a name=value line: ");
        error.add(line);
        return false;
    }
    char name[24];
    const uint16_t nameLength = static_cast<uint16_t>(equals - line);
    if (nameLength >= sizeof name) {
        error.add("unknown setting: ");
        error.add(line);
        return false;
    }
    for (uint16_t i = 0; i < nameLength; ++i) name[i] = line[i];
    name[nameLength] = 0;
    const char* value = equals + 1;
    uint16_t number = 0;
    if (sameString(name, "node")) {
        if (!setNumber(number, value, name, error)) return false;
        if (number == 0 || number > 0x7FFF) {
            error.add("node must be 1 to 32767");
            return false;
        }
        node = static_cast<int16_t>(number);
        return true;
    }
    if (sameString(name, "language")) return setText(language, sizeof language, value, name, error);
    if (sameString(name, "screen_length")) return setNumber(screenLength, value, name, error);
    if (sameString(name, "user_flags")) return setNumber(userFlags, value, name, error);
    if (sameString(name, "directory0")) return setText(systemDirectory, sizeof systemDirectory, value, name, error);
    if (sameString(name, "directory7")) return setText(directory7, sizeof directory7, value, name, error);
    if (sameString(name, "keys")) return readKeys(*this, value, error);
    if (sameString(name, "main_args")) return readMainArgs(*this, value, error);
    if (sameString(name, "call_log")) return setText(callLog, kNameBytes, value, name, error);
    if (sameString(name, "menu_log")) return setText(menuLog, kNameBytes, value, name, error);
    if (sameString(name, "report")) return setText(report, kNameBytes, value, name, error);
    if (startsWith(name, "config")) {
        if (!parseNumber(name + 6, number)) {
            error.add("config needs a byte offset: ");
            error.add(name);
            return false;
        }
        if (configCount == kMaxConfigStrings) {
            error.add("more than 12 configuration strings");
            return false;
        }
        ConfigString& c = config[configCount];
        c.offset = number;
        if (!setText(c.text, sizeof c.text, value, name, error)) return false;
        ++configCount;
        return true;
    }
    error.add("unknown setting: ");
    error.add(name);
    return false;
}

bool Settings::read(const char* fileName, Text& error) {
    const int16_t handle = dos::open(own(fileName), dos::kReadOnly);
    if (handle < 0) {
        error.add("cannot open the settings file ");
        error.add(fileName);
        return false;
    }
    const int32_t n = dos::read(static_cast<uint16_t>(handle), own(fileText), kFileBytes);
    // One byte more tells a file that is too long from one that just fits.
    char extra = 0;
    const int32_t more = dos::read(static_cast<uint16_t>(handle), own(&extra), 1);
    dos::close(static_cast<uint16_t>(handle));
    if (n < 0 || more < 0) {
        error.add("cannot read the settings file ");
        error.add(fileName);
        return false;
    }
    if (more > 0) {
        error.add("the settings file is longer than 4096 bytes");
        return false;
    }
    char line[kLineBytes];
    uint16_t lineNumber = 0;
    int32_t at = 0;
    while (at < n) {
        ++lineNumber;
        uint16_t length = 0;
        bool tooLong = false;
        // A control byte (a NUL, an ESC) would end a value early or reach the
        // caller's screen and the logs: the first one is refused where it is.
        uint16_t controlColumn = 0;
        uint8_t control = 0;
        while (at < n && fileText[at] != '\n') {
            const char c = fileText[at++];
            if (c == '\r') continue;
            const uint8_t byte = static_cast<uint8_t>(c);
            if ((byte < 0x20 || byte == 0x7F) && controlColumn == 0) {
                controlColumn = static_cast<uint16_t>(length + 1);
                control = byte;
            }
            if (length + 1 < kLineBytes) line[length++] = c;
            else tooLong = true;
        }
        ++at;
        line[length] = 0;
        if (controlColumn == 0 && (length == 0 || line[0] == kComment)) continue;
        if (controlColumn != 0 || tooLong || !apply(line, error)) {
            if (controlColumn != 0) {
                error.add("a control character (byte ");
                error.addUnsigned(control);
                error.add(") at column ");
                error.addUnsigned(controlColumn);
            } else if (tooLong) {
                error.add("a line longer than 159 characters");
            }
            error.add(" (");
            error.add(fileName);
            error.add(" line ");
            error.addUnsigned(lineNumber);
            error.add(")");
            return false;
        }
    }
    return true;
}

}  // namespace twdos
