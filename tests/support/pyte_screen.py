#!/usr/bin/python3
"""The screens that pyte (Debian's python3-pyte, a VT terminal emulator
written by others) shows for the bytes a caller's line carried.

Each FILE holds the line's bytes as UTF-8, the code page 437 bytes that the
caller's terminal draws as glyphs already mapped to them. pyte reads each
file on a blank 80 x 25 screen, cursor at the top left; the output is, for
each file, a line "== FILE" and the screen's 25 lines, trailing blanks cut.

--follow NAME (repeatable) makes pyte follow the caller's DOS terminal where
the two differ by design, one code at a time:
  wrap-at-once     a glyph in the last column moves the cursor to the next line at once
  home-on-erase    ESC[2J also moves the cursor to the top left
  lone-escape      ESC before a byte other than "[" is drawn as its glyph
  ignore-csi:F     the control sequence with final byte F does nothing
"""
import argparse
import inspect
import re
import sys

import pyte

COLUMNS, ROWS = 80, 25
ESCAPE_GLYPH = "\u2190"   # code page 437's glyph for byte 0x1B
LONE_ESCAPE = re.compile("\x1b(?=[^\\[])")   # an ESC at the very end is still waiting


class CallerScreen(pyte.Screen):
    def __init__(self, follow):
        super().__init__(COLUMNS, ROWS)
        self.follow = follow
        for name in follow:
            if name.startswith("ignore-csi:"):
                setattr(self, pyte.Stream.csi[name.split(":", 1)[1]], lambda *args, **kwargs: None)

    def draw(self, data):
        if "wrap-at-once" not in self.follow:
            return super().draw(data)
        for char in data:
            super().draw(char)
            if self.cursor.x >= self.columns and pyte.modes.DECAWM in self.mode:
                self.carriage_return()
                self.index()

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2 and "home-on-erase" in self.follow:
            self.cursor_position()


def taking_what_it_can(handler):
    """pyte's handler of a control sequence, given no more parameters than it
    takes: a VT ignores the extra ones (pyte would raise)."""
    positional = [p for p in inspect.signature(handler).parameters.values()
                  if p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD)]
    takes_any = any(p.kind == p.VAR_POSITIONAL for p in inspect.signature(handler).parameters.values())

    def handle(*params, **kwargs):
        return handler(*(params if takes_any else params[:len(positional)]), **kwargs)
    return handle


def screen_of(text, follow):
    screen = CallerScreen(follow)
    stream = pyte.Stream()
    for event in set(stream.csi.values()):
        setattr(screen, event, taking_what_it_can(getattr(screen, event)))
    stream.attach(screen)   # the stream reads its tables here
    if "lone-escape" in follow:
        text = LONE_ESCAPE.sub(ESCAPE_GLYPH, text)
    stream.feed(text)
    return [line.rstrip(" ") for line in screen.display]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--follow", action="append", default=[])
    parser.add_argument("files", nargs="*")
    options = parser.parse_args()
    out = sys.stdout
    for name in options.files:
        with open(name, encoding="utf-8", newline="") as f:
            lines = screen_of(f.read(), set(options.follow))
        out.write("== " + name + "\n")
        for line in lines:
            out.write(line + "\n")


if __name__ == "__main__":
    main()
