// Loading the names and counting their uses, on small databases written by
// the tests, and the refusal of damaged databases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "names/names.h"
#include "paf/paf.h"
#include "loading/phases.h"
#include "phase/phase.h"
#include "support/test_support.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::Phases;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// --- Database fixtures ---------------------------------------------------

// The count in the first 21 bytes; the rest of a longer header is junk the
// loader must pass over.
std::string Header(int32_t count, int recordSize) {
  std::string bytes = test::HeaderBytes(test::kNameTableRecordBytes, static_cast<uint32_t>(count));
  bytes.resize(static_cast<size_t>(recordSize), 'h');
  return bytes;
}

std::string Word(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// NAME2.DAT with the given 17-byte text fields (shorter ones are NUL-filled).
// The links hold junk: the loader must not care.
std::string NameFile(const std::vector<std::string>& texts, int32_t count = -1) {
  std::string file = Header(count < 0 ? static_cast<int32_t>(texts.size()) : count,
                            test::kNameTableRecordBytes);
  for (std::string text : texts) {
    text.resize(17, '\0');
    file += Word(0x0101) + text + Word(0x0202);
  }
  return file;
}

struct Record {
  uint8_t status;
  std::vector<uint16_t> fields;  // values of the first name fields, in field order
};

// A record file: every byte that is neither a name field nor the status is
// 0x01, so a field read at a wrong offset shows up as a use of name 257.
std::string RecordFile(const std::vector<Record>& records, const test::RecordLayout& layout, int32_t count = -1) {
  std::string file = Header(count < 0 ? static_cast<int32_t>(records.size()) : count, layout.size);
  for (const Record& r : records) {
    std::string bytes(static_cast<size_t>(layout.size), '\x01');
    for (int offset : layout.nameFields) bytes.replace(static_cast<size_t>(offset), 2, Word(0));
    for (size_t i = 0; i < r.fields.size(); ++i) {
      bytes.replace(static_cast<size_t>(layout.nameFields[i]), 2, Word(r.fields[i]));
    }
    bytes[static_cast<size_t>(layout.statusOffset)] = static_cast<char>(r.status);
    file += bytes;
  }
  return file;
}

std::string IndividualFile(const std::vector<Record>& records, int32_t count = -1) {
  return RecordFile(records, test::kIndividualLayout, count);
}

std::string MarriageFile(const std::vector<Record>& records, int32_t count = -1) {
  return RecordFile(records, test::kMarriageLayout, count);
}

struct Database {
  std::string names, individuals, marriages;
};

void Write(const TempDir& dir, const Database& db) {
  WriteFileBytes(dir.File(kNameFile), db.names);
  WriteFileBytes(dir.File(kIndividualFile), db.individuals);
  WriteFileBytes(dir.File(kMarriageFile), db.marriages);
}

// Every entry of the directory with its bytes, to show that nothing was
// created or changed.
std::map<std::string, std::string> Contents(const TempDir& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
    const std::string name = fs::relative(entry.path(), dir.Path()).string();
    contents[name] = entry.is_regular_file() ? ReadFileBytes(entry.path().string()) : "<dir>";
  }
  return contents;
}

// Runs phase 1 with no keys to give: when it stops to show a message, the
// empty script ends the wait and the message is returned.
std::string LoadFailureMessage(const TempDir& dir) {
  Phases phases(dir);
  try {
    const PhaseResult result = LoadNames(phases.run);
    ADD_FAILURE() << "phase 1 went on without a message (goOn " << result.goOn << ")";
  } catch (const test::ScriptEnded&) {
    EXPECT_EQ(phases.run.nameStore, 0) << "the store was created before the check";
    return phases.ScreenText();
  }
  return "";
}

Database SmallDatabase() {
  return {NameFile({"NAME", "Smith", "Jones"}),
          IndividualFile({{0, {2, 3, 3}}, {'D', {2}}}),
          MarriageFile({{0, {0, 0, 0, 0, 2}}})};
}

// --- Loading -----------------------------------------------------------------

TEST(LoadNames, NameKIsElementKWithItsTextPadded) {
  TempDir dir("paf");
  // Texts the capitalization leaves as they are with every switch off.
  const std::vector<std::string> texts = {
      "Nobody",
      "abcdefghijklmnopq",                      // 17 bytes, no NUL
      std::string("\0Lost", 5),                 // first byte NUL
      std::string("Smith\0Junk", 10),           // bytes after the NUL
      "M\x81ller",                              // code page 437
      std::string("Tab\tand\x01\x7F\xFF", 10),  // control bytes are data
      "Smith",                                  // the same text twice
  };
  Write(dir, {NameFile(texts) + NameFile({"Extra"}).substr(21),  // beyond the count
              IndividualFile({{0, {}}, {0, {}}}), MarriageFile({{0, {}}})});
  const auto before = Contents(dir);

  Phases phases(dir);
  ASSERT_TRUE(LoadNames(phases.run).goOn) << phases.ScreenText();
  EXPECT_EQ(phases.run.nameCount, 7);
  EXPECT_EQ(phases.run.individualCount, 2);
  EXPECT_EQ(phases.run.marriageCount, 1);
  EXPECT_GT(phases.run.nameStore, 0);

  const std::vector<std::string> expected = {
      std::string(16, ' '),  // element 0 is never written
      "Nobody          ",
      "abcdefghijklmnop",
      "                ",
      "Smith           ",
      "M\x81ller          ",
      std::string("Tab\tand\x01\x7F\xFF", 10) + "      ",
      "Smith           ",
  };
  const std::vector<NameRecord> names = phases.Names();
  ASSERT_EQ(names.size(), expected.size());
  for (size_t k = 0; k < names.size(); ++k) {
    const NameRecord& n = names[k];
    if (k > 0) {
      EXPECT_EQ(n.name, expected[k]) << "name " << k;
    }
    EXPECT_EQ(n.oldNumber, static_cast<int32_t>(k)) << "name " << k;
    EXPECT_EQ(n.useCount, 0);
    EXPECT_EQ(n.leftLink, 0);
    EXPECT_EQ(n.rightLink, 0);
    EXPECT_EQ(n.newNumber, 0);
    EXPECT_EQ(n.mark, 0);
  }
  EXPECT_EQ(Contents(dir), before);
}

TEST(LoadNames, PassesEachNameThroughTheCapitalizationRules) {
  TempDir dir("paf");
  Write(dir, {NameFile({"NAME", "smith", "mcdonald", "abcdefghijklmnopq"}), IndividualFile({}),
              MarriageFile({})});
  Phases phases(dir);
  phases.run.rules.firstLetter = true;
  phases.run.rules.mc = true;
  ASSERT_TRUE(LoadNames(phases.run).goOn) << phases.ScreenText();
  const std::vector<NameRecord> names = phases.Names();
  EXPECT_EQ(names[1].name, "Name            ");  // even the root name, without the fourth switch
  EXPECT_EQ(names[2].name, "Smith           ");
  EXPECT_EQ(names[3].name, "McDonald        ");
  // Capitalized before the cut to 16 characters.
  EXPECT_EQ(names[4].name, "Abcdefghijklmnop");
}

TEST(LoadNames, KeepsNamesTypedInMixedCaseAndSpellsTheOthersAsTheTableDoes) {
  TempDir dir("paf");
  // The capitals come before the spelling that sets them right: the whole
  // table is read before any name is capitalized.
  Write(dir, {NameFile({"NAME", "MCDONALD", "EDWARD VII  ", "McDonald", "DuPont", "abcdefghijklmnopq",
                        "DUPONT", "ABCDEFGHIJKLMNOPq", "abcdefghijklmnopQ"}),
              IndividualFile({}), MarriageFile({})});
  Phases phases(dir);
  phases.run.rules.firstLetter = true;
  phases.run.rules.keepMixedCase = true;
  ASSERT_TRUE(LoadNames(phases.run).goOn) << phases.ScreenText();
  const std::vector<NameRecord> names = phases.Names();
  EXPECT_EQ(names[1].name, "NAME            ");  // the root name: no rule changes it
  EXPECT_EQ(names[2].name, "McDonald        ");
  EXPECT_EQ(names[3].name, "Edward VII      ");
  EXPECT_EQ(names[4].name, "McDonald        ");
  EXPECT_EQ(names[5].name, "DuPont          ");
  EXPECT_EQ(names[6].name, "Abcdefghijklmnop");
  EXPECT_EQ(names[7].name, "DuPont          ");
  // Mixed only in the 17th character, which the store does not keep: what
  // is kept must be in mixed case as the store holds it.
  EXPECT_EQ(names[8].name, "Abcdefghijklmnop");
  EXPECT_EQ(names[9].name, "Abcdefghijklmnop");
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(names[static_cast<size_t>(k)].oldNumber, k);
}

TEST(LoadNames, LearnsTheTablesWaysWithSurnamesAndParticlesAsTheNamesLoad) {
  TempDir dir("paf");
  // Names in capitals before and after the names that teach: surnames in
  // capitals (MEDICIS), particles at the start mostly with a capital (De).
  Write(dir, {NameFile({"NAME", "ANNA DE MEDICIS", "DE BRAOSE", "Anna de MEDICIS", "De Bohun",
                        "De Clare", "de Burgh", "M\x9ALLER"}),
              IndividualFile({}), MarriageFile({})});
  Phases phases(dir);
  phases.run.rules = {.firstLetter = true, .mc = true, .mac = true, .keepMixedCase = true};
  ASSERT_TRUE(LoadNames(phases.run).goOn) << phases.ScreenText();
  const std::vector<NameRecord> names = phases.Names();
  EXPECT_EQ(names[1].name, "NAME            ");
  EXPECT_EQ(names[2].name, "Anna de MEDICIS ");
  EXPECT_EQ(names[3].name, "De Braose       ");
  EXPECT_EQ(names[7].name, "de Burgh        ");
  EXPECT_EQ(names[8].name, "M\x81ller          ");
  EXPECT_EQ(phases.run.summary.changedByRules, 3);
}

TEST(LoadNames, ShowsTheProgressOfTheNames) {
  TempDir dir("paf");
  Write(dir, {NameFile({"NAME", "Smith", "Jones"}), IndividualFile({}), MarriageFile({})});
  Phases phases(dir);
  ASSERT_TRUE(LoadNames(phases.run).goOn);
  const std::string text = phases.ScreenText();
  EXPECT_NE(text.find("Gathering information"), std::string::npos) << text;
  EXPECT_NE(text.find("% 1 50 100 100 " + std::string(50, '\xDF')), std::string::npos) << text;
}

// --- Counting ------------------------------------------------------------------

TEST(CountNameUses, CountsEveryFieldOfLiveRecordsOnly) {
  TempDir dir("paf");
  Write(dir, {NameFile({"NAME", "Smith", "Jones", "Brown"}),
              IndividualFile({
                  {0, {2, 3, 3}},            // the same name in two fields counts twice
                  {'D', {2, 2, 2, 2, 2}},    // deleted: nothing
                  {'d', {4}},                // lower-case d is a live record
                  {' ', {0, 4, 5, 0xFFFF}},  // 0, nameCount + 1 and FFFF are no name
              }),
              MarriageFile({
                  {0, {2, 0, 0, 0, 4}},  // the fifth field too
                  {'D', {3, 3, 3, 3, 3}},
              })});
  Phases phases(dir);
  ASSERT_TRUE(LoadNames(phases.run).goOn);
  ASSERT_TRUE(CountIndividualUses(phases.run).goOn);
  EXPECT_EQ(phases.UseCounts(), (std::vector<int32_t>{0, 0, 1, 2, 2}));
  ASSERT_TRUE(CountMarriageUses(phases.run).goOn);
  EXPECT_EQ(phases.UseCounts(), (std::vector<int32_t>{0, 0, 2, 2, 3}));
}

TEST(CountNameUses, VisitsEachNameFieldAtItsOffset) {
  // 300 names so that a read at a wrong offset (bytes 01 01) would count
  // for name 257; field i refers to name i + 2.
  TempDir dir("paf");
  std::vector<std::string> texts = {"NAME"};
  for (int k = 2; k <= 300; ++k) texts.push_back("N" + std::to_string(k));
  std::vector<uint16_t> individualFields, marriageFields;
  for (uint16_t i = 0; i < test::kIndividualLayout.nameFields.size(); ++i) individualFields.push_back(i + 2);
  for (uint16_t i = 0; i < test::kMarriageLayout.nameFields.size(); ++i) marriageFields.push_back(100 + i);
  Write(dir, {NameFile(texts), IndividualFile({{0, individualFields}}),
              MarriageFile({{0, marriageFields}})});
  Phases phases(dir);
  phases.LoadAndCount();
  const std::vector<int32_t> counts = phases.UseCounts();
  for (int k = 0; k <= 300; ++k) {
    const bool used = (k >= 2 && k < 2 + 24) || (k >= 100 && k < 105);
    EXPECT_EQ(counts[static_cast<size_t>(k)], used ? 1 : 0) << "name " << k;
  }
}

TEST(CountNameUses, AReferenceToTheLastNameCounts) {
  TempDir dir("paf");
  Write(dir, {NameFile({"NAME", "Smith", "Jones"}), IndividualFile({{0, {3}}}),
              MarriageFile({{0, {3, 4}}})});
  Phases phases(dir);
  phases.LoadAndCount();
  EXPECT_EQ(phases.UseCounts(), (std::vector<int32_t>{0, 0, 0, 2}));
}

TEST(CountNameUses, AnEmptyNameTableIgnoresEveryReference) {
  TempDir dir("paf");
  Write(dir, {NameFile({}), IndividualFile({{0, {1, 2}}}), MarriageFile({{0, {1}}})});
  const auto before = Contents(dir);
  Phases phases(dir);
  phases.LoadAndCount();
  EXPECT_EQ(phases.run.nameCount, 0);
  EXPECT_EQ(phases.UseCounts(), (std::vector<int32_t>{0}));
  EXPECT_EQ(Contents(dir), before);
}

TEST(CountNameUses, ZeroRecordsRunNoLoop) {
  TempDir dir("paf");
  // Headers of 0 records, followed by records the counts leave out.
  Write(dir, {NameFile({"NAME", "Smith"}), IndividualFile({{0, {2}}}, 0),
              MarriageFile({{0, {2}}}, 0)});
  Phases phases(dir);
  phases.LoadAndCount();
  EXPECT_EQ(phases.run.individualCount, 0);
  EXPECT_EQ(phases.run.marriageCount, 0);
  EXPECT_EQ(phases.UseCounts(), (std::vector<int32_t>{0, 0, 0}));
  // With total 0 the progress row stays blank.
  for (int col = 0; col < kScreenCols; ++col) {
    EXPECT_EQ(phases.platform->Screen().At(24, col).ch, ' ') << col;
  }
}

TEST(CountNameUses, PhaseTitlesAndProgress) {
  TempDir dir("paf");
  Write(dir, SmallDatabase());
  Phases phases(dir);
  ASSERT_TRUE(LoadNames(phases.run).goOn);
  ASSERT_TRUE(CountIndividualUses(phases.run).goOn);
  std::string text = phases.ScreenText();
  EXPECT_NE(text.find("Search each individual and count the names"), std::string::npos) << text;
  EXPECT_NE(text.find("100 " + std::string(50, '\xDF')), std::string::npos) << text;
  ASSERT_TRUE(CountMarriageUses(phases.run).goOn);
  text = phases.ScreenText();
  EXPECT_NE(text.find("Search the marriages and count the names"), std::string::npos) << text;
}

TEST(CountNameUses, AFileThatShrankSinceLoadingEndsWithAMessage) {
  TempDir dir("paf");
  Write(dir, SmallDatabase());
  Phases phases(dir, "key Enter\n");
  ASSERT_TRUE(LoadNames(phases.run).goOn);
  WriteFileBytes(dir.File(kIndividualFile), IndividualFile({{0, {2}}}, 2).substr(0, 100));
  const PhaseResult result = CountIndividualUses(phases.run);
  EXPECT_FALSE(result.goOn);
  EXPECT_EQ(result.exitStatus, kExitFailed);
  EXPECT_FALSE(result.atOnce);
}

// --- Damaged databases -----------------------------------------------------------

struct DamageCase {
  const char* what;
  std::function<void(const TempDir&)> damage;
  std::vector<std::string> message;  // pieces the message must hold
};

TEST(LoadNames, RefusesADamagedDatabaseAndChangesNothing) {
  const Database good = SmallDatabase();
  auto put = [](const char* file, std::string bytes) {
    return [file, bytes](const TempDir& dir) { WriteFileBytes(dir.File(file), bytes); };
  };
  auto remove = [](const char* file) {
    return [file](const TempDir& dir) { fs::remove(dir.File(file)); };
  };
  std::string badCount = good.names;
  badCount.replace(1, 10, "12a4      ");
  std::string controlCount = good.marriages;
  controlCount[3] = '\x1A';

  const DamageCase cases[] = {
      {"NAME2.DAT missing", remove(kNameFile), {"Could not open", "NAME2.DAT"}},
      {"INDIV2.DAT missing", remove(kIndividualFile), {"Could not open", "INDIV2.DAT"}},
      {"MARR2.DAT missing", remove(kMarriageFile), {"Could not open", "MARR2.DAT"}},
      {"INDIV2.DAT a directory",
       [](const TempDir& dir) {
         fs::remove(dir.File(kIndividualFile));
         fs::create_directory(dir.File(kIndividualFile));
       },
       {"Could not open", "INDIV2.DAT"}},
      {"letters in the count", put(kNameFile, badCount),
       {"header of", "NAME2.DAT", "no record count"}},
      {"a control byte in the count", put(kMarriageFile, controlCount),
       {"header of", "MARR2.DAT", "no record count"}},
      {"more names than a NameNumber reaches", put(kNameFile, NameFile({"NAME"}, 65536)),
       {"NAME2.DAT", "65536", "65535"}},
      {"name table shorter than its count", put(kNameFile, NameFile({"NAME", "Smith"}, 5)),
       {"NAME2.DAT", "shorter", "announces 5 records", "only 2 are"}},
      {"individuals end inside a record",
       put(kIndividualFile, IndividualFile({{0, {}}, {0, {}}, {0, {}}}).substr(0, 92 * 3 + 50)),
       {"INDIV2.DAT", "announces 3", "only 2"}},
      {"marriages without any record", put(kMarriageFile, MarriageFile({}, 1)),
       {"MARR2.DAT", "announces 1 record,", "none is there"}},
      {"empty name table file", put(kNameFile, ""), {"NAME2.DAT", "header record", "0 bytes"}},
      {"marriage header cut short", put(kMarriageFile, good.marriages.substr(0, 20)),
       {"MARR2.DAT", "header record", "20 bytes"}},
      {"individual header record incomplete",
       put(kIndividualFile, IndividualFile({}).substr(0, 50)),
       {"INDIV2.DAT", "header record", "50 bytes"}},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("paf");
    Write(dir, good);
    c.damage(dir);
    const auto before = Contents(dir);
    const std::string text = LoadFailureMessage(dir);
    for (const std::string& piece : c.message) {
      EXPECT_NE(text.find(piece), std::string::npos) << "\"" << piece << "\" not in: " << text;
    }
    EXPECT_NE(text.find("Hit any key to continue."), std::string::npos) << text;
    EXPECT_EQ(Contents(dir), before);
  }
}

TEST(LoadNames, AfterTheMessageTheRunEndsWithFailure) {
  TempDir dir("paf");
  Write(dir, SmallDatabase());
  fs::remove(dir.File(kMarriageFile));
  Phases phases(dir, "key Enter\n");
  const PhaseResult result = LoadNames(phases.run);
  EXPECT_FALSE(result.goOn);
  EXPECT_EQ(result.exitStatus, kExitFailed);
  EXPECT_FALSE(result.atOnce);
  EXPECT_EQ(phases.run.nameStore, 0);
}

TEST(LoadNames, AStoreThatCannotBeCreatedEndsAtOnce) {
  TempDir dir("paf");
  std::vector<std::string> texts = {"NAME"};
  for (int k = 2; k <= 9000; ++k) texts.push_back("N" + std::to_string(k));
  Write(dir, {NameFile(texts), IndividualFile({}), MarriageFile({})});
  const auto before = Contents(dir);

  // The memory budgets are read when the platform is made.
  setenv("QUILLO_EMS_KB", "0", 1);
  setenv("QUILLO_CONV_KB", "64", 1);
  Phases phases(dir);
  unsetenv("QUILLO_EMS_KB");
  unsetenv("QUILLO_CONV_KB");
  const PhaseResult result = LoadNames(phases.run);
  EXPECT_FALSE(result.goOn);
  EXPECT_TRUE(result.atOnce);
  EXPECT_EQ(result.exitStatus, kExitFailed);
  const std::string text = phases.ScreenText();
  EXPECT_NE(text.find("An error occurred while creating the array for names."), std::string::npos)
      << text;
  EXPECT_NE(text.find("too many names"), std::string::npos) << text;
  EXPECT_EQ(Contents(dir), before);
}

}  // namespace
}  // namespace quillo
