// What screen cells become on the terminal: colours, video attributes,
// glyphs, and the plain text left behind when the program ends.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_output.h"

namespace quillo {
namespace {

TEST(TerminalColoursTest, PcColoursSwapRedAndBlue) {
  // PC: 1 blue, 4 red, 6 brown, 9 light blue, 14 yellow; ANSI swaps bits 0 and 2.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 4}, {2, 2}, {3, 6}, {4, 1}, {5, 5},
                                       {6, 3}, {7, 7}, {9, 12}, {12, 9}, {14, 11}, {15, 15}};
  for (auto [pc, ansi] : cases) EXPECT_EQ(AnsiColour(pc), ansi) << "PC colour " << pc;
}

// Every attribute byte must land on a pair that was set up with its own
// foreground and background, within the pairs the terminal has.
void ExpectPairsMatch(ColourDepth depth, int pairLimit, bool boldForBright) {
  std::map<int, ColourPair> pairs;
  for (const ColourPair& p : ColourPairs(depth)) {
    EXPECT_TRUE(pairs.emplace(p.pair, p).second) << "pair " << p.pair << " set up twice";
    EXPECT_GT(p.pair, 0);
    EXPECT_LT(p.pair, pairLimit);
  }
  for (int attr = 0; attr < 256; ++attr) {
    int fg = attr & 15, bg = (attr >> 4) & 7;
    CellStyle style = StyleForAttribute(static_cast<uint8_t>(attr), depth);
    EXPECT_EQ(style.blink, (attr & 0x80) != 0) << "attribute " << attr;
    EXPECT_EQ(style.bold, boldForBright && fg >= 8) << "attribute " << attr;
    int wantFg = AnsiColour(boldForBright ? fg & 7 : fg), wantBg = AnsiColour(bg);
    if (style.pair == 0) {
      // The default pair, white on black after assume_default_colors.
      EXPECT_EQ(depth, ColourDepth::kEight) << "attribute " << attr;
      EXPECT_EQ(wantFg, 7) << "attribute " << attr;
      EXPECT_EQ(wantBg, 0) << "attribute " << attr;
      continue;
    }
    auto it = pairs.find(style.pair);
    ASSERT_NE(it, pairs.end()) << "attribute " << attr << " uses pair " << style.pair << ", never set up";
    EXPECT_EQ(it->second.foreground, wantFg) << "attribute " << attr;
    EXPECT_EQ(it->second.background, wantBg) << "attribute " << attr;
  }
}

TEST(TerminalColoursTest, SixteenColoursUseAPairPerAttribute) {
  ExpectPairsMatch(ColourDepth::kSixteen, 129, false);
}

TEST(TerminalColoursTest, EightColoursShowBrightAsBoldInSixtyFourPairs) {
  ExpectPairsMatch(ColourDepth::kEight, 64, true);
}

TEST(TerminalColoursTest, MonochromeAsTheMonochromeAdapter) {
  struct Case {
    uint8_t attr;
    CellStyle style;
  };
  const Case cases[] = {
      {0x07, {}},                                   // normal
      {0x0F, {0, true, false, false, false}},       // bright
      {0x70, {0, false, false, true, false}},       // inverse
      {0x30, {0, false, false, true, false}},       // black on cyan: inverse too
      {0x01, {0, false, false, false, true}},       // underline
      {0x87, {0, false, true, false, false}},       // blinking
      {0x4F, {0, true, false, false, false}},       // white on red: bright, not inverse
  };
  for (const Case& c : cases) EXPECT_EQ(StyleForAttribute(c.attr, ColourDepth::kMono), c.style) << int(c.attr);
  EXPECT_TRUE(ColourPairs(ColourDepth::kMono).empty());
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

TEST(TerminalGlyphsTest, UnicodeTableDrawsEveryByteAsItsGlyph) {
  GlyphTable table = BuildGlyphTable(true, nullptr);
  for (int b = 0; b < 256; ++b) {
    EXPECT_FALSE(table[b].lineDrawing) << b;
    EXPECT_FALSE(IsControl(table[b].code)) << "byte " << b << " would reach the terminal as a control";
    if (b != 0) {
      EXPECT_EQ(table[b].code, Cp437ToUnicode(static_cast<uint8_t>(b))) << b;
    }
  }
  EXPECT_EQ(table[0].code, U' ');
  EXPECT_EQ(table[0x1B].code, U'←');
  EXPECT_EQ(table[0x7F].code, U'⌂');
}

TEST(TerminalGlyphsTest, WithoutUnicodeFramesUseLineDrawingAndTheRestAscii) {
  GlyphTable table = BuildGlyphTable(false, [](char32_t) { return false; });
  for (int b = 0; b < 256; ++b) {
    const Glyph& g = table[b];
    if (g.lineDrawing) {
      EXPECT_NE(std::string("lkmjtuvwnqxa0").find(static_cast<char>(g.code)), std::string::npos) << b;
    } else {
      EXPECT_TRUE(g.code >= 0x20 && g.code < 0x7F) << "byte " << b << " is not printable ASCII";
    }
  }
  // The corners and edges of every frame set of DrawBox, single and double.
  const std::string frames[] = {"\xDA\xBF\xC0\xD9\xC4\xB3", "\xC9\xBB\xC8\xBC\xCD\xBA", "\xD5\xB8\xD4\xBE\xCD\xB3",
                                "\xD6\xB7\xD3\xBD\xC4\xBA"};
  for (const std::string& set : frames) {
    std::string letters;
    for (unsigned char b : set) {
      EXPECT_TRUE(table[b].lineDrawing) << int(b);
      letters += static_cast<char>(table[b].code);
    }
    EXPECT_EQ(letters, "lkmjqx");
  }
  EXPECT_TRUE(table[0xDB].lineDrawing);  // full block
  EXPECT_EQ(table[0x84].code, U'a');     // ä
  EXPECT_EQ(table[0x9A].code, U'U');     // Ü
  EXPECT_EQ(table[0xE1].code, U's');     // ß
  EXPECT_EQ(table[0x1A].code, U'>');     // →
  EXPECT_EQ(table[0xFF].code, U' ');
}

TEST(TerminalGlyphsTest, ALatinOneLocaleKeepsTheLettersItHas) {
  GlyphTable table = BuildGlyphTable(false, [](char32_t c) { return c < 0x100; });
  EXPECT_EQ(table[0x84].code, U'ä');
  EXPECT_EQ(table[0xE1].code, U'ß');
  EXPECT_EQ(table[0x01].code, U'o');  // ☺ is not Latin-1
  EXPECT_TRUE(table[0xC4].lineDrawing);
}

std::string Row(const std::string& text) {
  std::string row = text;
  row.resize(80, ' ');
  return row;
}

TEST(TerminalScreenTextTest, KeepsTheTextAndDropsTheEmptyScreen) {
  std::vector<std::string> rows(25, Row(""));
  rows[2] = Row("  Finished.");
  rows[3] = Row(std::string("Names: 12 \x00\xFF", 13));  // NUL and 255 are blanks
  rows[6] = Row("\xDA\xC4\xBF \x84");
  rows[10] = std::string(80, '\0');
  rows[12] = Row("last");
  EXPECT_EQ(ScreenText(rows, true), "  Finished.\nNames: 12\n\n┌─┐ ä\n\nlast\n");
  EXPECT_EQ(ScreenText(rows, false), "  Finished.\nNames: 12\n\n+-+ a\n\nlast\n");
  EXPECT_EQ(ScreenText(std::vector<std::string>(25, Row("")), true), "");
}

}  // namespace
}  // namespace quillo
