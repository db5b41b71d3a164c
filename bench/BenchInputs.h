// The benchmark's three inputs, made the same way on every run: plain text,
// ANSI-heavy art and AVATAR-heavy art, each a few hundred KiB.
#pragma once
#include <cstddef>
#include <string>

namespace bench {

enum class InputKind { Plain, AnsiHeavy, AvatarHeavy };

constexpr std::size_t kInputSize = 300 * 1024;

const char* inputName(InputKind kind);
// Deterministic: the same bytes for the same kind, on every machine.
std::string makeInput(InputKind kind);

}  // namespace bench
