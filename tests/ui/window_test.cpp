/*
 * Checks RunWindow, which draws a framed window and then acts by its kind: 0 returns at once, 1
 * waits for a key and 2 runs a menu. The choice field of the WindowSpec carries the result back,
 * and for a menu it also names the starting item. Keys and clicks come from the script of the
 * UiFixture, and the tests read the screen and context after the call. Wrong use ends the process,
 * so those cases run in a child and are judged by its exit code and screen snapshots.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"
#include "ui/ui.h"
#include "ui_fixture.h"

namespace quillo {
namespace {

using test::UiFixture;

// Gives each part of the window its own colour pair so that the attribute of a cell tells which
// part painted it.
WindowSpec MakeWindow(int kind, int top, int left) {
  WindowSpec window;
  window.kind = static_cast<int16_t>(kind);
  window.edge = 1;
  window.top = static_cast<int16_t>(top);
  window.left = static_cast<int16_t>(left);
  window.edgeFg = 15;
  window.edgeBg = 1;
  window.textFg = 0;
  window.textBg = 7;
  window.selectFg = 15;
  window.selectBg = 4;
  window.titleFg = 14;
  window.titleBg = 1;
  window.promptFg = 11;
  window.promptBg = 1;
  window.choice = 1;
  return window;
}

// Background * 16 + foreground of the pairs set in MakeWindow: 15 on 1 is 0x1F, 15 on 4 is 0x4F.
constexpr uint8_t kEdge = 0x1F, kText = 0x70, kSelect = 0x4F, kTitle = 0x1E, kPrompt = 0x1B;

TEST(RunWindow, DrawsFrameLinesTitleAndPromptAndReturnsAtOnce) {
  UiFixture ui;
  ui.Fill('.', 0x07);
  Locate(ui.context, 7, 9);
  // Shown beforehand, so that a hidden pointer afterwards is the doing of RunWindow.
  ShowMouse(ui.context);
  WindowSpec window = MakeWindow(0, 3, 10);
  // Any value but 0 will do: it shows that the call itself writes the 0 expected below.
  window.choice = 5;
  // The title is the longest text: 10 columns inside, bottom row 6, right
  // column 23.
  RunWindow(window, {"1. One", "2. Two"}, "Menu title", "Esc", ui.context);
  EXPECT_EQ(window.choice, 0);

  EXPECT_EQ(ui.Text(3, 9, 16), ".\xDA\xC4Menu title\xC4\xBF.");
  EXPECT_EQ(ui.Text(4, 9, 16), ".\xB3 1. One     \xB3.");
  EXPECT_EQ(ui.Text(5, 9, 16), ".\xB3 2. Two     \xB3.");
  // The prompt is centred in the 12 columns between the corners: (12 - 3) / 2 = 4 line characters
  // come before it. The literal is split because E is a hexadecimal digit and would otherwise be
  // read as part of the escape.
  EXPECT_EQ(ui.Text(6, 9, 16), ".\xC0\xC4\xC4\xC4\xC4" "Esc\xC4\xC4\xC4\xC4\xC4\xD9.");
  EXPECT_EQ(ui.Text(7, 10, 14), std::string(14, '.'));
  EXPECT_EQ(AttrAt(ui.context, 3, 10), kEdge);
  EXPECT_EQ(AttrAt(ui.context, 3, 12), kTitle);
  EXPECT_EQ(AttrAt(ui.context, 3, 21), kTitle);
  EXPECT_EQ(AttrAt(ui.context, 3, 22), kEdge);
  EXPECT_EQ(AttrAt(ui.context, 4, 10), kEdge);
  EXPECT_EQ(AttrAt(ui.context, 4, 11), kText);
  EXPECT_EQ(AttrAt(ui.context, 4, 22), kText);
  EXPECT_EQ(AttrAt(ui.context, 4, 23), kEdge);
  EXPECT_EQ(AttrAt(ui.context, 6, 15), kPrompt);

  // Leaving: cursor back where it was, hidden; pointer hidden and free.
  EXPECT_EQ(CursorRow(ui.context), 7);
  EXPECT_EQ(CursorCol(ui.context), 9);
  EXPECT_FALSE(ui.platform->Screen().cursorVisible);
  EXPECT_FALSE(IsMouseShown(ui.context));
  EXPECT_EQ(ui.context.rectTop, 1);
  EXPECT_EQ(ui.context.rectLeft, 1);
  EXPECT_EQ(ui.context.rectBottom, 25);
  EXPECT_EQ(ui.context.rectRight, 80);
}

// Edge 0 changes the characters and not the size: the border still takes its row and column and
// its own colours. The title is centred in the 5 inner columns.
TEST(RunWindow, BlankEdgeIsDrawnInSpacesUnderTheTitle) {
  UiFixture ui;
  ui.Fill('.', 0x07);
  WindowSpec window = MakeWindow(0, 1, 1);
  window.edge = 0;
  RunWindow(window, {"abc"}, "T", "", ui.context);
  EXPECT_EQ(ui.Text(1, 1, 8), "   T   .");
  EXPECT_EQ(ui.Text(2, 1, 8), "  abc  .");
  EXPECT_EQ(ui.Text(3, 1, 8), "       .");
  EXPECT_EQ(AttrAt(ui.context, 3, 1), kEdge);
}

// A window takes two rows more than its lines and four columns more than its longest text. Here
// that is rows 23 to 25 and columns 74 to 80, the last place that fits.
TEST(RunWindow, AWindowReachingRow25AndColumn80IsDrawn) {
  UiFixture ui;
  WindowSpec window = MakeWindow(0, 23, 74);
  RunWindow(window, {"abc"}, "", "", ui.context);
  EXPECT_EQ(CharAt(ui.context, 23, 74), 0xDA);
  EXPECT_EQ(CharAt(ui.context, 25, 80), 0xD9);
}

struct FatalCase {
  const char* name;
  int kind, top, left, edge;
  std::vector<std::string> lines;
  const char* message;
  bool drawn;
};

// Position is checked before the edge type, so a window wrong in both reports the position. In the
// last case the first two items take A and B, which leaves nothing for the third; that is found
// after the frame is on the screen, hence drawn is true.
TEST(RunWindowDeathTest, WrongUseEndsTheProgramWithItsMessage) {
  // Forked children (the default style) write where this process reads.
  const FatalCase cases[] = {
      {"no lines", 0, 3, 10, 1, {}, "text array dimensioned incorrectly", false},
      {"one row too low", 0, 24, 10, 1, {"abc"}, "part of window is off screen", false},
      {"one column too far", 0, 23, 75, 1, {"abc"}, "part of window is off screen", false},
      {"row 0", 0, 0, 10, 1, {"abc"}, "part of window is off screen", false},
      {"column 0", 0, 3, 0, 1, {"abc"}, "part of window is off screen", false},
      {"off screen is told before the edge", 0, 24, 10, 7, {"abc"}, "part of window is off screen", false},
      {"edge 3", 0, 3, 10, 3, {"abc"}, "Edge line type incorrect", false},
      {"edge -1", 0, 3, 10, -1, {"abc"}, "Edge line type incorrect", false},
      {"no unique character", 2, 3, 10, 1, {"AB", "BA", "AB"}, "No unique character", true},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory for each case, so that snapshots of an earlier child cannot be taken for this
    // one's.
    test::TempDir dir("quillo-window");
    const std::string snapPath = dir.File("snaps");
    // Runs in the child, whose screen is gone when it exits; the snapshot file is what carries the
    // screen back to this process.
    auto run = [&] {
      HeadlessOptions options;
      options.snapshotPath = snapPath;
      auto platform = CreateHeadlessPlatform(options);
      ScreenContext context;
      InitScreenContext(context, *platform);
      // The message is printed at the cursor, so this fixes the row where it is looked for.
      Locate(context, 12, 1);
      WindowSpec window = MakeWindow(c.kind, c.top, c.left);
      window.edge = static_cast<int16_t>(c.edge);
      RunWindow(window, c.lines, "", "", context);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(2), "");
    const auto snaps = test::ParseSnapshots(test::ReadFileBytes(snapPath));
    ASSERT_FALSE(snaps.empty());
    const test::Snapshot& last = snaps.back();
    std::string expected = std::string("Error: Windows - ") + c.message;
    // Padded to a full row, so the comparison also shows that nothing else stands on the message's
    // row.
    expected.resize(80, ' ');
    EXPECT_EQ(last.Text(12, 1, 80), expected);
    EXPECT_EQ(last.cursorRow, 13);
    EXPECT_EQ(last.cursorCol, 1);
    // Snapshots hold the screen as Unicode text, so the corner is U+250C here and not the byte
    // 0xDA.
    EXPECT_EQ(last.Text(3, 10, 1), c.drawn ? "\u250C" : " ");
  }
}

struct MenuCase {
  const char* name;
  std::vector<std::string> lines;
  int choice;
  const char* script;
  int expected;
};

const std::vector<std::string> kFive = {"1. One", "2. Two", "3. Three", "4. Four", "5. Five"};

// An item's hot character is its first non-blank one not taken by an item above, without regard to
// case. Apple takes A, so avocado gets V; pear takes P, so peach gets E. A hot character or a
// click on an item chooses at once, Enter takes the highlighted item and Esc gives -1. A starting
// choice outside 1 to n becomes 1, and the arrows stop at both ends.
TEST(RunWindow, MenuAnswersToArrowsEnterEscHotCharactersAndTheMouse) {
  // The window stands at row 3, column 10; item i is on row 3 + i.
  const MenuCase cases[] = {
      {"down down enter", kFive, 1, "key Down\nkey Down\nkey Enter\n", 3},
      {"esc", kFive, 1, "key Esc\n", -1},
      {"esc after moving", kFive, 3, "key Down\nkey Esc\n", -1},
      {"choice 0 starts on item 1", kFive, 0, "key Enter\n", 1},
      {"choice past n starts on item 1", kFive, 9, "key Enter\n", 1},
      {"choice 3 starts there", kFive, 3, "key Enter\n", 3},
      {"up on item 1 stays", kFive, 1, "key Up\nkey Enter\n", 1},
      {"down on item n stays", kFive, 5, "key Down\nkey Enter\n", 5},
      {"hot digit chooses at once", kFive, 1, "key 4\n", 4},
      {"a character that is no hot character", kFive, 2, "key x\nkey Enter\n", 2},
      {"other extended keys do nothing", kFive, 1, "key Right\nkey PgDn\nkey F1\nkey Enter\n", 1},
      {"keypad enter", kFive, 2, "key KpEnter\n", 2},
      {"lower case v of avocado", {"Apple", "avocado"}, 1, "key v\n", 2},
      {"upper case V of avocado", {"Apple", "avocado"}, 1, "key V\n", 2},
      {"a of apple", {"Apple", "avocado"}, 2, "key a\n", 1},
      {"leading spaces are skipped", {"  pear", "peach"}, 1, "key e\n", 2},
      {"click on an item", kFive, 1, "click 5 12\n", 2},
      {"click in the blank column", kFive, 1, "click 8 11\n", 5},
      {"right click is ignored", kFive, 1, "rclick 7 12\nkey Enter\n", 1},
      // Items fill rows 4..8, columns 11..18; a click anywhere else is no
      // choice, not even of the item nearest to it.
      {"click far below", kFive, 2, "click 25 40\nkey Enter\n", 2},
      {"click on the bottom frame", kFive, 2, "click 9 12\nkey Enter\n", 2},
      {"click on the title row", kFive, 2, "click 3 12\nkey Enter\n", 2},
      {"click on the left frame", kFive, 2, "click 6 10\nkey Enter\n", 2},
      {"click right of the items", kFive, 2, "click 6 19\nkey Enter\n", 2},
      {"click in the top corner of the screen", kFive, 2, "click 1 1\nkey Enter\n", 2},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    UiFixture ui(c.script);
    WindowSpec window = MakeWindow(2, 3, 10);
    window.choice = static_cast<int16_t>(c.choice);
    RunWindow(window, c.lines, "Choose", "", ui.context);
    EXPECT_EQ(window.choice, c.expected);
    // Checked for each way out of the menu: the pointer must be hidden and its rectangle the full
    // screen again.
    EXPECT_FALSE(IsMouseShown(ui.context));
    EXPECT_EQ(ui.context.rectTop, 1);
    EXPECT_EQ(ui.context.rectRight, 80);
  }
}

// The blank columns 11 and 26 beside the item keep the text colour, and the item left behind goes
// back to it.
TEST(RunWindow, MenuMovesTheHighlightAcrossTheWholeWidth) {
  UiFixture ui("key Down\nkey Enter\n");
  WindowSpec window = MakeWindow(2, 3, 10);
  RunWindow(window, kFive, "A longer title", "", ui.context);
  ASSERT_EQ(window.choice, 2);
  // The window is 14 columns wide inside (the title's width): the item fills
  // columns 12..25 padded with spaces.
  EXPECT_EQ(ui.Text(5, 12, 14), "2. Two        ");
  for (int c = 12; c <= 25; ++c) {
    EXPECT_EQ(AttrAt(ui.context, 4, c), kText) << c;
    EXPECT_EQ(AttrAt(ui.context, 5, c), kSelect) << c;
  }
  EXPECT_EQ(AttrAt(ui.context, 5, 11), kText);
  EXPECT_EQ(AttrAt(ui.context, 5, 26), kText);

  UiFixture opened("key Esc\n");
  // The first run left 2 here. The starting item must be highlighted before any key moves it, and
  // Esc leaves it painted.
  window.choice = 3;
  RunWindow(window, kFive, "", "", opened.context);
  EXPECT_EQ(AttrAt(opened.context, 6, 12), kSelect);
  EXPECT_EQ(AttrAt(opened.context, 4, 12), kText);
}

struct MessageCase {
  const char* key;
  int code;
};

// Ordinary keys give their character code. F1 has none and gives its scan code times 256: 59 * 256
// = 15104.
TEST(RunWindow, MessageReturnsTheKeyCode) {
  const MessageCase cases[] = {{"Esc", 27}, {"Enter", 13}, {"F1", 15104}, {"y", 121}};
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.key);
    UiFixture ui(std::string("key ") + c.key + "\n");
    WindowSpec window = MakeWindow(1, 10, 20);
    RunWindow(window, {"Press a key"}, "", "", ui.context);
    EXPECT_EQ(window.choice, c.code);
  }
}

// Each script holds one key more than the window needs. RunWindow must leave it for the next
// reader, also when it was a click that ended the menu.
TEST(RunWindow, KeysTypedAheadSurviveTheWaitOnLeaving) {
  struct Case {
    const char* name;
    int kind;
    const char* script;
    int choice;
    int nextKey;
  };
  const Case cases[] = {
      {"plain window", 0, "key A\n", 0, 'A'},
      {"menu by key", 2, "key 1\nkey 2\n", 1, '2'},
      {"menu by click", 2, "click 5 12\nkey 3\n", 2, '3'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiFixture ui(c.script);
    WindowSpec window = MakeWindow(c.kind, 3, 10);
    RunWindow(window, kFive, "", "", ui.context);
    EXPECT_EQ(window.choice, c.choice);
    int code = 0;
    // PollKey does not wait and gives 0 when it has no key, so a few looks are allowed before the
    // test gives up.
    for (int look = 0; look < 5 && code == 0; ++look) code = PollKey(ui.context);
    EXPECT_EQ(code, c.nextKey);
  }
}

}  // namespace
}  // namespace quillo
