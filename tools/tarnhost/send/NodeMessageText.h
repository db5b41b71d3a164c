// A node message as a sysop writes it, turned into the bytes another node
// leaves in node<N>.ra: UTF-8 text in code page 437, DOS line ends, and the
// control codes written in readable forms:
//   {prompt:69}        the prompt code ^K ] 0 0 6 (prompt 69)
//   {prompt:68}        the prompt code ^K ] 0 0 7 (prompt 68)
//   {command:TEXT}     the command line ^X TEXT |, handed to the host
//   {ctrl-a}           ^A, which the plug-in drops
//   {esc}              the escape character, for ANSI codes in the text
//   {ctrl-n}, {del}    any other control byte, by the letter its caret names
//   {{                 a brace
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarn {

// Why a text cannot be sent; the message starts with its line and character.
class NodeMessageTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NodeMessageText {
public:
    // The bytes for the text, ending with a line end. Throws NodeMessageTextError
    // for text that is not UTF-8, a character code page 437 does not hold, an
    // unknown form, a control byte that would act as a code, a code that the
    // plug-in's reads of a line would cut in two, or an empty text.
    static std::string compose(std::string_view utf8);

    // The forms, one a line, for --help.
    static std::string formsHelp();
};

}  // namespace tarn
