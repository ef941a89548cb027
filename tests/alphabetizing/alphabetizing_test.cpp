// Phases 4 to 6 on small name tables: the dictionary, the change list turned
// into old NameNumbers, the new numbers with chains of replacements and
// several names whose text is NAME, and the sort failure ending.
#include "alphabetizing/alphabetizing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editing/editing.h"
#include "phase/phase.h"
#include "support/test_support.h"
#include "ui/ui.h"

namespace quillo {
namespace {

struct Name {
  std::string text;
  int32_t uses = 0;
};

// A run over a scratch data directory with the names loaded in file order,
// as after phases 1 to 3.
class PhaseRun {
 public:
  PhaseRun(const std::vector<Name>& names, const std::string& script = "")
      : platform_(test::MakeHeadless(script)), run(*platform_) {
    if (!InitScreenContext(run.screen, *platform_)) ADD_FAILURE() << "no screen context";
    // The phase window as the driver fills it.
    run.phaseWindow = WindowSpec{0, 1, 21, 0, 14, 1, 15, 1, 0, 0, 14, 1, 14, 1, 0};
    run.dataDirectory = dir_.Path().string() + "/";
    run.directoryAccepted = true;
    run.nameCount = static_cast<int32_t>(names.size());
    std::vector<std::string> lines;
    run.nameStore = CreateNameStore(run.stores, run.nameCount, lines).handle;
    if (run.nameStore <= 0) ADD_FAILURE() << "no name store";
    for (size_t i = 0; i < names.size(); ++i) {
      NameRecord record;
      record.name = PadName(names[i].text);
      record.useCount = names[i].uses;
      record.oldNumber = static_cast<int32_t>(i) + 1;
      run.stores.PutName(run.nameStore, static_cast<int64_t>(i) + 1, record);
    }
  }

  std::string File(const std::string& name) const { return dir_.File(name); }

  NameRecord At(int32_t k) const {
    NameRecord record;
    run.stores.GetName(run.nameStore, k, record);
    return record;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (int32_t k = 1; k <= run.nameCount; ++k) texts.push_back(TrimTrailingSpaces(At(k).name));
    return texts;
  }
  std::vector<int32_t> NewNumbers() const {
    std::vector<int32_t> numbers;
    for (int32_t k = 1; k <= run.nameCount; ++k) numbers.push_back(At(k).newNumber);
    return numbers;
  }

  // Writes CHANGES.LST from (subject, replacement) pairs and opens it, as
  // phase 4 leaves it.
  void UseChangeList(const std::vector<ChangeRecord>& changes, int32_t changeCount = -1) {
    std::string bytes;
    for (const ChangeRecord& change : changes) {
      uint8_t record[kChangeRecordSize];
      EncodeChangeRecord(change, record);
      bytes.append(reinterpret_cast<const char*>(record), kChangeRecordSize);
    }
    test::WriteFileBytes(File(kChangeListFile), bytes);
    run.changeCount = changeCount < 0 ? static_cast<int32_t>(changes.size()) : changeCount;
    ASSERT_EQ(run.changeList.Open(run.DataFiles()), 0);
  }
  // Change `position` as (subject, replacement).
  std::pair<int, int> Change(int32_t position) {
    ChangeRecord change;
    EXPECT_EQ(run.changeList.Read(position, change), 0);
    return {change.subjectNumber, change.replacementNumber};
  }

  // Marks subjects as the editor does: the count made negative.
  void Mark(int32_t k) {
    NameRecord record = At(k);
    record.useCount = -record.useCount;
    record.mark = -1;
    run.stores.PutName(run.nameStore, k, record);
  }

  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= kScreenCols; ++col) text += static_cast<char>(CharAt(run.screen, row, col));
    return TrimTrailingSpaces(text);
  }
  bool ScreenShows(const std::string& text) const {
    for (int row = 1; row <= kScreenRows; ++row) {
      if (Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  test::TempDir dir_;
  std::unique_ptr<Platform> platform_;

 public:
  RunState run;
};


const std::vector<Name> kWorkedExample = {
    {"NAME", 3}, {"Adams", 0}, {"Brown", 5}, {"Smith", 2}, {"Young", 1}};

// The worked example by hand: after the sort Smith is element 4 and Brown
// element 2, Young element 5; the editor recorded (4, 2) and (5, 0).
TEST(Renumbering, WorkedExampleThroughTheSteps) {
  PhaseRun p(kWorkedExample);
  ASSERT_EQ(p.run.stores.SortRecords(p.run.nameStore, NameKey(5)), SortResult::kSorted);
  ASSERT_EQ(p.Texts(), (std::vector<std::string>{"Adams", "Brown", "NAME", "Smith", "Young"}));
  p.Mark(4);
  p.Mark(5);
  p.UseChangeList({{4, 2}, {5, 0}});
  std::string failure;
  ASSERT_EQ(TranslateChanges(p.run, failure), 0) << failure;
  EXPECT_EQ(p.Change(1), (std::pair{4, 3}));
  EXPECT_EQ(p.Change(2), (std::pair{5, 0}));

  ASSERT_EQ(p.run.stores.SortRecords(p.run.nameStore, OldNumberKey(5)), SortResult::kSorted);
  EXPECT_EQ(AssignNewNumbers(p.run.stores, p.run.nameStore, 5), 1);
  EXPECT_EQ(p.NewNumbers(), (std::vector<int32_t>{1, 0, 2, 0, 0}));
  EXPECT_EQ(p.At(1).useCount, 1);
  ASSERT_EQ(ApplyChanges(p.run, failure), 0) << failure;
  EXPECT_EQ(p.NewNumbers(), (std::vector<int32_t>{1, 0, 2, 2, 0}));
}

// The same example through phases 4 to 6 with the real editor and review:
// Smith replaced by Brown, Young deleted, both reviewed and kept.
TEST(Renumbering, WorkedExampleThroughThePhases) {
  PhaseRun p(kWorkedExample,
             "key Down\nkey Down\nkey Down\nkey Enter\ntype Brown\nkey Enter\n"
             "key Down\nkey Del\nkey Esc\nkey Esc\n");
  ASSERT_TRUE(AlphabetizeNames(p.run).goOn);
  ASSERT_EQ(p.run.changeCount, 2);
  ASSERT_TRUE(p.run.changeList.IsOpen());
  EXPECT_EQ(p.Change(1), (std::pair{4, 3}));
  EXPECT_EQ(p.Change(2), (std::pair{5, 0}));

  ASSERT_TRUE(ReorderNames(p.run).goOn);
  EXPECT_EQ(p.Texts(), (std::vector<std::string>{"NAME", "Adams", "Brown", "Smith", "Young"}));
  EXPECT_EQ(p.At(4).useCount, -2);
  EXPECT_EQ(p.At(5).useCount, -1);
  ASSERT_TRUE(EstablishNewOrder(p.run).goOn);
  EXPECT_EQ(p.NewNumbers(), (std::vector<int32_t>{1, 0, 2, 2, 0}));
  EXPECT_FALSE(p.run.changeList.IsOpen());
}

// Old numbers that are not the positions 1..n (never so after loading) are
// still put in their order, by the sort, rather than placed where no
// position is.
TEST(Renumbering, ReorderingOrdersNumbersThatAreNotThePositions) {
  struct Case {
    const char* what;
    std::vector<int32_t> oldNumbers;
    std::vector<std::string> order;
  } cases[] = {
      {"the positions", {3, 1, 4, 2}, {"Brown", "Young", "Adams", "Smith"}},
      {"a gap", {30, 10, 40, 20}, {"Brown", "Young", "Adams", "Smith"}},
      {"one number twice", {2, 1, 2, 3}, {"Brown", "Adams", "Smith", "Young"}},
  };
  for (const Case& c : cases) {
    PhaseRun p({{"Adams", 1}, {"Brown", 1}, {"Smith", 1}, {"Young", 1}});
    for (int32_t k = 1; k <= 4; ++k) {
      NameRecord record = p.At(k);
      record.oldNumber = c.oldNumbers[static_cast<size_t>(k) - 1];
      p.run.stores.PutName(p.run.nameStore, k, record);
    }
    ASSERT_TRUE(ReorderNames(p.run).goOn) << c.what;
    EXPECT_EQ(p.Texts(), c.order) << c.what;
  }
}

// Brown replaces Smith, then Browne replaces Brown, in the editor: the uses
// of both must end on Browne, not on the dropped Brown.
TEST(Renumbering, ChainMadeInTheEditorEndsOnTheKeptName) {
  PhaseRun p({{"NAME", 1}, {"Brown", 5}, {"Browne", 4}, {"Smith", 2}},
             "key Down\nkey Down\nkey Down\nkey Enter\ntype Brown\nkey Enter\n"
             "key Up\nkey Up\nkey Up\nkey Enter\ntype Browne\nkey Enter\nkey Esc\nkey Esc\n");
  ASSERT_TRUE(AlphabetizeNames(p.run).goOn);
  ASSERT_EQ(p.run.changeCount, 2);
  ASSERT_TRUE(ReorderNames(p.run).goOn);
  ASSERT_TRUE(EstablishNewOrder(p.run).goOn);
  EXPECT_EQ(p.NewNumbers(), (std::vector<int32_t>{1, 2, 2, 2}));
}

TEST(Renumbering, ApplyChangesFollowsStandingChanges) {
  struct Case {
    const char* what;
    std::vector<Name> names;             // in file order; subjects get marked
    std::vector<ChangeRecord> changes;   // old NameNumbers
    std::vector<int32_t> newNumbers;
  } cases[] = {
      {"chain of two",
       {{"NAME", 1}, {"Smith", 2}, {"Brown", 5}, {"Browne", 4}},
       {{2, 3}, {3, 4}},
       {1, 2, 2, 2}},
      {"chain of three, listed from its end",
       {{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}},
       {{3, 4}, {2, 3}, {1, 2}},
       {2, 2, 2, 2}},
      {"a withdrawn link ends the chain early",
       {{"Smith", 2}, {"Brown", 5}, {"Browne", 4}},
       {{1, 2}, {0, 0}},
       {2, 2, 3}},
      {"a chain ending in a deletion clears the uses",
       {{"A", 1}, {"B", 1}, {"C", 1}},
       {{1, 2}, {2, 0}},
       {0, 0, 2}},
      {"a loop does not hang and clears the uses",
       {{"A", 1}, {"B", 1}, {"C", 1}},
       {{1, 2}, {2, 1}},
       {0, 0, 2}},
      {"numbers beyond the table count as no name",
       {{"A", 1}, {"B", 1}},
       {{1, 900}, {700, 2}},
       {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseRun p(c.names);
    for (const ChangeRecord& change : c.changes) {
      if (change.subjectNumber != 0 && change.subjectNumber <= p.run.nameCount) p.Mark(change.subjectNumber);
    }
    p.UseChangeList(c.changes);
    AssignNewNumbers(p.run.stores, p.run.nameStore, p.run.nameCount);
    std::string failure;
    ASSERT_EQ(ApplyChanges(p.run, failure), 0) << failure;
    EXPECT_EQ(p.NewNumbers(), c.newNumbers);
  }
}

TEST(Renumbering, OneRootAmongSeveralNames) {
  struct Case {
    const char* what;
    std::vector<Name> names;
    int32_t root;
    std::vector<int32_t> newNumbers;
  } cases[] = {
      {"the first NAME is the root, the others ordinary names",
       {{"NAME", 2}, {"Adams", 1}, {"name", 3}, {"NAME ", 0}, {"Brown", 1}},
       1,
       {1, 2, 3, 0, 4}},
      {"an unused root still gets 1",
       {{"Adams", 1}, {"Name", 0}, {"NAME", 5}},
       2,
       {2, 1, 3}},
      {"no root: numbers start at 2 all the same",
       {{"Adams", 1}, {"NAMES", 1}, {"NAM", 0}},
       0,
       {2, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseRun p(c.names);
    EXPECT_EQ(AssignNewNumbers(p.run.stores, p.run.nameStore, p.run.nameCount), c.root);
    EXPECT_EQ(p.NewNumbers(), c.newNumbers);
    if (c.root > 0) {
      EXPECT_EQ(p.At(c.root).useCount, 1);
    }
    // The root's count is forced; every other count stays.
    for (int32_t k = 1; k <= p.run.nameCount; ++k) {
      if (k != c.root) {
        EXPECT_EQ(p.At(k).useCount, c.names[k - 1].uses) << k;
      }
    }
  }
}

TEST(NameDictionary, RespellsMatchingNames) {
  struct Case {
    const char* what;
    std::vector<Name> names;
    std::string dictionary;              // QUILLO.DCT bytes; empty = no file
    std::vector<std::string> sortedTexts;
  } cases[] = {
      {"a line sets the capitals",
       {{"MCDONALD", 1}, {"Adams", 1}},
       "McDonald\r\n",
       {"Adams", "McDonald"}},
      {"case only: Mcdonald too",
       {{"Mcdonald", 1}},
       "McDonald\r\n",
       {"McDonald"}},
      {"a line equal to no name changes nothing",
       {{"MCDONALD", 1}},
       "Mc Donald\r\n",
       {"MCDONALD"}},
      {"long lines are cut to 16",
       {{"ABCDEFGHIJKLMNOP", 1}},
       "AbcdefghijklmnopQRS\r\n",
       {"Abcdefghijklmnop"}},
      {"leading blanks must match",
       {{"SMITH", 1}, {"  JONES", 1}},
       "  smith\r\n  Jones\r\n",
       {"  Jones", "SMITH"}},
      {"the later of two lines decides",
       {{"VAN DYKE", 1}},
       "Van Dyke\r\nvan Dyke\r\n",
       {"van Dyke"}},
      {"empty lines are skipped, a last line without CR LF is read",
       {{"BROWN", 1}, {"YOUNG", 1}},
       "\r\n\r\nBrown\r\n\r\nyoung",
       {"Brown", "young"}},
      {"no dictionary",
       {{"BROWN", 1}},
       "",
       {"BROWN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseRun p(c.names);
    if (!c.dictionary.empty()) test::WriteFileBytes(p.File(kNameDictionaryFile), c.dictionary);
    ASSERT_EQ(p.run.stores.SortRecords(p.run.nameStore, NameKey(p.run.nameCount)), SortResult::kSorted);
    std::string failure;
    ASSERT_EQ(ApplyNameDictionary(p.run, failure), 0) << failure;
    EXPECT_EQ(p.Texts(), c.sortedTexts);
  }
}

// Every name whose letters match a line takes its spelling, each keeping
// its uses and its number; names then spelled alike byte for byte are
// merged as any others spelled alike.
TEST(NameDictionary, EveryNameWithTheLettersOfALineIsRespelledAndTheyMerge) {
  PhaseRun p({{"Young", 1}, {"Smith", 4}, {"Adams", 1}, {"Smith", 3}, {"smith", 2}, {"Brown", 1}});
  test::WriteFileBytes(p.File(kNameDictionaryFile), "SMITH\r\n");
  ASSERT_EQ(p.run.stores.SortRecords(p.run.nameStore, NameKey(6)), SortResult::kSorted);
  std::vector<NameRecord> before;
  for (int32_t k = 3; k <= 5; ++k) before.push_back(p.At(k));
  std::string failure;
  ASSERT_EQ(ApplyNameDictionary(p.run, failure), 0);
  EXPECT_EQ(p.Texts(), (std::vector<std::string>{"Adams", "Brown", "SMITH", "SMITH", "SMITH", "Young"}));
  for (int32_t k = 3; k <= 5; ++k) {
    EXPECT_EQ(p.At(k).useCount, before[k - 3].useCount) << k;
    EXPECT_EQ(p.At(k).oldNumber, before[k - 3].oldNumber) << k;
  }
  EXPECT_EQ(MergeIdenticalNames(p.run, failure), 2) << failure;
}

// Of names spelled alike byte for byte, the later ones with uses become
// replacements by the first one with uses, written from record 1 of
// CHANGES.LST and marked as the editor marks them. Names with other capitals,
// names without uses and the root name stay as they are.
TEST(MergeIdenticalNames, LaterNamesSpelledAlikeAreReplacedByTheFirst) {
  PhaseRun p({{"D'arcy", 3}, {"Brown", 5}, {"D'ARCY", 1}, {"D'arcy", 0}, {"Name", 4}, {"D'arcy", 2},
              {"Name", 1}, {"Smith", 2}, {"Brown", 1}});
  ASSERT_EQ(p.run.stores.SortRecords(p.run.nameStore, NameKey(p.run.nameCount)), SortResult::kSorted);
  // Equal keys keep the order of their old NameNumbers, so the first of
  // names spelled alike, the one kept, is the one with the lowest number.
  for (int32_t k = 2; k <= p.run.nameCount; ++k) {
    if (SameLetters(p.At(k - 1).name, p.At(k).name)) {
      EXPECT_LT(p.At(k - 1).oldNumber, p.At(k).oldNumber) << p.At(k).name;
    }
  }
  auto at = [&](const std::string& text, int32_t uses) {
    for (int32_t k = 1; k <= p.run.nameCount; ++k)
      if (p.At(k).name == PadName(text) && p.At(k).useCount == uses) return k;
    ADD_FAILURE() << text << " " << uses;
    return 0;
  };
  const int32_t darcy3 = at("D'arcy", 3), darcy2 = at("D'arcy", 2);
  const int32_t brown5 = at("Brown", 5), brown1 = at("Brown", 1);
  const auto [darcyKept, darcyMerged] = std::minmax(darcy3, darcy2);
  const int32_t merged[] = {darcyMerged, brown5 < brown1 ? brown1 : brown5};
  const int32_t kept[] = {darcyKept, std::min(brown5, brown1)};
  EXPECT_EQ(p.At(darcyKept).oldNumber, 1);
  EXPECT_EQ(p.At(std::min(brown5, brown1)).oldNumber, 2);

  std::string failure;
  ASSERT_EQ(MergeIdenticalNames(p.run, failure), 2) << failure;
  ChangeRecord changes[2];
  std::string expected;
  for (int i = 0; i < 2; ++i) changes[i] = {static_cast<uint16_t>(merged[i]), static_cast<uint16_t>(kept[i])};
  if (merged[1] < merged[0]) std::swap(changes[0], changes[1]);  // in list order
  for (const ChangeRecord& change : changes) {
    uint8_t bytes[kChangeRecordSize];
    EncodeChangeRecord(change, bytes);
    expected.append(reinterpret_cast<const char*>(bytes), kChangeRecordSize);
  }
  EXPECT_EQ(test::ReadFileBytes(p.File(kChangeListFile)), expected);
  for (int32_t k = 1; k <= p.run.nameCount; ++k) {
    const NameRecord record = p.At(k);
    const bool isMerged = k == merged[0] || k == merged[1];
    EXPECT_EQ(record.mark, isMerged ? -1 : 0) << k << " " << record.name;
    if (isMerged) {
      EXPECT_LT(record.useCount, 0) << record.name;
    } else {
      EXPECT_GE(record.useCount, 0) << record.name;
    }
  }
}

// The name that takes the others' uses is one with uses of its own, even
// where an unused name spelled alike comes first: the unused one is dropped
// from the new table, and the uses with it.
TEST(MergeIdenticalNames, TheNameKeptIsOneWithUses) {
  // In list order as given, so the unused Smith surely comes first.
  PhaseRun p({{"Adams", 1}, {"Smith", 0}, {"Smith", 2}, {"Smith", 3}});
  std::string failure;
  ASSERT_EQ(MergeIdenticalNames(p.run, failure), 1) << failure;
  uint8_t bytes[kChangeRecordSize];
  EncodeChangeRecord({4, 3}, bytes);
  EXPECT_EQ(test::ReadFileBytes(p.File(kChangeListFile)), std::string(reinterpret_cast<const char*>(bytes), 4));
  EXPECT_EQ(p.At(2).mark, 0);
  EXPECT_EQ(p.At(3).useCount, 2);
}

// Two names of one key, alone or among others: merged only when spelled
// alike and both used.
TEST(MergeIdenticalNames, PairsAndLongerRunsAlike) {
  const struct {
    std::vector<Name> names;  // in list order
    std::vector<ChangeRecord> merges;
  } cases[] = {
      {{{"Adams", 1}, {"Smith", 2}, {"Smith", 3}, {"Young", 1}}, {{3, 2}}},
      {{{"Adams", 1}, {"Smith", 0}, {"Smith", 3}}, {}},
      {{{"Smith", 2}, {"Smith", -1}}, {}},
      {{{"Smith", 2}, {"SMITH", 3}}, {}},
      {{{"Smith", 2}, {"SMITH", 3}, {"Smith", 1}, {"SMITH", 4}}, {{4, 2}, {3, 1}}},
  };
  for (const auto& c : cases) {
    PhaseRun p(c.names);
    std::string failure;
    ASSERT_EQ(MergeIdenticalNames(p.run, failure), static_cast<int32_t>(c.merges.size())) << failure;
    std::string expected;
    for (const ChangeRecord& change : c.merges) {
      uint8_t bytes[kChangeRecordSize];
      EncodeChangeRecord(change, bytes);
      expected.append(reinterpret_cast<const char*>(bytes), kChangeRecordSize);
    }
    if (c.merges.empty()) {
      EXPECT_FALSE(std::filesystem::exists(p.File(kChangeListFile))) << c.names[1].text;
    } else {
      EXPECT_EQ(test::ReadFileBytes(p.File(kChangeListFile)), expected) << c.names[1].text;
    }
  }
}

TEST(MergeIdenticalNames, NothingSpelledAlikeWritesNothing) {
  PhaseRun p({{"NAME", 1}, {"Name", 2}, {"Smith", 1}, {"SMITH", 1}, {"Smyth", 0}, {"Smyth", 0}});
  ASSERT_EQ(p.run.stores.SortRecords(p.run.nameStore, NameKey(p.run.nameCount)), SortResult::kSorted);
  std::string failure;
  EXPECT_EQ(MergeIdenticalNames(p.run, failure), 0) << failure;
  EXPECT_FALSE(std::filesystem::exists(p.File(kChangeListFile)));
  for (int32_t k = 1; k <= p.run.nameCount; ++k) EXPECT_EQ(p.At(k).mark, 0);
}

// The finish message's counts: standing deletions and replacements from the
// change list (withdrawn ones not counted, the first `merged` records the
// merges), names the editor marked renamed, and unmarked names whose text
// changed since the fingerprints: in case only (the dictionary or the user)
// or in their letters (a change withdrawn after a rename).
TEST(CountEdits, CountsEachKindOfEditOnce) {
  PhaseRun p({{"Adams", 1}, {"Brown", 2}, {"Clark", 3}, {"Davis", 4}, {"Evans", 5}, {"Fox", 6}, {"Grey", 7}});
  const std::vector<NameFingerprint> before = NameFingerprints(p.run);
  ASSERT_EQ(before.size(), 8u);
  EXPECT_EQ(before[0].exact, FingerprintOf(std::string(kNameLength, ' ').c_str()).exact);
  auto respell = [&](int32_t k, const std::string& text, int16_t mark) {
    NameRecord record = p.At(k);
    record.name = PadName(text);
    record.mark = mark;
    p.run.stores.PutName(p.run.nameStore, k, record);
  };
  respell(1, "ADAMS", 0);     // re-capitalized
  respell(2, "Browne", 1);    // renamed by the editor
  respell(3, "Clarke", 0);    // renamed, its change withdrawn
  respell(4, "Davis", 0);     // untouched
  p.Mark(5);                  // merged into Fox
  p.Mark(6);                  // replaced by Grey
  p.Mark(7);                  // deleted
  respell(7, "GREY", -1);     // a marked name is not counted as re-capitalized
  p.UseChangeList({{5, 6}, {6, 7}, {7, 0}, {0, 0}});
  std::string failure;
  ASSERT_EQ(CountEdits(p.run, before, 1, failure), 0) << failure;
  const RunSummary& s = p.run.summary;
  EXPECT_EQ(s.deleted, 1);
  EXPECT_EQ(s.replaced, 2);
  EXPECT_EQ(s.merged, 1);
  EXPECT_EQ(s.renamed, 2);
  EXPECT_EQ(s.recapitalized, 1);
}

TEST(SortFailure, MessageForEveryFailure) {
  struct Case {
    SortResult failure;
    const char* text;
  } cases[] = {{SortResult::kUnsuitable, "Array unsuitable for sorting."},
               {SortResult::kNoMemory, "Not enough memory."},
               {SortResult::kBoundsError, "Array bounds error."}};
  for (const Case& c : cases) EXPECT_EQ(SortFailureText(c.failure), c.text) << c.text;
}

// An empty name table is told as such before the sort of phase 4, and a
// sort that fails tells its code (an empty range is the failure the tests
// can make): either message waits for a key, and the run then ends with the
// screen cleared.
TEST(SortFailure, EmptyTableEndsTheRun) {
  using Phase = PhaseResult (*)(RunState&);
  const struct {
    Phase phase;
    const char* message;
  } cases[] = {{AlphabetizeNames, "holds no names"}, {ReorderNames, "Array bounds error."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    {
      PhaseRun p({});
      EXPECT_THROW(c.phase(p.run), test::ScriptEnded);
      EXPECT_TRUE(p.ScreenShows(c.message));
      EXPECT_TRUE(p.ScreenShows("Hit any key to continue."));
      if (c.phase == AlphabetizeNames) {
        EXPECT_FALSE(p.ScreenShows("Array bounds error."));
      }
    }
    PhaseRun p({}, "key Space\n");
    const PhaseResult result = c.phase(p.run);
    EXPECT_FALSE(result.goOn);
    EXPECT_FALSE(result.atOnce);
    EXPECT_EQ(result.exitStatus, kExitFailed);
    EXPECT_FALSE(p.ScreenShows(c.message));
  }
}

TEST(Renumbering, QuitInTheEditorStopsTheRun) {
  PhaseRun p(kWorkedExample, "key Down\nkey Del\nkey Alt+F5\n");
  const PhaseResult result = AlphabetizeNames(p.run);
  EXPECT_FALSE(result.goOn);
  EXPECT_EQ(result.exitStatus, kExitStopped);
  EXPECT_TRUE(p.ScreenShows("QUILLO has stopped processing at your direction."));
}

TEST(Renumbering, ShortChangeListIsAFailure) {
  PhaseRun p(kWorkedExample);
  p.UseChangeList({{4, 2}}, 2);
  std::string failure;
  EXPECT_EQ(TranslateChanges(p.run, failure), kFileShort);
  EXPECT_NE(failure.find("CHANGES.LST: change 2 of 2 is missing."), std::string::npos) << failure;
  failure.clear();
  EXPECT_EQ(ApplyChanges(p.run, failure), kFileShort);
  EXPECT_NE(failure.find("change 2 of 2"), std::string::npos) << failure;
  EXPECT_EQ(p.NewNumbers(), (std::vector<int32_t>{0, 0, 0, 0, 0})) << "nothing applied";
}

}  // namespace
}  // namespace quillo
