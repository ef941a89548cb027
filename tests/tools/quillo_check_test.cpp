// quillo-check run as a program on small databases that are sound or carry
// one fault each, on hostile bytes, and on paf-sample's output.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

// A name and its two tree links. A link is a 1-based record number in NAME2.DAT and 0 means no
// child, so the vector element names[k - 1] is what a link of k points at.
struct LinkedName {
  std::string text;
  uint16_t left = 0;
  uint16_t right = 0;
};

// NAME2.DAT bytes with the given links.
std::string LinkedNameTable(const std::vector<LinkedName>& names) {
  // NameTableBytes lays out the header and the texts; the links are then patched over its bytes.
  // An empty list skips the patching loop and gives just what NameTableBytes makes of no names.
  std::vector<std::string> texts;
  for (const auto& n : names) texts.push_back(n.text);
  std::string bytes = NameTableBytes(texts);
  for (size_t k = 1; k <= names.size(); ++k) {
    // The header takes up the first 21 bytes, so record k starts at k * 21. Its left link is in
    // bytes 0 and 1, its right link in bytes 19 and 20, low byte first, with 17 bytes of text
    // between. Record 4 thus has its links at offsets 84 and 103; a right link of 300 is stored as
    // 0x2C, 0x01.
    const size_t at = k * 21;
    bytes[at] = static_cast<char>(names[k - 1].left & 0xFF);
    bytes[at + 1] = static_cast<char>(names[k - 1].left >> 8);
    bytes[at + 19] = static_cast<char>(names[k - 1].right & 0xFF);
    bytes[at + 20] = static_cast<char>(names[k - 1].right >> 8);
  }
  return bytes;
}

// A sound tree: NAME at the root, Brown and Adams before it, Smith after.
std::vector<LinkedName> SoundNames() {
  // Records are numbered in list order, not in sorted order: Brown is 2, Smith 3 and Adams 4. Many
  // expected messages below quote these numbers, so reordering the list breaks them.
  return {{"NAME", 2, 3}, {"Brown", 4, 0}, {"Smith", 0, 0}, {"Adams", 0, 0}};
}
// Together with the marriage below, these use names 2, 3 and 4, so the unedited database gives no
// note about unused names. The root name is used by no record and still draws no note.
const std::vector<FixtureRecord> kIndividuals = {{{2, 4}}, {{3}}};
const std::vector<FixtureRecord> kMarriages = {{{3, 0, 0, 0, 2}}};

// A database directory built from its parts; the parts may be edited before
// Write().
struct Database {
  // Every Database has a directory of its own, so edits made for one case cannot leak into the
  // next.
  TempDir dir{"quillo-check"};
  std::vector<LinkedName> names = SoundNames();
  std::vector<FixtureRecord> individuals = kIndividuals;
  std::vector<FixtureRecord> marriages = kMarriages;

  std::string Path() const { return dir.Path().string(); }
  // NAME2.DAT is written last so that the hand-linked table stands, whatever WriteDatabase put
  // there from its empty name list. Edits to the parts after this call do not reach the disk until
  // it is called again.
  void Write() const {
    WriteDatabase(Path(), {}, individuals, marriages);
    WriteFileBytes(dir.File("NAME2.DAT"), LinkedNameTable(names));
  }
  // Checks what is on disk now, not the parts in memory, so Write() has to come first. Tests that
  // edit file bytes do so between the two calls.
  ProcessResult Check() const { return RunProgram("quillo-check", {Path()}); }
};

// A closing newline adds no empty line at the end: "a\nb\n" gives "a" and "b". LastLine relies on
// this to return the summary rather than an empty string.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& line : Lines(text)) {
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // starts-with test that does not search the rest of the line.
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

std::string LastLine(const std::string& text) {
  const auto lines = Lines(text);
  return lines.empty() ? "" : lines.back();
}

// Matches anywhere in the text. Callers that expect a whole line append "\n" to it, so that
// "beyond the 4 names" cannot match a line that goes on after those words.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(QuilloCheck, SoundDatabasePassesWithASummary) {
  Database db;
  db.Write();
  const ProcessResult r = db.Check();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The whole output is compared, so any extra fault or note line on a sound database fails here.
  // The singular "1 marriage" is part of what is pinned.
  EXPECT_EQ(r.out, "quillo-check: " + db.Path() +
                       ": sound (4 names, 2 individuals, 1 marriage)\n");
}

// Trees that only a checker comparing as the program does accepts.
struct SoundCase {
  const char* label;
  std::function<void(Database&)> edit;
};

TEST(QuilloCheck, AcceptsTreesSortedByTheNameOrder) {
  // The edits index from 0 while links count from 1: names[2] is record 3, Smith, and the first
  // name pushed becomes record 5. In the last case both names share the 16 bytes "Smith Smith
  // Smit" and differ only in the 17th, z against h. A comparison of 17 bytes would sort the left
  // child after its parent and report a fault.
  const std::vector<SoundCase> cases = {
      // Folded 'A' sorts before 'B'; by raw bytes 'a' would sort after.
      {"lower-case letters compare as capitals", [](Database& d) { d.names[3].text = "adams"; }},
      {"root name in another case with trailing blanks", [](Database& d) { d.names[0].text = "name  "; }},
      // Blank padding puts a name ending in a control byte before its stem.
      {"names compare blank-padded to 16",
       [](Database& d) { d.names[2].left = 5; d.names.push_back({"Smith\x01"}); }},
      {"code page bytes sort after the letters",
       [](Database& d) { d.names[2].right = 5; d.names.push_back({"\x90mile"}); }},
      {"equal names on either side",
       [](Database& d) {
         // Records 5 and 6 both equal Smith once case is folded. One hangs on the left and one on
         // the right, so equality has to be accepted in both directions.
         d.names[2].left = 5;
         d.names[2].right = 6;
         d.names.push_back({"SMITH"});
         d.names.push_back({"smith"});
       }},
      {"a 17-byte name compares by its first 16",
       [](Database& d) { d.names[2].left = 5; d.names.push_back({"Smith Smith Smitz"}); d.names[2].text = "Smith Smith Smith"; }},
  };
  for (const auto& c : cases) {
    Database db;
    c.edit(db);
    db.Write();
    const ProcessResult r = db.Check();
    EXPECT_EQ(r.status, 0) << c.label << "\n" << r.out << r.err;
    // Only faults are ruled out. Several cases add names that no record uses, and the notes about
    // these leave the status at 0.
    EXPECT_TRUE(LinesStarting(r.out, "fault:").empty()) << c.label << "\n" << r.out;
  }
}

// A tree with a fault and the lines it must produce. The output may hold further lines, since one
// broken link can cause several findings.
struct FaultCase {
  const char* label;
  std::function<void(Database&)> edit;
  std::vector<std::string> expected;  // lines that must be in the output
};

TEST(QuilloCheck, ReportsEachBrokenTree) {
  // A repeated visit is blamed on the link that arrives second: in the shared subtree case Adams
  // is reached through Brown first, so Smith's link is the one reported. In the wrong subtree case
  // Adams hangs left of Smith, which is fine for Smith, but it also lies right of NAME and sorts
  // before it, so record 1 is the one named. The control byte 0x01 in a name is expected as the
  // UTF-8 bytes of the code page's smiling face.
  const std::vector<FaultCase> cases = {
      {"link beyond the count",
       [](Database& d) { d.names[1].left = 9; },
       {"fault: NAME2.DAT record 2 \"Brown\": LeftLink 9 is beyond the 4 names",
        "fault: NAME2.DAT record 4 \"Adams\" is not reached from the root"}},
      {"cycle back to the root",
       [](Database& d) { d.names[3].right = 1; },
       {"fault: NAME2.DAT record 4 \"Adams\": RightLink 1 reaches NAME2.DAT record 1 \"NAME\" a "
        "second time (a cycle or a shared subtree)"}},
      {"link to itself",
       [](Database& d) { d.names[2].left = 3; },
       {"fault: NAME2.DAT record 3 \"Smith\": LeftLink 3 reaches NAME2.DAT record 3 \"Smith\" a "
        "second time (a cycle or a shared subtree)"}},
      {"shared subtree",
       [](Database& d) { d.names[2].left = 4; },
       {"fault: NAME2.DAT record 3 \"Smith\": LeftLink 4 reaches NAME2.DAT record 4 \"Adams\" a "
        "second time (a cycle or a shared subtree)"}},
      {"name cut off from the tree",
       [](Database& d) { d.names[1].left = 0; },
       {"fault: NAME2.DAT record 4 \"Adams\" is not reached from the root"}},
      {"name in the wrong subtree",
       [](Database& d) { d.names[1].left = 0; d.names[2].left = 4; },
       {"fault: NAME2.DAT record 4 \"Adams\" is out of order: the tree puts it after NAME2.DAT "
        "record 1 \"NAME\""}},
      {"order by raw bytes instead of folded letters",
       [](Database& d) { d.names[2].right = 5; d.names.push_back({"adams"}); },
       {"fault: NAME2.DAT record 5 \"adams\" is out of order: the tree puts it after NAME2.DAT "
        "record 3 \"Smith\""}},
      {"order without blank padding",
       [](Database& d) { d.names[2].right = 5; d.names.push_back({"Smith\x01"}); },
       {"fault: NAME2.DAT record 5 \"Smith\xE2\x98\xBA\" is out of order: the tree puts it after "
        "NAME2.DAT record 3 \"Smith\""}},
      {"root name not at 1",
       [](Database& d) {
         // In order this tree reads Adams, Brown, NAME, Smith, so the sorting is right and the
         // fault is only that the root name is not in record 1.
         d.names = {{"Brown", 4, 2}, {"NAME", 0, 3}, {"Smith"}, {"Adams"}};
       },
       {"fault: NAME2.DAT record 1 \"Brown\" is not the root name NAME; the root name is record 2"}},
      {"no root name at all",
       [](Database& d) { d.names[0].text = "NAMES"; },
       {"fault: NAME2.DAT record 1 \"NAMES\" is not the root name NAME; no record holds it"}},
      {"empty name table",
       [](Database& d) { d.names.clear(); d.individuals = {{{1}}}; d.marriages = {}; },
       {"fault: NAME2.DAT holds no names, not even the root name NAME",
        "fault: INDIV2.DAT record 1 field 1: NameNumber 1 is beyond the 0 names"}},
  };
  for (const auto& c : cases) {
    Database db;
    c.edit(db);
    db.Write();
    const ProcessResult r = db.Check();
    // Status 1 means the files were read and faults were found; 2 is kept for databases that could
    // not be checked at all.
    EXPECT_EQ(r.status, 1) << c.label << "\n" << r.out << r.err;
    for (const auto& line : c.expected) {
      EXPECT_TRUE(Contains(r.out, line + "\n")) << c.label << ": missing\n  " << line << "\nin\n" << r.out;
    }
    EXPECT_TRUE(Contains(LastLine(r.out), "fault")) << c.label << "\n" << r.out;
  }
}

// The summary counts the findings by kind.
TEST(QuilloCheck, SummaryCountsFaultsByKind) {
  Database db;
  // One edit gives two faults of different kinds: link 9 points past the 4 names, and Adams, which
  // was reached only through that link, is cut off.
  db.names[1].left = 9;
  db.Write();
  const ProcessResult r = db.Check();
  EXPECT_EQ(LastLine(r.out), "quillo-check: " + db.Path() +
                                 ": 2 faults: 1 link beyond the name count, 1 name not reached "
                                 "from the root (4 names, 2 individuals, 1 marriage)");
}

// Name fields of one record with `value` in field `field` (1-based), 0 elsewhere.
std::vector<uint16_t> FieldAt(size_t field, uint16_t value) {
  // The vector ends at the chosen field: FieldAt(24, 300) is 23 zeros followed by 300. The field
  // must be at least 1, because 0 would index before the start of an empty vector.
  std::vector<uint16_t> fields(field, 0);
  fields[field - 1] = value;
  return fields;
}

// An empty expected string means no line is looked for, as in the cases with status 0.
struct ReferenceCase {
  const char* label;
  std::vector<FixtureRecord> individuals;
  std::vector<FixtureRecord> marriages;
  int status;
  std::string expected;
};

TEST(QuilloCheck, JudgesReferencesOfLiveRecordsOnly) {
  // A true after the fields marks a record as deleted, and its numbers, even 65535, must then be
  // ignored. Zero fields are never faults. With 4 names, 4 is the last number in range and 5 the
  // first beyond it.
  const std::vector<ReferenceCase> cases = {
      {"live individual, field 6", {{{2}}, {{2, 0, 0, 0, 0, 5}}}, kMarriages, 1,
       "fault: INDIV2.DAT record 2 field 6: NameNumber 5 is beyond the 4 names"},
      {"live individual, last field", {{FieldAt(24, 300)}}, kMarriages, 1,
       "fault: INDIV2.DAT record 1 field 24: NameNumber 300 is beyond the 4 names"},
      {"live marriage, field 5", kIndividuals, {{{0, 0, 0, 0, 65535}}}, 1,
       "fault: MARR2.DAT record 1 field 5: NameNumber 65535 is beyond the 4 names"},
      {"deleted individual", {{{2, 3, 4}}, {{65535, 5}, true}}, kMarriages, 0, ""},
      {"deleted marriage", kIndividuals, {{{3}}, {{0, 9, 0, 0, 65535}, true}}, 0, ""},
      {"the count itself is in range", {{{2, 3, 4, 4}}}, {}, 0, ""},
  };
  for (const auto& c : cases) {
    Database db;
    db.individuals = c.individuals;
    db.marriages = c.marriages;
    db.Write();
    const ProcessResult r = db.Check();
    EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.out;
    if (!c.expected.empty()) {
      EXPECT_TRUE(Contains(r.out, c.expected + "\n")) << c.label << "\n" << r.out;
    }
  }
}

TEST(QuilloCheck, CapsTheLinesOfOneKindButCountsThemAll) {
  Database db;
  // Thirty records with one bad reference each: 20 are printed and the other 10 are summed up in
  // one line. The last line still counts 30, and the marriage below makes 31.
  db.individuals.assign(30, FixtureRecord{{7}});
  // A sound record that uses names 2, 3 and 4, so that they are not reported as unused.
  db.individuals.push_back({{2, 3, 4}});
  db.marriages = {{{8}}};
  db.Write();
  const ProcessResult r = db.Check();
  EXPECT_EQ(r.status, 1);
  // The prefix includes "record", which leaves the "... and 10 more" line out of the count.
  EXPECT_EQ(LinesStarting(r.out, "fault: INDIV2.DAT record").size(), 20u) << r.out;
  EXPECT_TRUE(Contains(r.out, "fault: ... and 10 more (individual references beyond the name count)\n")) << r.out;
  // A flood of one kind does not hide another.
  EXPECT_TRUE(Contains(r.out, "fault: MARR2.DAT record 1 field 1: NameNumber 8 is beyond the 4 names\n"));
  EXPECT_TRUE(Contains(LastLine(r.out), ": 31 faults: 30 individual references beyond the name count, "
                                        "1 marriage reference beyond the name count ("))
      << r.out;
}

// Unlike the cases above, these edit the raw bytes of one finished file, which reaches headers and
// lengths that the fixture writers would not produce.
struct BytesCase {
  const char* label;
  const char* file;
  std::function<void(std::string&)> edit;
  int status;
  std::string expected;
};

TEST(QuilloCheck, JudgesHeadersAndFileLengths) {
  // The name header is 21 bytes: a blank, the count left-justified from offset 1, and a 0 at
  // offset 11. Cutting 21 bytes from NAME2.DAT removes exactly record 4. Cutting 14 from MARR2.DAT
  // leaves half of its only 28-byte record, and half a record counts as none. For INDIV2.DAT the
  // cases change bytes outside the count and expect no fault.
  const std::vector<BytesCase> cases = {
      {"count right-justified", "NAME2.DAT", [](std::string& b) { b.replace(1, 9, "        4"); }, 1,
       "fault: NAME2.DAT header \"         4 0         \" is not in the form the program writes, "
       "\" 4         0         \""},
      {"no zero after the count", "NAME2.DAT", [](std::string& b) { b[11] = ' '; }, 1,
       "fault: NAME2.DAT header \" 4                   \" is not in the form the program writes, "
       "\" 4         0         \""},
      {"letters in the count", "NAME2.DAT", [](std::string& b) { b[2] = 'x'; }, 1,
       "fault: NAME2.DAT header holds no record count: offsets 1 to 10 hold \"4x        \""},
      {"individual count unreadable", "INDIV2.DAT", [](std::string& b) { b[1] = '\x01'; }, 1,
       "fault: INDIV2.DAT header holds no record count: offsets 1 to 10 hold \"\\x01         \""},
      {"name table one record short", "NAME2.DAT", [](std::string& b) { b.resize(b.size() - 21); }, 1,
       "fault: NAME2.DAT is shorter than its header says: the header announces 4 records, only 3 are there"},
      {"marriage record cut in half", "MARR2.DAT", [](std::string& b) { b.resize(b.size() - 14); }, 1,
       "fault: MARR2.DAT is shorter than its header says: the header announces 1 record, only 0 are there"},
      {"empty individual file", "INDIV2.DAT", [](std::string& b) { b.clear(); }, 1,
       "fault: INDIV2.DAT ends inside its header: it holds 0 bytes, the header record takes 92"},
      {"individual header cut", "INDIV2.DAT", [](std::string& b) { b.resize(40); }, 1,
       "fault: INDIV2.DAT ends inside its header: it holds 40 bytes, the header record takes 92"},
      // Records beyond the count are not part of the database.
      {"bad references after the counted records", "INDIV2.DAT",
       [](std::string& b) { b += std::string(92, '\xFF'); }, 0, ""},
      {"opaque header bytes of the individual file", "INDIV2.DAT",
       [](std::string& b) { b.replace(12, 10, "\x01\x02garbage!"); b[0] = 'X'; }, 0, ""},
  };
  for (const auto& c : cases) {
    Database db;
    db.Write();
    // Read back after Write(), so the edit starts from a sound file and the change is the only
    // thing wrong with it.
    std::string bytes = ReadFileBytes(db.dir.File(c.file));
    c.edit(bytes);
    WriteFileBytes(db.dir.File(c.file), bytes);
    const ProcessResult r = db.Check();
    EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.out << r.err;
    if (!c.expected.empty()) {
      EXPECT_TRUE(Contains(r.out, c.expected + "\n")) << c.label << ": missing\n  " << c.expected << "\nin\n" << r.out;
    }
  }
}

TEST(QuilloCheck, NotesUnusedNamesAndCaseVariantsWithoutFailing) {
  Database db;
  // Smith gets SMITH on its left and Turner on its right; below Turner hang smith on the left and,
  // to the right of that, the second Turner. Equal names may stand on either side, so the tree is
  // in order and only notes are due.
  db.names[2].left = 5;
  db.names[2].right = 6;
  db.names.push_back({"SMITH"});
  db.names.push_back({"Turner"});
  db.names.push_back({"smith"});
  db.names.push_back({"Turner"});
  db.names[5].left = 7;
  db.names[6].right = 8;
  db.Write();
  const ProcessResult r = db.Check();
  EXPECT_EQ(r.status, 0) << r.out;
  // Two names of the very same bytes are told apart from case variants.
  EXPECT_EQ(LinesStarting(r.out, "note:"),
            (std::vector<std::string>{
                "note: NAME2.DAT record 5 \"SMITH\" is used by no live record",
                "note: NAME2.DAT record 6 \"Turner\" is used by no live record",
                "note: NAME2.DAT record 7 \"smith\" is used by no live record",
                "note: NAME2.DAT record 8 \"Turner\" is used by no live record",
                "note: names equal apart from case in NAME2.DAT: record 3 \"Smith\", record 5 "
                "\"SMITH\", record 7 \"smith\"",
                "note: names spelled alike in NAME2.DAT: record 6 \"Turner\", record 8 \"Turner\""}))
      << r.out;
  EXPECT_TRUE(Contains(LastLine(r.out), ": sound (8 names, 2 individuals, 1 marriage); 6 notes: "
                                        "4 unused names, 1 group of case variants, 1 group of names spelled alike"))
      << r.out;
}

TEST(QuilloCheck, InterruptedRunIsAFaultAndIsToldEvenWhenAFileIsMissing) {
  Database db;
  db.Write();
  WriteFileBytes(db.dir.File("QUILLO.SWP"), "x");
  ProcessResult r = db.Check();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Contains(r.out, "fault: interrupted run: QUILLO.SWP is there")) << r.out;
  // On a drive any spelling of the name is the record.
  fs::rename(db.dir.File("QUILLO.SWP"), db.dir.File("quillo.swp"));
  // QUILLO_DRIVE_C makes the test directory the root of drive C for this one run, so the
  // lower-case file is looked up through a drive path.
  r = RunProgram("quillo-check", {"C:\\"}, {{"QUILLO_DRIVE_C", db.Path()}});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Contains(r.out, "fault: interrupted run: QUILLO.SWP is there")) << r.out;
  // Puts the capital spelling back, since the last part runs on the host path again.
  fs::rename(db.dir.File("quillo.swp"), db.dir.File("QUILLO.SWP"));

  fs::rename(db.dir.File("NAME2.DAT"), db.dir.File("NAME2.OLD"));
  r = db.Check();
  // A file that cannot be read outranks a fault, so the status is 2 rather than 1, yet the
  // interrupted run must still be printed.
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(Contains(r.out, "fault: interrupted run")) << r.out;
}

// A drive path finds the files whatever their case; a host path names
// exactly the files it spells.
// By a DOS path and by a host path alike, as quillo finds them.
TEST(QuilloCheck, FindsFilesWhateverTheirCase) {
  Database db;
  db.Write();
  for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    std::string lower = name;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and plain char may be signed.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    fs::rename(db.dir.File(name), db.dir.File(lower));
  }
  ProcessResult r = RunProgram("quillo-check", {"C:\\"}, {{"QUILLO_DRIVE_C", db.Path()}});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The files still have their lower-case names here, so the plain directory path must find them
  // as well.
  r = db.Check();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(QuilloCheck, CannotReadMissingOrWrongEntries) {
  struct Case {
    const char* label;
    std::function<void(Database&)> edit;
    // The file name that must appear on standard error and must not appear on standard output.
    std::string mentioned;
  };
  const std::vector<Case> cases = {
      {"no NAME2.DAT", [](Database& d) { fs::remove(d.dir.File("NAME2.DAT")); }, "NAME2.DAT"},
      {"no MARR2.DAT", [](Database& d) { fs::remove(d.dir.File("MARR2.DAT")); }, "MARR2.DAT"},
      {"INDIV2.DAT is a directory",
       [](Database& d) {
         fs::remove(d.dir.File("INDIV2.DAT"));
         fs::create_directory(d.dir.File("INDIV2.DAT"));
       },
       "INDIV2.DAT"},
  };
  for (const auto& c : cases) {
    Database db;
    db.Write();
    c.edit(db);
    const ProcessResult r = db.Check();
    EXPECT_EQ(r.status, 2) << c.label << "\n" << r.out;
    // The reason once, on standard error; the verdict on standard output.
    EXPECT_EQ(LastLine(r.out), "quillo-check: " + db.dir.Path().string() + ": not checked") << c.label;
    EXPECT_TRUE(Contains(r.err, c.mentioned)) << c.label << "\n" << r.err;
    EXPECT_FALSE(Contains(r.out, c.mentioned)) << c.label << "\n" << r.out;
  }
  TempDir scratch("quillo-check");
  // The scratch directory exists but "nowhere" is never created in it, so the path is certain to
  // be missing.
  const ProcessResult r = RunProgram("quillo-check", {scratch.File("nowhere")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "quillo-check: " + scratch.File("nowhere") + ": not checked\n");
  EXPECT_EQ(r.err, "quillo-check: " + scratch.File("nowhere") + ": no such directory\n");
}

TEST(QuilloCheck, CommandLine) {
  // Wrong usage shares status 2 with an unreadable database, so a script cannot take it for a
  // database with faults.
  EXPECT_EQ(RunProgram("quillo-check", {}).status, 2);
  EXPECT_EQ(RunProgram("quillo-check", {"--frobnicate"}).status, 2);
  const ProcessResult help = RunProgram("quillo-check", {"--help"});
  EXPECT_EQ(help.status, 0);
  // Only the start is pinned, so the rest of the help text can change without touching this test.
  EXPECT_EQ(help.out.rfind("usage: quillo-check DIR\n", 0), 0u) << help.out;
  const ProcessResult version = RunProgram("quillo-check", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quillo-check ", 0), 0u) << version.out;
}

// Whatever the bytes, the checker ends with a finding, never a crash or hang.
TEST(QuilloCheck, SurvivesHostileBytes) {
  // A fixed seed makes the noise the same in every run, so a failing case can be repeated. Adding
  // or removing a draw changes the cases that follow it.
  std::mt19937 random(20240601);
  auto noise = [&](size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
  };
  // Writes the count over blanks from offset 1, keeping the length at size as long as the count
  // fits. No 0 is put at offset 11, which is itself a fault in NAME2.DAT, so cases with such a
  // name header end in status 1 whatever the noise holds.
  auto header = [](const std::string& count, int size) {
    std::string h(static_cast<size_t>(size), ' ');
    h.replace(1, count.size(), count);
    return h;
  };
  struct Case {
    std::string label, names, individuals, marriages;
  };
  std::vector<Case> cases = {
      {"huge counts, tiny files", header("999999999", 21), header("2147483647", 92),
       header("9999999999", 28)},
      {"65535 names announced, 3 there", header("65535", 21) + noise(63), header("0", 92), header("0", 28)},
      {"more names than a NameNumber reaches", header("70000", 21) + noise(21 * 70000),
       header("1", 92) + std::string(92, '\xFF'), header("0", 28)},
      {"every link points at record 1", "", header("0", 92), header("0", 28)},
  };
  {
    std::string table = header("300", 21);
    // The length is given because the literal contains zero bytes, and the string would otherwise
    // end at the first one. Both links of the record are 1, low byte first.
    for (int k = 0; k < 300; ++k) table += std::string("\x01\x00ZZ\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\x00", 21);
    // Fills the names left empty in the fourth case above, so that case has to stay at index 3.
    cases[3].names = table;
  }
  for (int i = 0; i < 12; ++i) {
    // Valid counts over random records make the walk and the reference
    // scan meet every kind of link and value.
    const size_t n = 1 + random() % 400;
    // A braced list is evaluated from left to right, so the draws for the three files come in a
    // fixed order and the seed alone decides the bytes.
    cases.push_back({"noise with counts " + std::to_string(i), header(std::to_string(n), 21) + noise(21 * n),
                     header("50", 92) + noise(92 * 50), header("50", 28) + noise(28 * 50)});
    cases.push_back({"noise " + std::to_string(i), noise(random() % 500), noise(random() % 500),
                     noise(random() % 100)});
  }
  for (const auto& c : cases) {
    TempDir dir("quillo-check");
    WriteFileBytes(dir.File("NAME2.DAT"), c.names);
    WriteFileBytes(dir.File("INDIV2.DAT"), c.individuals);
    WriteFileBytes(dir.File("MARR2.DAT"), c.marriages);
    const ProcessResult r = RunProgram("quillo-check", {dir.Path().string()});
    // Bad bytes in files that can be read are findings, so status 1 is expected here and not 2.
    EXPECT_EQ(r.status, 1) << c.label << "\n" << r.out << r.err;
    EXPECT_TRUE(Contains(LastLine(r.out), "fault")) << c.label << "\n" << r.out;
    // A sanitizer's report would land here.
    EXPECT_EQ(r.err, "") << c.label;
  }
}

// The deepest tree a table can hold: every name the left child of the one
// before. A recursive walk would need 65535 frames.
TEST(QuilloCheck, WalksAChainOfTheLargestTableWithoutRecursion) {
  std::vector<LinkedName> names = {{"NAME", 2, 0}};
  // The counter is wider than a link on purpose: a uint16_t would wrap from 65535 to 0 and the
  // loop would never end.
  for (uint32_t k = 2; k <= 65535; ++k) {
    char text[17];
    // The names fall as k grows, which puts each one before its parent: record 2 is A99998 and
    // record 65535 is A34465. The numbers keep five digits throughout, so text order and number
    // order agree.
    std::snprintf(text, sizeof text, "A%05u", 100000 - k);
    // Record k links to k + 1, and the last one gets 0 because 65536 does not fit in a link.
    names.push_back({text, static_cast<uint16_t>(k < 65535 ? k + 1 : 0), 0});
  }
  TempDir dir("quillo-check");
  // The one individual uses the first and the last name of the chain. Taking these two and the
  // root from 65535 leaves the 65532 unused names expected below.
  WriteDatabase(dir.Path().string(), {}, {{{2, 65535}}}, {});
  WriteFileBytes(dir.File("NAME2.DAT"), LinkedNameTable(names));
  ProcessResult r = RunProgram("quillo-check", {dir.Path().string()});
  EXPECT_EQ(r.status, 0) << LastLine(r.out);
  EXPECT_TRUE(Contains(LastLine(r.out), ": sound (65535 names, 1 individual, 0 marriages); "
                                        "65532 notes: 65532 unused names"))
      << LastLine(r.out);

  // The same chain closed into a loop at its far end.
  names.back().left = 2;
  WriteFileBytes(dir.File("NAME2.DAT"), LinkedNameTable(names));
  r = RunProgram("quillo-check", {dir.Path().string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.out, "fault: NAME2.DAT record 65535 \"A34465\": LeftLink 2 reaches "
                              "NAME2.DAT record 2 \"A99998\" a second time"))
      << r.out;
}

// paf-sample builds its tree on its own; the two must agree that it is one.
// Its individuals and marriages carry references beyond the table on
// purpose, so only those may be reported.
TEST(QuilloCheck, AgreesWithPafSampleOnItsTree) {
  for (const char* names : {"300", "5000"}) {
    TempDir dir("quillo-check");
    const ProcessResult made = RunProgram(
        "paf-sample", {"--seed", "7", "--names", names, "--individuals", "2000", dir.Path().string()});
    // An assertion that ends the test, since without a sample there is nothing for the checker to
    // read.
    ASSERT_EQ(made.status, 0) << made.err;
    const ProcessResult r = RunProgram("quillo-check", {dir.Path().string()});
    // The status is not tested, because the deliberate bad references may make it 1. A fault line
    // that mentions NAME2.DAT is what would show a disagreement about the tree.
    for (const auto& line : LinesStarting(r.out, "fault:")) {
      EXPECT_FALSE(Contains(line, "NAME2.DAT")) << names << " names: " << line;
    }
    // A run that gave up early would print no NAME2.DAT faults either; this note shows that the
    // names were really read and compared.
    EXPECT_TRUE(Contains(r.out, "note: names equal apart from case")) << r.out;
  }
}

}  // namespace
}  // namespace quillo::test
