// What to undo when a signal ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT): a terminal's mode (and its scrolling) to give back and scratch
// directories to remove.
// Anything may register and unregister; a program that wants the undoing calls
// installSignalCleanup() once, first thing in main, before any thread starts.
// It blocks those signals in every thread and lets one thread wait for them,
// so the undoing runs as ordinary code, not in a signal handler; then the
// process ends by the same signal, as it would have without the cleanup.
#pragma once
#include <filesystem>
#include <string>

struct termios;

namespace tarn {

void installSignalCleanup();

// From now on an ending signal is handed to onSignal, on the waiting thread,
// instead of ending the process: for a program that ends in its own order (a
// server closing its sessions). onSignal must be safe to call from any thread.
void divertEndingSignals(void (*onSignal)(int signal));

// The mode to restore on fd (one terminal at a time).
void registerTerminalMode(int fd, const termios& mode);
void unregisterTerminalMode();
// Bytes that put the terminal on fd right again (a scrolling region given
// back), written before the mode is restored.
void registerTerminalReset(int fd, const std::string& bytes);
void unregisterTerminalReset();

void registerScratchDirectory(const std::filesystem::path& directory);
void unregisterScratchDirectory(const std::filesystem::path& directory);

}  // namespace tarn
