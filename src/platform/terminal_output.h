// Output side of the terminal backend: which glyph and which colours a
// screen cell becomes. Pure, so it can be tested without a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillo {

enum class ColourDepth { kMono, kEight, kSixteen };

// How one attribute byte is shown: a colour pair (0 = the default pair)
// and video attributes.
struct CellStyle {
  int pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool operator==(const CellStyle&) const = default;
};

// A PC colour number (0..15) as an ANSI colour number: red and blue swap.
int AnsiColour(int pcColour);
CellStyle StyleForAttribute(uint8_t attr, ColourDepth depth);

struct ColourPair {
  int pair;
  int foreground;  // ANSI colour numbers
  int background;
};
// The pairs to set up for a depth (none for monochrome). With eight colours
// pair 0, the terminal's default, must be white on black.
std::vector<ColourPair> ColourPairs(ColourDepth depth);

// What a CP437 byte is drawn as: a Unicode character, or, when
// `lineDrawing`, the letter of the terminal's line-drawing set (ACS).
struct Glyph {
  char32_t code = U' ';
  bool lineDrawing = false;
  bool operator==(const Glyph&) const = default;
};
using GlyphTable = std::array<Glyph, 256>;

// With `unicode` every byte becomes its CP437 glyph. Otherwise glyphs the
// locale can show (`representable`) stay, frames and blocks use the
// line-drawing set, and the rest get ASCII stand-ins. Never a control code.
GlyphTable BuildGlyphTable(bool unicode, const std::function<bool(char32_t)>& representable);

// A printable ASCII character that looks like the CP437 glyph.
char AsciiStandIn(uint8_t byte);

// The screen as plain text for the user's terminal after the program has
// left its screen: rows of CP437 bytes, trailing blanks cut, leading and
// trailing blank rows dropped, runs of blank rows shown as one empty line.
// Each line ends in '\n'.
std::string ScreenText(const std::vector<std::string>& rows, bool unicode);

}  // namespace quillo
