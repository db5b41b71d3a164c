// The caller's line in the browser: the bytes the board puts on the line, read
// as a DOS ANSI terminal reads them (host/CALLER_TERMINAL.md), and drawn by
// xterm.js. Where xterm.js, a VT, would draw otherwise, the reader below hands
// it what gives the DOS screen: code page 437's glyphs (for the control bytes
// too) from the host's own table (cp437.js), ESC[2J homing the cursor, a glyph
// in column 80 taking the cursor on at once, ANSI.SYS's one attribute byte as
// explicit colours (and SGR 5 as blink), and nothing at all for a code that is
// not in the DOS terminal's table. Keys typed go to the line as code page 437
// bytes; Enter is CR.
"use strict";

const COLUMNS = 80, ROWS = 25, LONGEST = 128, MOST_PARAMETERS = 16, MOST_DIGITS = 5;
const LIGHT_GREY_ON_BLACK = 0x07, BRIGHT = 0x08, BLINK = 0x80;
// The PC's colour numbers in ANSI's order, and back (the same permutation).
const PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7];

class DosAnsiReader {
  constructor() {
    this.state = "text";
    this.held = "";
    this.column = 1; this.row = 1;
    this.savedColumn = 1; this.savedRow = 1;
    this.attribute = LIGHT_GREY_ON_BLACK;
    this.wrap = true;
  }

  // The bytes (a Uint8Array) as text and sequences for xterm.js.
  feed(bytes) {
    let out = "";
    for (const b of bytes) out += this.byte(b);
    return out;
  }

  byte(b) {
    if (this.state === "escape") {
      if (b === 0x5b) { this.state = "sequence"; this.held = ""; return ""; }
      this.state = "text";
      return this.draw(0x1b) + this.byte(b);
    }
    if (this.state === "sequence") {
      const inSequence = b >= 0x20 && b <= 0x3f, final = b >= 0x40 && b <= 0x7e;
      if (this.held.length + 3 <= LONGEST && (inSequence || final)) {
        if (inSequence) { this.held += String.fromCharCode(b); return ""; }
        this.state = "text";
        return this.sequence(this.held, String.fromCharCode(b));
      }
      this.state = "text";   // broken off: what was held is dropped
      return this.byte(b);
    }
    switch (b) {
      case 0x00: return "";
      case 0x07: return "\x07";
      case 0x08: this.column = Math.max(this.column - 1, 1); return "\b";
      case 0x09: this.column = Math.min(Math.floor((this.column - 1) / 8) * 8 + 9, COLUMNS); return "\t";
      case 0x0a: return this.lineFeed();
      case 0x0d: this.column = 1; return "\r";
      case 0x1b: this.state = "escape"; return "";
      default: return this.draw(b);
    }
  }

  lineFeed() {
    if (this.row < ROWS) this.row++;
    return "\n";
  }

  // The glyph in the cell under the cursor; in column 80 the cursor moves on
  // to the next row at once, as the PC BIOS's teletype output does.
  draw(b) {
    let out = CP437[b];
    if (this.column < COLUMNS) this.column++;
    else if (this.wrap) { this.column = 1; out += "\r" + this.lineFeed(); }
    return out;
  }

  sequence(text, final) {
    let marker = "";
    if (text[0] === "=" || text[0] === "?") { marker = text[0]; text = text.slice(1); }
    const values = [];
    if (text.length > 0) {
      for (const part of text.split(";")) {
        if (!/^[0-9]*$/.test(part) || part.length > MOST_DIGITS) return "";
        values.push(part === "" ? 0 : Number(part));
      }
      if (values.length > MOST_PARAMETERS) return "";
    }
    const plain = marker === "", first = values.length > 0 ? values[0] : 0;
    const count = Math.max(first, 1), one = plain && values.length <= 1;
    const position = (i) => Math.max(values.length > i ? values[i] : 0, 1);
    switch (final) {
      case "A": if (!plain) return ""; this.row = Math.max(this.row - count, 1); return `\x1b[${count}A`;
      case "B": if (!plain) return ""; this.row = Math.min(this.row + count, ROWS); return `\x1b[${count}B`;
      case "C": if (!plain) return ""; this.column = Math.min(this.column + count, COLUMNS); return `\x1b[${count}C`;
      case "D": if (!plain) return ""; this.column = Math.max(this.column - count, 1); return `\x1b[${count}D`;
      case "H": case "f":
        if (!plain) return "";
        this.row = Math.min(position(0), ROWS); this.column = Math.min(position(1), COLUMNS);
        return this.goto();
      case "J":
        if (!one || first > 2) return "";
        if (first === 2) { this.row = 1; this.column = 1; return "\x1b[2J\x1b[H"; }
        return `\x1b[${first}J`;
      case "K": if (!one || first > 2) return ""; return `\x1b[${first}K`;
      case "m": return plain ? this.selectGraphic(values) : "";
      case "s": if (!plain || values.length) return ""; this.savedColumn = this.column; this.savedRow = this.row; return "";
      case "u":
        if (!plain || values.length) return "";
        this.column = this.savedColumn; this.row = this.savedRow;
        return this.goto();
      case "h": case "l":
        if (plain || values.length !== 1 || first !== 7) return "";
        this.wrap = final === "h";
        return this.wrap ? "\x1b[?7h" : "\x1b[?7l";
      default: return "";   // not a DOS terminal's code (6n among them: the page answers nothing)
    }
  }

  goto() { return `\x1b[${this.row};${this.column}H`; }

  // ANSI.SYS keeps one PC attribute and changes it parameter by parameter.
  selectGraphic(values) {
    const allowed = (p) => [0, 1, 4, 5, 7, 8].includes(p) || (p >= 30 && p <= 37) || (p >= 40 && p <= 47);
    if (!values.every(allowed)) return "";
    let a = this.attribute;
    if (values.length === 0) a = LIGHT_GREY_ON_BLACK;
    for (const p of values) {
      if (p === 0) a = LIGHT_GREY_ON_BLACK;
      else if (p === 1) a |= BRIGHT;
      else if (p === 4) a = (a & ~0x07) | 1;
      else if (p === 5) a |= BLINK;
      else if (p === 7) a = (a & (BRIGHT | BLINK)) | ((a & 0x07) << 4) | ((a & 0x70) >> 4);
      else if (p === 8) a = (a & (0x70 | BLINK)) | ((a & 0x70) >> 4);
      else if (p >= 30) a = p <= 37 ? (a & ~0x07) | PC_OF_ANSI[p - 30] : (a & ~0x70) | (PC_OF_ANSI[p - 40] << 4);
    }
    this.attribute = a;
    const foreground = PC_OF_ANSI[a & 0x07], background = PC_OF_ANSI[(a >> 4) & 0x07];
    return `\x1b[0;${(a & BRIGHT) ? 90 + foreground : 30 + foreground};${40 + background}${(a & BLINK) ? ";3" : ""}m`;
  }
}

// The code page 437 byte of each character typed, and nothing for one the
// code page lacks.
const BYTE_OF = new Map();
for (let b = 0x20; b < 0x100; b++) BYTE_OF.set(CP437[b], b);
function keysToBytes(text) {
  const bytes = [];
  for (const ch of text) {
    const code = ch.codePointAt(0);
    if (code < 0x80) bytes.push(code);
    else if (BYTE_OF.has(ch)) bytes.push(BYTE_OF.get(ch));
  }
  return new Uint8Array(bytes);
}

// The PC's 16 colours, in ANSI's order for xterm.js.
const THEME = {
  background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
  black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
  blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
  brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
  brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
};

async function start() {
  const status = document.getElementById("status");
  try { await document.fonts.load('16px "PxIBMVGA8"'); } catch (e) { /* the fallback font draws */ }
  const term = new Terminal({
    cols: COLUMNS, rows: ROWS, fontFamily: '"PxIBMVGA8", monospace', fontSize: 16, lineHeight: 1,
    letterSpacing: 0, theme: THEME, scrollback: 0, cursorBlink: true, cursorStyle: "underline",
    drawBoldTextInBrightColors: false, fontWeightBold: "normal", minimumContrastRatio: 1,
    convertEol: false, screenReaderMode: false,
  });
  term.open(document.getElementById("screen"));
  term.focus();
  const reader = new DosAnsiReader();
  const line = new WebSocket(`ws://${location.host}/line`);
  line.binaryType = "arraybuffer";
  window.tarnLine = { term, line, closed: false, received: 0 };
  line.onopen = () => { status.textContent = "On line."; };
  line.onmessage = (event) => {
    const bytes = new Uint8Array(event.data);
    window.tarnLine.received += bytes.length;
    term.write(reader.feed(bytes));
  };
  line.onclose = () => {
    // Every byte written first, so that a reader of the page sees the last screen.
    term.write("", () => {
      window.tarnLine.closed = true;
      status.textContent = "The board hung up.";
    });
  };
  term.onData((data) => {
    if (line.readyState === WebSocket.OPEN) line.send(keysToBytes(data));
  });
}

start();
