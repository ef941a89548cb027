#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"
#include "ui/ui.h"
#include "ui_fixture.h"

namespace quillo {
namespace {

using test::UiFixture;

struct KeyCodeCase {
  const char* key;
  int code;
};

TEST(WaitKey, GivesTheCharacterOrTheScanCodeTimes256) {
  const KeyCodeCase cases[] = {
      {"A", 65},         {"a", 97},           {"Enter", 13},       {"Esc", 27},
      {"Backspace", 8},  {"KpEnter", 13},     {"F1", 15104},       {"Up", 18432},
      {"Down", 20480},   {"Del", 21248},      {"Ctrl+Left", 29440}, {"Ctrl+Right", 29696},
      {"Alt+F5", 27648}, {"\xCE\xB1", 224},  // a typed alpha is CP437 224, not a gray-key prefix
  };
  for (const KeyCodeCase& c : cases) {
    SCOPED_TRACE(c.key);
    UiFixture ui(std::string("key ") + c.key + "\n");
    EXPECT_EQ(WaitKey(ui.context), c.code);
    EXPECT_EQ(PollKey(ui.context), 0);  // taken out of the buffer
  }
}

TEST(PollKey, ReturnsZeroWhenNoKeyWaitsThenTheKeys) {
  UiFixture ui("key A\nkey Up\n");
  EXPECT_EQ(PollKey(ui.context), 65);
  int code = 0;
  for (int look = 0; look < 5 && code == 0; ++look) code = PollKey(ui.context);
  EXPECT_EQ(code, 18432);
  EXPECT_EQ(PollKey(ui.context), 0);
}

struct ReportCase {
  const char* key;
  int scan;
  int character;
  std::string keyString;
  int shift;
};

TEST(GetKeyOrMouse, ReportsKeysWithTheirScanCodeCharacterAndKeyString) {
  const ReportCase cases[] = {
      {"A", 30, 65, "A", 2},
      {"Up", 72, 0, std::string("\0H", 2), 0},  // the gray key's 224 becomes 0
      {"Alt+3", 4, 0, std::string("\0\x04", 2), 8},
      {"Alt+0", 11, 0, std::string("\0\x0B", 2), 8},
      {"KpEnter", 28, 13, "\r", 0},
      {"Alt+F5", 108, 0, std::string("\0l", 2), 8},
      {"Ctrl+Left", 115, 0, std::string("\0s", 2), 4},
      {"\xCE\xB1", 0, 224, "\xE0", 0},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.key);
    UiFixture ui(std::string("key ") + c.key + "\n");
    std::string keyString = "stale";
    GetKeyOrMouse(ui.context, keyString);
    EXPECT_EQ(ui.context.scanCode, c.scan);
    EXPECT_EQ(ui.context.charCode, c.character);
    EXPECT_EQ(keyString, c.keyString);
    EXPECT_EQ(ui.context.shiftState, c.shift);
    EXPECT_EQ(ui.context.leftButton, 0);
    EXPECT_EQ(PollKey(ui.context), 0);  // the key was taken
  }
}

TEST(GetKeyOrMouse, AHeldButtonReportsThePointerUntilAKeyArrivesWhichWins) {
  UiFixture ui("press 12 40\nkey A\n");
  std::string keyString;
  GetKeyOrMouse(ui.context, keyString);
  EXPECT_NE(ui.context.leftButton, 0);
  EXPECT_EQ(ui.context.rightButton, 0);
  EXPECT_EQ(ui.context.scanCode, 40);
  EXPECT_EQ(ui.context.charCode, 12);
  EXPECT_EQ(keyString, "");

  int looks = 0;
  while (keyString.empty() && ++looks < 10) GetKeyOrMouse(ui.context, keyString);
  EXPECT_EQ(keyString, "A");
  EXPECT_EQ(ui.context.leftButton, 0);  // the mouse was not looked at
  EXPECT_EQ(ui.context.scanCode, 30);
  EXPECT_EQ(ui.context.charCode, 65);
  // The button is still down.
  EXPECT_EQ(ReadMouse(ui.context) & 1, 1);
}

TEST(GetKeyOrMouse, RightButtonAndNothingAtAll) {
  UiFixture ui("rclick 3 4\n");
  std::string keyString;
  GetKeyOrMouse(ui.context, keyString);
  EXPECT_EQ(ui.context.leftButton, 0);
  EXPECT_NE(ui.context.rightButton, 0);
  EXPECT_EQ(ui.context.scanCode, 4);
  EXPECT_EQ(ui.context.charCode, 3);
  // After the release: neither key nor button, no position.
  for (int look = 0; look < 3; ++look) GetKeyOrMouse(ui.context, keyString);
  EXPECT_EQ(ui.context.rightButton, 0);
  EXPECT_EQ(ui.context.scanCode, 0);
  EXPECT_EQ(ui.context.charCode, 0);
  EXPECT_EQ(keyString, "");
}

TEST(ReadMouse, GivesCellPositionAndButtonsOrZerosWithoutAMouse) {
  UiFixture ui("press 12 40\n");
  EXPECT_EQ(ReadMouse(ui.context), 1);
  EXPECT_EQ(ui.context.scanCode, 40);
  EXPECT_EQ(ui.context.charCode, 12);
  EXPECT_NE(ui.context.leftButton, 0);
  EXPECT_EQ(ui.context.buttonBits, 1);

  UiFixture none("press 12 40\n", 0);
  none.context.scanCode = 9;
  none.context.leftButton = 1;
  EXPECT_EQ(ReadMouse(none.context), 0);
  EXPECT_EQ(none.context.scanCode, 0);
  EXPECT_EQ(none.context.charCode, 0);
  EXPECT_EQ(none.context.leftButton, 0);
}

TEST(ConfineMouse, APressOutsideTheRectangleIsReportedWhereItWasMade) {
  // The user's pointer cannot be held; moving the press into the rectangle
  // would make it a press on whatever lies at the rectangle's edge.
  UiFixture ui("press 1 1\npress 25 80\n");
  ui.context.rectTop = 5;
  ui.context.rectBottom = 6;
  ui.context.rectLeft = 10;
  ui.context.rectRight = 20;
  ConfineMouse(ui.context);
  ReadMouse(ui.context);
  EXPECT_EQ(ui.context.charCode, 1);
  EXPECT_EQ(ui.context.scanCode, 1);
  for (int look = 0; look < 3; ++look) ReadMouse(ui.context);
  EXPECT_EQ(ui.context.charCode, 25);
  EXPECT_EQ(ui.context.scanCode, 80);
}

TEST(WaitMouseRelease, WaitsForTheButtonsAndLeavesKeysAlone) {
  UiFixture ui("press 3 3\ndrag 4 4\nrelease\nkey A\n");
  ReadMouse(ui.context);
  WaitMouseRelease(ui.context);
  EXPECT_EQ(ReadMouse(ui.context), 0);
  int code = 0;
  for (int look = 0; look < 5 && code == 0; ++look) code = PollKey(ui.context);
  EXPECT_EQ(code, 65);

  UiFixture none("", 0);
  WaitMouseRelease(none.context);  // returns at once without a mouse
}

struct HitCase {
  const char* name;
  std::vector<MouseRegion> regions;
  int first, last, row, col;
  int expected;
};

TEST(MouseHitTest, FindsTheFirstRegionInRangeThatHoldsThePointer) {
  const std::vector<MouseRegion> three = {{5, 6, 10, 20}, {7, 7, 1, 80}, {1, 25, 1, 80}};
  const std::vector<MouseRegion> ended = {{0, 0, 0, 0}, {5, 6, 10, 20}, {1, 25, 1, 80}};
  const HitCase cases[] = {
      {"first", three, 1, 3, 5, 15, 1},
      {"corner is inside", three, 1, 3, 6, 20, 1},
      {"just outside the first", three, 1, 3, 6, 21, 3},
      {"second", three, 1, 3, 7, 3, 2},
      {"range skips the first", three, 2, 3, 5, 15, 3},
      {"range past the array", three, 1, 10, 20, 3, 3},
      {"range ends before the match", three, 1, 2, 20, 3, 0},
      {"top row 0 ends the list", ended, 1, 3, 5, 15, 0},
      {"nothing there", {{5, 6, 10, 20}}, 1, 1, 9, 9, 0},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    UiFixture ui;
    ui.context.hitFirst = static_cast<int16_t>(c.first);
    ui.context.hitLast = static_cast<int16_t>(c.last);
    ui.context.charCode = static_cast<int16_t>(c.row);
    ui.context.scanCode = static_cast<int16_t>(c.col);
    EXPECT_EQ(MouseHitTest(c.regions, ui.context), c.expected);
  }
  UiFixture none("", 0);
  none.context.hitFirst = 1;
  none.context.hitLast = 3;
  EXPECT_EQ(MouseHitTest(three, none.context), -1);
}

TEST(ShowMouse, TwoShowsAndOneHideLeaveThePointerHidden) {
  UiFixture ui;
  ShowMouse(ui.context);
  EXPECT_TRUE(IsMouseShown(ui.context));
  ShowMouse(ui.context);
  HideMouse(ui.context);
  EXPECT_FALSE(IsMouseShown(ui.context));

  UiFixture none("", 0);
  ShowMouse(none.context);
  EXPECT_FALSE(IsMouseShown(none.context));
}

struct SoundCase {
  int id;
  std::string log;
};

TEST(PlaySound, PlaysTheNotesOfItsIdAndNothingForUnknownIds) {
  const SoundCase cases[] = {
      {0, ""},
      {12, ""},
      {-1, ""},
      {1, "tone 300 3\ntone 250 1\ntone 200 3\ntone 300 5\n"},
      {4, "tone 500 4\ntone 32000 1\ntone 400 6\n"},
      {11, "tone 884 1\ntone 702 1\n"},
  };
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.id);
    test::TempDir dir("quillo-sound");
    HeadlessOptions options;
    options.soundLogPath = dir.File("sound");
    options.onScriptEnd = [] { throw test::ScriptEnded{}; };
    auto platform = CreateHeadlessPlatform(options);
    ScreenContext context;
    ASSERT_TRUE(InitScreenContext(context, *platform));
    PlaySound(context, c.id);
    EXPECT_EQ(test::ReadFileBytes(options.soundLogPath), c.log);
  }
}

TEST(PlayTone, SoundsOneTone) {
  test::TempDir dir("quillo-sound");
  HeadlessOptions options;
  options.soundLogPath = dir.File("sound");
  auto platform = CreateHeadlessPlatform(options);
  ScreenContext context;
  ASSERT_TRUE(InitScreenContext(context, *platform));
  PlayTone(context, 999, 1);
  EXPECT_EQ(test::ReadFileBytes(options.soundLogPath), "tone 999 1\n");
}

}  // namespace
}  // namespace quillo
