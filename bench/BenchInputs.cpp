/*
 * Builds repeatable byte streams for the benchmarks from a seeded generator. makeInput seeds it by
 * kind, then appends chunks of that kind until the size is reached and cuts the excess. The chunk
 * writers share that one generator, so adding, dropping or reordering a draw changes all the bytes
 * after it.
 */
#include "bench/BenchInputs.h"

#include <cstdint>
#include <random>

namespace bench {

namespace {

const char* const kWords[] = {"node", "message", "caller", "the", "sysop", "is", "on", "line", "files", "new",
                              "mail", "waiting", "for", "you", "today", "board", "door", "chat"};

// A plain remainder, not a standard distribution: the standard fixes mt19937's numbers but leaves
// a distribution's results to the library.
std::string word(std::mt19937& random) { return kWords[random() % (sizeof kWords / sizeof kWords[0])]; }

// Lines of words, as a bulletin or a text prompt file.
void plainChunk(std::string& out, std::mt19937& random) {
    const unsigned words = 4 + random() % 10;
    for (unsigned i = 0; i < words; ++i) out += word(random) + (i + 1 < words ? " " : "\r\n");
}

// ANSI art: colour changes, positions, cursor moves and short runs of block
// characters between them.
void ansiChunk(std::string& out, std::mt19937& random) {
    // One draw a statement, so that the bytes do not hang on the order in which
    // a compiler evaluates operands.
    const unsigned what = random() % 6;
    // Drawn even when the case below uses neither, so each choice takes the same number of draws.
    const unsigned first = random();
    const unsigned second = random();
    switch (what) {
        case 0: out += "\x1b[" + std::to_string(first % 2) + ";3" + std::to_string(second % 8) + "m"; break;
        case 1: out += "\x1b[4" + std::to_string(first % 8) + "m"; break;
        // Rows 1 to 25, columns 1 to 80: first 30 and second 85 give ESC[6;6H.
        case 2: out += "\x1b[" + std::to_string(1 + first % 25) + ";" + std::to_string(1 + second % 80) + "H"; break;
        case 3: out += "\x1b[" + std::to_string(1 + first % 9) + "ABCD"[second % 4]; break;
        case 4: out += "\x1b[0m\x1b[K"; break;
        default: break;
    }
    const unsigned run = 1 + random() % 8;
    // Seven characters, so the index 0 to 6 never picks the literal's closing NUL.
    for (unsigned i = 0; i < run; ++i) out += static_cast<char>("\xdb\xdc\xdf\xb0\xb1\xb2 "[random() % 7]);
    if (random() % 10 == 0) out += "\r\n";
}

// AVATAR/0 art: attributes, repeats, positions and single-step moves.
void avatarChunk(std::string& out, std::mt19937& random) {
    switch (random() % 5) {
        // The attribute may be 0; appended as a char, that NUL stays in the string.
        case 0: out += "\x16\x01"; out += static_cast<char>(random() % 128); break;
        case 1: out += "\x19"; out += static_cast<char>("\xdb\xdc\xdf\xb0 "[random() % 5]); out += static_cast<char>(1 + random() % 20); break;
        case 2: out += "\x16\x08"; out += static_cast<char>(1 + random() % 25); out += static_cast<char>(1 + random() % 80); break;
        case 3: out += "\x16"; out += static_cast<char>(3 + random() % 5); break;
        default: break;
    }
    const unsigned run = 1 + random() % 6;
    for (unsigned i = 0; i < run; ++i) out += static_cast<char>("\xdb\xdc\xdf\xb1 "[random() % 5]);
    if (random() % 12 == 0) out += "\r\n";
}

}  // namespace

const char* inputName(InputKind kind) {
    switch (kind) {
        case InputKind::Plain: return "plain";
        case InputKind::AnsiHeavy: return "ansi";
        case InputKind::AvatarHeavy: return "avatar";
    }
    return "?";
}

std::string makeInput(InputKind kind) {
    std::mt19937 random(static_cast<std::uint32_t>(kind) + 1);
    std::string out;
    // Room for the last chunk's overshoot: the longest plain line is 13 seven-letter words, 12
    // spaces and CR LF, 105 bytes.
    out.reserve(kInputSize + 256);
    while (out.size() < kInputSize) {
        if (kind == InputKind::Plain) plainChunk(out, random);
        else if (kind == InputKind::AnsiHeavy) ansiChunk(out, random);
        else avatarChunk(out, random);
    }
    // The cut can fall inside a line or a code, so the input may end half-way through one.
    out.resize(kInputSize);
    return out;
}

}  // namespace bench
