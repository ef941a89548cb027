#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "name_editing_harness.h"
#include "support/file_size_limit.h"

namespace quillo {
namespace {

using test::Bytes;
using test::FixtureName;
using test::ClearedMessages;
using test::ExpectedMessages;
using test::ShownMessages;
using test::MessageText;
using test::NameEditingHarness;
using test::ReadFileBytes;
using test::WriteFileBytes;

// Sorted as the editor receives them. Items sit in the first column of the
// list, item k on screen row k + 1.
const std::vector<FixtureName> kNames = {
    {"Adams", 0}, {"Brown", 5}, {"Browne", 4}, {"NAME", 3}, {"Smith", 2}, {"Young", 1},
};
constexpr int kAdams = 1, kBrown = 2, kBrowne = 3, kRoot = 4, kSmith = 5, kYoung = 6;

struct EditorRun {
  int result = 0;
  int32_t changeCount = -99;
  std::string failure;
};

EditorRun RunEditor(NameEditingHarness& h, int startItem) {
  h.context.currentItem = static_cast<int16_t>(startItem);
  EditorRun run;
  run.result = RunNameListEditor(h.context, h.Stores(), h.store, h.DataDirectory(), h.Changes(), run.changeCount,
                                 run.failure);
  return run;
}

TEST(FormatNameLine, CountFollowsTheNameOrGivesWayToStars) {
  struct Case {
    std::string name;
    int32_t uses;
    std::string line;
  };
  const Case cases[] = {
      {"Smith", 5, "Smith            5"},
      {"Smith", 12, "Smith           12"},
      {"Smith", 0, "Smith            0"},
      {"Smith", -5, "Smith           -5"},
      {"ABCDEFGHIJKLMNOP", 99, "ABCDEFGHIJKLMNOP99"},
      // From three characters on, the count moves left into the name's padding.
      {"Smith", 123, "Smith          123"},
      {"Smith", -123, "Smith         -123"},
      {"ABCDEFGHIJKLMN", 123, "ABCDEFGHIJKLMN 123"},
      {"ABCDEFGHIJKLMNO", 123, "ABCDEFGHIJKLMNO123"},
      {"ABCDEFGHIJKLMNOP", 123, "ABCDEFGHIJKLMNOP**"},
      {"ABCDEFGHIJKLMNO", -12, "ABCDEFGHIJKLMNO-12"},
      {"ABCDEFGHIJKLM", 99999, "ABCDEFGHIJKLM99999"},
      {"ABCDEFGHIJKLMN", 99999, "ABCDEFGHIJKLMN  **"},
  };
  for (const Case& c : cases) {
    NameRecord record;
    record.name = PadName(c.name);
    record.useCount = c.uses;
    EXPECT_EQ(FormatNameLine(record), c.line) << c.name << " with " << c.uses;
  }
}

// Every refusal shows its lines in the message area, waits for a key,
// clears the area and changes neither the store nor CHANGES.LST.
TEST(NameListEditor, RefusalsShowTheirMessageAndChangeNothing) {
  const MessageText hitKey{24, 45, "Hit any key to continue."};
  const MessageText sorry{21, 25, "Sorry"};
  const std::vector<MessageText> rootName = {
      sorry,
      {22, 25, "NAME is a special case in the PAF database."},
      {23, 25, "Therefore, you can not change it in any way."},
      hitKey};
  // The edit dialog stays under the refusal where the refusal does not
  // cover it.
  auto replacementRefused = [&](const std::string& oldName) {
    return std::vector<MessageText>{
        sorry,
        {21, 35, "Old Name: " + PadName(oldName)},
        {22, 25, "The replacement name is marked for replacement or"},
        {23, 25, "deletion.  You can't do this because it causes errors."},
        {24, 35, "New Name: "},
        hitKey};
  };
  struct Case {
    const char* what;
    int startItem;
    int refusedItem;
    int32_t refusedUses;  // the refused name afterwards
    int16_t refusedMark;
    std::string script;  // up to the moment the message shows
    std::vector<MessageText> message;
    std::string changes;  // CHANGES.LST afterwards
  };
  const Case cases[] = {
      {"delete NAME", kRoot, kRoot, 3, 0, "key Del", rootName, ""},
      {"edit NAME", kRoot, kRoot, 3, 0, "key Enter", rootName, ""},
      {"delete twice", kSmith, kSmith, -2, -1, "key Del\nkey Del",
       {sorry,
        {22, 25, "This name is already slated for replacement or editing."},
        {23, 25, "Therefore, you can not delete it."},
        hitKey},
       Bytes({kSmith, 0, 0, 0})},
      {"replace by an unused name", kSmith, kSmith, 2, 0, "key Enter\ntype Adams\nkey Enter",
       replacementRefused("Smith"), ""},
      {"replace by a deleted name", kYoung, kSmith, 2, 0,
       "key Del\nkey Up\nkey Enter\ntype Young\nkey Enter",
       replacementRefused("Smith"), Bytes({kYoung, 0, 0, 0})},
      {"delete a standing replacement", kSmith, kBrown, 5, 0,
       "key Enter\ntype Brown\nkey Enter\nkey Up\nkey Up\nkey Up\nkey Del",
       {sorry,
        {22, 25, "This name replaces another name on the change list."},
        {23, 25, "Therefore, you can not delete it."},
        hitKey},
       Bytes({kSmith, 0, kBrown, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NameEditingHarness h(kNames, c.script + "\nsnap\nkey Space\nsnap\nkey Alt+F5\n");
    EditorRun run = RunEditor(h, c.startItem);
    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.failure, "");
    auto snaps = h.Snaps();
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(ShownMessages(snaps[0]), ExpectedMessages(c.message));
    EXPECT_EQ(snaps[0].AttrAt(22, 25), 7);
    EXPECT_EQ(ShownMessages(snaps[1]), ClearedMessages());
    EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), c.changes);
    EXPECT_EQ(run.changeCount, static_cast<int32_t>(c.changes.size() / 4));
    const NameRecord refused = h.Name(c.refusedItem);
    EXPECT_EQ(TrimTrailingSpaces(refused.name), kNames[c.refusedItem - 1].text);
    EXPECT_EQ(refused.useCount, c.refusedUses);
    EXPECT_EQ(refused.mark, c.refusedMark);
  }
}

TEST(NameListEditor, DeletingAnUnusedNameRemindsAndMarksWithoutAChange) {
  const std::vector<MessageText> reminder = {
      {21, 25, "Reminder"},
      {22, 25, "Any name with a zero (0) count will be deleted"},
      {23, 25, "from NAME2.DAT without any action on your part."},
      {24, 45, "Hit any key to continue."}};
  NameEditingHarness h(kNames, "key Del\nsnap\nkey Space\nkey Del\nsnap\nkey Space\nkey Esc\n");
  EditorRun run = RunEditor(h, kAdams);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.changeCount, 0);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(ShownMessages(snaps[0]), ExpectedMessages(reminder));
  EXPECT_EQ(ShownMessages(snaps[1]), ExpectedMessages(reminder));
  EXPECT_EQ(h.Name(kAdams).mark, -1);
  EXPECT_EQ(h.Name(kAdams).useCount, 0);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), "");
}

TEST(NameListEditor, EditingAMarkedNameOnlySoundsTheErrorEffect) {
  NameEditingHarness h(kNames, "key Del\nkey Enter\nsnap\nkey Alt+F5\n");
  EditorRun run = RunEditor(h, kSmith);
  EXPECT_EQ(run.result, -1);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(ShownMessages(snaps[0]), ClearedMessages());
  std::vector<std::string> expected = test::kEffect1Tones;  // the list opening
  expected.insert(expected.end(), test::kEffect11Tones.begin(), test::kEffect11Tones.end());
  EXPECT_EQ(h.Tones(), expected);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), Bytes({kSmith, 0, 0, 0}));
}

TEST(NameListEditor, EmptyAnswerCancelsTheEdit) {
  NameEditingHarness h(kNames, "key Enter\nsnap\nkey Enter\nsnap\nkey Esc\n");
  EditorRun run = RunEditor(h, kSmith);
  EXPECT_EQ(run.result, 1);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(ShownMessages(snaps[0]), ExpectedMessages({{21, 35, "Old Name: Smith           "},
                                                {22, 35, "Number:      2"},
                                                {24, 35, "New Name: "}}));
  EXPECT_EQ(snaps[0].cursorRow, 24);
  EXPECT_EQ(snaps[0].cursorCol, 45);
  EXPECT_EQ(ShownMessages(snaps[1]), ClearedMessages());
  EXPECT_EQ(h.Name(kSmith).name, PadName("Smith"));
  EXPECT_EQ(h.Name(kSmith).mark, 0);
  EXPECT_EQ(ReadFileBytes(h.File("QUILLO.DCT")), "");
}

// Typing the same letters in another case re-capitalizes the name itself,
// even when another name has those letters, and remembers it in QUILLO.DCT
// after what is already there.
TEST(NameListEditor, RecapitalizationRespellsTheNameAndAppendsToTheDictionary) {
  const std::vector<FixtureName> names = {{"SMITH", 3}, {"Smith", 2}};
  NameEditingHarness h(names, "key Down\nkey Enter\ntype smith\nkey Enter\nsnap\n"
                              "key Enter\ntype SmiTH\nkey Enter\nkey Esc\n");
  WriteFileBytes(h.File("QUILLO.DCT"), "McDonald\r\n");
  EditorRun run = RunEditor(h, 1);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.changeCount, 0);
  EXPECT_EQ(ReadFileBytes(h.File("QUILLO.DCT")), "McDonald\r\nsmith\r\nSmiTH\r\n");
  EXPECT_EQ(h.Name(1).name, PadName("SMITH"));
  const NameRecord edited = h.Name(2);
  EXPECT_EQ(edited.name, PadName("SmiTH"));
  EXPECT_EQ(edited.useCount, 2);
  EXPECT_EQ(edited.mark, 0);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), "");
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].Text(3, 3, 18), "smith            2");
  EXPECT_EQ(ShownMessages(snaps[0]), ClearedMessages());
}

// Typed exactly as another name is spelled, a re-capitalization makes the
// two the same name: the edited one is replaced by the other, refused like
// any replacement when the other cannot take its uses.
TEST(NameListEditor, SpellingANameAsAnotherReplacesIt) {
  const std::vector<FixtureName> names = {{"D'Arcy", 3}, {"d'Arcy", 2}, {"D'arcy", 0}, {"Smith", 1}};
  struct Case {
    const char* what;
    int item;
    std::string typed;
    std::string changes;     // CHANGES.LST afterwards
    std::string dictionary;  // QUILLO.DCT afterwards
    std::string editedText;
    int32_t editedUses;
    std::string message;  // row 22 from column 25, when refused
    std::string note;     // row 24, when the edit became a replacement
  } cases[] = {
      {"as the first", 2, "D'Arcy", Bytes({2, 0, 1, 0}), "", "d'Arcy", -2, "",
       "D'Arcy is a name of the list: d'Arcy will be replaced by it"},
      {"as itself", 1, "D'Arcy", "", "D'Arcy\r\n", "D'Arcy", 3, "", ""},
      {"as a name without uses", 2, "D'arcy", "", "", "d'Arcy", 2,
       "The replacement name is marked for replacement or", ""},
      {"in other capitals than any", 2, "D'ARCY", "", "D'ARCY\r\n", "D'ARCY", 2, "", ""},
      {"another name, spelled as the second", 4, "d'Arcy", Bytes({4, 0, 2, 0}), "", "Smith", -1, "",
       "d'Arcy is a name of the list: Smith will be replaced by it"},
      {"another name, in other capitals", 4, "D'ARCY", Bytes({4, 0, 1, 0}), "", "Smith", -1, "",
       "D'Arcy is a name of the list: Smith will be replaced by it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NameEditingHarness h(names, "key Enter\ntype " + c.typed + "\nkey Enter\nsnap\nkey Space\nkey Esc\n");
    EditorRun run = RunEditor(h, c.item);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), c.changes);
    EXPECT_EQ(run.changeCount, static_cast<int32_t>(c.changes.size() / 4));
    EXPECT_EQ(ReadFileBytes(h.File("QUILLO.DCT")), c.dictionary);
    const NameRecord edited = h.Name(c.item);
    EXPECT_EQ(edited.name, PadName(c.editedText));
    EXPECT_EQ(edited.useCount, c.editedUses);
    EXPECT_EQ(edited.mark, c.editedUses < 0 ? -1 : 0);
    auto snaps = h.Snaps();
    ASSERT_FALSE(snaps.empty());
    EXPECT_EQ(TrimTrailingSpaces(snaps[0].Text(22, 25, 55)), c.message);
    if (c.message.empty()) {
      // Without a note row 24 holds the hint of the look-alike keys.
      const std::string row24 = c.note.empty() ? TrimTrailingSpaces(ClearedMessages()[3]) : c.note;
      EXPECT_EQ(TrimTrailingSpaces(snaps[0].Text(24, 1, 79)), row24);
    }
  }
}

// A name typed for another goes, among the names with its letters, to the
// one spelled exactly so when it can take the uses, else to the first that
// can; it is refused only when none can. Names re-spelled earlier in the run
// are found under their new spelling and no longer under the old.
TEST(NameListEditor, TypedNameGoesToANameThatCanTakeTheUses) {
  const std::string edit = "key Enter\ntype ";
  struct Case {
    const char* what;
    std::vector<FixtureName> names;
    int item;
    std::string keys;        // from item `item`
    std::string changes;     // CHANGES.LST afterwards
    int checked;             // an item whose text and mark are checked
    std::string checkedText;
    int16_t checkedMark;
    std::string message;     // row 22 from column 25, when refused
  } cases[] = {
      {"the first with the letters has no uses", {{"Jones", 2}, {"Smith", 0}, {"Smith", 3}}, 1,
       edit + "SMITH\nkey Enter\n", Bytes({1, 0, 3, 0}), 1, "Jones", -1, ""},
      {"spelled exactly so", {{"Jones", 2}, {"SMITH", 1}, {"Smith", 3}}, 1, edit + "Smith\nkey Enter\n",
       Bytes({1, 0, 3, 0}), 1, "Jones", -1, ""},
      {"spelled exactly so, the first", {{"Jones", 2}, {"SMITH", 1}, {"Smith", 3}}, 1,
       edit + "SMITH\nkey Enter\n", Bytes({1, 0, 2, 0}), 1, "Jones", -1, ""},
      {"spelled so but marked", {{"Jones", 2}, {"SMITH", -1, -1}, {"Smith", 3}}, 1,
       edit + "SMITH\nkey Enter\n", Bytes({1, 0, 3, 0}), 1, "Jones", -1, ""},
      {"none can take the uses", {{"Jones", 2}, {"Smith", 0}, {"SMITH", -1, -1}}, 1,
       edit + "smith\nkey Enter\nsnap\nkey Space\n", "", 1, "Jones", 0,
       "The replacement name is marked for replacement or"},
      {"a name re-spelled before", kNames, kBrown,
       edit + "Zed\nkey Enter\nkey Down\nkey Down\nkey Down\n" + edit + "ZED\nkey Enter\n",
       Bytes({kSmith, 0, kBrown, 0}), kBrown, "Zed", 1, ""},
      {"the old spelling of a re-spelled name", kNames, kBrown,
       edit + "Zed\nkey Enter\nkey Down\nkey Down\nkey Down\n" + edit + "BROWN\nkey Enter\n", "", kSmith,
       "BROWN", 1, ""},
      {"past a re-spelled name", kNames, kBrowne,
       edit + "Aaa\nkey Enter\nkey Down\nkey Down\nkey Down\n" + edit + "smith\nkey Enter\n",
       Bytes({kYoung, 0, kSmith, 0}), kBrowne, "Aaa", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NameEditingHarness h(c.names, c.keys + "snap\nkey Esc\n");
    EditorRun run = RunEditor(h, c.item);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), c.changes);
    EXPECT_EQ(run.changeCount, static_cast<int32_t>(c.changes.size() / 4));
    EXPECT_EQ(h.Name(c.checked).name, PadName(c.checkedText));
    EXPECT_EQ(h.Name(c.checked).mark, c.checkedMark);
    auto snaps = h.Snaps();
    ASSERT_FALSE(snaps.empty());
    EXPECT_EQ(TrimTrailingSpaces(snaps[0].Text(22, 25, 55)), c.message);
  }
}

// Changes written before the editor opened (names spelled alike, merged)
// stand: the editor's own follow them, and the name they go to cannot be
// deleted.
TEST(NameListEditor, ChangesWrittenBeforeItStand) {
  const std::vector<FixtureName> names = {{"D'arcy", 3}, {"D'arcy", -2, -1}, {"Smith", 1}};
  NameEditingHarness h(names, "key Del\nsnap\nkey Space\nkey Down\nkey Down\nkey Del\nkey Esc\n");
  WriteFileBytes(h.File("CHANGES.LST"), Bytes({2, 0, 1, 0}));
  h.context.currentItem = 1;
  int32_t changeCount = -99;
  std::string failure;
  EXPECT_EQ(RunNameListEditor(h.context, h.Stores(), h.store, h.DataDirectory(), h.Changes(), changeCount, failure, 1), 1);
  EXPECT_EQ(changeCount, 2);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), Bytes({2, 0, 1, 0, 3, 0, 0, 0}));
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].Text(22, 25, 51), "This name replaces another name on the change list.");
  EXPECT_EQ(h.Name(1).useCount, 3);
}

// Typing finds the first name that begins with the text as the list is
// sorted: case ignored, an accented letter taken as its base letter.
TEST(NameListEditor, TypingFindsANameInTheListOrder) {
  const std::vector<FixtureName> names = {{"Mac Donald", 1}, {"MacDonald", 2}, {"Muller", 1},
                                          {"M\x81ller", 3}, {"Victoria", 4}, {"Vincent", 1}};
  struct Case {
    const char* typed;
    int16_t highlighted;
  } cases[] = {{"vic", 5}, {"Vin", 6}, {"Mac ", 1}, {"macd", 2}, {"M\u00fc", 3}, {"m\u00fcl", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    NameEditingHarness h(names, std::string("type ") + c.typed + "\nsnap\nkey Esc\n");
    EditorRun run = RunEditor(h, 1);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(h.context.currentItem, c.highlighted);
    auto snaps = h.Snaps();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].Text(24, 1, 6), "Find: ");
  }
}

// A re-spelled name stays where it stood, so the list is no longer sorted;
// typing still lands on the first item, in the order shown, whose text
// begins with what was typed.
TEST(NameListEditor, TypingFindsANameAfterReSpellingsInTheOrderShown) {
  const std::vector<FixtureName> names = {{"Adams", 1}, {"Brown", 1}, {"Clark", 1},
                                          {"Davis", 1}, {"Evans", 1}, {"Foster", 1}};
  struct Case {
    const char* keys;  // after the start on Clark
    int16_t highlighted;
    int errorSounds;
  } cases[] = {
      {"key Enter\ntype Zimmer\nkey Enter\nkey Home\ntype Ev", 5, 0},
      {"key Enter\ntype Zimmer\nkey Enter\nkey Home\ntype zi", 3, 0},
      {"key Enter\ntype Zimmer\nkey Enter\nkey Home\ntype C", 1, 1},
      {"key End\nkey Enter\ntype Ab\nkey Enter\nkey End\ntype ab", 6, 0},
      {"key End\nkey Enter\ntype Ab\nkey Enter\nkey End\ntype a", 1, 0},
      {"key Down\nkey Enter\ntype Aaron\nkey Enter\nkey End\ntype aa", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    NameEditingHarness h(names, std::string(c.keys) + "\nkey Esc\n");
    EditorRun run = RunEditor(h, 3);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(h.context.currentItem, c.highlighted);
    // The opening sound, then the error sound for each find that failed.
    EXPECT_EQ(h.Tones().size(),
              test::kEffect1Tones.size() + test::kEffect11Tones.size() * static_cast<size_t>(c.errorSounds));
  }
}

// A new spelling that matches no name renames in place; the renamed name
// can then be deleted like any other.
TEST(NameListEditor, RenameInPlaceThenDelete) {
  NameEditingHarness h(kNames, "key Enter\ntype Smyth\nkey Enter\nsnap\nkey Del\nkey Esc\n");
  EditorRun run = RunEditor(h, kSmith);
  EXPECT_EQ(run.result, 1);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].Text(kSmith + 1, 3, 18), "Smyth            2");
  EXPECT_EQ(ShownMessages(snaps[0]), ClearedMessages());
  const NameRecord renamed = h.Name(kSmith);
  EXPECT_EQ(renamed.name, PadName("Smyth"));
  EXPECT_EQ(renamed.useCount, -2);
  EXPECT_EQ(renamed.mark, -1);
  EXPECT_EQ(run.changeCount, 1);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), Bytes({kSmith, 0, 0, 0}));
  EXPECT_EQ(ReadFileBytes(h.File("QUILLO.DCT")), "");
}

TEST(NameListEditor, RenameInPlaceKeepsTheMarkOne) {
  NameEditingHarness h(kNames, "key Enter\ntype Smyth\nkey Enter\nkey Esc\n");
  EditorRun run = RunEditor(h, kSmith);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.changeCount, 0);
  EXPECT_EQ(h.Name(kSmith).name, PadName("Smyth"));
  EXPECT_EQ(h.Name(kSmith).useCount, 2);
  EXPECT_EQ(h.Name(kSmith).mark, 1);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), "");
}

// The note of an edit become a replacement stays until the next message,
// which finds the area clear.
TEST(NameListEditor, TheReplacementNoteGivesWayToTheNextMessage) {
  const std::vector<FixtureName> names = {{"Brown", 5}, {"Smith", 2}, {"Young", 1}};
  NameEditingHarness h(names, "key Down\nkey Enter\ntype brown\nkey Enter\nsnap\nkey Down\nkey Enter\nsnap\n"
                              "key Enter\nkey Esc\n");
  EditorRun run = RunEditor(h, 1);
  EXPECT_EQ(run.changeCount, 1);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(ShownMessages(snaps[0]), ExpectedMessages({{24, 1, "Brown is a name of the list: Smith will be replaced by it"}}));
  EXPECT_EQ(ShownMessages(snaps[1]), ExpectedMessages({{21, 35, "Old Name: Young           "},
                                                       {22, 35, "Number:      1"},
                                                       {24, 35, "New Name: "}}));
}

// A replacement and a deletion overwrite an old CHANGES.LST from record 1
// on; what lies after the new records stays but is never counted.
TEST(NameListEditor, ReplacementAndDeletionWriteTheirRecords) {
  NameEditingHarness h(kNames, "key Enter\ntype brown\nkey Enter\nsnap\nkey Down\nkey Del\nkey Esc\n");
  // A list an interrupted run left is replaced, not written over.
  WriteFileBytes(h.File("CHANGES.LST"), std::string(12, '\xAA'));
  EditorRun run = RunEditor(h, kSmith);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.changeCount, 2);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")),
            Bytes({kSmith, 0, kBrown, 0, kYoung, 0, 0, 0}));
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].Text(kSmith + 1, 3, 18), "Smith           -2");
  EXPECT_EQ(ShownMessages(snaps[0]), ExpectedMessages({{24, 1, "Brown is a name of the list: Smith will be replaced by it"}}));
  EXPECT_EQ(h.Name(kSmith).useCount, -2);
  EXPECT_EQ(h.Name(kSmith).mark, -1);
  EXPECT_EQ(h.Name(kYoung).useCount, -1);
  EXPECT_EQ(h.Name(kYoung).mark, -1);
  EXPECT_EQ(h.Name(kBrown).useCount, 5);
  EXPECT_EQ(h.Name(kBrown).mark, 0);
}

// A name that replaces another may itself be replaced later; the chain is
// followed when the changes are applied.
TEST(NameListEditor, AReplacementMayBeReplacedInTurn) {
  NameEditingHarness h(kNames,
                       "key Enter\ntype Brown\nkey Enter\nkey Up\nkey Up\nkey Up\n"
                       "key Enter\ntype Browne\nkey Enter\nkey Esc\n");
  EditorRun run = RunEditor(h, kSmith);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.changeCount, 2);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), Bytes({kSmith, 0, kBrown, 0, kBrown, 0, kBrowne, 0}));
  EXPECT_EQ(h.Name(kBrown).useCount, -5);
  EXPECT_EQ(h.Name(kBrown).mark, -1);
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Esc and Proceed go on; Alt+F5 and Quit stop. Either way CHANGES.LST is
// there and holds what was decided; the editor leaves it open for the
// steps after it, and nothing else: closing the list closes the last file.
TEST(NameListEditor, EndsByProceedOrQuit) {
  struct Case {
    std::string script;
    int result;
  };
  const Case cases[] = {
      {"key Esc", 1},
      {"click 25 5", 1},
      {"key Alt+F5", -1},
      {"click 25 72", -1},
      {"key Del\nkey Alt+F5", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    NameEditingHarness h(kNames, c.script + "\n");
    const int descriptors = OpenDescriptors();
    EditorRun run = RunEditor(h, kYoung);
    EXPECT_EQ(run.result, c.result);
    EXPECT_TRUE(h.Changes().IsOpen());
    EXPECT_EQ(h.Changes().Close(), 0);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    const bool deleted = c.script.rfind("key Del", 0) == 0;
    EXPECT_EQ(run.changeCount, deleted ? 1 : 0);
    EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), deleted ? Bytes({kYoung, 0, 0, 0}) : "");
    EXPECT_TRUE(std::filesystem::exists(h.File("CHANGES.LST")));
  }
}

TEST(NameListEditor, ChangeListThatCannotBeOpenedIsReported) {
  NameEditingHarness h(kNames, "key Esc\n");
  std::filesystem::create_directory(h.File("CHANGES.LST"));
  EditorRun run = RunEditor(h, 1);
  EXPECT_EQ(run.result, kEditingFailed);
  EXPECT_EQ(run.failure, "Could not create CHANGES.LST: a directory has that name.");
  EXPECT_EQ(run.failure.back(), '.');
  EXPECT_EQ(run.changeCount, 0);
}

// A failed write ends the editor with the system's reason and leaves the
// name as it was, so the store never holds a change the file does not.
TEST(NameListEditor, FailedWritesEndTheEditorAndChangeNothing) {
  struct Case {
    std::string script;
    std::string failure;
  };
  const Case cases[] = {
      {"key Del", "Could not write CHANGES.LST: File too large."},
      {"key Enter\ntype Smyth\nkey Enter\nkey Down\nkey Enter\ntype Smyth\nkey Enter",
       "Could not write CHANGES.LST: File too large."},
      {"key Enter\ntype SMITH\nkey Enter", "Could not write QUILLO.DCT: File too large."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    NameEditingHarness h(kNames, c.script + "\n");
    EditorRun run;
    {
      // Every file held at its present size: a write that would lengthen one
      // fails with EFBIG ("File too large").
      test::FileSizeLimit noGrowth;
      run = RunEditor(h, kSmith);
    }
    EXPECT_EQ(run.result, kEditingFailed);
    EXPECT_EQ(run.failure, c.failure);
    EXPECT_EQ(run.changeCount, 0);
    EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), "");
    const NameRecord young = h.Name(kYoung);
    EXPECT_EQ(young.useCount, 1);
    EXPECT_EQ(young.mark, 0);
    const NameRecord smith = h.Name(kSmith);
    EXPECT_EQ(smith.useCount, 2);
    EXPECT_EQ(smith.mark, c.script.find("Smyth") == std::string::npos ? 0 : 1);
    EXPECT_EQ(TrimTrailingSpaces(smith.name), c.script.find("Smyth") == std::string::npos ? "Smith" : "Smyth");
  }
}

// A dictionary that is a link or no plain file is never written through:
// the re-capitalization stands, and the user is told once that this run's
// capitalizations are not remembered.
TEST(NameListEditor, DictionaryThatIsNoPlainFileIsNotWrittenButTheEditStands) {
  using Place = std::function<void(NameEditingHarness&)>;
  const std::pair<const char*, Place> cases[] = {
      {"directory", [](NameEditingHarness& h) { std::filesystem::create_directory(h.File("QUILLO.DCT")); }},
      {"symbolic link", [](NameEditingHarness& h) { std::filesystem::create_symlink(h.File("OTHER.TXT"), h.File("QUILLO.DCT")); }},
      {"hard link", [](NameEditingHarness& h) { std::filesystem::create_hard_link(h.File("OTHER.TXT"), h.File("QUILLO.DCT")); }},
  };
  for (const auto& [what, place] : cases) {
    SCOPED_TRACE(what);
    NameEditingHarness h(kNames, "key Enter\ntype SMITH\nkey Enter\nsnap\nkey Space\n"
                                 "key Enter\ntype smith\nkey Enter\nsnap\nkey Esc\n");
    WriteFileBytes(h.File("OTHER.TXT"), "other\r\n");
    place(h);
    EditorRun run = RunEditor(h, kSmith);
    EXPECT_EQ(run.result, 1) << run.failure;
    EXPECT_EQ(h.Name(kSmith).name, PadName("smith"));
    auto snaps = h.Snaps();
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(ShownMessages(snaps[0]),
              ExpectedMessages({{21, 25, "Note"},
                                {22, 25, "QUILLO.DCT is a link or not a plain file, so the"},
                                {23, 25, "capitalizations made now will not be remembered."},
                                {24, 45, "Hit any key to continue."}}));
    EXPECT_EQ(ShownMessages(snaps[1]), ClearedMessages()) << "told only once";
    EXPECT_EQ(ReadFileBytes(h.File("OTHER.TXT")), "other\r\n");
  }
}

}  // namespace
}  // namespace quillo
