// The name report: its counts by role, its merge groups and their order,
// its CSV, and how it meets a database it cannot read.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::FixtureRecord;
using test::ProcessResult;
using test::ReadFileBytes;
using test::RunProgram;
using test::TempDir;
using test::WriteDatabase;
using test::WriteFileBytes;

// Name fields of an individual by 1-based field number.
FixtureRecord Individual(const std::map<int, uint16_t>& fields, bool deleted = false) {
  // Fields left out of the map stay 0, which stands for no name, so 0 counts neither as a use nor
  // as an ignored reference. A field must lie in 1 to 24, because the index below is not checked:
  // {{1, 2}, {22, 13}} sets names[0] to 2 and names[21] to 13.
  FixtureRecord record;
  record.names.assign(24, 0);
  for (const auto& [field, value] : fields) record.names[static_cast<size_t>(field - 1)] = value;
  record.deleted = deleted;
  return record;
}

// Numbers in the comments are NameNumbers. Deleted records refer to names
// that would otherwise change counts, an ignored reference and all.
void WriteRoleFixture(const std::string& dir) {
  // NameNumbers count from 1 in list order, so NAME is 1, Prunty 2, Robert 9 and 1851 is 16. The
  // counts and groups expected by two tests are worked out from this fixture, so moving a name or
  // adding a reference means recalculating both.
  WriteDatabase(dir,
                {"NAME", "Prunty", "Prenty", "Printy", "Smith", "SMITH", "Smyth", "Smythe",
                 "Robert", "Rupert", "Ohio", "OHIO", "Farmer", "Sir", "1850", "1851"},
                {
                    // Prunty, Robert, Rupert, Sir; Ohio twice as place; Farmer as other.
                    Individual({{1, 2}, {2, 9}, {3, 10}, {5, 14}, {6, 11}, {7, 11}, {22, 13}}),
                    // Prenty, Robert, Ohio in the last place field, 1850 in the last field.
                    Individual({{1, 3}, {2, 9}, {21, 11}, {24, 15}}),
                    Individual({{1, 4}, {2, 10}, {6, 11}, {24, 999}}, true),
                    // Smith as surname and given name, Robert twice, a title beyond the names.
                    Individual({{1, 5}, {2, 9}, {3, 9}, {4, 5}, {5, 999}}),
                    Individual({{1, 6}, {5, 65535}}),
                    Individual({{1, 2}}),
                },
                {
                    {{11, 0, 0, 0, 16}},
                    {{11, 2, 999, 4, 4}, true},
                    {{0, 0, 0, 0, 9}},
                });
}

// A newline at the very end adds no empty last line, while an empty line inside the text is kept;
// Section needs that one to find where a table stops.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines after the heading that starts with `heading`, up to an empty line.
std::vector<std::string> Section(const std::string& out, const std::string& heading) {
  // The heading line itself comes back as element 0, so tests can check its group count too. If no
  // line starts with the heading the result is empty, which makes a comparison fail instead of
  // throwing.
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : Lines(out)) {
    // Testing `inside` first lets blank lines above the heading pass. The heading check comes last
    // in the loop so that the heading is pushed once, not a second time by the line above it.
    if (inside && line.empty()) break;
    if (inside) section.push_back(line);
    if (line.rfind(heading, 0) == 0) {
      inside = true;
      section.push_back(line);
    }
  }
  return section;
}

// One parsed or expected table row. The name keeps its padding to 16 columns, and the counts stand
// in the order of the screen's columns, since ScreenRows fills them from left to right.
struct Row {
  int number;
  std::string name;
  std::array<uint64_t, 7> counts;  // uses, records, surname, given, title, place, other
};

// The rows of the name table on screen: number, 16 columns of name, counts.
std::map<int, Row> ScreenRows(const std::string& out) {
  std::map<int, Row> rows;
  const std::vector<std::string> table = Section(out, "NameNumber");
  // Starts at 1 to skip the column headings; if the table was not found, the loop does not run and
  // the map stays empty.
  for (size_t i = 1; i < table.size(); ++i) {
    const std::string& line = table[i];
    Row row{};
    // Columns 0 to 9 hold the number, 12 to 27 the name, and the counts start at 28. Cutting by
    // position rather than by spaces keeps a name with spaces in it whole.
    row.number = std::stoi(line.substr(0, 10));
    row.name = line.substr(12, 16);
    std::istringstream counts(line.substr(28));
    for (uint64_t& n : row.counts) counts >> n;
    // A line with fewer than seven readable counts is dropped here, and the caller's check on the
    // number of rows then reports it.
    if (counts) rows[row.number] = row;
  }
  return rows;
}

// Uses count references, while records count the live records holding at least one. Robert (9) is
// a given name once in the first individual, once in the second and twice in the fourth, and sits
// in the last field of the third marriage: 5 uses in 4 records, 4 as given name and 1 as other.
TEST(QuilloReportTest, CountsUsesByRoleAndSkipsDeletedRecords) {
  TempDir dir("report");
  WriteRoleFixture(dir.Path().string());
  const ProcessResult result = RunProgram("quillo-report", {dir.Path().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");

  // Names are padded to 16 characters because ScreenRows cuts out the full column. Printy stays at
  // 0 although a deleted individual and a deleted marriage refer to it.
  const std::vector<Row> expected = {
      //                      uses rec  sur giv tit pla oth
      {1, "NAME            ", {0, 0, 0, 0, 0, 0, 0}},
      {2, "Prunty          ", {2, 2, 2, 0, 0, 0, 0}},
      {3, "Prenty          ", {1, 1, 1, 0, 0, 0, 0}},
      {4, "Printy          ", {0, 0, 0, 0, 0, 0, 0}},
      {5, "Smith           ", {2, 1, 1, 1, 0, 0, 0}},
      {6, "SMITH           ", {1, 1, 1, 0, 0, 0, 0}},
      {7, "Smyth           ", {0, 0, 0, 0, 0, 0, 0}},
      {8, "Smythe          ", {0, 0, 0, 0, 0, 0, 0}},
      {9, "Robert          ", {5, 4, 0, 4, 0, 0, 1}},
      {10, "Rupert          ", {1, 1, 0, 1, 0, 0, 0}},
      {11, "Ohio            ", {4, 3, 0, 0, 0, 4, 0}},
      {12, "OHIO            ", {0, 0, 0, 0, 0, 0, 0}},
      {13, "Farmer          ", {1, 1, 0, 0, 0, 0, 1}},
      {14, "Sir             ", {1, 1, 0, 0, 1, 0, 0}},
      {15, "1850            ", {1, 1, 0, 0, 0, 0, 1}},
      {16, "1851            ", {1, 1, 0, 0, 0, 0, 1}},
  };
  const std::map<int, Row> rows = ScreenRows(result.out);
  // The loop below looks up expected rows only, so this size check is what catches a row too many.
  ASSERT_EQ(rows.size(), expected.size()) << result.out;
  for (const Row& want : expected) {
    const auto found = rows.find(want.number);
    ASSERT_NE(found, rows.end()) << "NameNumber " << want.number << "\n" << result.out;
    EXPECT_EQ(found->second.name, want.name) << "NameNumber " << want.number;
    EXPECT_EQ(found->second.counts, want.counts) << "NameNumber " << want.number << " " << want.name;
  }
  // The leading newline pins the summary to the start of a line. Its totals include deleted
  // records, but the 2 ignored references are just the 999 and 65535 titles of live individuals;
  // the 999s in the deleted individual and the deleted marriage are not counted.
  EXPECT_NE(result.out.find("\nquillo-report: " + dir.Path().string() +
                            ": 16 names, 6 individuals (1 deleted), 3 marriages (1 deleted); "
                            "2 references beyond the name count ignored\n"),
            std::string::npos)
      << result.out;
}

// By case, Ohio's group has 4 + 0 uses against 2 + 1 for Smith's, so it leads. Among look-alikes
// size decides first, with groups of 4, 3, 2 and 2 names; the tie goes to Robert's with 5 + 1 uses
// over Ohio's 4. Inside a group the most used name comes first.
TEST(QuilloReportTest, MergeGroupsOfCaseMostUsedFirstOfLookAlikesLargestFirst) {
  TempDir dir("report");
  WriteRoleFixture(dir.Path().string());
  const ProcessResult result = RunProgram("quillo-report", {dir.Path().string()});
  ASSERT_EQ(result.status, 0) << result.err;

  // Ohio's group has more uses than Smith's.
  EXPECT_EQ(Section(result.out, "Names equal apart from case"),
            (std::vector<std::string>{"Names equal apart from case: 2 groups",
                                      "  Ohio 4, OHIO 0",
                                      "  Smith 2, SMITH 1"}));
  // Look-alike groups, the largest first (Robert's before Ohio's on its
  // uses); each name in one; 1850 and 1851 differ in their number.
  EXPECT_EQ(Section(result.out, "Names that look alike"),
            (std::vector<std::string>{"Names that look alike: 4 groups",
                                      "  Smith 2, SMITH 1, Smyth 0, Smythe 0",
                                      "  Prunty 2, Prenty 1, Printy 0",
                                      "  Robert 5, Rupert 1",
                                      "  Ohio 4, OHIO 0"}));
}

// "?" and "!" have neither letters nor digits, so a key built from those alone would be empty for
// both. They must still not form a group.
TEST(QuilloReportTest, GroupListsSayNoneWhenNoNamesShareAKey) {
  TempDir dir("report");
  WriteDatabase(dir.Path().string(), {"NAME", "Ohio", "?", "!", "Zed"}, {}, {});
  const ProcessResult result = RunProgram("quillo-report", {dir.Path().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Section(result.out, "Names equal apart from case"),
            (std::vector<std::string>{"Names equal apart from case: 0 groups", "  none"}));
  EXPECT_EQ(Section(result.out, "Names that look alike"),
            (std::vector<std::string>{"Names that look alike: 0 groups", "  none"}));
}

// Splits a CSV text into records of fields (RFC 4180 quoting, CRLF ends).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // A small state machine: `quoted` tells whether a comma or line end is data or a separator. A
  // record is stored only at its CRLF, so output lacking the last CRLF comes back one record short
  // and fails the callers' size checks.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one character, and the extra ++i skips its second
      // half. Without this look-ahead the first quote would close the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // The last field of a record has no comma after it, so it is pushed here before the record
      // is stored.
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
      ++i;
    } else {
      field += c;
    }
  }
  return records;
}

// The cases cover the rules that are easy to get wrong. In Ashcraft the s and c share code 2
// across an h and count once, giving A261; in Tymczak a vowel parts z and k, so 2 appears twice,
// giving T522; in Pfister the f shares the P's code and drops out. A name without letters gets an
// empty code.
TEST(QuilloReportTest, SoundexCodesOfTheStandardExamples) {
  struct Case {
    std::string name;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"Robert", "R163"},   {"Rupert", "R163"},    {"Rubin", "R150"},
      {"Ashcraft", "A261"}, {"Ashcroft", "A261"},  {"Tymczak", "T522"},
      {"Pfister", "P236"},  {"Honeyman", "H555"},  {"Lee", "L000"},
      {"Lloyd", "L300"},    {"Gutierrez", "G362"}, {"Jackson", "J250"},
      {"O'Brien", "O165"},  {"van Dyke", "V532"},  {"M\x81ller", "M460"},
      {"1850", ""},         {"", ""},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.name);
  TempDir dir("report");
  WriteDatabase(dir.Path().string(), names, {}, {});
  const ProcessResult result = RunProgram("quillo-report", {"--csv", dir.Path().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto records = ParseCsv(result.out);
  ASSERT_EQ(records.size(), cases.size() + 1) << result.out;
  // Soundex is the last column but one. The next check confirms this by its heading before any
  // code is compared.
  const size_t column = records[0].size() - 2;
  ASSERT_EQ(records[0][column], "Soundex");
  for (size_t i = 0; i < cases.size(); ++i) {
    // Checked before indexing, as a shorter record would be read past its end.
    ASSERT_EQ(records[i + 1].size(), records[0].size()) << cases[i].name;
    EXPECT_EQ(records[i + 1][column], cases[i].code) << cases[i].name;
  }
}

// The CSV's last column numbers each name's look-alike group as the screen
// lists the groups, and is empty for a name in none.
TEST(QuilloReportTest, CsvNumbersTheLookAlikeGroups) {
  // Brown has 2 uses and Smith 1, yet Smith's group is number 1 because it holds three names
  // against two: size goes before uses. The rows themselves stay in NameNumber order.
  TempDir dir("report");
  WriteDatabase(dir.Path().string(), {"NAME", "Smith", "Brown", "Zed", "Smyth", "Browne", "Smithe"},
                {Individual({{1, 3}}), Individual({{1, 3}}), Individual({{1, 2}})}, {});
  const ProcessResult result = RunProgram("quillo-report", {"--csv", dir.Path().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto records = ParseCsv(result.out);
  ASSERT_EQ(records.size(), 8u) << result.out;
  ASSERT_EQ(records[0].back(), "Look-alike group");
  std::vector<std::string> groups;
  // Joins name and group number, so an entry ending in a space, such as "Zed ", is a name with no
  // group.
  for (size_t i = 1; i < records.size(); ++i) groups.push_back(records[i][1] + " " + records[i].back());
  EXPECT_EQ(groups, (std::vector<std::string>{"NAME ", "Smith 1", "Brown 2", "Zed ", "Smyth 1", "Browne 2",
                                              "Smithe 1"}));
}

// Name 2 holds a comma and quotes, so the field is quoted and its inner quotes doubled; its byte
// 0x81 is ü in CP437 and becomes C3 BC in UTF-8. Its code M462 takes 4 from ll, 6 from r and 2
// from the J of Jr, passing over the punctuation. St. John gets one place use from an individual
// and one from a marriage.
TEST(QuilloReportTest, CsvQuotesWhatNeedsItAndWritesUtf8) {
  TempDir dir("report");
  WriteDatabase(dir.Path().string(), {"NAME", "M\x81ller, \"Jr\"", "Jones", "St. John"},
                {Individual({{1, 2}, {2, 3}}), Individual({{1, 2}, {6, 4}})}, {{{4}}});
  const ProcessResult result = RunProgram("quillo-report", {"--csv", dir.Path().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "NameNumber,Name,Uses,Records,Surname,Given name,Title,Place,Other,Soundex,Look-alike group\r\n"
            "1,NAME,0,0,0,0,0,0,0,N500,\r\n"
            "2,\"M\xC3\xBCller, \"\"Jr\"\"\",2,2,2,0,0,0,0,M462,\r\n"
            "3,Jones,1,1,0,1,0,0,0,J520,\r\n"
            "4,St. John,2,2,0,0,0,2,0,S325,\r\n");
  EXPECT_EQ(result.err, "");

  // The screen shows the same letter, not the CP437 byte.
  const ProcessResult screen = RunProgram("quillo-report", {dir.Path().string()});
  ASSERT_EQ(screen.status, 0) << screen.err;
  EXPECT_NE(screen.out.find("M\xC3\xBCller, \"Jr\""), std::string::npos) << screen.out;
  EXPECT_EQ(screen.out.find('\x81'), std::string::npos);
}

// With two names, reference 3 lies beyond the count. The note must stay off stdout, where it would
// become part of the CSV: the heading and two names make exactly 3 records. The option is given
// after the directory here, so either order has to work.
TEST(QuilloReportTest, CsvTellsOfIgnoredReferencesOnStderrOnly) {
  TempDir dir("report");
  WriteDatabase(dir.Path().string(), {"NAME", "Jones"}, {Individual({{1, 2}, {2, 3}})}, {});
  const ProcessResult result = RunProgram("quillo-report", {dir.Path().string(), "--csv"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ParseCsv(result.out).size(), 3u) << result.out;
  EXPECT_NE(result.err.find("1 reference beyond the name count ignored"), std::string::npos)
      << result.err;
}

// Keyed by file name because directory_iterator promises no order. Comparing two such maps shows
// files added, removed, renamed or altered.
std::map<std::string, std::string> DirectoryContents(const fs::path& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(dir)) {
    contents[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  }
  return contents;
}

// Reached through a DOS drive, with file names in lower case: the report
// reads what the program would read and leaves the directory as it was.
TEST(QuilloReportTest, ReadsThroughDosPathsAndChangesNothing) {
  TempDir dir("report");
  WriteRoleFixture(dir.Path().string());
  for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    std::string lower = name;
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::rename(dir.Path() / name, dir.Path() / lower);
  }
  // Taken after the renames, so that only changes made by the report can show up in the comparison
  // at the end.
  const auto before = DirectoryContents(dir.Path());
  // The variable maps drive D to the temporary directory; the two runs then name the drive in
  // upper and in lower case.
  const std::map<std::string, std::string> env = {{"QUILLO_DRIVE_D", dir.Path().string()}};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"D:\\"}, std::vector<std::string>{"--csv", "d:\\"}}) {
    const ProcessResult result = RunProgram("quillo-report", args, env);
    ASSERT_EQ(result.status, 0) << args.back() << ": " << result.err;
    EXPECT_NE(result.out.find("Robert"), std::string::npos) << result.out;
  }
  EXPECT_EQ(DirectoryContents(dir.Path()), before);
}

TEST(QuilloReportTest, UnreadableDatabaseEndsWithStatus2AndAMessage) {
  struct Case {
    const char* what;
    const char* file;        // replaced with `bytes`, or removed when bytes is "-"
    std::string bytes;
    const char* message;     // a part of the message on stderr
  };
  const std::string header21 = test::HeaderBytes(21, 0);
  // Three bytes replace three, so the table keeps its length and only the header's text is wrong.
  std::string badCount = test::NameTableBytes({"NAME"});
  badCount.replace(1, 3, "1x ");
  // The cut lengths follow from the record sizes, with the header taking one record. Three names
  // fill 4 * 21 bytes, so 21 * 3 leaves the header and two names; two individuals fill 92 * 3
  // bytes, and one less cuts the last record short. 70000 exceeds the 65535 that a 16-bit
  // NameNumber can hold.
  const std::vector<Case> cases = {
      {"no NAME2.DAT", "NAME2.DAT", "-", "cannot open"},
      {"no MARR2.DAT", "MARR2.DAT", "-", "MARR2.DAT"},
      {"empty NAME2.DAT", "NAME2.DAT", "", "ends inside its header record"},
      {"INDIV2.DAT cut in its header", "INDIV2.DAT", test::HeaderBytes(92, 0).substr(0, 50),
       "ends inside its header record"},
      {"count with a letter", "NAME2.DAT", badCount, "bad header"},
      {"more names than a NameNumber reaches", "NAME2.DAT", test::HeaderBytes(21, 70000),
       "at most 65535"},
      {"NAME2.DAT short of its count", "NAME2.DAT",
       test::NameTableBytes({"NAME", "Jones", "Smith"}).substr(0, 21 * 3),
       "shorter than its header says"},
      {"MARR2.DAT counting two billion records", "MARR2.DAT", test::HeaderBytes(28, 2000000000),
       "shorter than its header says"},
      {"last individual cut short", "INDIV2.DAT",
       test::IndividualBytes({Individual({{1, 1}}), Individual({{1, 1}})}).substr(0, 92 * 3 - 1),
       "shorter than its header says"},
  };
  // Each case starts from a fresh, valid database and spoils one file, so a failure can be put
  // down to that file alone.
  for (const Case& c : cases) {
    TempDir dir("report");
    WriteDatabase(dir.Path().string(), {"NAME"}, {Individual({{1, 1}})}, {});
    // Removal needs a marker of its own, because empty bytes already mean a file of length zero.
    if (c.bytes == "-") {
      fs::remove(dir.Path() / c.file);
    } else {
      WriteFileBytes(dir.File(c.file), c.bytes);
    }
    const ProcessResult result = RunProgram("quillo-report", {dir.Path().string()});
    EXPECT_EQ(result.status, 2) << c.what;
    // Stdout must be empty even when NAME2.DAT is sound and a later file is not, so the report may
    // print nothing before it has checked the whole database.
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(result.err.rfind("quillo-report: ", 0), 0u) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
  }

  TempDir dir("report");
  // The path is inside the temporary directory but was not created.
  const ProcessResult missing = RunProgram("quillo-report", {dir.File("nowhere")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no such directory"), std::string::npos) << missing.err;
}

TEST(QuilloReportTest, AnInterruptedSwapIsNoDatabaseToReport) {
  // The swap stopped after NAME2.DAT became NAME2.OLD and NAME2.NEW took
  // its place: the .DAT files are a mix of two databases.
  TempDir dir("report");
  WriteRoleFixture(dir.Path().string());
  fs::rename(dir.Path() / "NAME2.DAT", dir.Path() / "NAME2.OLD");
  // This table is well formed but holds two names, while the old individuals refer to numbers up
  // to 15. Read as usual, those would merely count as ignored references, so the refusal has to
  // come from noticing the interrupted swap.
  WriteFileBytes(dir.File("NAME2.DAT"), test::NameTableBytes({"NAME", "Prunty"}));
  for (const char* name : {"INDIV2.NEW", "MARR2.NEW"}) fs::copy_file(dir.File("MARR2.DAT"), dir.File(name));
  WriteFileBytes(dir.File("QUILLO.SWP"), "a record");
  // The report may point to quillo-restore but must not repair anything itself, so the directory
  // is compared after both runs.
  const auto before = DirectoryContents(dir.Path());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{dir.Path().string()}, std::vector<std::string>{"--csv", dir.Path().string()}}) {
    const ProcessResult result = RunProgram("quillo-report", args);
    EXPECT_EQ(result.status, 2) << args.front();
    EXPECT_EQ(result.out, "") << args.front();
    EXPECT_NE(result.err.find("holds an interrupted run"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("quillo-restore"), std::string::npos) << result.err;
  }
  EXPECT_EQ(DirectoryContents(dir.Path()), before);
}

// Help and version are answers asked for, so they go to stdout with status 0; wrong usage goes to
// stderr with status 2. An unreadable database also ends with 2, and the text on stderr tells the
// two apart.
TEST(QuilloReportTest, CommandLine) {
  const ProcessResult help = RunProgram("quillo-report", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: quillo-report [--csv] DIR\n", 0), 0u) << help.out;
  const ProcessResult version = RunProgram("quillo-report", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quillo-report ", 0), 0u) << version.out;

  // In turn: no arguments, an unknown option, two directories, and an option without a directory.
  // The misspelt --cvs is intended, and must not be taken for a directory name.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--cvs", "DIR"},
        std::vector<std::string>{"A", "B"}, std::vector<std::string>{"--csv"}}) {
    const ProcessResult result = RunProgram("quillo-report", args);
    EXPECT_EQ(result.status, 2) << args.size();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("usage: quillo-report", 0), 0u) << result.err;
  }
}

}  // namespace
}  // namespace quillo
