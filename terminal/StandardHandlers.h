// The chain of code handlers every prompt stream of the plug-in uses, in one
// place: the node message job, the press-Enter prompt, the tools and the tests
// all take it from here.
#pragma once
#include "terminal/AnsiHandler.h"
#include "terminal/AvatarHandler.h"
#include "terminal/BackslashCodeHandler.h"
#include "terminal/OutputStream.h"

namespace terminal {

// Registers the three notations' handlers in the order every prompt stream uses:
// AVATAR, ANSI, backslash codes, so that a new character is offered to the
// backslash handler first and to the AVATAR handler last.
inline void registerInPromptOrder(OutputStream& stream, CodeHandler& ansi, CodeHandler& avatar,
                                  CodeHandler& backslash) {
    stream.registerHandler(avatar);
    stream.registerHandler(ansi);
    stream.registerHandler(backslash);
}

// The three handlers, made ANSI, AVATAR, backslash codes (the members' order)
// and so destroyed backslash codes, AVATAR, ANSI.
class StandardHandlers {
public:
    void registerOn(OutputStream& stream) { registerInPromptOrder(stream, ansi, avatar, backslash); }

    AnsiHandler ansi;
    AvatarHandler avatar;
    BackslashCodeHandler backslash;
};

// A stream with the standard handlers registered on it. The handlers are
// destroyed before the stream, whose buffer they share; an unfinished code is
// then written out as text by its handler.
class StandardChain {
public:
    StandardChain() { handlers.registerOn(stream); }

    OutputStream stream;
    StandardHandlers handlers;
};

}  // namespace terminal
