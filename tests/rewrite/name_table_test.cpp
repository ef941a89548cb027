// Rebuilding the name table: clearing, the sort for the tree, the root, the
// links, NAME2.NEW and the swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "paf/paf.h"
#include "rewrite/rewrite.h"
#include "rewrite/rewrite_harness.h"
#include "rewrite/swap_record.h"

namespace quillo::test {
namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// A NAME2 record as bytes: links low byte first, text NUL-filled to 17.
std::string TableRecord(uint16_t left, const std::string& text, uint16_t right) {
  std::string record(21, '\0');
  record[0] = static_cast<char>(left & 0xFF);
  record[1] = static_cast<char>(left >> 8);
  record.replace(2, text.size(), text);
  record[19] = static_cast<char>(right & 0xFF);
  record[20] = static_cast<char>(right >> 8);
  return record;
}

// Walks NAME2 bytes from NameNumber 1 in order and gives the texts met.
::testing::AssertionResult WalkTable(const std::string& bytes, std::vector<std::string>& texts) {
  if (bytes.size() < 21 || bytes.size() % 21 != 0)
    return ::testing::AssertionFailure() << "size " << bytes.size();
  const int count = ReadRecordCount(reinterpret_cast<const uint8_t*>(bytes.data()));
  if (static_cast<size_t>(count + 1) * 21 != bytes.size())
    return ::testing::AssertionFailure() << "count " << count << " for size " << bytes.size();
  auto record = [&](int n) {
    return DecodeNameTableRecord(reinterpret_cast<const uint8_t*>(bytes.data()) + n * 21);
  };
  std::vector<int> order;
  auto walked = WalkInOrder(1, count, [&](int n) {
    const NameTableRecord r = record(n);
    return std::pair<int, int>(r.leftLink, r.rightLink);
  }, order);
  if (!walked) return walked;
  for (int n : order) texts.push_back(record(n).text);
  for (size_t i = 1; i < texts.size(); ++i)
    if (Upper(PadName(texts[i - 1])) > Upper(PadName(texts[i])))
      return ::testing::AssertionFailure() << texts[i - 1] << " before " << texts[i];
  return ::testing::AssertionSuccess();
}

// The other two PAF files and their .NEW files, as phases 7 and 8 leave
// them, so the swap has something to move.
void WriteOtherFiles(RewriteHarness& h) {
  h.Write("INDIV2.DAT", "old individuals");
  h.Write("INDIV2.NEW", "new individuals");
  h.Write("MARR2.DAT", "old marriages");
  h.Write("MARR2.NEW", "new marriages");
}

// --- Clearing ----------------------------------------------------------

TEST(ClearUnusedNames, KeepsUsedNamesAndTheRootInOldOrder) {
  const struct {
    const char* label;
    std::vector<StoredName> names;
    std::vector<int32_t> keptOldNumbers;
  } cases[] = {
      {"unused, changed and NAME-texted names",
       {{"NAME", 1, 1},
        {"Adams", 0, 0},
        {"Brown", 5, 2},
        {"Smith", -2, 2},  // replaced by Brown
        {"name", 0, 0},    // a second NAME, used nowhere
        {"NAME", 3, 3},    // a third NAME, in use: an ordinary name
        {"Nmae", -4, 1},   // replaced by the root: carries 1 but is not it
        {"Young", 0, 0}},
       {1, 3, 6}},
      {"a used name last", {{"Zed", 0, 0}, {"NAME", 1, 1}, {"Last", 1, 2}}, {2, 3}},
      {"nothing to clear", {{"NAME", 1, 1}, {"Adams", 2, 2}}, {1, 2}},
      {"everything cleared", {{"Adams", 0, 0}, {"Brown", -1, 0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RewriteHarness h;
    h.LoadStore(c.names);
    const int32_t kept = ClearUnusedNames(h.run);
    ASSERT_EQ(kept, static_cast<int32_t>(c.keptOldNumbers.size()));
    for (int32_t p = 1; p <= kept; ++p) {
      const NameRecord record = h.At(p);
      const int32_t old = c.keptOldNumbers[p - 1];
      EXPECT_EQ(record.oldNumber, old) << "position " << p;
      EXPECT_EQ(record.name, PadName(c.names[old - 1].name));
      EXPECT_EQ(record.newNumber, c.names[old - 1].newNumber);
    }
  }
}

// --- Sorting for the tree ----------------------------------------------

TEST(SortNamesForTree, OrdersByUpperCaseBytes) {
  // Upper-casing puts [ \ ] ^ _ ` after the letters, unlike the store's
  // name key; blanks sort before everything printable.
  std::vector<std::string> names = {"Smithe", "Smith",   "MacDonald", "Mac Donald", "_under",
                                    "Zed",    "[brace", "zebra",     "ADAMS",      "adams",
                                    "~tilde", "0digit", " lead",     "Mc",         "mC",
                                    // The tree keeps accented letters after z, as PAF
                                    // searches it, though the list files them by their letter.
                                    "M\x81ller", "Muller", "\x82lise", "Elise"};
  std::mt19937 random(7);
  for (int i = 0; i < 240; ++i) {
    std::string name;
    for (int k = 0; k < 1 + static_cast<int>(random() % 16); ++k)
      name += static_cast<char>(32 + random() % 95);
    names.push_back(name);
  }
  for (size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{15}, names.size()}) {
    SCOPED_TRACE(n);
    RewriteHarness h;
    std::vector<StoredName> stored;
    for (size_t i = 0; i < n; ++i) stored.push_back({names[i], 1, static_cast<int32_t>(i + 1)});
    h.LoadStore(stored);
    SortNamesForTree(h.run, static_cast<int32_t>(n));

    std::vector<std::string> expected;
    for (size_t i = 0; i < n; ++i) expected.push_back(Upper(PadName(names[i])));
    std::sort(expected.begin(), expected.end());
    std::vector<bool> seen(n + 1, false);
    for (size_t p = 1; p <= n; ++p) {
      const NameRecord record = h.At(static_cast<int64_t>(p));
      EXPECT_EQ(Upper(record.name), expected[p - 1]) << "position " << p;
      ASSERT_TRUE(record.oldNumber >= 1 && record.oldNumber <= static_cast<int32_t>(n));
      EXPECT_FALSE(seen[record.oldNumber]) << "record " << record.oldNumber << " twice";
      seen[record.oldNumber] = true;
      EXPECT_EQ(record.name, PadName(names[record.oldNumber - 1])) << "records move whole";
    }
    if (n >= 2) {
      EXPECT_EQ(h.platform->Row(25).substr(0, 6), "  100 ") << "the last pass shows 100";
    }
  }
}

// The halving-gap Shell sort as the DOS program ran it, swapping records
// pair by pair; returns the old numbers in their sorted places.
std::vector<int32_t> ShellSortedOldNumbers(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, int32_t>> records;
  for (size_t i = 0; i < names.size(); ++i)
    records.push_back({Upper(PadName(names[i])), static_cast<int32_t>(i + 1)});
  const int32_t n = static_cast<int32_t>(records.size());
  for (int32_t gap = n / 2; gap > 0; gap /= 2) {
    for (int32_t i = gap + 1; i <= n; ++i) {
      for (int32_t j = i - gap; j >= 1 && records[j - 1].first > records[j + gap - 1].first; j -= gap)
        std::swap(records[j - 1], records[j + gap - 1]);
    }
  }
  std::vector<int32_t> order;
  for (const auto& record : records) order.push_back(record.second);
  return order;
}

// Names equal but for case may end in any order the sort leaves them in, and
// that order decides the tree: with the working memory of a faster sort or
// without it, it is the order of the sort that swaps pair by pair.
TEST(SortNamesForTree, EqualNamesEndWhereThePairwiseSortLeavesThem) {
  std::mt19937 random(3);
  std::vector<std::string> names;
  for (int i = 0; i < 700; ++i) {
    // Half of them alike in their first nine letters, so that the letters
    // after the eighth decide.
    std::string name = i % 2 ? "Mcdonaldx" : "";
    for (int k = 0; k < 1 + static_cast<int>(random() % 3); ++k) name += "aAbB["[random() % 5];
    names.push_back(name);
  }
  const std::vector<int32_t> expected = ShellSortedOldNumbers(names);
  // The store's own 27 KB in conventional memory and nothing beside it.
  for (bool short_of_memory : {false, true}) {
    SCOPED_TRACE(short_of_memory ? "no working memory" : "working memory");
    if (short_of_memory) {
      setenv("QUILLO_EMS_KB", "0", 1);
      setenv("QUILLO_CONV_KB", "27", 1);
    }
    RewriteHarness h;
    unsetenv("QUILLO_EMS_KB");
    unsetenv("QUILLO_CONV_KB");
    std::vector<StoredName> stored;
    for (size_t i = 0; i < names.size(); ++i) stored.push_back({names[i], 1, static_cast<int32_t>(i + 1)});
    h.LoadStore(stored);
    SortNamesForTree(h.run, static_cast<int32_t>(names.size()));
    std::vector<int32_t> order;
    for (size_t p = 1; p <= names.size(); ++p) order.push_back(h.At(static_cast<int64_t>(p)).oldNumber);
    EXPECT_EQ(order, expected);
  }
}

// The sort over working memory against the pairwise Shell sort, the whole
// permutation compared, on tables full of names alike: the passes must keep
// every tie exactly where the pairwise sort leaves it.
TEST(SortNamesForTree, MatchesThePairwiseSortOnTablesWithManyTies) {
  std::mt19937 random(11);
  // `count` names, each one of `heads` (taken at random) followed by up to
  // `tail` letters from `letters`, the case of every letter at random.
  auto drawn = [&random](size_t count, const std::vector<std::string>& heads, const std::string& letters,
                         int tail) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
      std::string name = heads[random() % heads.size()];
      const int length = tail > 0 ? static_cast<int>(random() % (tail + 1)) : 0;
      for (int k = 0; k < length; ++k) name += letters[random() % letters.size()];
      for (char& c : name)
        if (std::isalpha(static_cast<unsigned char>(c)) && random() % 2) c = static_cast<char>(c ^ 0x20);
      names.push_back(name.substr(0, 16));
    }
    return names;
  };
  auto byKey = [](std::vector<std::string> names, bool reversed) {
    std::stable_sort(names.begin(), names.end(), [reversed](const std::string& a, const std::string& b) {
      return reversed ? Upper(PadName(b)) < Upper(PadName(a)) : Upper(PadName(a)) < Upper(PadName(b));
    });
    return names;
  };
  const std::vector<std::string> few = {"Ann", "Bob", "Cy"};
  // Long runs alike in their first eight bytes, some of them alike in all 16.
  const std::vector<std::string> longHeads = {"Mcdonald", "Macdonal", "Mcdonale"};
  const std::vector<std::string> mixed = {"", "Van ", "O'", "M\x81", "St. ", "Smith", "[", "~"};
  const struct {
    const char* label;
    std::vector<std::string> names;
  } cases[] = {
      {"no names", {}},
      {"one name", {"Ann"}},
      {"two alike", {"ann", "ANN"}},
      {"three alike but one", {"Bob", "ann", "ANN"}},
      {"few keys", drawn(1001, few, "", 0)},
      {"all alike", drawn(777, {"smith"}, "", 0)},
      {"sorted", byKey(drawn(501, few, "ab", 2), false)},
      {"reversed", byKey(drawn(501, few, "ab", 2), true)},
      {"long runs alike in eight bytes", drawn(999, longHeads, "aB", 8)},
      {"every name alike in eight bytes", drawn(300, {"Mcdonald"}, "xyz", 3)},
      {"the largest table", drawn(65535, mixed, "aeMc \x82", 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    setenv("QUILLO_CONV_KB", "4096", 1);
    RewriteHarness h;
    unsetenv("QUILLO_CONV_KB");
    std::vector<StoredName> stored;
    for (size_t i = 0; i < c.names.size(); ++i) stored.push_back({c.names[i], 1, static_cast<int32_t>(i + 1)});
    h.LoadStore(stored);
    SortNamesForTree(h.run, static_cast<int32_t>(c.names.size()));
    std::vector<int32_t> order;
    for (size_t p = 1; p <= c.names.size(); ++p) order.push_back(h.At(static_cast<int64_t>(p)).oldNumber);
    EXPECT_EQ(order, ShellSortedOldNumbers(c.names));
  }
}

// --- The tree ----------------------------------------------------------

int32_t Int32At(const uint8_t* bytes) {
  return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                              static_cast<uint32_t>(bytes[3]) << 24);
}

TEST(BuildTreeLinks, EveryKeptCountAndRootPositionGivesASearchTree) {
  constexpr int kMax = 300;
  RewriteHarness h;
  std::vector<StoredName> blank(kMax, {"", 1, 0});
  h.LoadStore(blank);
  // Raw records, so 45 000 trees stay quick.
  std::vector<std::array<uint8_t, kNameRecordSize>> records(kMax + 1);
  for (int p = 1; p <= kMax; ++p) {
    NameRecord record;
    char text[8];
    std::snprintf(text, sizeof text, "N%04d", p);
    record.name = PadName(text);
    record.useCount = 1;
    record.oldNumber = p;
    EncodeNameRecord(record, records[p].data());
  }
  std::vector<int> positionOf(kMax + 1);
  uint8_t buffer[kNameRecordSize];
  for (int kept = 1; kept <= kMax; ++kept) {
    for (int root = 1; root <= kept; ++root) {
      // Numbers are a rotation of the positions, 1 on the root, so links
      // and positions differ.
      for (int p = 1; p <= kept; ++p) {
        const int number = (p - root + kept) % kept + 1;
        positionOf[number] = p;
        uint8_t* bytes = records[p].data();
        for (int b = 0; b < 4; ++b) bytes[kNewNumberOffset + b] = static_cast<uint8_t>(number >> (8 * b));
        h.run.stores.PutRecord(h.run.nameStore, p, bytes);
      }
      BuildTreeLinks(h.run.stores, h.run.nameStore, root, kept);
      std::vector<int> order;
      auto walked = WalkInOrder(1, kept, [&](int number) {
        h.run.stores.GetRecord(h.run.nameStore, positionOf[number], buffer);
        return std::pair<int, int>(Int32At(buffer + kLeftLinkOffset), Int32At(buffer + kRightLinkOffset));
      }, order);
      ASSERT_TRUE(walked) << "kept " << kept << ", root at " << root;
      for (int i = 0; i < kept; ++i)
        ASSERT_EQ(positionOf[order[i]], i + 1) << "kept " << kept << ", root at " << root;
    }
  }
}

// --- Whole rebuilds ----------------------------------------------------

const std::string kHeaderOf5 = std::string(" 5") + std::string(8, ' ') + " 0" + std::string(9, ' ');

TEST(RebuildNameTable, TheWorkedExampleGivesItsLinksAndRecords) {
  RewriteHarness h;
  // Old order: Name, Brown, Young, Adams, Smith are kept as 1 to 5; Zorro is
  // used nowhere and Baker was replaced by Brown.
  h.LoadStore({{"Name", 1, 1},
               {"Brown", 5, 2},
               {"Zorro", 0, 0},
               {"Young", 1, 3},
               {"Adams", 2, 4},
               {"Smith", 3, 5},
               {"Baker", -2, 2}});
  const std::string oldTable =
      NameTableBytes({"Name", "Brown", "Zorro", "Young", "Adams", "Smith", "Baker"});
  h.Write("NAME2.DAT", oldTable);
  WriteOtherFiles(h);
  for (const char* old : {"NAME2.OLD", "INDIV2.OLD", "MARR2.OLD"}) h.Write(old, "an earlier backup");

  const PhaseResult result = RebuildNameTable(h.run);
  ASSERT_TRUE(result.goOn);

  const std::string table = kHeaderOf5 + TableRecord(2, "Name", 5) + TableRecord(4, "Brown", 0) +
                            TableRecord(0, "Young", 0) + TableRecord(0, "Adams", 0) +
                            TableRecord(0, "Smith", 3);
  EXPECT_EQ(h.Read("NAME2.DAT"), table);
  // The new table was hashed as it was written, header first.
  EXPECT_TRUE(h.run.newSeen[0].taken);
  EXPECT_EQ(h.run.newSeen[0].digest, DigestOf(reinterpret_cast<const uint8_t*>(table.data()), table.size()));
  EXPECT_EQ(h.Read("NAME2.OLD"), oldTable);
  EXPECT_EQ(h.Read("INDIV2.DAT"), "new individuals");
  EXPECT_EQ(h.Read("INDIV2.OLD"), "old individuals");
  EXPECT_EQ(h.Read("MARR2.DAT"), "new marriages");
  EXPECT_EQ(h.Read("MARR2.OLD"), "old marriages");
  for (const char* gone : {"NAME2.NEW", "INDIV2.NEW", "MARR2.NEW"}) EXPECT_FALSE(h.Exists(gone)) << gone;

  const FaultFiles& files = h.platform->Faults();
  EXPECT_FALSE(files.unheldChange) << "signals held for every rename and delete";
  EXPECT_FALSE(h.platform->SignalsHeld());
  ASSERT_FALSE(files.log.empty());
  EXPECT_EQ(files.log.back(), "sync " + h.run.dataDirectory) << "the directory last";
  const auto flush = std::find(files.log.begin(), files.log.end(), "flush");
  const auto firstRename = std::find_if(files.log.begin(), files.log.end(), [](const std::string& s) {
    return s.rfind("rename", 0) == 0 || s.rfind("delete", 0) == 0;
  });
  EXPECT_LT(flush - files.log.begin(), firstRename - files.log.begin()) << "NAME2.NEW flushed first";
}

TEST(RebuildNameTable, RootPlacesGiveSoundTables) {
  const struct {
    const char* label;
    std::vector<StoredName> names;
    std::vector<std::string> records;  // NAME2.NEW after the header
  } cases[] = {
      {"only the root", {{"Name", 1, 1}, {"Gone", 0, 0}}, {TableRecord(0, "Name", 0)}},
      {"two names, the root first",
       {{"Name", 1, 1}, {"Zed", 2, 2}},
       {TableRecord(0, "Name", 2), TableRecord(0, "Zed", 0)}},
      {"the root sorts last",
       {{"Name", 1, 1}, {"Adams", 1, 2}, {"Brown", 1, 3}},
       {TableRecord(3, "Name", 0), TableRecord(0, "Adams", 0), TableRecord(2, "Brown", 0)}},
      // The sort leaves the second NAME before the root; the root is still
      // the record numbered 1, and the second NAME keeps its own number.
      {"a second NAME in use",
       {{"NAME", 1, 1}, {"Zed", 1, 2}, {"Adams", 1, 3}, {"name", 2, 4}, {"Name", 0, 0}},
       {TableRecord(4, "NAME", 2), TableRecord(0, "Zed", 0), TableRecord(0, "Adams", 0),
        TableRecord(3, "name", 0)}},
      {"names that differ only in case",
       {{"Name", 1, 1}, {"SMITH", 1, 2}, {"Smith", 1, 3}, {"smith", 1, 4}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RewriteHarness h;
    h.LoadStore(c.names);
    std::vector<std::string> texts;
    for (const auto& n : c.names) texts.push_back(n.name);
    h.Write("NAME2.DAT", NameTableBytes(texts));
    WriteOtherFiles(h);
    ASSERT_TRUE(RebuildNameTable(h.run).goOn);
    const std::string table = h.Read("NAME2.DAT");
    std::vector<std::string> walked;
    EXPECT_TRUE(WalkTable(table, walked));
    int kept = 0;
    for (const auto& n : c.names) kept += n.useCount > 0;
    EXPECT_EQ(walked.size(), static_cast<size_t>(kept));
    if (c.records.empty()) continue;
    std::string expected = HeaderBytes(21, static_cast<uint32_t>(c.records.size()));
    for (const auto& r : c.records) expected += r;
    EXPECT_EQ(table, expected);
  }
}

int CountScreensWith(const std::vector<std::string>& screens, const std::string& text) {
  return static_cast<int>(std::count_if(screens.begin(), screens.end(), [&](const std::string& s) {
    return s.find(text) != std::string::npos;
  }));
}

TEST(RebuildNameTable, AMissingRootIsAddedWhenANameWasRemoved) {
  RewriteHarness h;
  h.LoadStore({{"Brown", 2, 2}, {"Adams", 0, 0}, {"Young", 1, 3}});
  h.Write("NAME2.DAT", NameTableBytes({"Brown", "Adams", "Young"}));
  WriteOtherFiles(h);
  ASSERT_TRUE(RebuildNameTable(h.run).goOn);
  EXPECT_EQ(h.Read("NAME2.DAT"), HeaderBytes(21, 3) + TableRecord(2, "Name", 3) +
                                     TableRecord(0, "Brown", 0) + TableRecord(0, "Young", 0));
  const auto& screens = h.platform->presented;
  EXPECT_EQ(CountScreensWith(screens, "The root name was not found.  Initiating a detailed search to verify."), 1)
      << "the second search finds the added root at once";
  EXPECT_GE(CountScreensWith(screens, "Root name verified not present."), 1);
  EXPECT_EQ(CountScreensWith(screens, "Root name found!"), 0);
  int sorts = 0;
  for (const auto& s : screens) sorts += s.find("Alphabetizing the names") != std::string::npos;
  EXPECT_GE(sorts, 2) << "the sort runs again";
}

TEST(RebuildNameTable, AMissingRootEndsTheRunWhenNothingWasRemoved) {
  RewriteHarness h;
  h.LoadStore({{"Brown", 2, 2}, {"Young", 1, 3}});
  const std::string table = NameTableBytes({"Brown", "Young"});
  h.Write("NAME2.DAT", table);
  WriteOtherFiles(h);
  const PhaseResult result = RebuildNameTable(h.run);
  EXPECT_FALSE(result.goOn);
  EXPECT_EQ(result.exitStatus, kExitFailed);
  WatchedPlatform& p = *h.platform;
  EXPECT_EQ(p.Row(1), "");
  EXPECT_EQ(p.Row(2), "Root name verified not present.");
  EXPECT_EQ(p.Row(3), "");
  int last = 4;
  while (last < 25 && !p.Row(last).empty()) ++last;
  EXPECT_GT(last, 4) << "the maker's contact lines";
  EXPECT_EQ(p.Row(last), "");
  EXPECT_EQ(p.Row(last + 1), "for corrective action.  Thank you.");
  EXPECT_FALSE(h.Exists("NAME2.NEW"));
  EXPECT_EQ(h.Read("NAME2.DAT"), table);
  EXPECT_EQ(h.Read("INDIV2.DAT"), "old individuals");
  EXPECT_TRUE(h.Exists("INDIV2.NEW"));
  EXPECT_FALSE(h.Exists("NAME2.OLD"));
}

// A table of more names than one block of the writes, numbered out of
// store order: every name lands at its own number, the header counts them.
TEST(WriteNameTable, EveryNameLandsAtItsNumberAcrossBlocks) {
  constexpr int kNames = 9001;
  std::vector<int32_t> numbers(kNames);
  for (int i = 0; i < kNames; ++i) numbers[i] = i + 1;
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(5));
  std::vector<StoredName> stored;
  for (int i = 0; i < kNames; ++i) {
    char text[17];
    std::snprintf(text, sizeof text, i % 3 ? "N%05d" : "Name %d  x", i);
    stored.push_back({text, 1, numbers[i]});
  }
  setenv("QUILLO_CONV_KB", "1024", 1);
  RewriteHarness h;
  unsetenv("QUILLO_CONV_KB");
  h.LoadStore(stored);
  ASSERT_TRUE(WriteNameTable(h.run, kNames).goOn);
  std::string expected(static_cast<size_t>(kNames + 1) * 21, '\0');
  expected.replace(0, 21, HeaderBytes(21, kNames));
  for (int i = 0; i < kNames; ++i)
    expected.replace(static_cast<size_t>(numbers[i]) * 21, 21, TableRecord(0, stored[i].name, 0));
  EXPECT_EQ(h.Read("NAME2.NEW"), expected);
}

TEST(WriteNameTable, RefusesNumbersThatWouldLoseARecord) {
  const struct {
    const char* label;
    std::vector<StoredName> names;
  } cases[] = {
      {"a number taken twice", {{"Name", 1, 1}, {"Adams", 1, 2}, {"Brown", 1, 2}}},
      {"a number beyond the count", {{"Name", 1, 1}, {"Adams", 1, 3}}},
      {"no number", {{"Name", 1, 1}, {"Adams", 1, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RewriteHarness h;
    h.LoadStore(c.names);
    const PhaseResult result = WriteNameTable(h.run, h.run.nameCount);
    EXPECT_FALSE(result.goOn);
    EXPECT_EQ(result.exitStatus, kExitFailed);
    EXPECT_FALSE(h.Exists("NAME2.NEW"));
    ASSERT_FALSE(h.platform->keyScreens.empty());
    EXPECT_NE(h.platform->keyScreens.back().find("have not been changed"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillo::test
