// The sample database tool: what it writes must be a sound PAF database
// that carries the cases the program has to deal with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "names/names.h"
#include "paf/paf.h"
#include "paf/phases.h"
#include "run/run.h"
#include "support/test_support.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunProgram;
using test::TempDir;

const uint8_t* At(const std::string& file, size_t offset) {
  return reinterpret_cast<const uint8_t*>(file.data()) + offset;
}

struct Sample {
  std::string names, individuals, marriages;
};

std::optional<Sample> MakeSample(const TempDir& dir, const std::vector<std::string>& options) {
  if (!fs::exists(test::BinaryDir() + "/paf-sample")) {
    ADD_FAILURE() << "paf-sample is not built in " << test::BinaryDir();
    return std::nullopt;
  }
  std::vector<std::string> args = options;
  args.push_back(dir.Path().string());
  const test::ProcessResult result = RunProgram("paf-sample", args);
  if (result.status != 0) {
    ADD_FAILURE() << "paf-sample failed: " << result.err;
    return std::nullopt;
  }
  return Sample{ReadFileBytes(dir.File(kNameFile)), ReadFileBytes(dir.File(kIndividualFile)),
                ReadFileBytes(dir.File(kMarriageFile))};
}

std::string TreeKey(const std::string& text) {
  std::string key = text.substr(0, 16);
  key.resize(16, ' ');
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

// Every name reachable from record 1 exactly once, in search-tree order.
void ExpectSearchTree(const std::vector<NameTableRecord>& names) {
  const size_t n = names.size() - 1;
  std::vector<bool> seen(n + 1, false);
  struct Visit {
    uint16_t k;
    std::optional<std::string> low, high;
  };
  std::vector<Visit> stack = {{1, std::nullopt, std::nullopt}};
  size_t reached = 0;
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    ASSERT_GE(v.k, 1);
    ASSERT_LE(v.k, n);
    ASSERT_FALSE(seen[v.k]) << "name " << v.k << " reached twice";
    seen[v.k] = true;
    ++reached;
    const std::string key = TreeKey(names[v.k].text);
    if (v.low) {
      ASSERT_GE(key, *v.low) << "name " << v.k;
    }
    if (v.high) {
      ASSERT_LE(key, *v.high) << "name " << v.k;
    }
    if (names[v.k].leftLink) stack.push_back({names[v.k].leftLink, v.low, key});
    if (names[v.k].rightLink) stack.push_back({names[v.k].rightLink, key, v.high});
  }
  EXPECT_EQ(reached, n);
}

TEST(PafSample, WritesASoundDatabaseWithTheCasesThatMatter) {
  TempDir dir("paf-sample");
  const auto sample = MakeSample(dir, {"--seed", "5"});
  ASSERT_TRUE(sample);

  // Default sizes, whole records, counts in the headers.
  const int32_t nameCount = ReadRecordCount(At(sample->names, 0));
  const int32_t individualCount = ReadRecordCount(At(sample->individuals, 0));
  const int32_t marriageCount = ReadRecordCount(At(sample->marriages, 0));
  EXPECT_EQ(nameCount, 300);
  EXPECT_EQ(individualCount, 400);
  EXPECT_EQ(marriageCount, 150);
  EXPECT_EQ(sample->names.size(), 301u * kNameTableRecordSize);
  EXPECT_EQ(sample->individuals.size(), 401u * kIndividualRecordSize);
  EXPECT_EQ(sample->marriages.size(), 151u * kMarriageRecordSize);

  std::vector<NameTableRecord> names(1);
  for (int32_t k = 1; k <= nameCount; ++k) {
    names.push_back(DecodeNameTableRecord(At(sample->names, k * kNameTableRecordSize)));
  }
  EXPECT_EQ(names[1].text, "NAME");
  ExpectSearchTree(names);

  // The name shapes a real table shows.
  bool caseVariants = false, highByte = false, mc = false, mac = false, particle = false,
       hyphen = false, apostrophe = false;
  std::vector<std::string> keys;
  for (size_t k = 1; k < names.size(); ++k) {
    const std::string& t = names[k].text;
    EXPECT_LE(t.size(), 16u);
    keys.push_back(TreeKey(t));
    for (unsigned char c : t) highByte |= c > 127;
    mc |= t.rfind("Mc", 0) == 0;
    mac |= t.rfind("Mac", 0) == 0;
    particle |= t.rfind("van ", 0) == 0 || t.rfind("de la ", 0) == 0;
    hyphen |= t.find('-') != std::string::npos;
    apostrophe |= t.find('\'') != std::string::npos;
  }
  std::sort(keys.begin(), keys.end());
  caseVariants = std::adjacent_find(keys.begin(), keys.end()) != keys.end();
  EXPECT_TRUE(caseVariants && highByte && mc && mac && particle && hyphen && apostrophe)
      << caseVariants << highByte << mc << mac << particle << hyphen << apostrophe;

  // Records: deleted ones, the special packed value, references that name
  // nothing, and names nobody refers to.
  std::vector<int> uses(static_cast<size_t>(nameCount) + 1, 0);
  int deletedIndividuals = 0, deletedMarriages = 0, special = 0, zero = 0, beyond = 0;
  for (int32_t i = 1; i <= individualCount; ++i) {
    const uint8_t* r = At(sample->individuals, static_cast<size_t>(i) * kIndividualRecordSize);
    if (IsDeletedIndividual(r)) {
      ++deletedIndividuals;
      continue;
    }
    for (const PackedFieldSpec& p : IndividualPackedFields) {
      bool isSpecial = r[p.offset + p.width - 1] == 2;
      for (int b = 0; b < p.width - 1; ++b) isSpecial &= r[p.offset + b] == 0;
      special += isSpecial;
    }
    for (int offset : IndividualNameFields) {
      const uint16_t v = DecodeNameNumber(r + offset);
      if (v == 0) {
        ++zero;
      } else if (v > nameCount) {
        ++beyond;
      } else {
        ++uses[v];
      }
    }
  }
  for (int32_t m = 1; m <= marriageCount; ++m) {
    const uint8_t* r = At(sample->marriages, static_cast<size_t>(m) * kMarriageRecordSize);
    if (IsDeletedMarriage(r)) {
      ++deletedMarriages;
      continue;
    }
    for (int offset : MarriageNameFields) {
      const uint16_t v = DecodeNameNumber(r + offset);
      if (v >= 1 && v <= nameCount) ++uses[v];
    }
  }
  const long unused = std::count(uses.begin() + 2, uses.end(), 0);
  EXPECT_GT(deletedIndividuals, 0);
  EXPECT_GT(deletedMarriages, 0);
  EXPECT_GT(special, 0);
  EXPECT_GT(zero, 0);
  EXPECT_GT(beyond, 0);
  EXPECT_GT(unused, 0);
  EXPECT_LT(unused, nameCount / 2);
}

TEST(PafSample, TheSameSeedWritesTheSameBytes) {
  TempDir a("paf-sample"), b("paf-sample"), c("paf-sample");
  const auto first = MakeSample(a, {"--seed", "42", "--names", "500"});
  const auto again = MakeSample(b, {"--names=500", "--seed=42"});
  const auto other = MakeSample(c, {"--seed", "43", "--names", "500"});
  ASSERT_TRUE(first && again && other);
  EXPECT_TRUE(first->names == again->names);
  EXPECT_TRUE(first->individuals == again->individuals);
  EXPECT_TRUE(first->marriages == again->marriages);
  EXPECT_FALSE(first->names == other->names);
  EXPECT_FALSE(first->individuals == other->individuals);
}

TEST(PafSample, TheLargestDatabaseIsATreeAndLoads) {
  TempDir dir("paf-sample");
  const auto sample =
      MakeSample(dir, {"--names", "65535", "--individuals", "65535", "--marriages", "65535"});
  ASSERT_TRUE(sample);
  std::vector<NameTableRecord> names(1);
  for (size_t k = 1; k <= 65535; ++k) {
    names.push_back(DecodeNameTableRecord(At(sample->names, k * kNameTableRecordSize)));
  }
  ExpectSearchTree(names);

  test::Phases phases(dir);
  phases.LoadAndCount();
  const RunState& run = phases.run;
  EXPECT_EQ(run.nameCount, 65535);
  EXPECT_EQ(run.individualCount, 65535);
  EXPECT_EQ(run.marriageCount, 65535);
  NameRecord last;
  ASSERT_EQ(run.stores.GetName(run.nameStore, 65535, last), 0);
  EXPECT_EQ(last.oldNumber, 65535);
}

TEST(PafSample, EmptyTablesAreAllowed) {
  TempDir dir("paf-sample");
  const auto sample = MakeSample(dir, {"--names", "0", "--individuals", "0", "--marriages", "0"});
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->names.size(), static_cast<size_t>(kNameTableRecordSize));
  EXPECT_EQ(ReadRecordCount(At(sample->names, 0)), 0);
  EXPECT_EQ(sample->individuals.size(), static_cast<size_t>(kIndividualRecordSize));
  EXPECT_EQ(sample->marriages.size(), static_cast<size_t>(kMarriageRecordSize));
}

TEST(PafSample, CommandLine) {
  TempDir dir("paf-sample");
  const std::string file = dir.File("plain-file");
  test::WriteFileBytes(file, "x");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // pieces of standard output and error
  } cases[] = {
      {{"--help"}, 0, "usage: paf-sample", ""},
      {{"--version"}, 0, "paf-sample 7.0", ""},
      {{}, 2, "", "usage: paf-sample"},
      {{"--names", "65536", dir.Path().string()}, 2, "", "--names"},
      {{"--individuals", "-1", dir.Path().string()}, 2, "", "--individuals"},
      {{"--marriages", "many", dir.Path().string()}, 2, "", "--marriages"},
      {{"--colour", "red", dir.Path().string()}, 2, "", "unknown option --colour"},
      {{"--seed"}, 2, "", "needs a value"},
      {{dir.Path().string(), dir.Path().string()}, 2, "", "one directory"},
      {{file}, 2, "", file},
      {{file + "/below"}, 2, "", file},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    const test::ProcessResult result = RunProgram("paf-sample", c.args);
    EXPECT_EQ(result.status, c.status) << shown;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << shown << ": " << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << shown << ": " << result.err;
  }
  // None of the failures wrote a file.
  EXPECT_FALSE(fs::exists(dir.File(kNameFile)));
}

}  // namespace
}  // namespace quillo
