// Decoding of what ncurses hands the terminal backend: characters, KEY_*
// codes, escape sequences it did not know, and mouse reports.
#include <curses.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_input.h"

namespace quillo {
namespace {

// Input items, built the way get_wch delivers them.
struct Items {
  std::vector<InputItem> items;
  Items& Text(const std::string& utf8) {
    for (char32_t c : DecodeUtf8(utf8)) items.push_back({InputItem::kChar, static_cast<uint32_t>(c)});
    return *this;
  }
  Items& Code(int code) {
    items.push_back({InputItem::kKeyCode, static_cast<uint32_t>(code)});
    return *this;
  }
  Items& Resize() {
    items.push_back({InputItem::kResize, 0});
    return *this;
  }
};

Items T(const std::string& utf8) { return Items().Text(utf8); }
Items K(int code) { return Items().Code(code); }

// Codes ncurses gave to extended sequences on one terminal.
const KeyCodeNames kExtra = {{553, "Ctrl+Left"}, {568, "Ctrl+Right"}};

// Everything the items decode to, in order, as text: "key S C F" (scan,
// char, shift), "mouse COL ROW +PRESSED -RELEASED", "resize", "refused",
// and "incomplete" where decoding has to wait for more.
std::string DecodeAll(const std::vector<InputItem>& all, bool final) {
  std::string out;
  size_t at = 0;
  while (at < all.size()) {
    DecodedInput d = DecodeInput(std::span(all).subspan(at), kExtra, final);
    if (!out.empty()) out += ", ";
    switch (d.kind) {
      case DecodedInput::kKey:
        out += "key " + std::to_string(d.key.key.scan) + " " + std::to_string(d.key.key.ch) + " " +
               std::to_string(d.key.shift);
        break;
      case DecodedInput::kMouse:
        out += "mouse " + std::to_string(d.mouse.col) + " " + std::to_string(d.mouse.row) + " +" +
               std::to_string(d.mouse.pressed) + " -" + std::to_string(d.mouse.released);
        break;
      case DecodedInput::kResize: out += "resize"; break;
      case DecodedInput::kNothing: out += "refused"; break;
      case DecodedInput::kIncomplete: out += "incomplete"; break;
    }
    if (d.kind == DecodedInput::kIncomplete) break;
    if (d.consumed == 0) return out + " (nothing consumed)";
    at += d.consumed;
  }
  return out;
}

struct DecodeCase {
  const char* what;
  Items input;
  std::string expected;
  bool final = true;
};

class DecodeInputTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeInputTest, GivesTheBiosKeys) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(DecodeAll(c.input.items, c.final), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Characters, DecodeInputTest,
    testing::Values(
        DecodeCase{"letter", T("a"), "key 30 97 0"},
        DecodeCase{"capital letter has the shift flag", T("A"), "key 30 65 2"},
        DecodeCase{"digit", T("5"), "key 6 53 0"},
        DecodeCase{"Enter as CR and as LF", T("\r\n"), "key 28 13 0, key 28 13 0"},
        DecodeCase{"Tab", T("\t"), "key 15 9 0"},
        DecodeCase{"Backspace as DEL and as BS", T("\x7f\b"), "key 14 8 0, key 14 8 0"},
        DecodeCase{"Ctrl+A", T("\x01"), "key 30 1 4"},
        DecodeCase{"umlaut becomes its CP437 code", T("ä"), "key 0 132 0"},
        DecodeCase{"sharp s, and beta typed for it", T("ßβ"), "key 0 225 0, key 0 225 0"},
        DecodeCase{"glyph of a control code", T("☺"), "key 0 1 0"},
        DecodeCase{"no CP437 code: refused", T("€x"), "refused, key 45 120 0"},
        DecodeCase{"C1 control: refused", T("\u0085"), "refused"}));

INSTANTIATE_TEST_SUITE_P(
    KeyCodes, DecodeInputTest,
    testing::Values(
        DecodeCase{"Alt+F5 (xterm's F53)", K(KEY_F(53)), "key 108 0 8"},
        DecodeCase{"F1 and F12", K(KEY_F(1)).Code(KEY_F(12)), "key 59 0 0, key 134 0 0"},
        DecodeCase{"Shift+F1 and Ctrl+F1", K(KEY_F(13)).Code(KEY_F(25)), "key 84 0 2, key 94 0 4"},
        DecodeCase{"gray keys", K(KEY_UP).Code(KEY_NPAGE).Code(KEY_IC).Code(KEY_DC),
                   "key 72 224 0, key 81 224 0, key 82 224 0, key 83 224 0"},
        DecodeCase{"keypad Enter", K(KEY_ENTER), "key 224 13 0"},
        DecodeCase{"Backspace key", K(KEY_BACKSPACE), "key 14 8 0"},
        DecodeCase{"Shift+Tab", K(KEY_BTAB), "key 15 0 2"},
        DecodeCase{"codes found at start-up", K(553).Code(568), "key 115 0 4, key 116 0 4"},
        DecodeCase{"a code without use", K(KEY_PRINT).Code(KEY_HOME), "refused, key 71 224 0"},
        DecodeCase{"resize", Items().Resize(), "resize"}));

INSTANTIATE_TEST_SUITE_P(
    Escape, DecodeInputTest,
    testing::Values(
        DecodeCase{"plain Esc", T("\x1b"), "key 1 27 0"},
        DecodeCase{"a lone Esc may still grow", T("\x1b"), "incomplete", false},
        DecodeCase{"Alt+3", T("\x1b" "3"), "key 122 0 8"},
        DecodeCase{"Alt+0", T("\x1b" "0"), "key 129 0 8"},
        DecodeCase{"Alt+letter", T("\x1bx"), "key 45 0 8"},
        DecodeCase{"Alt+Enter", T("\x1b\r"), "key 28 0 8"},
        DecodeCase{"Esc before a key ncurses knew: Alt", T("\x1b").Code(KEY_F(5)), "key 108 0 8"},
        DecodeCase{"Esc Esc: two Escs", T("\x1b\x1b"), "key 1 27 0, key 1 27 0"},
        DecodeCase{"Esc before a whole sequence (rxvt's Alt)", T("\x1b\x1b[15~"), "key 108 0 8"},
        DecodeCase{"Esc before an unknown sequence", T("\x1b\x1b[99~"), "key 1 27 0, refused"},
        DecodeCase{"Esc then an umlaut", T("\x1bä"), "key 1 27 0, key 0 132 0"},
        DecodeCase{"Esc then a resize", T("\x1b").Resize(), "key 1 27 0, resize"}));

INSTANTIATE_TEST_SUITE_P(
    UnknownSequences, DecodeInputTest,
    testing::Values(
        DecodeCase{"Ctrl+Left and Ctrl+Right, xterm", T("\x1b[1;5D\x1b[1;5C"), "key 115 0 4, key 116 0 4"},
        DecodeCase{"Ctrl+Left and Ctrl+Right, rxvt", T("\x1bOd\x1bOc"), "key 115 0 4, key 116 0 4"},
        DecodeCase{"Alt+F5, xterm", T("\x1b[15;3~"), "key 108 0 8"},
        DecodeCase{"Alt+Left", T("\x1b[1;3D"), "key 155 0 8"},
        DecodeCase{"Ctrl+Home", T("\x1b[1;5H"), "key 119 0 4"},
        DecodeCase{"Ctrl+PgDn", T("\x1b[6;5~"), "key 118 0 4"},
        DecodeCase{"keypad Enter in application mode", T("\x1bOM"), "key 224 13 0"},
        DecodeCase{"keypad digits", T("\x1bOq\x1bOp"), "key 79 49 0, key 82 48 0"},
        DecodeCase{"Linux console F1", T("\x1b[[A"), "key 59 0 0"},
        DecodeCase{"Shift+Tab", T("\x1b[Z"), "key 15 0 2"},
        DecodeCase{"an unknown sequence is dropped whole", T("\x1b[99~a"), "refused, key 30 97 0"},
        DecodeCase{"a sequence still growing", T("\x1b[1;"), "incomplete", false},
        DecodeCase{"a sequence that never ended", T("\x1b[1;"), "refused"},
        DecodeCase{"ESC [ alone is Alt+[", T("\x1b["), "key 26 0 8"},
        DecodeCase{"a control byte ends a broken sequence", T("\x1b[1\r"), "refused, key 28 13 0"},
        DecodeCase{"a key code ends a broken sequence", T("\x1b[1;5").Code(KEY_UP), "refused, key 72 224 0"}));

INSTANTIATE_TEST_SUITE_P(
    Mouse, DecodeInputTest,
    testing::Values(
        DecodeCase{"X10 left press at column 10, row 5", T("\x1b[M +&"), "mouse 10 5 +1 -0"},
        DecodeCase{"X10 right press", T("\x1b[M\"+&"), "mouse 10 5 +2 -0"},
        DecodeCase{"X10 drag with the left button", T("\x1b[M@/&"), "mouse 14 5 +0 -0"},
        DecodeCase{"X10 release", T("\x1b[M#/&"), "mouse 14 5 +0 -128"},
        DecodeCase{"X10 report still arriving", T("\x1b[M +"), "incomplete", false},
        DecodeCase{"X10 report bytes that look like keys", T("\x1b[M ~~a"), "mouse 93 93 +1 -0, key 30 97 0"},
        DecodeCase{"SGR press and release", T("\x1b[<0;11;6M\x1b[<0;11;6m"), "mouse 10 5 +1 -0, mouse 10 5 +0 -1"},
        DecodeCase{"SGR right press", T("\x1b[<2;1;1M"), "mouse 0 0 +2 -0"},
        DecodeCase{"SGR drag and wheel move only", T("\x1b[<32;5;7M\x1b[<64;5;7M"), "mouse 4 6 +0 -0, mouse 4 6 +0 -0"},
        DecodeCase{"SGR report with a wrong field count", T("\x1b[<0;5M"), "refused"}));

// The sequences registered with ncurses at start-up must include the ones
// terminfo lacks on some terminals, each with the right key.
TEST(ExtraKeySequencesTest, CoverTheKeysTerminfoMayLack) {
  auto sequences = ExtraKeySequences();
  struct Want {
    const char* sequence;
    const char* name;
  };
  const Want wants[] = {
      {"\x1b[1;5D", "Ctrl+Left"}, {"\x1b[1;5C", "Ctrl+Right"}, {"\x1bOd", "Ctrl+Left"},
      {"\x1bOc", "Ctrl+Right"},   {"\x1b[15;3~", "Alt+F5"},    {"\x1b\x1b[15~", "Alt+F5"},
      {"\x1bOM", "KpEnter"},      {"\x1bOp", "Kp0"},           {"\x1bOy", "Kp9"},
      {"\x1bOP", "F1"},           {"\x1b[2~", "Ins"},          {"\x1b[3~", "Del"},
  };
  for (const Want& w : wants) {
    auto it = std::find_if(sequences.begin(), sequences.end(), [&](const auto& s) { return s.first == w.sequence; });
    ASSERT_NE(it, sequences.end()) << "missing " << w.name;
    EXPECT_EQ(it->second, w.name);
  }
}

// Every registered sequence must decode to a key; one that does not would
// be swallowed by ncurses and give nothing.
TEST(ExtraKeySequencesTest, EveryOneDecodesToAKey) {
  for (const auto& [sequence, name] : ExtraKeySequences()) {
    Items items = T(sequence);
    DecodedInput d = DecodeInput(items.items, {}, true);
    EXPECT_EQ(d.kind, DecodedInput::kKey) << name;
    EXPECT_EQ(d.consumed, items.items.size()) << name;
    KeyCodeNames asCode = {{9999, name}};
    DecodedInput viaCode = DecodeInput(K(9999).items, asCode, true);
    EXPECT_EQ(viaCode.kind, DecodedInput::kKey) << name;
    EXPECT_EQ(viaCode.key.key.scan, d.key.key.scan) << name;
    EXPECT_EQ(viaCode.key.key.ch, d.key.key.ch) << name;
  }
}

MouseReport Press(int col, int row, uint8_t buttons) { return {col, row, buttons, 0}; }
MouseReport Release(int col, int row, uint8_t buttons) { return {col, row, 0, buttons}; }
MouseReport Move(int col, int row) { return {col, row, 0, 0}; }

std::string Show(const MouseState& s) {
  return std::to_string(s.x) + "," + std::to_string(s.y) + " b" + std::to_string(s.buttonBits);
}

TEST(MouseTrackerTest, QuickClickIsSeenPressedByOneRead) {
  MouseTracker mouse;
  mouse.Apply(Press(10, 5, kMouseLeft));
  mouse.Apply(Release(10, 5, kMouseLeft));
  EXPECT_EQ(Show(mouse.Read()), "80,40 b1");
  EXPECT_EQ(Show(mouse.Read()), "80,40 b0");
  EXPECT_FALSE(mouse.HasUnreadChange());
  EXPECT_EQ(Show(mouse.Read()), "80,40 b0");
}

TEST(MouseTrackerTest, DragMovesTheHeldButton) {
  MouseTracker mouse;
  mouse.Apply(Press(1, 1, kMouseLeft));
  mouse.Apply(Move(2, 1));
  mouse.Apply(Move(3, 2));
  // The press is seen where it happened; the moves after it merge.
  EXPECT_EQ(Show(mouse.Read()), "8,8 b1");
  EXPECT_EQ(Show(mouse.Read()), "24,16 b1");
  EXPECT_FALSE(mouse.HasUnreadChange());
  mouse.Apply(Release(3, 2, kReleaseAll));
  EXPECT_EQ(Show(mouse.Read()), "24,16 b0");
}

TEST(MouseTrackerTest, ButtonsAreTrackedSeparately) {
  MouseTracker mouse;
  mouse.Apply(Press(0, 0, kMouseLeft));
  mouse.Apply(Press(0, 0, kMouseRight));
  mouse.Apply(Release(0, 0, kMouseLeft));
  EXPECT_EQ(mouse.Read().buttonBits, 1);
  EXPECT_EQ(mouse.Read().buttonBits, 3);
  EXPECT_EQ(mouse.Read().buttonBits, 2);
  // A release that does not say which button (X10) lets go of all.
  mouse.Apply(Press(0, 0, kMouseLeft));
  mouse.Apply(Release(0, 0, kReleaseAll));
  mouse.Read();
  EXPECT_EQ(mouse.Read().buttonBits, 0);
}

TEST(MouseTrackerTest, PositionStaysOnTheScreenAndInsideTheConfinement) {
  MouseTracker mouse;
  mouse.Apply(Move(120, 40));  // a terminal larger than 80x25
  EXPECT_EQ(Show(mouse.Read()), "632,192 b0");
  mouse.Confine(8 * 9, 8 * 19, 8 * 4, 8 * 9);  // columns 10..20, rows 5..10
  mouse.Apply(Move(2, 2));
  EXPECT_EQ(Show(mouse.Read()), "72,32 b0");
  mouse.Apply(Move(15, 7));
  EXPECT_EQ(Show(mouse.Read()), "120,56 b0");
}

}  // namespace
}  // namespace quillo
