// Reading a file a sysop names (a display file, a settings file, a language
// source): only a regular file, and only up to a cap, so that a FIFO, a device
// or a directory is refused at once instead of hanging the tool or filling its
// memory. Links are followed: the path is the sysop's own choice.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

namespace tarn {

enum class FileProblem {
    None,
    Missing,      // no such file (or a link that leads nowhere)
    NotRegular,   // a directory, FIFO, device or socket
    TooLarge,     // larger than the cap
    Unreadable,   // open or read failed (the message says why)
};

struct FileContents {
    FileProblem problem = FileProblem::None;
    std::string bytes;     // the whole file when problem is None
    std::string message;   // "PATH: why", when problem is not None
};

// The file's bytes, or why not. Never blocks on a FIFO.
FileContents readRegularFile(const std::filesystem::path& path, std::size_t cap);

// "PATH: why" when the path exists and is not a regular file (nothing when it
// is one, or is missing): for outputs that must not replace a device or a FIFO.
// A symbolic link counts as not regular unless followLinks.
std::string notRegularReason(const std::filesystem::path& path, bool followLinks = false);

}  // namespace tarn
