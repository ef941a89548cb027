// The name list's look-alike keys: F2's window and what choosing in it
// does, F3 and Shift+F3, and the hint on row 24.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "name_editing_harness.h"

namespace quillo {
namespace {

using test::Bytes;
using test::ClearedMessages;
using test::ExpectedMessages;
using test::FixtureName;
using test::NameEditingHarness;
using test::ReadFileBytes;
using test::ShownMessages;

// Sorted as the editor receives them; item k on screen row k + 1.
const std::vector<FixtureName> kNames = {
    {"Adams", 3}, {"Adamz", 0}, {"Brown", 5}, {"Browne", 4}, {"NAME", 3},
    {"SMITH", 2}, {"Smith", 6}, {"Smyth", 1}, {"Young", 1},
};
constexpr int kAdams = 1, kAdamz = 2, kBrown = 3, kBrowne = 4, kSMITH = 6, kSmith = 7, kSmyth = 8,
              kYoung = 9;

// The window's lines: row 4 on, columns 25 to 56.
constexpr int kFirstLineRow = 4;
std::string WindowLine(const test::Snapshot& snap, int line) { return snap.Text(kFirstLineRow + line, 26, 30); }

struct EditorRun {
  int result = 0;
  int32_t changeCount = 0;
  std::string failure;
  int16_t currentItem = 0;
};

EditorRun RunEditor(NameEditingHarness& h, int startItem) {
  h.context.currentItem = static_cast<int16_t>(startItem);
  EditorRun run;
  run.result = RunNameListEditor(h.context, h.Stores(), h.store, h.DataDirectory(), h.Changes(), run.changeCount,
                                 run.failure);
  run.currentItem = h.context.currentItem;
  return run;
}

TEST(LookAlikeWindow, ShowsTheLookAlikesBestFirstWithUsesAndMarks) {
  // Smyth is deleted first, so it shows marked.
  NameEditingHarness h(kNames, "key Down\nkey Del\nkey Up\nsnap\nkey F2\nsnap\nkey Esc\nsnap\nkey Esc\n");
  EditorRun run = RunEditor(h, kSmith);
  EXPECT_EQ(run.result, 1);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 3u);
  const test::Snapshot& window = snaps[1];
  EXPECT_NE(window.Text(3, 24, 34).find(" Names like Smith "), std::string::npos) << window.Text(3, 24, 34);
  EXPECT_EQ(WindowLine(window, 0), "SMITH            2            ");
  EXPECT_EQ(WindowLine(window, 1), "Smyth           -1  deleted   ");
  EXPECT_EQ(window.AttrAt(kFirstLineRow, 26), h.context.highlightAttr);
  EXPECT_EQ(window.AttrAt(kFirstLineRow + 1, 26), h.context.markedAttr);
  // The bottom frame follows the last line.
  EXPECT_EQ(window.Text(kFirstLineRow + 2, 24, 1), "\u255a");
  // Esc puts back what was under it.
  EXPECT_EQ(snaps[2].rows, snaps[0].rows);
  EXPECT_EQ(snaps[2].attrs, snaps[0].attrs);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), Bytes({kSmyth, 0, 0, 0}));
}

// Choosing a look-alike does what typing its text in the edit dialog does:
// the same change record, the same marks, the same refusals.
TEST(LookAlikeWindow, ChoosingDoesWhatTypingTheNameWould) {
  struct Case {
    const char* what;
    int start;
    std::string choose;  // keys in the window
    std::string typed;   // the same look-alike typed in the edit dialog
    bool refused;
  };
  const Case cases[] = {
      {"the same letters in other capitals", kSmith, "key Enter", "SMITH", false},
      {"one edit away, by arrow", kSmith, "key Down\nkey Enter", "Smyth", false},
      {"by End", kSmith, "key End\nkey Enter", "Smyth", false},
      {"a look-alike without uses", kAdams, "key Enter", "Adamz", true},
      {"the other way round", kBrowne, "key Enter", "Brown", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string after = c.refused ? "\nsnap\nkey Space\nkey Esc\n" : "\nsnap\nkey Esc\n";
    NameEditingHarness byWindow(kNames, "key F2\n" + c.choose + after);
    NameEditingHarness byTyping(kNames, "key Enter\ntype " + c.typed + "\nkey Enter" + after);
    const EditorRun window = RunEditor(byWindow, c.start);
    const EditorRun typing = RunEditor(byTyping, c.start);
    EXPECT_EQ(window.result, 1);
    EXPECT_EQ(window.changeCount, typing.changeCount);
    EXPECT_EQ(window.changeCount, c.refused ? 0 : 1);
    EXPECT_EQ(ReadFileBytes(byWindow.File("CHANGES.LST")), ReadFileBytes(byTyping.File("CHANGES.LST")));
    for (int k = 1; k <= static_cast<int>(kNames.size()); ++k) {
      EXPECT_EQ(byWindow.Name(k).name, byTyping.Name(k).name) << k;
      EXPECT_EQ(byWindow.Name(k).useCount, byTyping.Name(k).useCount) << k;
      EXPECT_EQ(byWindow.Name(k).mark, byTyping.Name(k).mark) << k;
    }
    const auto windowSnaps = byWindow.Snaps();
    const auto typingSnaps = byTyping.Snaps();
    ASSERT_EQ(windowSnaps.size(), 1u);
    ASSERT_EQ(typingSnaps.size(), 1u);
    // The list reads the same; the refusal's words are the same.
    for (int row = 1; row <= 20; ++row) EXPECT_EQ(windowSnaps[0].rows[row - 1], typingSnaps[0].rows[row - 1]) << row;
    EXPECT_EQ(windowSnaps[0].Text(22, 25, 50), typingSnaps[0].Text(22, 25, 50));
  }
}

TEST(LookAlikeWindow, MouseHighlightsChoosesOnADoubleClickAndClosesOutside) {
  struct Case {
    const char* what;
    std::string clicks;
    std::string changes;
  };
  const Case cases[] = {
      {"one click only highlights", "click 5 30\nkey Esc", ""},
      {"a double click chooses", "click 5 30\nclick 5 30", Bytes({kSmith, 0, kSmyth, 0})},
      {"a click on one line, then another", "click 4 30\nclick 5 30\nkey Esc", ""},
      {"a click on the frame", "click 3 30\nclick 3 30\nkey Esc", ""},
      {"a click outside closes", "click 15 70", ""},
      {"a click then Enter", "click 5 30\nkey Enter", Bytes({kSmith, 0, kSmyth, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NameEditingHarness h(kNames, "key F2\n" + c.clicks + "\nkey Esc\n");
    const EditorRun run = RunEditor(h, kSmith);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), c.changes);
  }
}

TEST(LookAlikeWindow, NoLookAlikeSoundsAndSaysSo) {
  NameEditingHarness h(kNames, "key F2\nsnap\nkey F3\nsnap\nkey Esc\n");
  const EditorRun run = RunEditor(h, kYoung);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(ShownMessages(snaps[0]), ExpectedMessages({{24, 1, "No name looks like Young"}}));
  // The next look-alike key takes the words away and the hint comes back.
  EXPECT_EQ(ShownMessages(snaps[1]), ClearedMessages());
  std::vector<std::string> tones = test::kEffect1Tones;
  for (int i = 0; i < 2; ++i) tones.insert(tones.end(), test::kEffect11Tones.begin(), test::kEffect11Tones.end());
  EXPECT_EQ(h.Tones(), tones);
  EXPECT_EQ(run.currentItem, kYoung);
}

TEST(LookAlikeWindow, MarkedOrRootNameIsNotReplaced) {
  // Smith deleted, then F2 on it: choosing only sounds the error effect.
  NameEditingHarness h(kNames, "key Del\nkey F2\nkey Enter\nkey Esc\n");
  const EditorRun run = RunEditor(h, kSmith);
  EXPECT_EQ(run.changeCount, 1);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), Bytes({kSmith, 0, 0, 0}));
  std::vector<std::string> tones = test::kEffect1Tones;
  tones.insert(tones.end(), test::kEffect11Tones.begin(), test::kEffect11Tones.end());
  EXPECT_EQ(h.Tones(), tones);
}

TEST(LookAlikeKeys, F3AndShiftF3WalkTheNamesThatCanBeMerged) {
  struct Case {
    const char* what;
    int start;
    std::string keys;
    int16_t ends;
    int errorSounds;
  };
  const Case cases[] = {
      // Adams' only look-alike has no uses, Adamz none itself: both passed.
      {"from the top", kAdams, "key F3", kBrown, 0},
      {"on and on", kAdams, "key F3\nkey F3\nkey F3", kSMITH, 0},
      {"to the last", kAdams, "key F3\nkey F3\nkey F3\nkey F3\nkey F3", kSmyth, 0},
      {"past the last", kSmyth, "key F3", kSmyth, 1},
      {"back", kSmyth, "key Shift+F3", kSmith, 0},
      {"back past the first", kBrown, "key Shift+F3", kBrown, 1},
      {"a deleted name is passed over", kBrowne, "key Down\nkey Down\nkey Del\nkey Up\nkey Up\nkey F3", kSmith, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NameEditingHarness h(kNames, c.keys + "\nkey Esc\n");
    const EditorRun run = RunEditor(h, c.start);
    EXPECT_EQ(run.currentItem, c.ends);
    std::vector<std::string> tones = test::kEffect1Tones;
    for (int i = 0; i < c.errorSounds; ++i)
      tones.insert(tones.end(), test::kEffect11Tones.begin(), test::kEffect11Tones.end());
    EXPECT_EQ(h.Tones(), tones);
  }
}

TEST(LookAlikeKeys, TheHintGivesWayToMessagesAndComesBack) {
  NameEditingHarness h(kNames, "snap\nkey Enter\nsnap\nkey Enter\nsnap\n"
                               "key Down\nkey Down\nkey F2\nkey Enter\nkey Enter\nsnap\nkey Esc\n");
  RunEditor(h, kSmith);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 4u);
  // After "No name looks like Young", an edit dialog cleared away brings it back.
  EXPECT_EQ(ShownMessages(snaps[3]), ClearedMessages());
  EXPECT_EQ(ShownMessages(snaps[0]), ClearedMessages());
  EXPECT_EQ(ShownMessages(snaps[1]), ExpectedMessages({{21, 35, "Old Name: Smith           "},
                                                       {22, 35, "Number:      6"},
                                                       {24, 35, "New Name: "}}));
  EXPECT_EQ(ShownMessages(snaps[2]), ClearedMessages());
}

}  // namespace
}  // namespace quillo
