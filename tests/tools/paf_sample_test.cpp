// The sample database tool: what it writes must be a sound PAF database
// that carries the cases the program has to deal with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "names/names.h"
#include "paf/paf.h"
#include "loading/phases.h"
#include "run/run.h"
#include "support/file_size_limit.h"
#include "support/test_support.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::RunProgram;
using test::TempDir;

// Gives the decoders the unsigned bytes they read. No bounds are checked, so the file must reach
// past the offset, and the pointer is good only while the string lives and is unchanged.
const uint8_t* At(const std::string& file, size_t offset) {
  return reinterpret_cast<const uint8_t*>(file.data()) + offset;
}

// Whole files as bytes. In each, the header takes the room of one record, so record k starts at k
// times the record size and numbering starts at 1.
struct Sample {
  std::string names, individuals, marriages;
};

// Runs the tool on `dir` and reads back what it wrote. A failure is recorded here and returned as
// nullopt, so the caller must still stop before using the value. Warnings of a run that ends with
// status 0 are not looked at; tests of warnings call RunProgram themselves.
std::optional<Sample> MakeSample(const TempDir& dir, const std::vector<std::string>& options) {
  // Tested first so that a tool left out of the build is reported as such and not as a failed run.
  if (!fs::exists(test::ProgramFile("paf-sample"))) {
    ADD_FAILURE() << "paf-sample is not built in " << test::BinaryDir();
    return std::nullopt;
  }
  std::vector<std::string> args = options;
  // The directory follows the options, as the tool's one argument that belongs to no option.
  args.push_back(dir.Path().string());
  const test::ProcessResult result = RunProgram("paf-sample", args);
  if (result.status != 0) {
    ADD_FAILURE() << "paf-sample failed: " << result.err;
    return std::nullopt;
  }
  return Sample{ReadFileBytes(dir.File(kNameFile)), ReadFileBytes(dir.File(kIndividualFile)),
                ReadFileBytes(dir.File(kMarriageFile))};
}

// The form in which names are ordered: 16 bytes, padded with blanks, a to z raised. "Smith" and
// "SMITH" give the same key, and "Ann" sorts before "Anna" because a blank is below any letter.
// Bytes above 127 stay as they are.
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
  // Entry 0 is a placeholder, so the records are 1 to n. At least one record is needed: with n at
  // 0 the visit to the root fails the range check.
  const size_t n = names.size() - 1;
  std::vector<bool> seen(n + 1, false);
  // A record still to be visited, with the bounds its key inherits from the records above it. No
  // value means no bound on that side.
  struct Visit {
    uint16_t k;
    std::optional<std::string> low, high;
  };
  // A stack of its own instead of recursion, so that even a tree that is one long chain of 65535
  // names cannot exhaust the call stack.
  std::vector<Visit> stack = {{1, std::nullopt, std::nullopt}};
  size_t reached = 0;
  while (!stack.empty()) {
    const Visit v = stack.back();
    stack.pop_back();
    // The range is tested before the number is used as an index. An ASSERT leaves this function
    // alone; the calling test goes on.
    ASSERT_GE(v.k, 1);
    ASSERT_LE(v.k, n);
    // Catches a record with two parents and also a circle of links, which would otherwise keep the
    // loop going for good.
    ASSERT_FALSE(seen[v.k]) << "name " << v.k << " reached twice";
    seen[v.k] = true;
    ++reached;
    const std::string key = TreeKey(names[v.k].text);
    // The bounds are inclusive because names that differ in case alone have equal keys, and an
    // equal key is accepted on either side of its parent.
    if (v.low) {
      ASSERT_GE(key, *v.low) << "name " << v.k;
    }
    if (v.high) {
      ASSERT_LE(key, *v.high) << "name " << v.k;
    }
    // A left child keeps the low bound and gets this key as its high one; a right child the
    // reverse. Under a root NAME, a left child ADAMS must be at most NAME, and the right child of
    // ADAMS must lie from ADAMS to NAME.
    if (names[v.k].leftLink) stack.push_back({names[v.k].leftLink, v.low, key});
    if (names[v.k].rightLink) stack.push_back({names[v.k].rightLink, key, v.high});
  }
  // No record is counted twice, so equality means that none is cut off from the root.
  EXPECT_EQ(reached, n);
}

TEST(PafSample, WritesASoundDatabaseWithTheCasesThatMatter) {
  TempDir dir("paf-sample");
  // The seed is fixed so that the counts of cases below come out the same on every run of the same
  // tool.
  const auto sample = MakeSample(dir, {"--seed", "5"});
  ASSERT_TRUE(sample);

  // Default sizes, whole records, counts in the headers.
  const int32_t nameCount = ReadRecordCount(At(sample->names, 0));
  const int32_t individualCount = ReadRecordCount(At(sample->individuals, 0));
  const int32_t marriageCount = ReadRecordCount(At(sample->marriages, 0));
  EXPECT_EQ(nameCount, 300);
  EXPECT_EQ(individualCount, 400);
  EXPECT_EQ(marriageCount, 150);
  // 300 names and the header make 301 record lengths; the other two files follow the same rule. A
  // partial record at the end would break the equality.
  EXPECT_EQ(sample->names.size(), 301u * kNameTableRecordSize);
  EXPECT_EQ(sample->individuals.size(), 401u * kIndividualRecordSize);
  EXPECT_EQ(sample->marriages.size(), 151u * kMarriageRecordSize);

  // The placeholder lets a NameNumber index the vector directly.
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
    // The loop variable is unsigned because plain char may be signed, and then no byte would
    // compare above 127.
    for (unsigned char c : t) highByte |= c > 127;
    // rfind from position 0 can match at the start alone, so this is a prefix test. "MacDonald"
    // sets `mac` and not `mc`.
    mc |= t.rfind("Mc", 0) == 0;
    mac |= t.rfind("Mac", 0) == 0;
    particle |= t.rfind("van ", 0) == 0 || t.rfind("de la ", 0) == 0;
    hyphen |= t.find('-') != std::string::npos;
    apostrophe |= t.find('\'') != std::string::npos;
  }
  // Sorting brings equal keys together, so one look at neighbours finds a pair such as "Smith" and
  // "SMITH".
  std::sort(keys.begin(), keys.end());
  caseVariants = std::adjacent_find(keys.begin(), keys.end()) != keys.end();
  // The flags are printed in the order of the condition, so a 0 in the failure message shows by
  // its place which shape is missing.
  EXPECT_TRUE(caseVariants && highByte && mc && mac && particle && hyphen && apostrophe)
      << caseVariants << highByte << mc << mac << particle << hyphen << apostrophe;

  // Records: deleted ones, the special packed value, references that name
  // nothing, and names nobody refers to.
  std::vector<int> uses(static_cast<size_t>(nameCount) + 1, 0);
  int deletedIndividuals = 0, deletedMarriages = 0, special = 0, zero = 0, beyond = 0;
  for (int32_t i = 1; i <= individualCount; ++i) {
    const uint8_t* r = At(sample->individuals, static_cast<size_t>(i) * kIndividualRecordSize);
    // Fields of a deleted record are passed over: a name that just deleted records refer to counts
    // as unused below.
    if (IsDeletedIndividual(r)) {
      ++deletedIndividuals;
      continue;
    }
    for (const PackedFieldSpec& p : IndividualPackedFields) {
      // The special value has 2 in its last byte and 0 in those before it; a field three bytes
      // wide would read 00 00 02. A real value ending in 2 is told apart by its other bytes.
      bool isSpecial = r[p.offset + p.width - 1] == 2;
      for (int b = 0; b < p.width - 1; ++b) isSpecial &= r[p.offset + b] == 0;
      special += isSpecial;
    }
    for (int offset : IndividualNameFields) {
      // A reference falls into one of three cases: 0 is no name, a number above the table's count
      // names nothing, the rest are uses. With 300 names, 300 is a use and 301 is beyond. The
      // second case must be split off before `uses` is indexed.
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
      // For marriages just the uses matter; empty references and those beyond the table are
      // counted from the individuals. The range test again guards the index.
      if (v >= 1 && v <= nameCount) ++uses[v];
    }
  }
  // Starts at entry 2 to leave out the placeholder and record 1, the "NAME" entry, which would
  // distort the count of unused names.
  const long unused = std::count(uses.begin() + 2, uses.end(), 0);
  EXPECT_GT(deletedIndividuals, 0);
  EXPECT_GT(deletedMarriages, 0);
  EXPECT_GT(special, 0);
  EXPECT_GT(zero, 0);
  EXPECT_GT(beyond, 0);
  EXPECT_GT(unused, 0);
  // Unused names must exist but stay the smaller part: fewer than 150 of the 300.
  EXPECT_LT(unused, nameCount / 2);
}

TEST(PafSample, TheSameSeedWritesTheSameBytes) {
  TempDir a("paf-sample"), b("paf-sample"), c("paf-sample");
  const auto first = MakeSample(a, {"--seed", "42", "--names", "500"});
  // The same values as the first run, given in the other order and with "=" instead of a separate
  // argument, so equal bytes also show that both spellings mean the same.
  const auto again = MakeSample(b, {"--names=500", "--seed=42"});
  // Differs from the first run in the seed alone, so a difference in the bytes can come from
  // nothing else.
  const auto other = MakeSample(c, {"--seed", "43", "--names", "500"});
  ASSERT_TRUE(first && again && other);
  EXPECT_TRUE(first->names == again->names);
  EXPECT_TRUE(first->individuals == again->individuals);
  EXPECT_TRUE(first->marriages == again->marriages);
  EXPECT_FALSE(first->names == other->names);
  EXPECT_FALSE(first->individuals == other->individuals);
}

// 65535 is the largest number a 16-bit reference can hold, so this is where a counter or index one
// bit too small would show.
TEST(PafSample, TheLargestDatabaseIsATreeAndLoads) {
  TempDir dir("paf-sample");
  const auto sample =
      MakeSample(dir, {"--names", "65535", "--individuals", "65535", "--marriages", "65535"});
  ASSERT_TRUE(sample);
  std::vector<NameTableRecord> names(1);
  // The counter must be wider than 16 bits: a 16-bit one would wrap from 65535 to 0 and never end
  // the loop.
  for (size_t k = 1; k <= 65535; ++k) {
    names.push_back(DecodeNameTableRecord(At(sample->names, k * kNameTableRecordSize)));
  }
  ExpectSearchTree(names);

  test::Phases phases(dir);
  // Has the program's own loading take in the files, after the tree was checked from the raw
  // bytes, so a fault in the one is not hidden by the other.
  phases.LoadAndCount();
  const RunState& run = phases.run;
  EXPECT_EQ(run.nameCount, 65535);
  EXPECT_EQ(run.individualCount, 65535);
  EXPECT_EQ(run.marriageCount, 65535);
  NameRecord last;
  // The store has an element 0 as well, hence 65536 for 65535 names. It is an ASSERT because the
  // next line reads the last element.
  ASSERT_EQ(run.stores.StoreElementCount(run.nameStore), 65536);
  run.stores.GetName(run.nameStore, 65535, last);
  EXPECT_EQ(last.oldNumber, 65535);
}

TEST(PafSample, EmptyTablesAreAllowed) {
  TempDir dir("paf-sample");
  const auto sample = MakeSample(dir, {"--names", "0", "--individuals", "0", "--marriages", "0"});
  ASSERT_TRUE(sample);
  // With no names even the "NAME" record is absent: the file is the header alone, one record long,
  // with a count of 0.
  EXPECT_EQ(sample->names.size(), static_cast<size_t>(kNameTableRecordSize));
  EXPECT_EQ(ReadRecordCount(At(sample->names, 0)), 0);
  EXPECT_EQ(sample->individuals.size(), static_cast<size_t>(kIndividualRecordSize));
  EXPECT_EQ(sample->marriages.size(), static_cast<size_t>(kMarriageRecordSize));
}

TEST(PafSample, CommandLine) {
  TempDir dir("paf-sample");
  const std::string file = dir.File("plain-file");
  // A plain file given where a directory is expected. Below, both the file itself and a path under
  // it must be refused by name.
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
    // An empty expected piece is found in any text, so "" in a case makes no demand on that
    // stream. The status is compared exactly.
    EXPECT_NE(result.out.find(c.out), std::string::npos) << shown << ": " << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << shown << ": " << result.err;
  }
  // None of the failures wrote a file.
  EXPECT_FALSE(fs::exists(dir.File(kNameFile)));
}

// --- Databases from GEDCOM files ---------------------------------------------

// A genealogy the project carries in tests/data (or one in $QUILLO_SAMPLES), gzipped.
std::string SampleGzip(const std::string& name) {
  // The variable replaces the whole tests/data directory, so a directory set there must hold the
  // files under the same names.
  const char* samples = std::getenv("QUILLO_SAMPLES");
  return (samples ? std::string(samples) : test::SourceDir() + "/tests/data") + "/" + name +
         ".ged.gz";
}

// The same gunzipped into `dir` by gzip itself.
std::string SampleGedcom(const TempDir& dir, const std::string& name) {
  const std::string source = SampleGzip(name);
  const std::string target = dir.File(name + ".ged");
  const std::string command = "gzip -dc '" + source + "' > '" + target + "'";
  // The source is looked for first, so gzip is not started for a file that is absent. An empty
  // result stands for either failure, and callers must test it before passing it on.
  if (!fs::exists(source) || std::system(command.c_str()) != 0) return {};
  return target;
}

// Entry 0 stays "", the text of "no name", so a NameNumber read from a record can be used as the
// index.
std::vector<std::string> NameTexts(const std::string& names) {
  std::vector<std::string> texts(1);
  const int32_t count = ReadRecordCount(At(names, 0));
  for (int32_t k = 1; k <= count; ++k) {
    texts.push_back(DecodeNameTableRecord(At(names, static_cast<size_t>(k) * kNameTableRecordSize)).text);
  }
  return texts;
}

// The texts of one individual's (or marriage's) name fields; "" for 0.
std::vector<std::string> FieldTexts(const Sample& sample, const std::vector<std::string>& texts,
                                    bool individual, size_t record) {
  std::vector<std::string> out;
  const std::string& file = individual ? sample.individuals : sample.marriages;
  const size_t size = individual ? kIndividualRecordSize : kMarriageRecordSize;
  const uint8_t* r = At(file, record * size);
  // A number beyond the table gives "?" instead of a read past the vector, so a bad reference
  // shows up in the comparison as a wrong text.
  auto add = [&](int offset) {
    const uint16_t v = DecodeNameNumber(r + offset);
    out.push_back(v < texts.size() ? texts[v] : "?");
  };
  if (individual) {
    for (int offset : IndividualNameFields) add(offset);
  } else {
    for (int offset : MarriageNameFields) add(offset);
  }
  return out;
}

// Lets a test write the leading fields and leave the rest empty: {"Smith", "Ann"} with a count of
// 24 gets 22 empty texts. Individuals have 24 name fields here and marriages 5.
std::vector<std::string> Fields(std::initializer_list<std::string> first, size_t count) {
  std::vector<std::string> out(first);
  out.resize(count);
  return out;
}

// A text as UTF-16 (only code points below U+10000), little- or big-endian.
std::string Utf16(const std::u32string& text, bool bigEndian) {
  std::string out;
  for (const char32_t c : text) {
    // The code point is split into two bytes whose order the flag decides: U+00FC is FC 00
    // little-endian and 00 FC big-endian. No byte order mark is added; a test that wants one puts
    // it in front.
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}
// Widens byte by byte, which is right for ASCII alone; a text with other letters needs the
// overload above.
std::string Utf16(const std::string& ascii, bool bigEndian) {
  return Utf16(std::u32string(ascii.begin(), ascii.end()), bigEndian);
}

TEST(PafSampleGedcom, TheTwoGenealogiesBecomeSoundDatabases) {
  struct Case {
    std::string sample;
    int32_t people, families;
    size_t person;                       // one individual, 1-based
    std::vector<std::string> fields;     // its first name fields
  } cases[] = {
      // The underscore of a PAF 2.2 export joins the words of one field.
      {"royal92", 3010, 1422, 1,
       {"Hanover", "Victoria", "", "", "Queen of England", "Kensington", "Palace", "London", "England"}},
      {"royal92", 3010, 1422, 4, {"Wettin", "Edward VII", "", "", "King of England"}},
      // A suffix after the surname is the title; an empty place level of a
      // five-level place goes, so the country stays the fourth.
      {"kennedy", 208, 75, 3,
       {"Kennedy", "Joseph", "Patrick", "", "Jr.", "Hull", "Plymouth County", "MA", "USA"}},
      {"kennedy", 208, 75, 5, {"Kennedy", "Rosemary", "(Rose Marie)", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample + " person " + std::to_string(c.person));
    // `unpacked` serves twice: the plain GEDCOM file goes there, and so does the database made
    // from it.
    TempDir dir("paf-sample"), unpacked("paf-sample");
    const std::string gedcom = SampleGedcom(unpacked, c.sample);
    ASSERT_FALSE(gedcom.empty()) << "the sample " << c.sample << " is missing";
    // The gzipped file gives what gzip's own unpacking gives.
    const auto sample = MakeSample(dir, {"--gedcom", SampleGzip(c.sample)});
    const auto fromPlain = MakeSample(unpacked, {"--gedcom", gedcom});
    ASSERT_TRUE(sample && fromPlain);
    // Byte equality of the three files compares the tool's own unpacking with gzip's, without any
    // decoding that could hide a difference.
    EXPECT_TRUE(sample->names == fromPlain->names && sample->individuals == fromPlain->individuals &&
                sample->marriages == fromPlain->marriages);
    EXPECT_EQ(ReadRecordCount(At(sample->individuals, 0)), c.people);
    EXPECT_EQ(ReadRecordCount(At(sample->marriages, 0)), c.families);
    EXPECT_EQ(sample->individuals.size(), static_cast<size_t>(c.people + 1) * kIndividualRecordSize);
    EXPECT_EQ(sample->marriages.size(), static_cast<size_t>(c.families + 1) * kMarriageRecordSize);

    const std::vector<std::string> texts = NameTexts(sample->names);
    // An ASSERT because entry 1 is read next and the tree check needs a record to start from.
    ASSERT_GT(texts.size(), 2u);
    EXPECT_EQ(texts[1], "NAME");
    std::vector<NameTableRecord> records(1);
    for (size_t k = 1; k < texts.size(); ++k) {
      records.push_back(DecodeNameTableRecord(At(sample->names, k * kNameTableRecordSize)));
    }
    ExpectSearchTree(records);
    // One record per distinct text, none longer than a name field, none
    // empty or with blanks around it.
    std::vector<std::string> sorted(texts.begin() + 1, texts.end());
    std::sort(sorted.begin(), sorted.end());
    // No neighbours equal after sorting means no text is stored twice. The comparison minds case,
    // so "Smith" beside "SMITH" would be allowed.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (const std::string& t : sorted) {
      EXPECT_TRUE(!t.empty() && t.size() <= 16 && t.front() != ' ' && t.back() != ' ') << "'" << t << "'";
    }
    std::vector<std::string> fields = FieldTexts(*sample, texts, true, c.person);
    // Cut to the fields the case lists, so what follows them is not compared. The person's later
    // events are outside this check.
    fields.resize(c.fields.size());
    EXPECT_EQ(fields, c.fields);

    // A second program reads the result, so the tests' own view of the format is not the sole
    // judge of it.
    const test::ProcessResult check = RunProgram("quillo-check", {dir.Path().string()});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("sound"), std::string::npos) << check.out;
  }
}

TEST(PafSampleGedcom, PeopleFamiliesAndTheirPlacesAreKeptInTheirFields) {
  TempDir dir("paf-sample");
  const std::string gedcom = dir.File("small.ged");
  // The family stands before its people, so its pointers refer to records not yet read. The people
  // bring more than three given names, an empty surname, a second NAME, a suffix beside a TITL, a
  // place level too many, one too long, and a child without a name.
  test::WriteFileBytes(gedcom,
                       "0 HEAD\r\n1 CHAR ASCII\r\n"
                       "0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 WIFE @I2@\r\n1 CHIL @I3@\r\n1 CHIL @I4@\r\n"
                       "1 MARR\r\n2 DATE 1 JAN 1900\r\n2 PLAC Windsor,,Berkshire,England\r\n"
                       "0 @I1@ INDI\r\n1 NAME John Henry Albert Edward /Smith/\r\n1 SEX M\r\n1 FAMS @F1@\r\n"
                       "1 DEAT\r\n2 PLAC Boston, , Suffolk County, MA, USA\r\n"
                       "0 @I2@ INDI\r\n1 NAME Mary_of_Teck //\r\n1 NAME Other /Name/\r\n1 TITL Queen\r\n"
                       "1 SEX F\r\n1 FAMS @F1@\r\n1 BURI\r\n2 PLAC Frogmore\r\n"
                       "0 @I3@ INDI\r\n1 NAME Ann  /Smith/  III\r\n1 TITL Lady\r\n1 FAMC @F1@\r\n"
                       "1 CHR\r\n2 PLAC A Very Long Place Name Indeed,Kent\r\n"
                       "0 @I4@ INDI\r\n1 FAMC @F1@\r\n"
                       "0 TRLR\r\n");
  const auto sample = MakeSample(dir, {"--gedcom", gedcom});
  ASSERT_TRUE(sample);
  const std::vector<std::string> texts = NameTexts(sample->names);
  // In the order the texts first appear, people before families.
  EXPECT_EQ(texts, (std::vector<std::string>{"", "NAME", "Smith", "John", "Henry", "Albert Edward",
                                             "Boston", "Suffolk County", "MA", "USA", "Mary of Teck",
                                             "Queen", "Frogmore", "Ann", "III", "A Very Long Plac",
                                             "Kent", "Windsor", "Berkshire", "England"}));
  // The first two given names take a field each and the rest share the third: "Albert Edward". The
  // place of death starts at field 13; its blank second level is dropped because five levels must
  // fit four fields.
  EXPECT_EQ(FieldTexts(*sample, texts, true, 1),
            Fields({"Smith", "John", "Henry", "Albert Edward", "", "", "", "", "", "", "", "", "",
                    "Boston", "Suffolk County", "MA", "USA"},
                   24));
  // The first NAME wins, so "Other" and "Name" reach neither this record nor the name table. The
  // TITL fills the title at field 4, and the burial place starts at field 17.
  EXPECT_EQ(FieldTexts(*sample, texts, true, 2),
            Fields({"", "Mary of Teck", "", "", "Queen", "", "", "", "", "", "", "", "", "", "", "",
                    "", "Frogmore"},
                   24));
  // The suffix III takes the title field ahead of the TITL, so "Lady" is stored nowhere. The first
  // place level is cut to 16 bytes, which ends it at "Plac".
  EXPECT_EQ(FieldTexts(*sample, texts, true, 3),
            Fields({"Smith", "Ann", "", "", "III", "", "", "", "", "A Very Long Plac", "Kent"}, 24));
  EXPECT_EQ(FieldTexts(*sample, texts, true, 4), Fields({}, 24));
  // This place has just four levels, so its empty one is kept and Berkshire stays third; compare
  // the place of death above, where the empty level had to go.
  EXPECT_EQ(FieldTexts(*sample, texts, false, 1), Fields({"Windsor", "", "Berkshire", "England"}, 5));
  // The family links: husband, wife and first child; each spouse's own
  // family, each child's parents and next sibling; the sex.
  const uint8_t* m = At(sample->marriages, kMarriageRecordSize);
  // DecodeNameNumber serves here as a plain reader of 16-bit numbers. In a marriage, husband, wife
  // and first child are at offsets 0, 2 and 4.
  EXPECT_EQ(DecodeNameNumber(m + 0), 1);
  EXPECT_EQ(DecodeNameNumber(m + 2), 2);
  EXPECT_EQ(DecodeNameNumber(m + 4), 3);
  const uint8_t* john = At(sample->individuals, kIndividualRecordSize);
  const uint8_t* ann = At(sample->individuals, 3 * kIndividualRecordSize);
  // In an individual, offset 74 is the person's own family, 76 the parents' family, 78 the next
  // sibling and 90 the sex. ChildChain below follows the same sibling link.
  EXPECT_EQ(DecodeNameNumber(john + 74), 1);
  EXPECT_EQ(DecodeNameNumber(ann + 76), 1);
  // Ann is individual 3 and the next CHIL is individual 4, so the order of the CHIL lines becomes
  // the chain of siblings.
  EXPECT_EQ(DecodeNameNumber(ann + 78), 4);
  EXPECT_EQ(john[90], 'M');
  EXPECT_FALSE(IsDeletedIndividual(ann));
}

TEST(PafSampleGedcom, GzippedInputIsUnpackedAndDamageIsRefused) {
  TempDir dir("paf-sample");
  const std::string plain = dir.File("plain.ged");
  std::string text = "0 HEAD\n1 CHAR ASCII\n";
  for (int i = 1; i <= 300; ++i) {
    // The remainders give 37 given names, 11 surnames and 7 towns over 300 people, so the text
    // repeats enough to compress well yet is not one block repeated.
    text += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME Person" + std::to_string(i % 37) + " /Smith" +
            std::to_string(i % 11) + "/\n1 BIRT\n2 PLAC Town" + std::to_string(i % 7) + ",Kent,England\n";
  }
  text += "0 TRLR\n";
  test::WriteFileBytes(plain, text);
  // The uncompressed file sets the result that the three good archives must reproduce.
  const auto expected = MakeSample(dir, {"--gedcom", plain});
  ASSERT_TRUE(expected);
  // Python's gzip writes stored blocks at level 0, a fixed code for a few
  // bytes and codes of its own for many; two members are one content.
  const std::string python =
      "import gzip,sys; d=open(sys.argv[1],'rb').read(); w=lambda n,b: open(n,'wb').write(b); "
      "w(sys.argv[2]+'/stored.gz', gzip.compress(d, 0)); "
      "w(sys.argv[2]+'/dynamic.gz', gzip.compress(d, 9)); "
      "w(sys.argv[2]+'/members.gz', gzip.compress(d[:10], 9) + gzip.compress(d[10:], 1)); "
      "g=bytearray(gzip.compress(d, 9)); g[-8]^=1; w(sys.argv[2]+'/crc.gz', bytes(g)); "
      "g=bytearray(gzip.compress(d, 9)); g[-4]^=1; w(sys.argv[2]+'/size.gz', bytes(g)); "
      "w(sys.argv[2]+'/cut.gz', gzip.compress(d, 9)[:-20]); "
      "g=bytearray(gzip.compress(d, 9)); g[2]=7; w(sys.argv[2]+'/method.gz', bytes(g))";
  // The script has single quotes inside, so the shell gets it in double quotes. Gzip ends with
  // four bytes of CRC and four of length: changing byte -8 spoils the first, byte -4 the second.
  // Byte 2 is the method, 8 for deflate, here made 7. Cutting 20 bytes takes the whole trailer and
  // some of the data.
  const std::string command = "python3 -c \"" + python + "\" '" + plain + "' '" + dir.Path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* good : {"stored", "dynamic", "members"}) {
    TempDir out("paf-sample");
    const auto sample = MakeSample(out, {"--gedcom", dir.File(std::string(good) + ".gz")});
    ASSERT_TRUE(sample) << good;
    EXPECT_TRUE(sample->names == expected->names && sample->individuals == expected->individuals)
        << good;
  }
  const struct {
    const char* file;
    const char* message;
  } damaged[] = {
      {"crc", "damaged gzip data: its check does not match its content"},
      // The right CRC over a content of another length than the stored one.
      {"size", "damaged gzip data: its check does not match its content"},
      {"cut", "damaged gzip data: cut short"},
      {"method", "damaged gzip data: not deflate data"},
  };
  for (const auto& d : damaged) {
    // A path of its own that does not exist yet, so its absence afterwards shows that the refusal
    // came before any directory was made.
    const std::string out = dir.File(std::string(d.file) + ".out");
    const test::ProcessResult result = RunProgram("paf-sample", {"--gedcom", dir.File(std::string(d.file) + ".gz"), out});
    EXPECT_EQ(result.status, 2) << d.file;
    EXPECT_NE(result.err.find(d.message), std::string::npos) << d.file << ": " << result.err;
    EXPECT_FALSE(fs::exists(out)) << d.file;
  }
}

TEST(PafSampleGedcom, AccentedLettersBecomeCodePage437) {
  struct Case {
    std::string charset;  // the CHAR line's value; "BOM" for a byte order mark alone
    std::string surname;  // as the file holds it
    std::string expected;
  } cases[] = {
      // ANSEL puts the accent before its letter.
      {"ANSEL", "M\xE8uller", "M\x81ller"},
      {"ANSEL", "B\xE2" "elanger", "B\x82langer"},
      {"ANSEL", "\xA5sa \xEA" "Angstr\xE8om", "\x92sa \x8F" "ngstr\x94m"},
      {"ANSEL", "Fran\xF0" "cois", "Fran\x87ois"},
      {"ANSEL", "\xA1\xE2od\xE2z", "L\xA2" "dz"},    // no accented z in code page 437
      {"ANSEL", "Dvo\xE9r\xE1" "ak", "Dvor\x85k"},  // r with a caron loses it
      {"UTF-8", "M\xC3\xBCller", "M\x81ller"},
      {"UTF-8", "\xC5\x81\xC3\xB3\x64\xC5\xBA", "L\xA2" "dz"},
      {"UTF-8", "Mu\xCC\x88ller", "M\x81ller"},     // a combining accent
      {"BOM", "Pe\xC3\xB1" "a", "Pe\xA4" "a"},
      {"IBMPC", "Mu\xA4oz", "Mu\xA4oz"},
      {"ANSI", "Garc\xED" "a", "Garc\xA1" "a"},
      {"UTF-8", "Smith\xE2\x84\xA2", "Smith?"},
      // A symbol code page 437 draws with a control byte is no letter.
      {"UTF-8", "Smith\xE2\x98\xBA\xE2\x99\xAA", "Smith??"},
  };
  // Some texts in the table are split literals because a hex escape takes in every hex digit that
  // follows: unsplit, \xE2 before "elanger" would swallow the e.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset + " " + c.surname);
    TempDir dir("paf-sample");
    const std::string gedcom = dir.File("accents.ged");
    // Under the mark the CHAR line still says ANSEL, so this case passes only if the mark outranks
    // it: C3 B1 must be read as one UTF-8 letter, A4 in code page 437, and not as two ANSEL bytes.
    const std::string head = c.charset == "BOM" ? "\xEF\xBB\xBF" "0 HEAD\n1 CHAR ANSEL\n"
                                                : "0 HEAD\n1 CHAR " + c.charset + "\n";
    test::WriteFileBytes(gedcom, head + "0 @I1@ INDI\n1 NAME /" + c.surname + "/\n0 TRLR\n");
    const auto sample = MakeSample(dir, {"--gedcom", gedcom});
    ASSERT_TRUE(sample);
    const std::vector<std::string> texts = NameTexts(sample->names);
    // The placeholder, "NAME" and the surname. The ASSERT protects the read of entry 2 below.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2], c.expected);
  }
}

TEST(PafSampleGedcom, CapitalsAreASeededShareOfTheNames) {
  TempDir dir("paf-sample");
  const std::string gedcom = SampleGedcom(dir, "kennedy");
  ASSERT_FALSE(gedcom.empty());
  TempDir plain("paf-sample"), half("paf-sample"), again("paf-sample"), other("paf-sample"),
      all("paf-sample");
  // A share of 0 gives the names as the file has them, the baseline for the other variants.
  const auto asTyped = MakeSample(plain, {"--gedcom", gedcom, "--capitals", "0"});
  const auto halfCaps = MakeSample(half, {"--gedcom", gedcom, "--capitals", "0.5", "--seed", "3"});
  // The same share and seed spelled in another way and order: ".5" without its leading zero must
  // mean 0.5.
  const auto sameSeed = MakeSample(again, {"--seed=3", "--capitals=.5", "--gedcom=" + gedcom});
  const auto otherSeed = MakeSample(other, {"--gedcom", gedcom, "--capitals", "0.5", "--seed", "4"});
  const auto allCaps = MakeSample(all, {"--gedcom", gedcom, "--capitals", "1"});
  ASSERT_TRUE(asTyped && halfCaps && sameSeed && otherSeed && allCaps);
  EXPECT_TRUE(halfCaps->names == sameSeed->names);
  EXPECT_FALSE(halfCaps->names == otherSeed->names);
  // Only the names change, and only in the case of their letters.
  EXPECT_TRUE(halfCaps->individuals == asTyped->individuals);
  EXPECT_TRUE(halfCaps->marriages == asTyped->marriages);
  const std::vector<std::string> typed = NameTexts(asTyped->names);
  for (const auto* variant : {&halfCaps, &allCaps}) {
    const std::vector<std::string> texts = NameTexts((*variant)->names);
    ASSERT_EQ(texts.size(), typed.size());
    size_t chosen = 0;
    // Starts at 2 to pass over the placeholder and "NAME", which is in capitals already and would
    // tell nothing.
    for (size_t k = 2; k < texts.size(); ++k) {
      EXPECT_EQ(TreeKey(texts[k]), TreeKey(typed[k])) << k;
      // TreeKey pads to 16, so its result is cut back to the text's own length: "Kennedy" becomes
      // "KENNEDY" and nine blanks, then "KENNEDY" again. Bytes above 127 are not raised, so the
      // comparison expects them unchanged.
      const bool upper = texts[k] == TreeKey(typed[k]).substr(0, typed[k].size());
      EXPECT_TRUE(texts[k] == typed[k] || upper) << texts[k] << " from " << typed[k];
      // A name that was in capitals from the start looks the same whether it was picked or not, so
      // it is left out of the count.
      chosen += upper && texts[k] != typed[k];
    }
    // A share of 1 must raise every name, so the whole list is compared. For one half a range is
    // enough: with 502 entries, 250 names are expected and 50.2 more or fewer accepted.
    if (variant == &allCaps) {
      EXPECT_EQ(texts, [&] {
        std::vector<std::string> upper = typed;
        for (size_t k = 1; k < upper.size(); ++k) upper[k] = TreeKey(upper[k]).substr(0, upper[k].size());
        return upper;
      }());
    } else {
      // Half of the names, less the few already in capitals.
      EXPECT_NEAR(static_cast<double>(chosen), (typed.size() - 2) / 2.0, typed.size() / 10.0);
    }
  }
}

TEST(PafSampleGedcom, BadInputIsRefusedAndNothingIsWritten) {
  const std::string head = "0 HEAD\n1 CHAR ASCII\n";
  struct Case {
    std::string what;
    std::string bytes;  // the GEDCOM file
    std::string message;
  } cases[] = {
      {"empty", "", "empty"},
      {"no head", "0 @I1@ INDI\n0 TRLR\n", "0 HEAD"},
      {"not GEDCOM", "Name,Born\nSmith,1900\n", "line 1: not a GEDCOM line"},
      {"a level skipped", head + "0 @I1@ INDI\n2 PLAC X\n0 TRLR\n", "line 4: a level skipped"},
      {"cut short", head + "0 @I1@ INDI\n1 NAME John /Smith/\n", "cut short"},
      {"a pointer that is none", head + "0 @F1@ FAM\n1 CHIL I9\n0 TRLR\n", "line 4: CHIL needs a pointer"},
      {"a person without an id", head + "0 INDI\n0 TRLR\n", "line 3: INDI without"},
      {"unknown characters", "0 HEAD\n1 CHAR EBCDIC\n0 TRLR\n", "line 2: unknown character set EBCDIC"},
      {"bad UTF-8", "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME /M\xFCller/\n0 TRLR\n", "line 4: not valid UTF-8"},
      // A slash written in two bytes would end the surname early; a
      // surrogate is no character.
      {"overlong UTF-8", "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME /A\xC0\xAF" "B/\n0 TRLR\n",
       "line 4: not valid UTF-8"},
      {"overlong UTF-8 in three bytes", "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME /A\xE0\x80\xAF" "B/\n0 TRLR\n",
       "line 4: not valid UTF-8"},
      {"a surrogate in UTF-8", "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME /A\xED\xA0\x80/\n0 TRLR\n",
       "line 4: not valid UTF-8"},
      {"a lone surrogate in UTF-16", Utf16("0 HEAD\n0 @I1@ INDI\n1 NAME /A", false) + std::string("\x00\xD8", 2) +
                                         Utf16("/\n0 TRLR\n", false),
       "line 3: not valid UTF-16"},
      {"more people than PAF 2 holds", [&] {
         std::string many = head;
         for (int i = 1; i <= 65536; ++i) many += "0 @I" + std::to_string(i) + "@ INDI\n";
         return many + "0 TRLR\n";
       }(), "line 65538: more than 65535 people"},
      {"more children than PAF 2 keeps", [&] {
         std::string many = head + "0 @F1@ FAM\n";
         for (int i = 1; i <= 4 * 65535 + 1; ++i) many += "1 CHIL @I1@\n";
         return many + "0 TRLR\n";
       }(), "line 262144: more children listed than PAF 2 can keep"},
      {"damaged gzip", std::string("\x1F\x8B\x08\x00", 4) + "rest", "damaged gzip data: cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("paf-sample");
    const std::string gedcom = dir.File("bad.ged");
    test::WriteFileBytes(gedcom, c.bytes);
    const std::string out = dir.File("out");
    const test::ProcessResult result = RunProgram("paf-sample", {"--gedcom", gedcom, out});
    EXPECT_EQ(result.status, 2);
    // The message must name the input file as it was given, followed by a colon, as well as the
    // reason.
    EXPECT_NE(result.err.find(gedcom + ": " ), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(out));
  }
  // More distinct texts than a name table holds.
  {
    TempDir dir("paf-sample");
    std::string many = head;
    // Two new texts a person make 66000, above the 65535 a name table can number, while 33000
    // people stay well below the limit on individuals. So the refusal can come from the names
    // alone.
    for (int i = 0; i < 33000; ++i) {
      const std::string n = std::to_string(i);
      many += "0 @I" + n + "@ INDI\n1 NAME G" + n + " /S" + n + "/\n";
    }
    test::WriteFileBytes(dir.File("many.ged"), many + "0 TRLR\n");
    const test::ProcessResult result = RunProgram("paf-sample", {"--gedcom", dir.File("many.ged"), dir.File("out")});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("more than 65535 distinct names"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir.File("out")));
  }
  // The command line around it.
  TempDir dir("paf-sample");
  const std::string good = dir.File("good.ged");
  // A valid file without people, so that in the cases that use it the option beside it is what
  // gets refused.
  test::WriteFileBytes(good, head + "0 TRLR\n");
  const std::string out = dir.File("out");
  struct Line {
    std::vector<std::string> args;
    std::string message;
  } lines[] = {
      {{"--gedcom", dir.File("missing.ged"), out}, "missing.ged"},
      {{"--gedcom", dir.Path().string(), out}, "is a directory"},
      {{"--gedcom", good, "--names", "10", out}, "--gedcom takes"},
      {{"--gedcom", good, "--capitals", "1.5", out}, "bad --capitals: 1.5"},
      {{"--gedcom", good, "--capitals", "half", out}, "bad --capitals: half"},
  };
  for (const Line& l : lines) {
    const test::ProcessResult result = RunProgram("paf-sample", l.args);
    EXPECT_EQ(result.status, 2) << l.message;
    EXPECT_NE(result.err.find(l.message), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// The children of marriage m as PAF 2 chains them: the first child, then
// each child's next sibling; stops at a person seen before, so a circle
// shows as a repeated last entry.
std::vector<int> ChildChain(const Sample& sample, size_t marriage) {
  std::vector<int> chain;
  int next = DecodeNameNumber(At(sample.marriages, marriage * kMarriageRecordSize + 4));
  while (next != 0) {
    // Looked up before the push, so the repeated person is still recorded: links 2, 3, 2 give {2,
    // 3, 2}, which no expected chain equals.
    const bool seen = std::find(chain.begin(), chain.end(), next) != chain.end();
    chain.push_back(next);
    // Also stops at a number past the end of the file, after recording it, so a bad link is seen
    // in the result and never followed.
    if (seen || static_cast<size_t>(next) * kIndividualRecordSize >= sample.individuals.size()) break;
    next = DecodeNameNumber(At(sample.individuals, static_cast<size_t>(next) * kIndividualRecordSize + 78));
  }
  return chain;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    // When no newline is left, find gives npos and min turns it into the end of the text. "a\nb"
    // and "a\nb\n" both give two lines: a final newline adds no empty one.
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// What real programs write and PAF 2 cannot keep: the database is built,
// and each flaw is told on one line of its own.
TEST(PafSampleGedcom, FlawsOfRealFilesAreMendedWithAWarningEach) {
  const std::string head = "0 HEAD\n1 CHAR ASCII\n";
  const std::string people = "0 @I1@ INDI\n1 NAME Al /Smith/\n0 @I2@ INDI\n1 NAME Bo /Smith/\n"
                             "0 @I3@ INDI\n1 NAME Cy /Smith/\n";  // lines 3 to 8
  struct Case {
    std::string what;
    std::string records;                // after the head
    std::vector<std::string> warnings;  // each the end of "paf-sample: FILE: warning: ..."
    std::vector<std::vector<int>> chains;  // each marriage's children as chained
    std::vector<std::string> surnames;     // of the individuals, in order
  } cases[] = {
      {"one id given to two records",
       people + "0 @I2@ INDI\n1 NAME Di /Jones/\n0 @F1@ FAM\n1 HUSB @I2@\n1 CHIL @I3@\n",
       {"line 9: @I2@ given to a second record: this one renamed @I2-2@, pointers to @I2@ go to the first"},
       {{3}},
       {"Smith", "Smith", "Smith", "Jones"}},
      {"pointers to records the file lacks",
       people + "0 @F1@ FAM\n1 HUSB @I9@\n1 CHIL @I3@\n1 CHIL @I8@\n0 @I3@ X\n",
       {"line 10: @I9@ is no record of this file: the pointer dropped",
        "line 12: @I8@ is no record of this file: the pointer dropped"},
       {{3}},
       {"Smith", "Smith", "Smith"}},
      {"a child listed twice",
       people + "0 @F1@ FAM\n1 CHIL @I2@\n1 CHIL @I3@\n1 CHIL @I2@\n",
       {"line 12: @I2@ listed twice as a child of @F1@: kept once"},
       {{2, 3}},
       {"Smith", "Smith", "Smith"}},
      {"a wife named before the same person as husband",
       people + "0 @F1@ FAM\n1 WIFE @I2@\n1 HUSB @I2@\n1 CHIL @I3@\n",
       {"line 11: @I2@ is both husband and wife of @F1@: left out as the wife"},
       {{3}},
       {"Smith", "Smith", "Smith"}},
      {"a spouse who is a child of the same family",
       people + "0 @F1@ FAM\n1 CHIL @I1@\n1 HUSB @I1@\n1 WIFE @I1@\n1 CHIL @I2@\n",
       {"line 12: @I1@ is both husband and wife of @F1@: left out as the wife",
        "line 10: @I1@ is both spouse and child in @F1@: left out of the children"},
       {{2}},
       {"Smith", "Smith", "Smith"}},
      // Two families listing the same children in turned order would chain
      // them in a circle.
      {"children of two families",
       people + "0 @F1@ FAM\n1 CHIL @I2@\n1 CHIL @I3@\n0 @F2@ FAM\n1 CHIL @I3@\n1 CHIL @I2@\n1 CHIL @I1@\n",
       {"line 13: @I3@ is already a child of @F1@, and PAF 2 keeps one family a child: left out of @F2@",
        "line 14: @I2@ is already a child of @F1@, and PAF 2 keeps one family a child: left out of @F2@"},
       {{2, 3}, {1}},
       {"Smith", "Smith", "Smith"}},
      {"a second husband",
       people + "0 @F1@ FAM\n1 HUSB @I1@\n1 HUSB @I2@\n",
       {"line 11: a second HUSB in one family: PAF 2 keeps one, the first"},
       {{}},
       {"Smith", "Smith", "Smith"}},
      {"lines without their values", "0 @I1@ INDI\n1 NAME\n1 TITL\n1 BIRT\n2 PLAC\n", {}, {}, {""}},
      // A NUL or a control byte would end or garble the name in NAME2.DAT.
      {"control bytes in a name",
       "0 @I1@ INDI\n1 NAME Al /Sm" + std::string(1, '\0') + "th/\n0 @I2@ INDI\n1 NAME B\x07o /Smith\x1B/\n",
       {"line 4: control characters in the NAME: each became a blank",
        "line 6: control characters in the NAME: each became a blank"},
       {},
       {"Sm th", "Smith"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("paf-sample");
    const std::string gedcom = dir.File("flawed.ged");
    test::WriteFileBytes(gedcom, head + c.records + "0 TRLR\n");
    // Called directly because MakeSample does not hand back standard error, which is what this
    // test is about.
    const test::ProcessResult result = RunProgram("paf-sample", {"--gedcom", gedcom, dir.File("db")});
    // Flaws that can be mended must not change the exit status; they differ from the refusals of
    // the test above in just this.
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected;
    for (const std::string& w : c.warnings) expected.push_back("paf-sample: " + gedcom + ": warning: " + w);
    EXPECT_EQ(Lines(result.err), expected);

    const Sample sample{ReadFileBytes(dir.File("db/" + std::string(kNameFile))),
                        ReadFileBytes(dir.File("db/" + std::string(kIndividualFile))),
                        ReadFileBytes(dir.File("db/" + std::string(kMarriageFile)))};
    const std::vector<std::string> texts = NameTexts(sample.names);
    // The counts are asserted before the loop, which reads records by the expected number and
    // would otherwise run past a shorter file.
    ASSERT_EQ(static_cast<size_t>(ReadRecordCount(At(sample.individuals, 0))), c.surnames.size());
    for (size_t i = 0; i < c.surnames.size(); ++i) {
      // Field 0 is the surname. For the id given twice, the fourth surname "Jones" shows that the
      // renamed record was kept as a person of its own.
      EXPECT_EQ(FieldTexts(sample, texts, true, i + 1)[0], c.surnames[i]) << "individual " << i + 1;
    }
    // A case with {{}} expects one family without children; a case with {} expects no family at
    // all.
    ASSERT_EQ(static_cast<size_t>(ReadRecordCount(At(sample.marriages, 0))), c.chains.size());
    for (size_t m = 0; m < c.chains.size(); ++m) {
      EXPECT_EQ(ChildChain(sample, m + 1), c.chains[m]) << "marriage " << m + 1;
      // Each chained child names the family as its parents'.
      for (const int child : c.chains[m]) {
        // The parents' family at offset 76 must agree with the chain, so a child left out of a
        // second family must not point to it either.
        EXPECT_EQ(DecodeNameNumber(At(sample.individuals, static_cast<size_t>(child) * kIndividualRecordSize + 76)),
                  m + 1);
      }
    }
    // What was mended must also satisfy the checking program, not just the chains compared here.
    const test::ProcessResult check = RunProgram("quillo-check", {dir.File("db")});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }
}

// UTF-16 as Windows programs write it (Alpha is not in code page 437,
// alpha is), in either byte order, with or
// without a byte order mark; CHAR UNICODE names it.
TEST(PafSampleGedcom, Utf16TextsAreRead) {
  const std::u32string text =
      U"0 HEAD\r\n1 CHAR UNICODE\r\n0 @I1@ INDI\r\n1 NAME Jos\u00E9 /M\u00FCller\U0001F600/\r\n"
      U"1 BIRT\r\n2 PLAC K\u00F6ln,\u0391\u03B8\u03AE\u03BD\u03B1\r\n0 TRLR\r\n";
  struct Case {
    std::string what;
    std::string bytes;
  } cases[] = {
      {"little-endian with a mark", "\xFF\xFE" + Utf16(text, false)},
      {"little-endian without one", Utf16(text, false)},
      {"big-endian with a mark", "\xFE\xFF" + Utf16(text, true)},
      {"big-endian without one", Utf16(text, true)},
  };
  // CHAR UNICODE does not tell the byte order. Without a mark it shows in where the zero bytes
  // fall: the opening "0" is 30 00 little-endian and 00 30 big-endian.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("paf-sample");
    test::WriteFileBytes(dir.File("wide.ged"), c.bytes);
    const auto sample = MakeSample(dir, {"--gedcom", dir.File("wide.ged")});
    ASSERT_TRUE(sample);
    const std::vector<std::string> texts = NameTexts(sample->names);
    // A letter beyond the first 65536 is one character, not two.
    EXPECT_EQ(FieldTexts(*sample, texts, true, 1), Fields({"M\x81ller?", "Jos\x82", "", "", "", "K\x94ln", "????\xE0"}, 24));
  }
  // The project's two UTF-16 samples: the same character test as its ANSEL
  // twin, and a small file of three people.
  struct Sample16 {
    std::string file;
    size_t people, person;
    std::vector<std::string> fields;
  } samples[] = {
      // Greek capitals: code page 437 has Gamma and Theta.
      {"encoding/chartest_utf16le", 35, 2, {"greek", "", "", "", "", "??\xE2????\xE9????????"}},
      {"encoding/sample555_utf16be_bom", 3, 1, {"Williams", "Robert", "Eugene"}},
  };
  for (const Sample16& s : samples) {
    SCOPED_TRACE(s.file);
    TempDir dir("paf-sample");
    // The path is built from the source directory directly, so these samples come from the project
    // even when QUILLO_SAMPLES is set.
    const auto sample = MakeSample(dir, {"--gedcom", test::SourceDir() + "/tests/data/" + s.file + ".ged.gz"});
    ASSERT_TRUE(sample);
    EXPECT_EQ(static_cast<size_t>(ReadRecordCount(At(sample->individuals, 0))), s.people);
    std::vector<std::string> fields = FieldTexts(*sample, NameTexts(sample->names), true, s.person);
    // Compared as far as the case lists fields; the rest of the record is not looked at.
    fields.resize(s.fields.size());
    EXPECT_EQ(fields, s.fields);
  }
}

// Files made to hurt: each is read in time and memory bounded by what a
// PAF 2 database can hold, and refused or built, never a crash.
TEST(PafSampleGedcom, HostileFilesAreBuiltOrRefusedWithinBounds) {
  TempDir dir("paf-sample");
  // Written by Python's gzip, so that a few kilobytes stand for megabytes.
  const std::string python =
      "import gzip,sys; d=sys.argv[1]; w=lambda n,b: open(d+'/'+n,'wb').write(gzip.compress(b, 9)); "
      "h=b'0 HEAD\\n1 CHAR ASCII\\n'; "
      "w('commas.gz', h+b'0 @I1@ INDI\\n1 NAME /Smith/\\n1 BIRT\\n2 PLAC Bath'+b','*5000000+b'Somerset,England\\n0 TRLR\\n'); "
      "w('fams.gz', h+b'0 @I1@ INDI\\n'+b'1 FAMS @F1@\\n'*3000000+b'0 @F1@ FAM\\n1 HUSB @I1@\\n0 TRLR\\n'); "
      "w('zeros.gz', bytes(100<<20))";
  // The shell leaves a backslash before n alone inside double quotes, so Python receives \n and
  // makes the line ends itself.
  const std::string command = "python3 -c \"" + python + "\" '" + dir.Path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  {
    // A place past any PAF 2 place is cut, with one warning.
    TempDir out("paf-sample");
    const test::ProcessResult result = RunProgram("paf-sample", {"--gedcom", dir.File("commas.gz"), out.Path().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.err), (std::vector<std::string>{"paf-sample: " + dir.File("commas.gz") +
                                                           ": warning: line 6: a value of 5000020 bytes, longer "
                                                           "than any name or place: its first 4096 kept"}));
    const Sample sample{ReadFileBytes(out.File(kNameFile)), ReadFileBytes(out.File(kIndividualFile)),
                        ReadFileBytes(out.File(kMarriageFile))};
    // The 4096 bytes kept are "Bath" and 4092 commas, so the county and country at the far end are
    // lost and one level remains.
    EXPECT_EQ(FieldTexts(sample, NameTexts(sample.names), true, 1), Fields({"Smith", "", "", "", "", "Bath"}, 24));
  }
  {
    // Thousands of empty levels go; the last three stay the last three.
    TempDir out("paf-sample");
    const std::string many = dir.File("many-levels.ged");
    // At 4 + 4000 + 23 = 4027 bytes this value stays below the 4096 that are kept, so its last
    // levels are still there to be placed.
    test::WriteFileBytes(many, "0 HEAD\n1 CHAR ASCII\n0 @I1@ INDI\n1 BIRT\n2 PLAC Bath" + std::string(4000, ',') +
                                   "North, Somerset,England\n0 TRLR\n");
    const auto sample = MakeSample(out, {"--gedcom", many});
    ASSERT_TRUE(sample);
    EXPECT_EQ(FieldTexts(*sample, NameTexts(sample->names), true, 1),
              Fields({"", "", "", "", "", "Bath", "North", "Somerset", "England"}, 24));
  }
  {
    // One own family is all a person keeps.
    TempDir out("paf-sample");
    // Three million FAMS lines all point to one family, which must cost neither a table that grows
    // with them nor a wrong link: person and family name each other once.
    const auto sample = MakeSample(out, {"--gedcom", dir.File("fams.gz")});
    ASSERT_TRUE(sample);
    EXPECT_EQ(DecodeNameNumber(At(sample->individuals, kIndividualRecordSize + 74)), 1);
    EXPECT_EQ(DecodeNameNumber(At(sample->marriages, kMarriageRecordSize)), 1);
  }
  // Refused before the text is held: unpacked past the limit, or a plain
  // file larger than it (sparse, so the test writes little), or one that
  // never ends.
  const std::string big = dir.File("big.ged");
  {
    // The inner block closes the stream, so the file has its full length on disk before the tool
    // opens it.
    std::ofstream file(big, std::ios::binary);
    file << "0 HEAD\n";
    // Seeks to one byte before 70 MiB; the byte put there makes the file exactly 73400320 long,
    // above the limit of 64 MiB. The seek alone would not lengthen it.
    file.seekp((std::streamoff{70} << 20) - 1);
    file.put('\n');
  }
  const struct {
    std::string file, message;
  } refused[] = {
      {dir.File("zeros.gz"), "would unpack to more than 64 MiB"},
      {big, "big.ged: more than 64 MiB"},
      {"/dev/zero", "/dev/zero: more than 64 MiB"},  // no size to tell before
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.file);
    // The three runs can share one output path because none of them may create it.
    const test::ProcessResult result = RunProgram("paf-sample", {"--gedcom", r.file, dir.File("out")});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir.File("out")));
  }
}

// Memory that runs out is a message and an exit status, never a crash,
// and nothing is written. (A sanitizer's runtime cannot start in so little
// address space, so only the plain build runs it.)
TEST(PafSampleGedcom, RunningOutOfMemoryIsAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  // Skipping returns from the test at once, though the code below is still compiled.
  GTEST_SKIP() << "address space limits and the sanitizer do not mix";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // The feature test stands on a line of its own because a compiler without __has_feature could
  // not parse it joined to the defined() test.
  GTEST_SKIP() << "address space limits and the sanitizer do not mix";
#endif
#endif
  TempDir dir("paf-sample");
  std::string text = "0 HEAD\n1 CHAR ASCII\n";
  // The most people allowed, with four texts of their own each. That is also far more names than a
  // table holds, so given enough memory the file would be refused for that reason, with status 2
  // as well.
  for (int i = 1; i <= 65535; ++i) {
    const std::string n = std::to_string(i);
    text += "0 @I" + n + "@ INDI\n1 NAME Given" + n + " /Surname" + n + "/\n1 BIRT\n2 PLAC Town" + n + ", County" + n +
            ", State, Country\n";
  }
  test::WriteFileBytes(dir.File("large.ged"), text + "0 TRLR\n");
  // The limit is set in a shell, in units of 1024 bytes, so that it binds the tool and not the
  // test process. If it cannot be set, && keeps the tool from running without it, and exec puts
  // the tool in the shell's place so its status comes back directly.
  const std::string command = "ulimit -v 40000 && exec '" + test::ProgramFile("paf-sample") + "' --gedcom '" +
                              dir.File("large.ged") + "' '" + dir.File("db") + "'";
  const test::ProcessResult result = RunProgram("/bin/sh", {"-c", command});
  EXPECT_EQ(result.status, 2) << result.err;
  // The exact text matters: the status is the same for other refusals, and this line alone shows
  // that memory was the cause.
  EXPECT_EQ(result.err, "paf-sample: out of memory\n");
  EXPECT_FALSE(fs::exists(dir.File("db")));
}

// A write that fails halfway leaves the database that was there, not a new
// name table over old individuals.
TEST(PafSample, AFailedWriteLeavesTheDirectoryAsItWas) {
  TempDir dir("paf-sample");
  const auto before = MakeSample(dir, {"--seed", "1"});
  ASSERT_TRUE(before);
  // The new name table fits under the limit, the new individuals do not.
  test::ProcessResult result;
  {
    // The new name table takes 301 records of 21 bytes, 6321, and fits. The individuals take 2001
    // records of at least 91 bytes, since the sex is at offset 90, so they pass 60000 and the
    // failure falls between the files.
    test::FileSizeLimit limit(60000);
    // Another seed than the first run, so that files found unchanged below cannot be new ones that
    // happen to be equal.
    result = RunProgram("paf-sample", {"--seed", "2", "--individuals", "2000", dir.Path().string()});
  }
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("cannot write"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFileBytes(dir.File(kNameFile)), before->names);
  EXPECT_EQ(ReadFileBytes(dir.File(kIndividualFile)), before->individuals);
  EXPECT_EQ(ReadFileBytes(dir.File(kMarriageFile)), before->marriages);
  std::vector<std::string> entries;
  // The listing shows whether the failed run left a partial or temporary file behind, which
  // comparing the three known files would miss.
  for (const auto& entry : fs::directory_iterator(dir.Path())) entries.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted to match the expected list,
  // itself in alphabetical order.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{kIndividualFile, kMarriageFile, kNameFile}));
}

}  // namespace
}  // namespace quillo
