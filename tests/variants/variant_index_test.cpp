#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "names/names.h"
#include "paf/paf.h"
#include "support/test_support.h"
#include "variants/look_alike_shape.h"
#include "variants/variants.h"

namespace quillo {
namespace {

struct Name {
  std::string text;
  int32_t uses = 1;
  int16_t mark = 0;
};

// A name store as the editor has it: positions 1..n in the order given.
class StoreFixture {
 public:
  explicit StoreFixture(const std::vector<Name>& names) : platform_(test::MakeHeadless("")), stores(platform_->Mem()) {
    uint8_t zero[kNameRecordSize] = {};
    store = stores.CreateStore(static_cast<int64_t>(names.size()) + 1, kNameRecordSize,
                               Placement::kConventional, zero).handle;
    for (size_t i = 0; i < names.size(); ++i) {
      NameRecord record;
      record.name = PadName(names[i].text);
      record.useCount = names[i].uses;
      record.mark = names[i].mark;
      stores.PutName(store, static_cast<int64_t>(i) + 1, record);
    }
    count = static_cast<int32_t>(names.size());
  }
  std::string Text(int32_t k) const {
    NameRecord record;
    stores.GetName(store, k, record);
    return TrimTrailingSpaces(record.name);
  }
  std::vector<std::string> Texts(const std::vector<LookAlike>& found) const {
    std::vector<std::string> texts;
    for (const LookAlike& l : found) texts.push_back(Text(l.item) + " " + std::to_string(l.edits));
    return texts;
  }

  std::unique_ptr<Platform> platform_;
  StoreSet stores;
  int store = 0;
  int32_t count = 0;
};

TEST(VariantIndex, RanksByFewestEditsThenMostUses) {
  StoreFixture f({{"Jon", 1},      {"Jones", 2},   {"JONSON", 1}, {"Johnsen", 7}, {"Johnson", 4},
                  {"Johnston", 9}, {"Jonhson", 3}, {"NAME", 1},   {"Johnson", 1}, {"Jonsson", 5}});
  VariantIndex index(f.stores, f.store, f.count);
  // Johnson at 5: its twin spelled the same first, then one edit by uses.
  EXPECT_EQ(f.Texts(index.LookAlikesOf(5, 12)),
            (std::vector<std::string>{"Johnson 0", "Johnston 1", "Johnsen 1", "Jonhson 1", "JONSON 1",
                                      "Jonsson 2"}));
  EXPECT_EQ(f.Texts(index.LookAlikesOf(5, 2)), (std::vector<std::string>{"Johnson 0", "Johnston 1"}));
  // Jon is too short for one edit; the root name looks like nothing.
  EXPECT_TRUE(index.LookAlikesOf(1, 12).empty());
  EXPECT_FALSE(index.MayLookAlike(1));
  EXPECT_TRUE(index.LookAlikesOf(8, 12).empty());
}

TEST(VariantIndex, NextWithLookAlikeSkipsWhatCannotBeMerged) {
  // Brown and Browne look alike; Smith and Smyth too, but Smyth is marked
  // for deletion; Adams and Adam, but Adams is unused.
  StoreFixture f({{"Adam", 3},  {"Adams", 0},  {"Brown", 5},          {"Browne", 1}, {"Carter", 2},
                  {"Smith", 4}, {"Smyth", -2, -1}, {"Young", 1}});
  VariantIndex index(f.stores, f.store, f.count);
  EXPECT_EQ(index.NextWithLookAlike(0, 1), 3);
  EXPECT_EQ(index.NextWithLookAlike(3, 1), 4);
  EXPECT_EQ(index.NextWithLookAlike(4, 1), 0);  // Smith's only look-alike is marked
  EXPECT_EQ(index.NextWithLookAlike(9, -1), 4);
  EXPECT_EQ(index.NextWithLookAlike(3, -1), 0);
  // The window still shows the marked and the unused ones.
  EXPECT_EQ(f.Texts(index.LookAlikesOf(6, 12)), (std::vector<std::string>{"Smyth 1"}));
  EXPECT_TRUE(index.LookAlikesOf(6, 12, true).empty());
}

TEST(VariantIndex, FollowsANameRenamedInPlace) {
  StoreFixture f({{"Carter", 2}, {"Karter", 1}, {"Miller", 3}, {"Young", 1}});
  VariantIndex index(f.stores, f.store, f.count);
  EXPECT_EQ(index.NextWithLookAlike(0, 1), 1);
  NameRecord record;
  f.stores.GetName(f.store, 2, record);
  record.name = PadName("Millar");
  f.stores.PutName(f.store, 2, record);
  index.Rename(2);
  EXPECT_EQ(f.Texts(index.LookAlikesOf(3, 12)), (std::vector<std::string>{"Millar 1"}));
  EXPECT_TRUE(index.LookAlikesOf(1, 12).empty());
  EXPECT_EQ(index.NextWithLookAlike(0, 1), 2);
}

// The index finds each name's look-alikes without comparing all pairs; a
// name it passes over for F3 must have none when every pair is compared.
TEST(VariantIndex, MissesNoNameThatHasALookAlike) {
  std::vector<Name> names;
  const char* words[] = {"Anna",   "Anne",    "Hanna",  "Ana",     "Annie",   "Marie",  "Maria",
                         "Mary",   "Smith",   "Smyth",  "Schmidt", "Schmitt", "Meyer",  "Maier",
                         "Mayer",  "Meier",   "Henry VII", "Henry VIII", "Henri VII", "Louis",
                         "Lewis",  "Ludwig",  "Karl",   "Carl",    "Charles", "M\x81ller", "Mueller",
                         "Muller", "Olsen",   "Olson",  "Ohlsson", "Peter",   "Pieter", "Petr",
                         "Pierre", "O'Neil",  "ONeill", "Jean Luc", "Jean-Luc", "Smith1", "Smith2",
                         "XIII",   "VIII",    "Tudor",  "Stuart",  "Stewart", "Plantagenet"};
  for (const char* w : words) names.push_back({w, 1});
  StoreFixture f(names);
  VariantIndex index(f.stores, f.store, f.count);
  for (int32_t a = 1; a <= f.count; ++a) {
    bool alike = false;
    for (int32_t b = 1; b <= f.count && !alike; ++b)
      alike = a != b && LookAlikeEdits(f.Text(a), f.Text(b)) >= 0;
    EXPECT_EQ(index.MayLookAlike(a) && !index.LookAlikesOf(a, 1).empty(), alike) << f.Text(a);
  }
}

// The names of a database paf-sample writes, in NAME2.DAT's order, with
// uses and marks of every kind spread over them, so that ties of edits
// and uses, unused and marked names all occur.
std::vector<Name> SampleNames(const std::vector<std::string>& options) {
  const test::TempDir dir("variants");
  std::vector<std::string> args = options;
  args.push_back(dir.Path().string());
  const test::ProcessResult result = test::RunProgram("paf-sample", args);
  if (result.status != 0) {
    ADD_FAILURE() << "paf-sample failed: " << result.err;
    return {};
  }
  const std::string file = test::ReadFileBytes(dir.File(kNameFile));
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  const int32_t count = ReadRecordCount(bytes);
  std::vector<Name> names;
  for (int32_t k = 1; k <= count && static_cast<size_t>(k + 1) * kNameTableRecordSize <= file.size(); ++k) {
    Name name{DecodeNameTableRecord(bytes + static_cast<size_t>(k) * kNameTableRecordSize).text,
              static_cast<int32_t>(k * 7919 % 5) - 1, 0};
    if (k % 11 == 0) name.mark = -1;
    names.push_back(name);
  }
  return names;
}

// Every name compared with every other by the rule: what the index must
// answer, found the slow way.
class EveryNameScan {
 public:
  explicit EveryNameScan(const StoreFixture& f) : f_(f), names_(static_cast<size_t>(f.count) + 1) {
    for (int32_t k = 1; k <= f.count; ++k) {
      NameRecord record;
      f.stores.GetName(f.store, k, record);
      names_[static_cast<size_t>(k)].uses = std::abs(static_cast<int64_t>(record.useCount));
      names_[static_cast<size_t>(k)].usable = record.useCount > 0 && record.mark != -1;
      Describe(k);
    }
  }
  void Describe(int32_t k) { names_[static_cast<size_t>(k)].shape = DescribeName(f_.Text(k)); }

  // Fewest edits first, then most uses, then list order.
  std::vector<LookAlike> LookAlikesOf(int32_t k, size_t limit, bool usableOnly) const {
    std::vector<std::tuple<int, int64_t, int32_t>> found;
    const ShapeView subject = ViewOf(names_[static_cast<size_t>(k)].shape);
    for (int32_t j = 1; j <= f_.count; ++j) {
      const Known& other = names_[static_cast<size_t>(j)];
      if (j == k || (usableOnly && !other.usable)) continue;
      const int edits = CompareShapes(subject, ViewOf(other.shape));
      if (edits >= 0) found.emplace_back(edits, -other.uses, j);
    }
    std::sort(found.begin(), found.end());
    if (found.size() > limit) found.resize(limit);
    std::vector<LookAlike> result;
    for (const auto& [edits, uses, j] : found) result.push_back({j, edits});
    return result;
  }
  bool Usable(int32_t k) const { return names_[static_cast<size_t>(k)].usable; }

 private:
  struct Known {
    NameShape shape;
    int64_t uses = 0;
    bool usable = false;
  };
  const StoreFixture& f_;
  std::vector<Known> names_;
};

void ExpectSameAsScan(const StoreFixture& f, const VariantIndex& index, const EveryNameScan& scan,
                      const std::string& where) {
  auto same = [&f](const std::vector<LookAlike>& a, const std::vector<LookAlike>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const LookAlike& x, const LookAlike& y) { return x.item == y.item && x.edits == y.edits; });
  };
  int32_t stop = 0;  // where F3 from the top stopped last
  int differences = 0;
  for (int32_t k = 1; k <= f.count && differences < 5; ++k) {
    const std::vector<LookAlike> all = scan.LookAlikesOf(k, std::numeric_limits<size_t>::max(), false);
    const std::vector<LookAlike> usable = scan.LookAlikesOf(k, 1, true);
    const std::vector<LookAlike> window(all.begin(), all.begin() + static_cast<long>(std::min<size_t>(all.size(), 12)));
    const std::vector<std::tuple<size_t, bool, const std::vector<LookAlike>*>> asked = {
        {std::numeric_limits<size_t>::max(), false, &all}, {12, false, &window}, {1, true, &usable}};
    for (const auto& [limit, usableOnly, expected] : asked) {
      const std::vector<LookAlike> got = index.LookAlikesOf(k, limit, usableOnly);
      if (same(got, *expected)) continue;
      ++differences;
      ADD_FAILURE() << where << ": look-alikes of " << k << " \"" << f.Text(k) << "\" ("
                    << (limit == std::numeric_limits<size_t>::max() ? "all" : "up to " + std::to_string(limit))
                    << (usableOnly ? ", usable only" : "") << ")\n  index: " << testing::PrintToString(f.Texts(got))
                    << "\n  every name: " << testing::PrintToString(f.Texts(*expected));
    }
    if (scan.Usable(k) && !usable.empty()) {
      EXPECT_EQ(index.NextWithLookAlike(stop, 1), k) << where << ": F3 after " << stop;
      stop = k;
    }
  }
  if (differences == 0) {
    EXPECT_EQ(index.NextWithLookAlike(stop, 1), 0) << where << ": F3 past " << stop;
  }
}

// The index looks up only the names that can look alike; it must give what
// comparing every name with every other gives, for every name, before and
// after names are renamed in the run.
TEST(VariantIndex, AnswersAsAScanOfEveryName) {
  std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
      {"synthetic", {"--seed", "3", "--names", "4000", "--individuals", "10", "--marriages", "0"}}};
  for (const char* sample : {"binder_de", "kennedy", "royal92", "tudor_legacy"})
    tables.push_back({sample, {"--gedcom", test::SourceDir() + "/tests/data/" + sample + ".ged.gz"}});
  for (const auto& [where, options] : tables) {
    StoreFixture f(SampleNames(options));
    ASSERT_GT(f.count, 50) << where;
    VariantIndex index(f.stores, f.store, f.count);
    EveryNameScan scan(f);
    ExpectSameAsScan(f, index, scan, where);

    // Renamed as a user would: to another name's spelling, to one letter
    // off another name, to a letter no name holds, to nothing alike, to
    // no letter at all, and once more.
    const int32_t n = f.count;
    const std::vector<std::pair<int32_t, std::string>> renames = {
        {2, f.Text(n)},
        {n / 3, f.Text(n / 2) + "e"},
        {n / 2, f.Text(n / 3).substr(1)},
        {n - 1, "Q" + f.Text(5)},
        {7, f.Text(8).substr(0, f.Text(8).size() / 2) + "#9"},
        {n / 4, "Xqzvwj"},
        {n / 4 + 1, "Xqzvwk"},
        {n / 2 + 1, f.Text(n / 2 + 2)},
        {n / 2 + 2, "Zzyqx"},
        {n / 2 + 3, "?."},
        {2, f.Text(3)},  // renamed twice
    };
    for (const auto& [k, text] : renames) {
      NameRecord record;
      f.stores.GetName(f.store, k, record);
      record.name = PadName(text.substr(0, 17));
      f.stores.PutName(f.store, k, record);
      index.Rename(k);
      scan.Describe(k);
    }
    ExpectSameAsScan(f, index, scan, where + " renamed");
  }
}

TEST(LookAlikeGroups, EachNameOnceLargestFirst) {
  // Brun sounds unlike Brown (the W is heard), and Carter is alone.
  StoreFixture f({{"Brown", 5}, {"Browne", 9}, {"Brun", 1}, {"Carter", 1}, {"Smith", 2},
                  {"Smithe", 1}, {"Smyth", 3}, {"Smythe", 1}});
  VariantIndex index(f.stores, f.store, f.count);
  std::vector<std::vector<std::string>> groups;
  for (const auto& group : LookAlikeGroups(index, f.stores, f.store)) {
    std::vector<std::string> texts;
    for (int32_t k : group) texts.push_back(f.Text(k));
    groups.push_back(texts);
  }
  EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"Smyth", "Smith", "Smythe", "Smithe"},
                                                          {"Browne", "Brown"}}));
}

}  // namespace
}  // namespace quillo
