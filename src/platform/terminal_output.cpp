#include "platform/terminal_output.h"

#include "platform/cp437.h"

namespace quillo {
namespace {

// Stand-ins for 0x00..0x1F and 0x80..0xFF; ASCII itself stays.
constexpr char kLowStandIns[] = " oo*****#o#mfdd*><|!PS_|^v><L-^v";
constexpr char kHighStandIns[] =
    "CueaaaaceeeiiiAA"  // 80..8F
    "EaAooouuyOUcLYPf"  // 90..9F
    "aiounNao?--//!<>"  // A0..AF
    "::#|++++++|+++++"  // B0..BF
    "++++-++++++++-++"  // C0..CF
    "+++++++++++#####"  // D0..DF
    "asGpSsutOOOd8oen"  // E0..EF
    "=+><()/~o..vn2# "; // F0..FF
static_assert(sizeof(kLowStandIns) == 33 && sizeof(kHighStandIns) == 129);

// The line-drawing set's letter for frames and blocks (single and double
// lines both as single lines: the set has no double lines).
char LineDrawingLetter(uint8_t b) {
  switch (b) {
    case 0xB0: case 0xB1: case 0xB2: return 'a';  // shades: checkerboard
    case 0xB3: case 0xBA: return 'x';
    case 0xC4: case 0xCD: return 'q';
    case 0xB4: case 0xB5: case 0xB6: case 0xB9: return 'u';
    case 0xC3: case 0xC6: case 0xC7: case 0xCC: return 't';
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return 'n';
    case 0xBF: case 0xB7: case 0xB8: case 0xBB: return 'k';
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return 'j';
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return 'm';
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return '0';  // block
    default: return 0;
  }
}

bool IsBlank(uint8_t b) { return b == 0 || b == ' ' || b == 0xFF; }

}  // namespace

int AnsiColour(int c) { return (c & 8) | ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

CellStyle StyleForAttribute(uint8_t attr, ColourDepth depth) {
  CellStyle style;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  style.blink = (attr & 0x80) != 0;
  switch (depth) {
    case ColourDepth::kSixteen:
      style.pair = 1 + bg * 16 + fg;
      break;
    case ColourDepth::kEight:
      // Pair 0 is the default white on black, so light grey on black, the
      // commonest attribute, needs no pair of its own.
      style.pair = bg * 8 + ((fg & 7) ^ 7);
      style.bold = (fg & 8) != 0;
      break;
    case ColourDepth::kMono:
      // As the monochrome adapter: dark on a light background is inverse,
      // blue on black underlined, the intensity bit bold.
      style.reverse = bg != 0 && (fg & 7) == 0;
      style.underline = bg == 0 && (fg & 7) == 1;
      style.bold = (fg & 8) != 0;
      break;
  }
  return style;
}

std::vector<ColourPair> ColourPairs(ColourDepth depth) {
  std::vector<ColourPair> pairs;
  if (depth == ColourDepth::kSixteen) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) pairs.push_back({1 + bg * 16 + fg, AnsiColour(fg), AnsiColour(bg)});
  } else if (depth == ColourDepth::kEight) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        int pair = bg * 8 + (fg ^ 7);
        if (pair != 0) pairs.push_back({pair, AnsiColour(fg), AnsiColour(bg)});
      }
  }
  return pairs;
}

char AsciiStandIn(uint8_t b) {
  if (b >= 0x20 && b < 0x7F) return static_cast<char>(b);
  if (b < 0x20) return kLowStandIns[b];
  if (b == 0x7F) return '^';
  return kHighStandIns[b - 0x80];
}

GlyphTable BuildGlyphTable(bool unicode, const std::function<bool(char32_t)>& representable) {
  GlyphTable table;
  for (int b = 0; b < 256; ++b) {
    uint8_t byte = static_cast<uint8_t>(b);
    char32_t code = Cp437ToUnicode(byte);
    if (unicode || (code >= 0x20 && code < 0x7F)) {
      table[b] = {code, false};
    } else if (char letter = LineDrawingLetter(byte)) {
      table[b] = {static_cast<char32_t>(letter), true};
    } else if (code >= 0xA0 && representable && representable(code)) {
      table[b] = {code, false};
    } else {
      table[b] = {static_cast<char32_t>(AsciiStandIn(byte)), false};
    }
  }
  return table;
}

std::string ScreenText(const std::vector<std::string>& rows, bool unicode) {
  std::string out;
  bool pendingBlank = false;
  bool any = false;
  for (const auto& row : rows) {
    size_t end = row.size();
    while (end > 0 && IsBlank(static_cast<uint8_t>(row[end - 1]))) --end;
    if (end == 0) {
      pendingBlank = any;
      continue;
    }
    if (pendingBlank) out += '\n';
    pendingBlank = false;
    any = true;
    for (size_t i = 0; i < end; ++i) {
      uint8_t b = static_cast<uint8_t>(row[i]);
      if (unicode)
        AppendUtf8(out, IsBlank(b) ? U' ' : Cp437ToUnicode(b));
      else
        out += AsciiStandIn(b);
    }
    out += '\n';
  }
  return out;
}

}  // namespace quillo
