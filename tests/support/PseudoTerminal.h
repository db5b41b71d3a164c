// A pseudo-terminal for tests of keys typed on a real terminal: the test types
// on the controller side, the code under test reads the terminal side.
#pragma once
#include <string>

namespace tarn::test {

class PseudoTerminal {
public:
    PseudoTerminal();   // std::runtime_error when the system gives none
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int terminal() const { return terminal_; }   // what a program reads its keys from
    void type(const std::string& keys) const;
    // Waits, a few seconds at most, until a program has put the terminal side
    // into raw mode (no line editing), so that what is typed next arrives as
    // typed; false when that did not happen.
    bool waitForRawMode() const;
    // Hangs up the controller side: the terminal side's input ends.
    void hangUp();

private:
    int controller_ = -1;
    int terminal_ = -1;
};

// Puts a file descriptor in place of standard input for the scope of the object.
class StandardInputFrom {
public:
    explicit StandardInputFrom(int fd);
    ~StandardInputFrom();
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

private:
    int saved_ = -1;
};

}  // namespace tarn::test
