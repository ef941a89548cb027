// Whole headless runs from the warning screen to the finish message, with
// the resulting files compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/test_support.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

// A name table record as the program writes it.
std::string NameRecordBytes(uint16_t left, const std::string& text, uint16_t right) {
  // The left link sits at offset 0 and the right link at 19, both low byte first, so a link of 2
  // is stored as 02 00. The text starts at offset 2 and the rest of its field stays NUL. Text
  // longer than 17 bytes would run into the right link.
  std::string rec(21, '\0');
  rec[0] = static_cast<char>(left & 0xFF);
  rec[1] = static_cast<char>(left >> 8);
  rec.replace(2, text.size(), text);
  rec[19] = static_cast<char>(right & 0xFF);
  rec[20] = static_cast<char>(right >> 8);
  return rec;
}

// The header count is taken from the number of records passed, so the two cannot disagree. The
// first record becomes NameNumber 1 and starts at offset 21, right after the header.
std::string NameTable(const std::vector<std::string>& records) {
  std::string out = HeaderBytes(21, static_cast<uint32_t>(records.size()));
  for (const auto& r : records) out += r;
  return out;
}

// One scratch database for a single run. Write must come first, because the checks compare the
// files on disk with the bytes it remembered. The directory goes away with the object, so a test
// that loops makes a new Db for each round and no round sees the files of the last.
struct Db {
  TempDir dir{"quillo-whole"};
  std::string name, indiv, marr;  // the original bytes
  void Write(const std::string& n, const std::string& i, const std::string& m) {
    // The bytes are kept as well as written, since a finished run moves them to the .OLD files and
    // a stopped run has to leave them where they were.
    name = n, indiv = i, marr = m;
    WriteFileBytes(dir.File("NAME2.DAT"), n);
    WriteFileBytes(dir.File("INDIV2.DAT"), i);
    WriteFileBytes(dir.File("MARR2.DAT"), m);
  }
  std::string Read(const std::string& file) const { return ReadFileBytes(dir.File(file)); }
  bool Exists(const std::string& file) const { return fs::exists(dir.Path() / file); }
  // F1 and 0 bring the run to the sorted name list, so `editing` starts with the cursor on the
  // first name. A test that sets the switches has to press their keys between F1 and 0, and
  // therefore calls RunQuilloHeadless itself.
  HeadlessRun Go(const std::string& editing) {
    return RunQuilloHeadless("key F1\nkey 0\n" + editing, {dir.Path().string()});
  }
  // Holds only after a run that finished: the data files as they were before the run are now the
  // .OLD set, byte for byte, and the list of changes has been removed.
  void ExpectOldFilesAreTheOriginals() const {
    EXPECT_EQ(Read("NAME2.OLD"), name);
    EXPECT_EQ(Read("INDIV2.OLD"), indiv);
    EXPECT_EQ(Read("MARR2.OLD"), marr);
    EXPECT_FALSE(Exists("CHANGES.LST"));
  }
  // Has the separate program quillo-check judge the directory as well, which covers the written
  // set as a whole and not just the bytes a test names. Its output is shown when it objects.
  void ExpectChecked() const {
    ProcessResult check = RunProgram("quillo-check", {dir.Path().string()});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }
};

// Follows one replacement, one deletion and one unused name through to the renumbered files.
TEST(WholeRun, WorkedExampleReplacesSmithByBrownAndDeletesYoung) {
  Db run;
  // NameNumbers follow the order given here, starting at 1: NAME 1, Adams 2, Brown 3, Smith 4,
  // Young 5. No individual refers to 2, so Adams is dropped without being edited.
  run.Write(NameTableBytes({"NAME", "Adams", "Brown", "Smith", "Young"}),
            IndividualBytes({{{1, 3, 4}}, {{1, 3, 4}}, {{1, 3, 5}}, {{0, 3}}, {{3}}}),
            MarriageBytes({}));
  // Sorted list: Adams, Brown, Name, Smith, Young. The three switches
  // alone, as the example has them: the fourth (item 5) off.
  HeadlessRun result = RunQuilloHeadless(
      "key F1\nkey 5\nkey 0\n"
      "key Down\nkey Down\nkey Down\nkey Enter\ntype Brown\nkey Enter\n"
      "key Down\nkey Del\nkey Esc\nsnap\nkey Esc\n",
      {run.dir.Path().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  // The script asks for one snapshot, in the review, and that is the front one. The finish message
  // is looked for in the last snapshot, which the script does not ask for.
  ASSERT_FALSE(result.snaps.empty());
  EXPECT_NE(result.snaps.front().rows[1].find("Smith"), std::string::npos) << "the review";
  EXPECT_EQ(result.snaps.back().Text(14, 1, 20), "QUILLO has finished.");
  // Two names are left. Brown sorts before Name, so the root's left link is 2 and its right link
  // 0, while Brown has no links of its own.
  EXPECT_EQ(run.Read("NAME2.DAT"),
            NameTable({NameRecordBytes(2, "Name", 0), NameRecordBytes(0, "Brown", 0)}));
  // Brown moves from 3 to 2. Smith's 4 follows it to 2, and the deleted Young's 5 becomes 0, so
  // {1, 3, 4} turns into {1, 2, 2} and {1, 3, 5} into {1, 2, 0}.
  EXPECT_EQ(run.Read("INDIV2.DAT"),
            IndividualBytes({{{1, 2, 2}}, {{1, 2, 2}}, {{1, 2, 0}}, {{0, 2}}, {{2}}}));
  EXPECT_EQ(run.Read("MARR2.DAT"), MarriageBytes({}));
  run.ExpectOldFilesAreTheOriginals();
  run.ExpectChecked();
}

// Even without edits the references change: Adams (2) is used nowhere and goes, so Brown moves
// from 3 to 2.
TEST(WholeRun, ProceedingWithoutEditsKeepsUsedNamesAndDropsUnusedOnes) {
  Db run;
  run.Write(NameTableBytes({"NAME", "Adams", "Brown"}), IndividualBytes({{{3, 0, 3}}}),
            MarriageBytes({{{0, 0, 0, 0, 1}}}));
  HeadlessRun result = run.Go("key Esc\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(run.Read("INDIV2.DAT"), IndividualBytes({{{2, 0, 2}}}));
  // The marriage refers to the root name, which keeps number 1, so its record comes out unchanged.
  EXPECT_EQ(run.Read("MARR2.DAT"), MarriageBytes({{{0, 0, 0, 0, 1}}}));
  run.ExpectOldFilesAreTheOriginals();
  run.ExpectChecked();
}

// Adams (1) is unused and makes way, which leaves number 1 to the added root name. Brown stays 2,
// so the individual's references are the same before and after although the name table was
// rebuilt.
TEST(WholeRun, ATableWithoutTheRootGetsItWhenANameWasRemoved) {
  Db run;
  run.Write(NameTableBytes({"Adams", "Brown"}), IndividualBytes({{{2, 2}}}), MarriageBytes({}));
  HeadlessRun result = run.Go("key Esc\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(run.Read("NAME2.DAT"),
            NameTable({NameRecordBytes(2, "Name", 0), NameRecordBytes(0, "Brown", 0)}));
  EXPECT_EQ(run.Read("INDIV2.DAT"), IndividualBytes({{{2, 2}}}));
  run.ExpectOldFilesAreTheOriginals();
  run.ExpectChecked();
}

// Here both names are in use, so no name is removed and no root is added. The run ends with status
// 2 instead of 0 and the directory keeps its original files.
TEST(WholeRun, ATableWithoutTheRootAndNothingRemovedEndsUnchanged) {
  Db run;
  run.Write(NameTableBytes({"Adams", "Brown"}), IndividualBytes({{{1, 2}}}), MarriageBytes({}));
  HeadlessRun result = run.Go("key Esc\n");
  EXPECT_EQ(result.status, 2) << result.err;
  ASSERT_FALSE(result.snaps.empty());
  bool said = false;
  // Only the wording matters here, not the row it appears on, so the whole last screen is
  // searched.
  for (const auto& row : result.snaps.back().rows) said |= row.find("Root name verified not present.") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_EQ(run.Read("NAME2.DAT"), run.name);
  EXPECT_EQ(run.Read("INDIV2.DAT"), run.indiv);
  EXPECT_EQ(run.Read("MARR2.DAT"), run.marr);
  // Neither new files nor renamed old ones may remain, which shows that the run ended before any
  // swap.
  EXPECT_FALSE(run.Exists("NAME2.NEW"));
  EXPECT_FALSE(run.Exists("NAME2.OLD"));
}

// References to a replaced name must follow the whole chain, not just its first step.
TEST(WholeRun, AChainOfReplacementsEndsOnTheLastName) {
  Db run;
  run.Write(NameTableBytes({"NAME", "Brown", "Browne", "Smith"}),
            IndividualBytes({{{4}}, {{2}}, {{3}}}), MarriageBytes({{{1, 2, 3, 4}}}));
  // Sorted: Brown, Browne, Name, Smith. Brown replaces Smith, then Browne
  // replaces Brown.
  HeadlessRun result = run.Go(
      "key End\nkey Enter\ntype Brown\nkey Enter\n"
      "key Home\nkey Enter\ntype Browne\nkey Enter\nkey Esc\nkey Esc\n");
  ASSERT_EQ(result.status, 0) << result.err;
  // Smith (4) goes to Brown (2) and Brown to Browne (3), so 4, 2 and 3 all mean Browne. With Brown
  // and Smith gone, Browne is renumbered from 3 to 2.
  EXPECT_EQ(run.Read("INDIV2.DAT"), IndividualBytes({{{2}}, {{2}}, {{2}}}));
  EXPECT_EQ(run.Read("MARR2.DAT"), MarriageBytes({{{1, 2, 2, 2}}}));
  run.ExpectOldFilesAreTheOriginals();
  run.ExpectChecked();
}

// Three entries read as the root name: 1, 3 and 4. Number 4 is used nowhere and is dropped, while
// 3 is in use and must not be folded into 1, or the two kinds of reference could no longer be told
// apart.
TEST(WholeRun, ASecondNameCalledNameKeepsANumberOfItsOwn) {
  Db run;
  run.Write(NameTableBytes({"NAME", "Smith", "NAME", "name"}),
            IndividualBytes({{{1, 2, 3}}, {{3}}}), MarriageBytes({}));
  HeadlessRun result = run.Go("key Esc\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(run.Read("INDIV2.DAT"), IndividualBytes({{{1, 2, 3}}, {{3}}}));
  std::string table = run.Read("NAME2.DAT");
  // The header takes the room of one record, so three names make four times 21 bytes.
  ASSERT_EQ(table.size(), 21u * 4);
  EXPECT_EQ(table.substr(0, 21), HeaderBytes(21, 3));
  // No rule re-capitalizes the root name, nor a name that reads as it.
  EXPECT_EQ(table.substr(21 + 2, 5), std::string("NAME\0", 5));
  EXPECT_EQ(table.substr(42 + 2, 6), std::string("Smith\0", 6));
  EXPECT_EQ(table.substr(63 + 2, 5), std::string("NAME\0", 5));
  run.ExpectChecked();
}

// The name texts of a written NAME2.DAT, NameNumber 1 first.
std::vector<std::string> TableTexts(const std::string& table) {
  // The first 21 bytes are the header and are skipped. Each text starts two bytes into its record,
  // after the left link, and ends at the first NUL. The result counts from 0, so NameNumber n is
  // at index n - 1.
  std::vector<std::string> texts;
  for (size_t at = 21; at + 21 <= table.size(); at += 21)
    texts.push_back(table.substr(at + 2, table.find('\0', at + 2) - at - 2));
  return texts;
}

// Two spellings that the capitalization makes the same text are merged into
// one name, shown in the review, unless the user withdraws the merge there.
TEST(WholeRun, NamesCapitalizedAlikeEndAsOneUnlessTheReviewKeepsBoth) {
  for (bool withdraw : {false, true}) {
    SCOPED_TRACE(withdraw ? "withdrawn" : "merged");
    Db run;
    // D'ARCY is 2 with one use, and d'arcy is 4 with two uses. The review line checked below shows
    // these counts, with the more used spelling as the one the other is compared to or merged
    // with.
    run.Write(NameTableBytes({"NAME", "D'ARCY", "Smith", "d'arcy"}),
              IndividualBytes({{{1, 2}}, {{3, 4}}, {{4}}}), MarriageBytes({}));
    // The first-letter rule makes both D'arcy.
    HeadlessRun result = RunQuilloHeadless(
        std::string("key F1\nkey 1\nkey 0\nkey Esc\nsnap\n") + (withdraw ? "key Del\n" : "") + "key Esc\n",
        {run.dir.Path().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_FALSE(result.snaps.empty());
    EXPECT_NE(result.snaps.front().rows[1].find("D'Arcy (2 uses) same name as D'Arcy (1)"), std::string::npos)
        << "the review: " << result.snaps.front().rows[1];
    const std::vector<std::string> texts = TableTexts(run.Read("NAME2.DAT"));
    // Merging leaves the root, Smith and one D'Arcy. With the merge withdrawn by Del in the
    // review, all four names stay.
    ASSERT_EQ(texts.size(), withdraw ? 4u : 3u);
    // The numbers are looked up in the written table, so the test does not depend on the order of
    // the names after the root. A missing Smith would give size + 1, which the next check catches.
    const uint16_t smith = static_cast<uint16_t>(std::find(texts.begin(), texts.end(), "Smith") - texts.begin() + 1);
    ASSERT_LE(smith, texts.size());
    std::vector<uint16_t> darcy;
    // Starts at index 1 to pass over the root name. The numbers are gathered in rising order, so
    // with two entries the first stands for the old 2 and the second for the old 4.
    for (size_t i = 1; i < texts.size(); ++i)
      if (texts[i] != "Smith") darcy.push_back(static_cast<uint16_t>(i + 1));
    if (withdraw) {
      ASSERT_EQ(darcy.size(), 2u);
      // Withdrawing the merge keeps two numbers, not two spellings: the rule has still given both
      // the same text.
      EXPECT_EQ(texts[darcy[0] - 1], texts[darcy[1] - 1]);
      EXPECT_EQ(run.Read("INDIV2.DAT"), IndividualBytes({{{1, darcy[0]}}, {{smith, darcy[1]}}, {{darcy[1]}}}));
    } else {
      ASSERT_EQ(darcy.size(), 1u);
      EXPECT_EQ(run.Read("INDIV2.DAT"), IndividualBytes({{{1, darcy[0]}}, {{smith, darcy[0]}}, {{darcy[0]}}}));
    }
    run.ExpectOldFilesAreTheOriginals();
    run.ExpectChecked();
  }
}

// The finish message first tells what the run did, each kind of change
// counted once.
TEST(WholeRun, TheFinishMessageSumsUpWhatTheRunDid) {
  Db run;
  // 12 and 40 lie beyond the ten names; Adams is used nowhere; the first-
  // letter rule changes brown and smith, which is then Smith twice (the
  // root name NAME it leaves alone).
  run.Write(NameTableBytes({"NAME", "brown", "Smith", "Young", "Adams", "smith", "Jones", "Jonas",
                            "Dover", "Eve"}),
            IndividualBytes({{{1, 2, 3}}, {{4, 6, 7}}, {{8, 9, 10}}, {{12, 40}}}), MarriageBytes({}));
  // Sorted: Adams, Brown, Dover, Eve, Jonas, Jones, Name, Smith, Smith, Young.
  HeadlessRun result = RunQuilloHeadless(
      "key F1\nkey 1\nkey 0\n"
      "key Down\nkey Down\nkey Enter\ntype Dovers\nkey Enter\n"  // renamed
      "key Down\nkey Enter\ntype Brown\nkey Enter\n"               // replaced
      "key Down\nkey Enter\ntype JONAS\nkey Enter\n"               // re-capitalized
      "key Down\nkey Del\n"                                          // deleted
      "key Esc\nkey Esc\n",
      {run.dir.Path().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_FALSE(result.snaps.empty());
  const Snapshot& s = result.snaps.back();
  // Eve replaced by Brown and smith merged into Smith make the 2 replaced, of which the merge is
  // also shown on its own line. The rules changed brown and smith, Adams was dropped, and 12 and
  // 40 are the two cleared references.
  const std::vector<std::string> summary = {
      "What the run did to the names:",
      "  deleted                            1    re-capitalized by you              1",
      "  replaced by another name           2    changed by the rules               2",
      "    merged as spelled alike          1    dropped as used nowhere            1",
      "  renamed                            1",
      "References to names beyond the name table, cleared: 2",
  };
  for (size_t i = 0; i < summary.size(); ++i) {
    const int row = 7 + static_cast<int>(i);
    std::string shown = s.Text(row, 1, 80);
    // Rows are padded with blanks to the screen width. For a row of blanks only, find_last_not_of
    // gives npos, and adding 1 wraps to 0, so the whole text is erased.
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, summary[i]) << "row " << row;
  }
  EXPECT_EQ(s.Text(14, 1, 20), "QUILLO has finished.");
}

// The name dictionary's re-spellings are the user's re-capitalizations of
// an earlier run, counted with those typed in this one; a run without them
// counts none.
TEST(WholeRun, TheFinishMessageCountsTheNameDictionarysRespellings) {
  struct Case {
    const char* what;
    const char* dictionary;  // null: no QUILLO.DCT
    const char* script;
    const char* row;
  };
  // In the second case the cursor is still on the first name in sorted order, Jones, so Enter
  // edits it without any movement. The dictionary's SMITH and the typed JONES then add up to 2.
  const Case cases[] = {
      {"the dictionary alone", "SMITH\r\n", "key F1\nkey 0\nkey Esc\n",
       "  deleted                            0    re-capitalized by you              1"},
      {"the dictionary and a typed one", "SMITH\r\n",
       "key F1\nkey 0\nkey Enter\ntype JONES\nkey Enter\nkey Esc\n",
       "  deleted                            0    re-capitalized by you              2"},
      {"neither", nullptr, "key F1\nkey 0\nkey Esc\n",
       "  deleted                            0    re-capitalized by you              0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db run;
    run.Write(NameTableBytes({"NAME", "Smith", "Jones"}), IndividualBytes({{{1, 2, 3}}}), MarriageBytes({}));
    if (c.dictionary != nullptr) WriteFileBytes(run.dir.File("QUILLO.DCT"), c.dictionary);
    // Sorted: Jones, Name, Smith.
    HeadlessRun result = RunQuilloHeadless(c.script, {run.dir.Path().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_FALSE(result.snaps.empty());
    std::string shown = result.snaps.back().Text(8, 1, 80);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, c.row);
    const std::vector<std::string> texts = TableTexts(run.Read("NAME2.DAT"));
    // The count alone would not show that the spelling was applied, so the written table must also
    // hold SMITH, or Smith when there was no dictionary.
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.dictionary != nullptr ? "SMITH" : "Smith"), texts.end());
  }
}

TEST(WholeRun, DeletedRecordsAreCarriedAndLiveOnesNormalized) {
  Db run;
  // With three names, 9 here and 70 in the marriage lie beyond the table, and the live records
  // must get 0 in their place. Adams and Brown are both used by live records, so no number shifts
  // and any other difference stands out.
  std::string indiv = IndividualBytes({{{2, 9, 3}}, {{2, 3}, true}});
  std::string marr = MarriageBytes({{{3, 0, 0, 0, 70}}, {{3}, true}});
  // Packed fields holding 00 00 00 02 and 00 00 02, and one that is left.
  auto setPacked = [](std::string& bytes, size_t recordStart, size_t offset, const std::string& value) {
    // Replaces as many bytes as it writes, so the record length and all later offsets stay as they
    // were.
    bytes.replace(recordStart + offset, value.size(), value);
  };
  // The header fills the room of record 0, so individual 1 starts at 92 and individual 2, the
  // deleted one, at 184. Marriages are 28 bytes long and start at 28 and 56.
  setPacked(indiv, 92, 11, std::string("\0\0\0\2", 4));
  setPacked(indiv, 92, 59, std::string("\0\0\2", 3));
  setPacked(indiv, 92, 23, std::string("\0\0\2\0", 4));
  setPacked(indiv, 184, 11, std::string("\0\0\0\2", 4));
  setPacked(indiv, 92, 80, "OPAQUE");
  setPacked(marr, 28, 6, std::string("\0\0\0\2", 4));
  setPacked(marr, 56, 6, std::string("\0\0\0\2", 4));
  run.Write(NameTableBytes({"NAME", "Adams", "Brown"}), indiv, marr);
  HeadlessRun result = run.Go("key Esc\n");
  ASSERT_EQ(result.status, 0) << result.err;
  // The two packed fields of the live individual that held only a final 2 come back as zeros. The
  // field 00 00 02 00, the bytes at offset 80 and everything in the deleted record are expected
  // exactly as they went in.
  std::string expectIndiv = IndividualBytes({{{2, 0, 3}}, {{2, 3}, true}});
  setPacked(expectIndiv, 92, 23, std::string("\0\0\2\0", 4));
  setPacked(expectIndiv, 92, 80, "OPAQUE");
  setPacked(expectIndiv, 184, 11, std::string("\0\0\0\2", 4));
  EXPECT_EQ(run.Read("INDIV2.DAT"), expectIndiv);
  std::string expectMarr = MarriageBytes({{{3, 0, 0, 0, 0}}, {{3}, true}});
  setPacked(expectMarr, 56, 6, std::string("\0\0\0\2", 4));
  EXPECT_EQ(run.Read("MARR2.DAT"), expectMarr);
  run.ExpectChecked();
}

// The originals must take the place of an .OLD set left from before, so the stale contents may not
// survive nor stop the run.
TEST(WholeRun, AnExistingOldSetIsReplaced) {
  Db run;
  run.Write(NameTableBytes({"NAME", "Adams"}), IndividualBytes({{{2}}}), MarriageBytes({}));
  for (const char* old : {"NAME2.OLD", "INDIV2.OLD", "MARR2.OLD"}) WriteFileBytes(run.dir.File(old), "stale");
  HeadlessRun result = run.Go("key Esc\n");
  ASSERT_EQ(result.status, 0) << result.err;
  run.ExpectOldFilesAreTheOriginals();
}

TEST(WholeRun, QuittingTheEditorChangesNoPafFile) {
  // Covers quitting from the list by key, by mouse click, and from the review after a deletion was
  // already made, where there is an edit to throw away.
  for (const char* quit : {"key Alt+F5\n", "click 25 72\n", "key Del\nkey Esc\nkey Alt+F5\n"}) {
    Db run;
    run.Write(NameTableBytes({"NAME", "Adams", "Brown"}), IndividualBytes({{{3, 2}}}), MarriageBytes({}));
    HeadlessRun result = run.Go(quit);
    // Status 1 marks a run stopped by the user, apart from 0 for a finished one and 2 for one the
    // program itself ended.
    EXPECT_EQ(result.status, 1) << quit << result.err;
    ASSERT_FALSE(result.snaps.empty());
    EXPECT_EQ(result.snaps.back().Text(7, 1, 48), "QUILLO has stopped processing at your direction.");
    EXPECT_EQ(run.Read("NAME2.DAT"), run.name);
    EXPECT_EQ(run.Read("INDIV2.DAT"), run.indiv);
    EXPECT_EQ(run.Read("MARR2.DAT"), run.marr);
    // Comparing the three files would not reveal leftovers, so the directory is also searched for
    // anything the run may have added.
    for (const auto& entry : fs::directory_iterator(run.dir.Path())) {
      const std::string file = entry.path().filename().string();
      EXPECT_TRUE(file == "NAME2.DAT" || file == "INDIV2.DAT" || file == "MARR2.DAT") << quit << file;
    }
  }
}

}  // namespace
}  // namespace quillo::test
