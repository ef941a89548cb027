// Decoding of what ncurses hands the terminal backend: characters, KEY_*
// codes, escape sequences it did not know, and mouse reports.
#include <curses.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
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

// One decoded event as text: "key S C F" (scan, char, shift), "mouse COL
// ROW +PRESSED -RELEASED", "resize", "refused", or "incomplete" where
// decoding has to wait for more.
std::string EventText(const DecodedInput& d) {
  switch (d.kind) {
    case DecodedInput::kKey:
      return "key " + std::to_string(d.key.key.scan) + " " + std::to_string(d.key.key.ch) + " " +
             std::to_string(d.key.shift);
    case DecodedInput::kMouse:
      return "mouse " + std::to_string(d.mouse.col) + " " + std::to_string(d.mouse.row) + " +" +
             std::to_string(d.mouse.pressed) + " -" + std::to_string(d.mouse.released);
    case DecodedInput::kResize: return "resize";
    case DecodedInput::kNothing: return "refused";
    case DecodedInput::kIncomplete: return "incomplete";
  }
  return "?";
}

// Everything the items decode to, in order, as text.
std::string DecodeAll(const std::vector<InputItem>& all, bool final) {
  std::string out;
  size_t at = 0;
  while (at < all.size()) {
    DecodedInput d = DecodeInput(std::span(all).subspan(at), kExtra, final);
    if (!out.empty()) out += ", ";
    out += EventText(d);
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
        DecodeCase{"F2, F3 and Shift+F3", K(KEY_F(2)).Code(KEY_F(3)).Code(KEY_F(15)),
                   "key 60 0 0, key 61 0 0, key 86 0 2"},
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
        DecodeCase{"Linux console F2 and F3", T("\x1b[[B\x1b[[C"), "key 60 0 0, key 61 0 0"},
        DecodeCase{"F3 and Shift+F3, xterm", T("\x1bOR\x1b[1;2R"), "key 61 0 0, key 86 0 2"},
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

// Streams whose events span several items, for the tests of input that
// arrives in pieces.
// A click at column 167: report bytes past 127 come as characters of their own.
std::vector<InputItem> HighByteX10() {
  Items items = T("q\x1b[M ");
  items.items.push_back({InputItem::kChar, 0xC8});
  items.Text("&z\x1b[M#");
  items.items.push_back({InputItem::kChar, 0xC8});
  return items.Text("&").items;
}

struct PieceCase {
  const char* what;
  std::vector<InputItem> items;
};

const PieceCase kPieceCases[] = {
    {"Alt+letters between letters", T("a\x1bxb\x1b" "3c").items},
    {"rxvt Alt+F5", T("\x1b\x1b[15~z").items},
    {"xterm Ctrl+Left, Esc before a known key", T("\x1b[1;5Dx\x1b").Code(KEY_F(5)).Text("y").items},
    {"SGR press and release around a key", T("\x1b[<0;11;6Mq\x1b[<0;11;6m").items},
    {"X10 report with a byte past 127", HighByteX10()},
    {"unknown sequence, then Esc Esc", T("\x1b[99~a\x1b\x1b").items},
};

// Decoding that stops at a start which may still grow and goes on once
// the rest has come must give what decoding everything at once gives, at
// every point the input may be cut.
TEST(DecodeInputTest, InputCutAnywhereDecodesAsAWhole) {
  for (const PieceCase& c : kPieceCases) {
    const std::string whole = DecodeAll(c.items, true);
    for (size_t cut = 1; cut < c.items.size(); ++cut) {
      std::vector<InputItem> first(c.items.begin(), c.items.begin() + static_cast<long>(cut));
      std::string joined;
      size_t at = 0;
      while (at < first.size()) {
        DecodedInput d = DecodeInput(std::span(first).subspan(at), kExtra, false);
        if (d.kind == DecodedInput::kIncomplete) break;
        joined += (joined.empty() ? "" : ", ") + EventText(d);
        at += std::max<size_t>(d.consumed, 1);
      }
      std::vector<InputItem> rest(c.items.begin() + static_cast<long>(at), c.items.end());
      std::string second = DecodeAll(rest, true);
      if (!second.empty()) joined += (joined.empty() ? "" : ", ") + second;
      EXPECT_EQ(joined, whole) << c.what << ", cut after item " << cut;
    }
  }
}

// A terminal for the intake: items it holds until they are read, and the
// waits it was asked for.
struct FakeTerminal {
  std::deque<InputItem> waiting;
  std::vector<int> waits;
  void Type(const std::vector<InputItem>& items) { waiting.insert(waiting.end(), items.begin(), items.end()); }
  InputIntake::Source Source() {
    return [this](int waitMs) -> std::optional<InputItem> {
      waits.push_back(waitMs);
      if (waiting.empty()) return std::nullopt;
      InputItem item = waiting.front();
      waiting.pop_front();
      return item;
    };
  }
  int LongestWait() const { return waits.empty() ? -1 : *std::max_element(waits.begin(), waits.end()); }
};

std::string KeyText(const NamedKey& k) {
  DecodedInput d;
  d.kind = DecodedInput::kKey;
  d.key = k;
  return EventText(d);
}

// Only the keys of what DecodeAll gives.
std::string KeysOf(const std::string& decoded) {
  std::string out;
  size_t at = 0;
  while (at < decoded.size()) {
    size_t end = decoded.find(", ", at);
    if (end == std::string::npos) end = decoded.size();
    std::string event = decoded.substr(at, end - at);
    if (event.rfind("key ", 0) == 0) out += (out.empty() ? "" : ", ") + event;
    at = end + 2;
  }
  return out;
}

constexpr int kIdleMs = 15;

// However little room there is for keys and however the program looks,
// a burst of typed-ahead keys and reports reaches it whole and in order.
TEST(InputIntakeTest, BurstArrivesWholeAndInOrder) {
  std::vector<InputItem> burst;
  for (int i = 0; i < 40; ++i)
    for (const PieceCase& c : kPieceCases) burst.insert(burst.end(), c.items.begin(), c.items.end());
  for (int i = 0; i < 300; ++i) burst.push_back({InputItem::kChar, static_cast<uint32_t>('a' + i % 26)});
  const std::string expected = KeysOf(DecodeAll(burst, true));
  enum Style { kTakeWhenNoneWait, kLookBeforeEveryKey, kLookThriceThenTakeAll };
  for (size_t limit : {1, 2, 3, 5, 8, 13, 64, 4096}) {
    for (Style style : {kTakeWhenNoneWait, kLookBeforeEveryKey, kLookThriceThenTakeAll}) {
      FakeTerminal terminal;
      terminal.Type(burst);
      InputIntake intake(terminal.Source(), limit);
      intake.SetExtraCodes(kExtra);
      intake.EnableMouse(true);
      std::string got;
      size_t maxKeys = 0;
      auto take = [&] {
        got += (got.empty() ? "" : ", ") + KeyText(intake.Keys().front());
        intake.Keys().pop_front();
      };
      for (int looks = 0; looks < 100000 && (!terminal.waiting.empty() || !intake.Keys().empty()); ++looks) {
        if (style == kTakeWhenNoneWait) {
          if (intake.Keys().empty()) intake.Pump(true, kIdleMs);
        } else if (style == kLookBeforeEveryKey) {
          intake.ReadMouse(kIdleMs);
        } else {
          for (int i = 0; i < 3; ++i) intake.Pump(false, kIdleMs);
        }
        maxKeys = std::max(maxKeys, intake.Keys().size());
        if (style == kLookThriceThenTakeAll) {
          while (!intake.Keys().empty()) take();
        } else if (!intake.Keys().empty()) {
          take();
        }
      }
      intake.Pump(false, kIdleMs);
      while (!intake.Keys().empty()) take();
      EXPECT_EQ(got, expected) << "limit " << limit << ", style " << style;
      // Past the room only while a button is held and the program waits for it.
      EXPECT_LE(maxKeys, limit + 64) << "limit " << limit << ", style " << style;
    }
  }
}

TEST(InputIntakeTest, WhatHasNoRoomStaysInTheTerminal) {
  FakeTerminal terminal;
  terminal.Type(T(std::string(10000, 'x')).items);
  InputIntake intake(terminal.Source(), 64);
  intake.Pump(true, kIdleMs);
  EXPECT_EQ(intake.Keys().size(), 64u);
  EXPECT_EQ(terminal.waiting.size(), 10000u - 64u);
  intake.Pump(true, kIdleMs);  // no room: nothing read, and no waiting
  EXPECT_EQ(terminal.waiting.size(), 10000u - 64u);
  EXPECT_EQ(terminal.LongestWait(), 0);
}

// A program waiting for the release does not take keys; the release behind
// more keys than there is room for must still be seen, the keys kept.
TEST(InputIntakeTest, ReleaseBehindKeysThatFillTheRoomIsSeen) {
  FakeTerminal terminal;
  terminal.Type(T("\x1b[<0;11;6M" + std::string(200, 'k') + "\x1b[<0;11;6m").items);
  InputIntake intake(terminal.Source(), 4);
  intake.EnableMouse(true);
  int looks = 0;
  while (!(intake.ReadMouse(kIdleMs).buttonBits & kMouseLeft) && ++looks < 100) {
  }
  ASSERT_LT(looks, 100) << "the press was not seen";
  while ((intake.ReadButtons(kIdleMs).buttonBits & kMouseLeft) && ++looks < 1000) {
  }
  ASSERT_LT(looks, 1000) << "the release was never seen";
  EXPECT_EQ(intake.Keys().size(), 200u);
  intake.Pump(false, kIdleMs);
  EXPECT_EQ(intake.Keys().size(), 200u);
}

// Only a look that really waits for the user may sleep; the rest take in
// what is there and go on at once.
TEST(InputIntakeTest, WaitsOnlyForTheUser) {
  struct Case {
    const char* what;
    std::string before;      // typed and read before the look
    std::string typed;       // in the terminal at the look
    bool readButtons;        // the look: ReadButtons, else ReadMouse
    int buttonsSeen;
    int longestWait;
  };
  const std::string press = "\x1b[<0;11;6M", release = "\x1b[<0;11;6m";
  const Case cases[] = {
      {"buttons up, nothing there", "", "", true, 0, 0},
      {"buttons up, a click has come: its press is seen", "", press + release, true, kMouseLeft, 0},
      {"held, its release has come", press, release, true, 0, 0},
      {"held, nothing there: waits for the release", press, "", true, kMouseLeft, kIdleMs},
      {"polling the mouse with nothing there waits", "", "", false, 0, kIdleMs},
      {"polling the mouse with a click there", "", press + release, false, kMouseLeft, 0},
  };
  for (const Case& c : cases) {
    FakeTerminal terminal;
    InputIntake intake(terminal.Source(), 64);
    intake.EnableMouse(true);
    terminal.Type(T(c.before).items);
    while (!terminal.waiting.empty() || intake.Mouse().HasUnreadChange()) intake.ReadMouse(kIdleMs);
    terminal.Type(T(c.typed).items);
    terminal.waits.clear();
    MouseState state = c.readButtons ? intake.ReadButtons(kIdleMs) : intake.ReadMouse(kIdleMs);
    EXPECT_EQ(state.buttonBits, c.buttonsSeen) << c.what;
    EXPECT_EQ(terminal.LongestWait(), c.longestWait) << c.what;
  }
}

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

TEST(MouseTrackerTest, PositionStaysOnTheScreen) {
  MouseTracker mouse;
  mouse.Apply(Move(120, 40));  // a terminal larger than 80x25
  EXPECT_EQ(Show(mouse.Read()), "632,192 b0");
  mouse.Apply(Move(2, 2));
  EXPECT_EQ(Show(mouse.Read()), "16,16 b0");
  mouse.Apply(Move(15, 7));
  EXPECT_EQ(Show(mouse.Read()), "120,56 b0");
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// The program's ways of reading, as the screens above the platform use
// them: 'G' one round of a loop that reads keys and mouse (a look for a
// key, a key taken, else a mouse read), 'L' one look for a key only, 'W' a
// wait for a key that takes it; 'T' is the user typing or clicking.
struct ReadStep {
  char op;
  std::string typed = "";
};

// What the program saw at each 'G' and 'W': "k" a key, "b<bits>" a mouse read.
std::string RunSteps(const std::vector<ReadStep>& steps) {
  FakeTerminal terminal;
  InputIntake intake(terminal.Source(), 64);
  intake.EnableMouse(true);
  std::string seen;
  auto note = [&seen](const std::string& what) { seen += (seen.empty() ? "" : " ") + what; };
  for (const ReadStep& step : steps) {
    switch (step.op) {
      case 'T': terminal.Type(T(step.typed).items); break;
      case 'L': intake.Pump(true, kIdleMs); break;
      case 'W':
        for (int looks = 0; intake.Keys().empty() && looks < 10; ++looks) intake.Pump(true, kIdleMs);
        intake.TakeKey();
        note("k");
        break;
      case 'G':
        intake.Pump(true, kIdleMs);
        if (!intake.Keys().empty()) {
          intake.TakeKey();
          note("k");
        } else {
          note("b" + std::to_string(intake.ReadMouse(kIdleMs).buttonBits));
        }
        break;
    }
  }
  return seen;
}

TEST(InputIntakeTest, AClickIsForTheProgramOnlyWhileItReadsTheMouse) {
  const std::string click = "\x1b[<0;11;6M\x1b[<0;11;6m";
  struct Case {
    const char* what;
    std::vector<ReadStep> steps;
    const char* seen;
  };
  const Case cases[] = {
      {"a quick click while the mouse is read: press and release both count",
       {{'T', click}, {'G'}, {'G'}, {'G'}}, "b1 b0 b0"},
      {"a click during the key half of the loop counts",
       {{'G'}, {'T', click}, {'G'}, {'G'}}, "b0 b1 b0"},
      {"a click while only keys are read is dropped",
       {{'G'}, {'T', "\r"}, {'G'}, {'L'}, {'L'}, {'T', click}, {'L'}, {'T', "\r"}, {'W'}, {'G'}, {'G'}},
       "b0 k k b0 b0"},
      {"a click at a wait for any key is dropped",
       {{'T', click}, {'G'}, {'G'}, {'L'}, {'L'}, {'T', click + "x"}, {'W'}, {'G'}, {'G'}},
       "b1 b0 k b0 b0"},
      {"Enter, a click and Enter typed at once: the click fell in a key-only read",
       {{'T', "\r" + click + "\r"}, {'G'}, {'W'}, {'G'}, {'G'}}, "k k b0 b0"},
      {"a click after the last key taken counts when the mouse is read next",
       {{'T', "\r" + click}, {'G'}, {'G'}, {'G'}}, "k b1 b0"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunSteps(c.steps), c.seen) << c.what;
}

}  // namespace
}  // namespace quillo
