/*
 * Feeds small input scripts to the headless platform and checks what a program running on it would
 * see. Looks, meaning calls of PeekKey and ReadMouse, are what move a script forward: an event is
 * handed over at one look, has to be consumed, and is then followed by one look at which nothing
 * new happens. The number and order of calls in these tests therefore matter, and an extra peek
 * shifts what comes after it. The later tests cover the end of a script, refused scripts,
 * snapshots, the virtual clock and the video mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "platform/keymap.h"
#include "support/test_support.h"

namespace quillo {
namespace {

using test::MakeHeadless;
using test::ScriptEnded;

// What a program sees at one look: a key waiting, or nothing.
std::string PeekText(Platform& p) {
  KeyEvent key;
  if (!p.PeekKey(key)) return "-";
  // Both numbers are decimal, so the key a, scan code 30 and character 97, reads "30/97". The key
  // is left waiting.
  return std::to_string(key.scan) + "/" + std::to_string(key.ch);
}

// Reads keys the way WaitKey does, giving up after `limit` looks.
std::vector<int> TypedChars(Platform& p, size_t count, int limit = 100) {
  std::vector<int> chars;
  // Looks that find no key count against the limit too, so a script that stalls gives a short
  // result and a failed comparison instead of a hang.
  for (int look = 0; look < limit && chars.size() < count; ++look) {
    KeyEvent key;
    if (p.PeekKey(key)) {
      chars.push_back(key.ch);
      p.TakeKey();
    }
  }
  return chars;
}

TEST(HeadlessDelivery, KeyIsHandedOverAfterThePreviousIsTakenAndOneSettledLook) {
  auto p = MakeHeadless("key a\nkey b\n");
  ASSERT_TRUE(p);
  EXPECT_EQ(PeekText(*p), "30/97");
  // Not taken: looking again shows the same key, never the next one.
  EXPECT_EQ(PeekText(*p), "30/97");
  EXPECT_EQ(PeekText(*p), "30/97");
  p->TakeKey();
  EXPECT_EQ(PeekText(*p), "-");  // the settled state
  EXPECT_EQ(PeekText(*p), "48/98");
}

TEST(HeadlessDelivery, MouseOnlyLooksNeverTakeAKey) {
  auto p = MakeHeadless("key a\nkey b\n");
  // However many mouse looks go by, the waiting key is neither lost nor replaced by key b.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(p->ReadMouse().buttonBits, 0);
  EXPECT_EQ(PeekText(*p), "30/97");
  p->TakeKey();
  // These looks also serve as the settled look, so the next peek shows key b at once, without a
  // "-" in between.
  for (int i = 0; i < 50; ++i) p->ReadMouse();
  EXPECT_EQ(PeekText(*p), "48/98");
}

TEST(HeadlessDelivery, ClickIsAPressOnTheCellThenALaterRelease) {
  auto p = MakeHeadless("click 12 40\n");
  MouseState pressed = p->ReadMouse();
  // The script gives row then column, counted from 1, while the mouse reports pixels from 0 at
  // eight to a cell: column 40 is x = 39 * 8 = 312 and row 12 is y = 11 * 8 = 88.
  EXPECT_EQ(pressed.x, 39 * 8);
  EXPECT_EQ(pressed.y, 11 * 8);
  EXPECT_EQ(pressed.buttonBits, 1);
  // The press holds for the settled look; the release comes after it.
  EXPECT_EQ(p->ReadMouse().buttonBits, 1);
  MouseState released = p->ReadMouse();
  EXPECT_EQ(released.buttonBits, 0);
  EXPECT_EQ(released.x, 39 * 8);
}

TEST(HeadlessDelivery, MouseStateHoldsUntilTheNextMouseEvent) {
  auto p = MakeHeadless("press 3 5\nkey Enter\ndrag 4 6\nrclick 1 1\n");
  EXPECT_EQ(p->ReadMouse().buttonBits, 1);
  p->ReadMouse();  // settled
  EXPECT_EQ(PeekText(*p), "28/13");
  // A key arriving does not let go of the button.
  MouseState held = p->ReadMouse();
  EXPECT_EQ(held.buttonBits, 1);
  EXPECT_EQ(held.x, 4 * 8);
  p->TakeKey();
  // The settled look after the key; the drag to row 4, column 6 arrives only with the next one.
  p->ReadMouse();
  MouseState dragged = p->ReadMouse();
  EXPECT_EQ(dragged.buttonBits, 1);
  EXPECT_EQ(dragged.x, 5 * 8);
  EXPECT_EQ(dragged.y, 3 * 8);
  p->ReadMouse();
  // The right button is bit 2. It replaces the held left button instead of adding to it, which
  // would give 3.
  EXPECT_EQ(p->ReadMouse().buttonBits, 2);
  p->ReadMouse();
  EXPECT_EQ(p->ReadMouse().buttonBits, 0);
}

TEST(HeadlessDelivery, KeyWaitingWhileTheMouseIsDownIsReportedToThePeek) {
  // The press is handed over at a keyboard look; it counts as read only once
  // the mouse is read, so the key behind it waits.
  auto p = MakeHeadless("press 2 2\nkey x\n");
  EXPECT_EQ(PeekText(*p), "-");
  EXPECT_EQ(PeekText(*p), "-");
  EXPECT_EQ(p->ReadMouse().buttonBits, 1);
  // The press has now been read, but its settled look is still due before the key can come.
  EXPECT_EQ(PeekText(*p), "-");
  EXPECT_EQ(PeekText(*p), "45/120");
}

TEST(HeadlessDelivery, ClickTheProgramNeverReadsDoesNotBlockLaterKeys) {
  // A click while the program waits for a key only: a person would go on
  // typing, so the script does too after a while.
  auto p = MakeHeadless("click 5 5\nkey z\n");
  // The raised limit leaves room for the looks that pass before the script stops waiting for the
  // click to be read.
  EXPECT_EQ(TypedChars(*p, 1, 10000), std::vector<int>{'z'});
}

TEST(HeadlessDelivery, TypeGivesEveryCharacterAsItsCp437Key) {
  auto p = MakeHeadless("type Ab é\n");
  KeyEvent key;
  ASSERT_TRUE(p->PeekKey(key));
  // A capital has the same scan code as its small letter; only the character and the shift flag
  // tell them apart.
  EXPECT_EQ(key.scan, 30);
  EXPECT_EQ(key.ch, 'A');
  EXPECT_EQ(p->ShiftFlags(), kShiftLeft);
  p->TakeKey();
  EXPECT_EQ(TypedChars(*p, 3), (std::vector<int>{'b', ' ', 0x82}));
}

TEST(HeadlessDelivery, CommentsBlankLinesAndCrLfAreIgnored) {
  // A # opens a comment only at the start of a line; as the argument of key it is the key itself.
  // Blanks around a command are dropped, as is the carriage return.
  auto p = MakeHeadless("# a comment\r\n\r\n   \n  key Esc  \r\n#key a\nkey #\n");
  EXPECT_EQ(TypedChars(*p, 2), (std::vector<int>{27, '#'}));
}

TEST(HeadlessDelivery, ShiftFlagsAreThoseOfTheWaitingKey) {
  auto p = MakeHeadless("key Alt+F5\n");
  // The script begins with an Alt key, but no look has handed it over yet, so its flags must not
  // show.
  EXPECT_EQ(p->ShiftFlags(), 0);
  KeyEvent key;
  ASSERT_TRUE(p->PeekKey(key));
  EXPECT_EQ(key.scan, 108);
  EXPECT_EQ(p->ShiftFlags(), kShiftAlt);
  p->TakeKey();
  EXPECT_EQ(p->ShiftFlags(), 0);
}

TEST(HeadlessDelivery, WithoutAMouseClicksAreDroppedAndTheMouseReadsZero) {
  // The second argument is the number of mouse buttons. Dropped clicks cost hardly any looks, so q
  // has to arrive within ten.
  auto p = MakeHeadless("click 10 10\nkey q\n", 0);
  EXPECT_EQ(p->MouseButtons(), 0);
  MouseState state = p->ReadMouse();
  EXPECT_EQ(state.buttonBits, 0);
  EXPECT_EQ(state.x, 0);
  EXPECT_EQ(TypedChars(*p, 1, 10), std::vector<int>{'q'});
}

TEST(HeadlessDelivery, ConfinementNeverMovesAPress) {
  auto p = MakeHeadless("press 25 80\n");
  // The press lies at x = 632 and y = 192, beyond each of these bounds, so any clamping would show
  // in the state.
  p->ConfinePointer(8, 16, 0, 40);
  MouseState state = p->ReadMouse();
  EXPECT_EQ(state.x, 79 * 8);
  EXPECT_EQ(state.y, 24 * 8);
}

TEST(HeadlessScriptEnd, CallbackComesWhenTheProgramKeepsWaitingAfterTheLastEvent) {
  auto p = MakeHeadless("key a\n");
  KeyEvent key;
  ASSERT_TRUE(p->PeekKey(key));
  p->TakeKey();
  // A program that pauses for a moment is not at the end yet.
  int looks = 0;
  try {
    // The callback throws out of ReadMouse, which leaves looks at the number of calls that
    // returned.
    for (; looks < 100000; ++looks) p->ReadMouse();
  } catch (const ScriptEnded&) {
  }
  EXPECT_GT(looks, 500);
  EXPECT_LT(looks, 100000);
}

TEST(HeadlessScriptEnd, EmptyScriptEndsToo) {
  auto p = MakeHeadless("");
  KeyEvent key;
  EXPECT_THROW(
      {
        for (int i = 0; i < 100000; ++i) p->PeekKey(key);
      },
      ScriptEnded);
}

TEST(HeadlessScriptEndDeathTest, WithoutCallbackTheProgramExitsWithStatus3) {
  test::TempDir dir;
  HeadlessOptions options;
  options.script = "key a\n";
  options.snapshotPath = dir.File("snaps");
  // The statement runs in a child process, as nothing but the exit can end its loop. What it drew
  // comes back to the parent through the snapshot file.
  EXPECT_EXIT(
      {
        std::string error;
        auto p = CreateHeadlessPlatform(options, error);
        p->Screen().Put(0, 0, Cell{'Z', 7});
        KeyEvent key;
        for (;;) {
          if (p->PeekKey(key)) p->TakeKey();
        }
      },
      testing::ExitedWithCode(3), "input script ended");
  auto snaps = test::ParseSnapshots(test::ReadFileBytes(dir.File("snaps")));
  // The script has no snap line, so this single snapshot is the one written on the way out.
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].Text(1, 1, 1), "Z");
}

TEST(HeadlessScript, BadLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"key Foo", "unknown key name \"Foo\""},
      {"key Alt+", "unknown key name"},
      {"key F13", "unknown key name"},
      {"key", "key name"},
      {"click 0 5", "row"},
      {"click 26 1", "row"},
      {"press 1 81", "row"},
      {"drag 5", "row"},
      {"rclick a b", "row"},
      {"click 5 5 5", "row"},
      {"release 3", "no arguments"},
      {"snap now", "no arguments"},
      {"type snow\xE2\x98\x83man", "U+2603"},
      {"type \xFF", "UTF-8"},
      {"jump 3", "unknown command \"jump\""},
  };
  for (const Case& c : cases) {
    HeadlessOptions options;
    options.script = std::string("# first\nkey a\n") + c.line + "\nkey b\n";
    std::string error;
    EXPECT_EQ(CreateHeadlessPlatform(options, error), nullptr) << c.line;
    EXPECT_NE(error.find("line 3"), std::string::npos) << c.line << " -> " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.line << " -> " << error;
  }
}

class HeadlessSnapshot : public testing::Test {
 protected:
  std::unique_ptr<Platform> Make(const std::string& script) {
    HeadlessOptions options;
    options.script = script;
    options.snapshotPath = dir.File("snaps");
    // Throwing takes control back to the test, where a platform without a callback would end the
    // whole process.
    options.onScriptEnd = [] { throw ScriptEnded{}; };
    std::string error;
    return CreateHeadlessPlatform(options, error);
  }
  std::string Written() { return test::ReadFileBytes(dir.File("snaps")); }
  test::TempDir dir;
};

TEST_F(HeadlessSnapshot, SnapWritesTextAttributesAndCursor) {
  auto p = Make("snap\nkey a\n");
  ScreenBuffer& screen = p->Screen();
  screen.Clear(0x1E);
  screen.Put(0, 0, Cell{0xC9, 0x4F});
  screen.Put(24, 79, Cell{'x', 0x07});
  screen.Put(2, 3, Cell{0, 0x70});
  screen.cursorRow = 4;
  screen.cursorCol = 9;
  screen.cursorVisible = false;
  EXPECT_EQ(Written(), "");  // not before it is reached
  KeyEvent key;
  ASSERT_TRUE(p->PeekKey(key));  // the snap is taken at the look that hands over the key

  std::string text = Written();
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // text begins with the heading.
  EXPECT_EQ(text.rfind("=== snap 1\n", 0), 0u);
  auto snaps = test::ParseSnapshots(text);
  ASSERT_EQ(snaps.size(), 1u);
  const test::Snapshot& s = snaps[0];
  ASSERT_EQ(s.rows.size(), 25u);
  // Text and AttrAt count rows and columns from 1, Put from 0. Character 0xC9 of code page 437 is
  // written as U+2554.
  EXPECT_EQ(s.Text(1, 1, 2), "\u2554 ");
  EXPECT_EQ(s.Text(25, 79, 2), " x");
  EXPECT_EQ(s.Text(3, 4, 1), " ");  // NUL shows as a blank
  // Two hex digits for each of 80 columns make 160 characters.
  for (const std::string& row : s.attrs) EXPECT_EQ(row.size(), 160u);
  EXPECT_EQ(s.attrs[0].substr(0, 4), "4F1E");
  EXPECT_EQ(s.AttrAt(25, 80), 7);
  EXPECT_EQ(s.AttrAt(3, 4), 0x70);
  EXPECT_EQ(s.cursorRow, 5);
  EXPECT_EQ(s.cursorCol, 10);
  EXPECT_FALSE(s.cursorVisible);
  EXPECT_NE(text.find("\n--- attr\n"), std::string::npos);
  EXPECT_NE(text.find("\n--- cursor 5 10 hidden\n"), std::string::npos);
}

TEST_F(HeadlessSnapshot, SnapsAreNumberedAndShutdownAddsOneFinalSnapshot) {
  auto p = Make("key a\nsnap\nsnap\n");
  KeyEvent key;
  ASSERT_TRUE(p->PeekKey(key));
  p->Screen().Put(0, 0, Cell{'1', 7});
  p->TakeKey();
  p->PeekKey(key);  // settled
  p->PeekKey(key);  // both snaps
  p->Screen().Put(0, 0, Cell{'2', 7});
  p->Shutdown();
  // A second Shutdown must not add a fourth snapshot.
  p->Shutdown();
  auto snaps = test::ParseSnapshots(Written());
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_EQ(snaps[0].Text(1, 1, 1), "1");
  EXPECT_EQ(snaps[1].Text(1, 1, 1), "1");
  EXPECT_EQ(snaps[2].Text(1, 1, 1), "2");
  EXPECT_NE(Written().find("=== snap 3\n"), std::string::npos);
}

TEST(HeadlessClock, LooksAndSoundsMoveTheVirtualClock) {
  test::TempDir dir;
  HeadlessOptions options;
  options.script = "key a\n";
  options.soundLogPath = dir.File("sound");
  std::string error;
  auto p = CreateHeadlessPlatform(options, error);
  uint32_t start = p->Ticks();
  // A loop that waits for the next tick on the clock alone still ends.
  int reads = 0;
  while (p->Ticks() == start && reads < 1000) ++reads;
  EXPECT_LT(reads, 1000);
  uint32_t before = p->Ticks();
  p->Sound({{300, 3}, {32000, 2}});
  p->Sound({{999, 1}});
  // The sounds last 3 + 2 + 1 = 6 ticks. The seventh is allowed because reading the clock can move
  // it as well.
  EXPECT_GE(p->Ticks() - before, 6u);
  EXPECT_LE(p->Ticks() - before, 7u);
  EXPECT_EQ(test::ReadFileBytes(dir.File("sound")), "tone 300 3\ntone 32000 2\ntone 999 1\n");
  // The time of day moves in whole ticks of the PC clock.
  double t = p->SecondsOfDay();
  // The PC clock ticks 1193180 / 65536 times a second, about 18.2, so the seconds times that rate
  // must come out whole.
  double ticks = t * 1193180.0 / 65536.0;
  EXPECT_NEAR(ticks, std::round(ticks), 1e-6);
}

TEST(HeadlessVideo, ColourOrMonochromeAdapter) {
  auto colour = MakeHeadless("");
  EXPECT_EQ(colour->Video().mode, 3);
  EXPECT_EQ(colour->Video().segment, 0xB800);
  auto mono = MakeHeadless("", 2, true);
  EXPECT_EQ(mono->Video().mode, 7);
  EXPECT_EQ(mono->Video().segment, 0xB000);
  EXPECT_EQ(mono->Video().rows, 25);
  EXPECT_EQ(mono->Video().columns, 80);
}

}  // namespace
}  // namespace quillo
