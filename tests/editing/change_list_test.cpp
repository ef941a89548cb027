#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "name_editing_harness.h"

namespace quillo {
namespace {

using test::Bytes;
using test::FixtureName;
using test::NameEditingHarness;
using test::ReadFileBytes;
using test::WriteFileBytes;

TEST(ChangeRecord, TwoLittleEndianWords) {
  uint8_t bytes[kChangeRecordSize] = {};
  EncodeChangeRecord({0x1234, 0xFFFE}, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), Bytes({0x34, 0x12, 0xFE, 0xFF}));
  const uint8_t withdrawn[] = {0, 0, 7, 1};
  const ChangeRecord decoded = DecodeChangeRecord(withdrawn);
  EXPECT_EQ(decoded.subjectNumber, 0);
  EXPECT_EQ(decoded.replacementNumber, 263);
}

// The store as the editor leaves it after replacing Smith and Browne by
// Brown and deleting Young; one earlier change was withdrawn.
const std::vector<FixtureName> kMarkedNames = {
    {"Adams", 0}, {"Brown", 5}, {"Browne", -4, -1}, {"NAME", 3}, {"Smith", -2, -1}, {"Young", -1, -1},
};
constexpr int kBrown = 2, kBrowne = 3, kSmith = 5, kYoung = 6;
const std::string kChanges = Bytes({kSmith, 0, kBrown, 0, kYoung, 0, 0, 0, 0, 0, 0, 0, kBrowne, 0, kBrown, 0});
const std::string kWithdrawn = "*****        This change deleted        *****";

struct ReviewRun {
  int result = 0;
  int32_t changeCount = 0;
  std::string failure;
};

ReviewRun RunReview(NameEditingHarness& h, int32_t changeCount) {
  ReviewRun run;
  run.changeCount = changeCount;
  run.result = RunChangeReview(h.context, h.Stores(), h.store, h.OpenChanges(), run.changeCount,
                               run.failure);
  return run;
}

TEST(ChangeReview, ShowsEveryChangeWithTheNamesOfTheStore) {
  NameEditingHarness h(kMarkedNames, "snap\nkey Alt+F5\n");
  WriteFileBytes(h.File("CHANGES.LST"), kChanges);
  ReviewRun run = RunReview(h, 4);
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.changeCount, 4);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 1u);
  const test::Snapshot& s = snaps[0];
  const std::string pad(5, ' ');
  EXPECT_EQ(s.Text(2, 3, 50), "Smith            replaced by Brown           " + pad);
  EXPECT_EQ(s.Text(3, 3, 50), "Young            to be deleted               " + pad);
  EXPECT_EQ(s.Text(4, 3, 50), kWithdrawn + pad);
  EXPECT_EQ(s.Text(5, 3, 50), "Browne           replaced by Brown           " + pad);
  EXPECT_EQ(s.AttrAt(4, 3), h.context.markedAttr);
  EXPECT_EQ(s.AttrAt(3, 3), h.context.normalAttr);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), kChanges);
}

// A merge of names spelled alike byte for byte tells the uses that move and
// the uses of the name they join, not "Kennedy replaced by Kennedy"; a long
// name keeps the line to the width of the others.
TEST(ChangeReview, AMergeOfNamesSpelledAlikeShowsTheirUses) {
  const std::vector<FixtureName> names = {
      {"Kennedy", 46}, {"Kennedy", -2, -1}, {"NAME", 3}, {"Wolfenbuettelers", 12345}, {"Wolfenbuettelers", -1, -1},
      {"Young", 1}, {"Younge", -1, -1}};
  NameEditingHarness h(names, "snap\nkey Alt+F5\n");
  WriteFileBytes(h.File("CHANGES.LST"), Bytes({2, 0, 1, 0, 5, 0, 4, 0, 7, 0, 6, 0}));
  ReviewRun run = RunReview(h, 3);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].Text(2, 3, 45), "Kennedy (2 uses) same name as Kennedy (46)   ");
  EXPECT_EQ(snaps[0].Text(3, 3, 45), "Wolfenbuettelers (1) same name as (12345)    ");
  EXPECT_EQ(snaps[0].Text(4, 3, 45), "Younge           replaced by Young           ");
}

// Records after changeCount are left over from an earlier run.
TEST(ChangeReview, ShowsOnlyTheCountedChanges) {
  NameEditingHarness h(kMarkedNames, "snap\nkey Esc\n");
  WriteFileBytes(h.File("CHANGES.LST"), kChanges);
  ReviewRun run = RunReview(h, 2);
  EXPECT_EQ(run.result, 1);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].Text(3, 3, 13), "Young        ");
  EXPECT_NE(snaps[0].Text(4, 3, 45), kWithdrawn);
}

// Withdrawing writes (0, 0) over the record, gives the subject back its
// uses and clears its mark; withdrawing it again only sounds the error.
TEST(ChangeReview, WithdrawingAChangeRestoresItsSubject) {
  NameEditingHarness h(kMarkedNames, "key Del\nsnap\nkey Del\nsnap\nkey Esc\n");
  WriteFileBytes(h.File("CHANGES.LST"), kChanges);
  ReviewRun run = RunReview(h, 4);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.changeCount, 4);
  std::string expected = kChanges;
  expected.replace(0, 4, Bytes({0, 0, 0, 0}));
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), expected);
  const NameRecord smith = h.Name(kSmith);
  EXPECT_EQ(smith.useCount, 2);
  EXPECT_EQ(smith.mark, 0);
  EXPECT_EQ(h.Name(kBrown).useCount, 5);
  EXPECT_EQ(h.Name(kBrowne).useCount, -4);
  auto snaps = h.Snaps();
  ASSERT_EQ(snaps.size(), 2u);
  for (const test::Snapshot& s : snaps) {
    EXPECT_EQ(s.Text(2, 3, 45), kWithdrawn);
    EXPECT_EQ(s.AttrAt(2, 3), h.context.highlightAttr | 0x80);
  }
  EXPECT_EQ(h.Tones(), test::kEffect1Tones);
}

TEST(ChangeReview, QuitButtonQuits) {
  NameEditingHarness h(kMarkedNames, "click 25 72\n");
  WriteFileBytes(h.File("CHANGES.LST"), kChanges);
  EXPECT_EQ(RunReview(h, 4).result, -1);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), kChanges);
}

TEST(ChangeReview, MissingRecordsAreReported) {
  NameEditingHarness h(kMarkedNames, "key Esc\n");
  WriteFileBytes(h.File("CHANGES.LST"), kChanges.substr(0, 8));
  ReviewRun run = RunReview(h, 3);
  EXPECT_EQ(run.result, kEditingFailed);
  EXPECT_EQ(run.failure, "Could not read CHANGES.LST: change 3 of 3 is missing.");
  EXPECT_EQ(h.Name(kSmith).useCount, -2);
}

// Typing finds the first change whose name begins with the text, case
// ignored; a withdrawn change has no name to find.
TEST(ChangeReview, TypingFindsAChangeByItsName) {
  struct Case {
    const char* keys;
    int16_t highlighted;
    int errorSounds;
  } cases[] = {
      {"type s", 1, 0},       {"type b", 4, 0},      {"type y", 2, 0},
      {"type bROWNE", 4, 0},  {"type a", 1, 1},      {"key Del\ntype s", 1, 1},
      {"key End\ntype sm", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    NameEditingHarness h(kMarkedNames, std::string(c.keys) + "\nkey Esc\n");
    WriteFileBytes(h.File("CHANGES.LST"), kChanges);
    ReviewRun run = RunReview(h, 4);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(h.context.currentItem, c.highlighted);
    EXPECT_EQ(h.Tones().size(), test::kEffect1Tones.size() * static_cast<size_t>(c.errorSounds));
  }
}

// Evans and then Davis were deleted, and Foster re-spelled Dz in its place
// after Evans: the store is no longer in the order of the names. Typing
// finds the first change, in the order shown, whose name begins so, and Del
// withdraws that change and no other.
TEST(ChangeReview, TypingFindsAChangeInTheOrderShownAfterReSpellings) {
  const std::vector<FixtureName> names = {{"Adams", 1}, {"Brown", 1}, {"Clark", 1},
                                          {"Davis", -1, -1}, {"Evans", -1, -1}, {"Dz", 1}};
  constexpr int kDavis = 4, kEvans = 5;
  const std::string changes = Bytes({kEvans, 0, 0, 0, kDavis, 0, 0, 0});
  struct Case {
    const char* keys;  // after the start on "Davis to be deleted"
    int16_t highlighted;
    int errorSounds;
    std::string left;  // CHANGES.LST afterwards
  } cases[] = {
      {"type D\nkey Del", 2, 0, Bytes({kEvans, 0, 0, 0, 0, 0, 0, 0})},
      {"type e\nkey Del", 1, 0, Bytes({0, 0, 0, 0, kDavis, 0, 0, 0})},
      {"type Dz", 2, 1, changes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    NameEditingHarness h(names, std::string(c.keys) + "\nkey Esc\n");
    WriteFileBytes(h.File("CHANGES.LST"), changes);
    h.context.currentItem = 2;
    ReviewRun run = RunReview(h, 2);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(h.context.currentItem, c.highlighted);
    EXPECT_EQ(h.Tones().size(), test::kEffect1Tones.size() * static_cast<size_t>(c.errorSounds));
    EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), c.left);
  }
}

// The review reads what the editor wrote, through its own handle.
TEST(ChangeReview, WithdrawsAChangeTheEditorMade) {
  const std::vector<FixtureName> names = {{"Brown", 5}, {"Smith", 2}};
  NameEditingHarness h(names, "key Enter\ntype Brown\nkey Enter\nkey Esc\nkey Del\nkey Esc\n");
  h.context.currentItem = 2;
  int32_t changeCount = 0;
  std::string failure;
  ASSERT_EQ(RunNameListEditor(h.context, h.Stores(), h.store, h.DataDirectory(), h.Changes(), changeCount, failure), 1);
  ASSERT_EQ(changeCount, 1);
  EXPECT_EQ(h.Name(2).useCount, -2);
  h.context.currentItem = 1;
  EXPECT_EQ(RunChangeReview(h.context, h.Stores(), h.store, h.Changes(), changeCount, failure), 1);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(changeCount, 1);
  EXPECT_EQ(ReadFileBytes(h.File("CHANGES.LST")), Bytes({0, 0, 0, 0}));
  EXPECT_EQ(h.Name(2).useCount, 2);
  EXPECT_EQ(h.Name(2).mark, 0);
}

}  // namespace
}  // namespace quillo
