#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names/names.h"
#include "support/test_support.h"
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
