// quillo-restore: a finished run taken back, a swap cut short after each of
// its steps taken back or completed, the refusals that change nothing, and
// a second run that changes nothing either.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "rewrite/swap_record.h"
#include "support/test_support.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ReadFileBytes;
using test::RunProgram;
using test::TempDir;
using test::WriteFileBytes;

const char* const kBases[] = {"NAME2", "INDIV2", "MARR2"};

// Every file of a directory by name, with its bytes; a directory shows as
// "<dir>".
using Listing = std::map<std::string, std::string>;
Listing ListDirectory(const fs::path& dir) {
  Listing listing;
  for (const auto& entry : fs::directory_iterator(dir))
    listing[entry.path().filename().string()] =
        entry.is_directory() ? "<dir>" : ReadFileBytes(entry.path().string());
  return listing;
}

std::string Describe(const Listing& listing) {
  std::string text;
  for (const auto& [name, bytes] : listing) text += "  " + name + " (" + std::to_string(bytes.size()) + " bytes)\n";
  return text;
}

ProcessResult Restore(const TempDir& dir, bool finish = false) {
  std::vector<std::string> args;
  if (finish) args.push_back("--finish");
  args.push_back(dir.Path().string());
  return RunProgram("quillo-restore", args);
}

FileDigest DigestOf(const std::string& bytes, HashKind kind) {
  return quillo::DigestOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kind);
}

// A directory as quillo leaves it just before its swap: the old .DAT, the
// new .NEW, an earlier run's .OLD, and the swap record, with the hash the
// program writes now or the one of its first records. MARR2's new data
// equal its old, as when a run changes no marriage. With `smallLetters`
// every file is spelled in small letters, as a copy from DOS media may be.
struct SwapInProgress {
  TempDir dir{"quillo-restore"};
  bool small = false;
  std::map<std::string, std::string> oldData, newData;

  explicit SwapInProgress(HashKind kind = HashKind::kXxh64, bool smallLetters = false) : small(smallLetters) {
    // Written elsewhere and copied under their spelling: where case is not
    // told apart, a second spelling would only reach the first file.
    const TempDir made{"quillo-restore-made"};
    test::WriteDatabase(made.Path().string(), {"NAME", "Adams", "Brown", "Smith"}, {{{2, 3}}, {{4}}},
                        {{{0, 0, 0, 0, 3}}});
    for (const std::string base : kBases) {
      oldData[base] = ReadFileBytes(made.File(base + ".DAT"));
      WriteFileBytes(File(base + ".DAT"), oldData[base]);
    }
    newData = {{"NAME2", test::NameTableBytes({"NAME", "Brown"})},
               {"INDIV2", test::IndividualBytes({{{0, 2}}, {{2}}})},
               {"MARR2", oldData["MARR2"]}};
    SwapRecord record;
    record.hash = kind;
    for (int f = 0; f < 3; ++f) {
      const std::string base = kBases[f];
      WriteFileBytes(File(base + ".NEW"), newData[base]);
      WriteFileBytes(File(base + ".OLD"), "an earlier backup of " + base);
      record.files[f] = {DigestOf(oldData[base], kind), DigestOf(newData[base], kind)};
    }
    WriteFileBytes(File(kSwapRecordFile), EncodeSwapRecord(record));
  }
  std::string Read(const std::string& name) const { return ReadFileBytes(File(name)); }

  // A file's name as this directory spells it.
  std::string Spelled(std::string name) const {
    if (small)
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }
  std::string File(const std::string& name) const { return dir.File(Spelled(name)); }

  // Step `step` (0 to 8) of the swap, as quillo makes it.
  void Step(int step) {
    const std::string base = kBases[step / 3];
    const fs::path dat = File(base + ".DAT"), old = File(base + ".OLD"), fresh = File(base + ".NEW");
    switch (step % 3) {
      case 0: fs::remove(old); break;
      case 1: fs::rename(dat, old); break;
      case 2: fs::rename(fresh, dat); break;
    }
  }

  // What taking back (or completing) the swap after `steps` steps leaves.
  Listing Expected(int steps, bool finish) const {
    Listing expected;
    for (int f = 0; f < 3; ++f) {
      const std::string base = kBases[f];
      if (finish) {
        expected[Spelled(base + ".DAT")] = newData.at(base);
        expected[Spelled(base + ".OLD")] = oldData.at(base);
      } else {
        expected[Spelled(base + ".DAT")] = oldData.at(base);
        expected[Spelled(base + ".NEW")] = newData.at(base);
        // Taking back deletes nothing, but what the swap deleted is gone.
        if (steps <= 3 * f) expected[Spelled(base + ".OLD")] = "an earlier backup of " + base;
      }
    }
    return expected;
  }
};

TEST(QuilloRestore, AfterAFinishedRunGivesBackTheDirectoryAsItWasPlusTheNewFiles) {
  TempDir dir("quillo-restore");
  test::WriteDatabase(dir.Path().string(), {"NAME", "Adams", "Brown", "Smith", "Young"},
                      {{{1, 3, 4}}, {{1, 3, 4}}, {{1, 3, 5}}, {{0, 3}}, {{3}}}, {{{4, 0, 0, 0, 5}}});
  WriteFileBytes(dir.File("QUILLO.PFX"), "van\r\n");
  WriteFileBytes(dir.File("QUILLO.DCT"), "McDonald\r\n");
  const Listing before = ListDirectory(dir.Path());
  // Smith replaced by Brown, Young deleted.
  const test::HeadlessRun run = test::RunQuilloHeadless(
      "key F1\nkey 0\nkey Down\nkey Down\nkey Down\nkey Enter\ntype Brown\nkey Enter\n"
      "key Down\nkey Del\nkey Esc\nkey Esc\n",
      {dir.Path().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const Listing finished = ListDirectory(dir.Path());
  ASSERT_NE(finished.at("NAME2.DAT"), before.at("NAME2.DAT"));

  const ProcessResult restored = Restore(dir);
  ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
  Listing expected = before;
  for (const char* base : kBases) expected[std::string(base) + ".NEW"] = finished.at(std::string(base) + ".DAT");
  EXPECT_EQ(ListDirectory(dir.Path()), expected) << Describe(ListDirectory(dir.Path()));
  for (const char* base : kBases) {
    const std::string b = base;
    EXPECT_NE(restored.out.find(b + ".OLD (the old data) to " + b + ".DAT"), std::string::npos) << restored.out;
  }
  EXPECT_NE(restored.out.find("QUILLO.DCT keeps the capitalizations the run added"), std::string::npos)
      << restored.out;

  // Again: no old set any more, so nothing happens, and it says why.
  const ProcessResult again = Restore(dir);
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("no complete set of old files"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("Nothing was changed."), std::string::npos) << again.err;
  EXPECT_EQ(ListDirectory(dir.Path()), expected);
}

// After each of the nine steps of the swap (and before the first), taking
// the swap back or completing it gives all three old or all three new
// files, and a second run changes nothing. Records of both hashes: one
// left by the program before the hash was named is understood as well.
TEST(QuilloRestore, ASwapCutShortAtAnyStepIsTakenBackOrCompletedWhole) {
  for (HashKind kind : {HashKind::kXxh64, HashKind::kFnv1a}) {
    for (bool finish : {false, true}) {
      for (int steps = 0; steps <= 9; ++steps) {
        SCOPED_TRACE(std::string(finish ? "--finish" : "restore") + " after " + std::to_string(steps) +
                     " steps" + (kind == HashKind::kFnv1a ? ", version 1 record" : ""));
        SwapInProgress swap(kind);
        for (int step = 0; step < steps; ++step) swap.Step(step);

        const ProcessResult first = Restore(swap.dir, finish);
        EXPECT_EQ(first.status, 0) << first.out << first.err;
        const Listing after = ListDirectory(swap.dir.Path());
        EXPECT_EQ(after, swap.Expected(steps, finish)) << Describe(after) << first.out << first.err;
        EXPECT_NE(first.out.find("QUILLO.SWP removed."), std::string::npos) << first.out;

        const ProcessResult second = Restore(swap.dir, finish);
        EXPECT_EQ(second.status, 1) << second.out << second.err;
        EXPECT_EQ(ListDirectory(swap.dir.Path()), after);
      }
    }
  }
}

TEST(QuilloRestore, RefusesWhatItCannotDoSafelyAndChangesNothing) {
  const struct {
    const char* label;
    std::function<void(SwapInProgress&)> setUp;
    bool finish;
    const char* says;
  } cases[] = {
      {"no record and no old files",
       [](SwapInProgress& s) {
         s.Step(0), s.Step(3), s.Step(6);
         fs::remove(s.dir.File(kSwapRecordFile));
       },
       false, "no complete set of old files: NAME2.OLD, INDIV2.OLD and MARR2.OLD are missing"},
      {"no record and one old file missing",
       [](SwapInProgress& s) {
         for (int step = 0; step < 9; ++step) s.Step(step);
         fs::remove(s.dir.File("MARR2.OLD"));
         fs::remove(s.dir.File(kSwapRecordFile));
       },
       false, "MARR2.OLD is missing"},
      {"no record and a .NEW file in the way",
       [](SwapInProgress& s) {
         for (int step = 0; step < 9; ++step) s.Step(step);
         WriteFileBytes(s.dir.File("INDIV2.NEW"), "something of the user's");
         fs::remove(s.dir.File(kSwapRecordFile));
       },
       false, "INDIV2.NEW is there already"},
      {"nothing to finish without a record",
       [](SwapInProgress& s) {
         for (int step = 0; step < 9; ++step) s.Step(step);
         fs::remove(s.dir.File(kSwapRecordFile));
       },
       true, "nothing to finish"},
      {"a file changed since the record",
       [](SwapInProgress& s) {
         for (int step = 0; step < 4; ++step) s.Step(step);
         WriteFileBytes(s.dir.File("INDIV2.DAT"), s.oldData["INDIV2"] + "x");
       },
       false, "INDIV2.DAT does not hold the old data the record names"},
      {"a file changed since the record, finishing",
       [](SwapInProgress& s) { WriteFileBytes(s.dir.File("NAME2.NEW"), "edited"); },
       true, "NAME2.NEW does not hold the new data the record names"},
      // Finishing needs the new data that going back would leave alone.
      {"a file gone, finishing",
       [](SwapInProgress& s) {
         s.Step(0), s.Step(1);
         fs::remove(s.dir.File("NAME2.NEW"));
       },
       true, "only NAME2.OLD is there"},
      {"going back with the old data of a file gone",
       [](SwapInProgress& s) {
         s.Step(0), s.Step(1);
         fs::remove(s.dir.File("NAME2.OLD"));
       },
       false, "neither NAME2.DAT nor NAME2.OLD is there to hold the old data"},
      // A record cut short cannot go with files that had begun to move.
      {"a damaged record and a file halfway",
       [](SwapInProgress& s) {
         for (int step = 0; step < 5; ++step) s.Step(step);
         std::string record = s.Read(kSwapRecordFile);
         record[40] ^= 1;
         WriteFileBytes(s.dir.File(kSwapRecordFile), record);
       },
       true, "QUILLO.SWP is damaged or incomplete, and the files are not all where a swap begins or ends"},
      // ... and says, file by file, what the names show and the way out.
      {"a damaged record and a file halfway, going back",
       [](SwapInProgress& s) {
         for (int step = 0; step < 5; ++step) s.Step(step);
         WriteFileBytes(s.dir.File(kSwapRecordFile), "Quillomatic swap record 2\r\nrubbish");
       },
       false,
       "NAME2.DAT the new data, NAME2.OLD the old (the swap had moved them)\n"
       "  INDIV2.OLD the old data, INDIV2.NEW the new; no INDIV2.DAT\n"
       "  MARR2.DAT the old data, MARR2.NEW the new (the swap had not moved them); MARR2.OLD an earlier backup\n"
       "Rename the files so that each .DAT file holds the data you want, remove QUILLO.SWP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SwapInProgress swap;
    c.setUp(swap);
    const Listing before = ListDirectory(swap.dir.Path());
    const ProcessResult result = Restore(swap.dir, c.finish);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Nothing was changed."), std::string::npos) << result.err;
    EXPECT_EQ(ListDirectory(swap.dir.Path()), before) << Describe(ListDirectory(swap.dir.Path()));
  }
}

// A kill while the record is written leaves it cut short, before any file
// moved: quillo's record before the swap, this program's own after it.
TEST(QuilloRestore, ARecordCutShortIsWrittenAgainFromFilesThatHaveNotMoved) {
  for (int steps : {0, 9}) {
    for (bool finish : {false, true}) {
      for (size_t kept : {size_t{0}, size_t{60}}) {
        SCOPED_TRACE(std::to_string(steps) + " steps, " + (finish ? "--finish" : "restore") + ", " +
                     std::to_string(kept) + " bytes of the record");
        SwapInProgress swap;
        for (int step = 0; step < steps; ++step) swap.Step(step);
        WriteFileBytes(swap.dir.File(kSwapRecordFile), swap.Read(kSwapRecordFile).substr(0, kept));
        const ProcessResult result = Restore(swap.dir, finish);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_NE(result.out.find("QUILLO.SWP is incomplete"), std::string::npos) << result.out;
        EXPECT_EQ(ListDirectory(swap.dir.Path()), swap.Expected(steps, finish))
            << Describe(ListDirectory(swap.dir.Path()));
      }
    }
  }
}

// Going back moves only some files; what became of the others (a .NEW the
// user deleted, an .OLD the swap had replaced) does not stand in the way.
TEST(QuilloRestore, GoingBackNeedsOnlyTheFilesItMovesToMatchTheRecord) {
  const struct {
    int steps;
    const char* removed;  // deleted by the user after the swap stopped
  } cases[] = {
      {5, "MARR2.NEW"},   // MARR2 had not moved: MARR2.DAT is already the old data
      {2, "NAME2.NEW"},   // NAME2 halfway: only NAME2.OLD moves back
      {0, "INDIV2.NEW"},  // nothing had moved
      {9, "MARR2.OLD"},   // MARR2's data were the same old and new, so MARR2.DAT still holds them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.steps) + " steps, " + c.removed + " deleted");
    SwapInProgress swap;
    for (int step = 0; step < c.steps; ++step) swap.Step(step);
    fs::remove(swap.dir.File(c.removed));
    const ProcessResult result = Restore(swap.dir);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    Listing expected = swap.Expected(c.steps, false);
    expected.erase(c.removed);
    if (std::string(c.removed) == "MARR2.OLD") expected.erase("MARR2.NEW");  // MARR2.DAT was never moved back
    EXPECT_EQ(ListDirectory(swap.dir.Path()), expected) << Describe(ListDirectory(swap.dir.Path())) << result.out;
    for (int f = 0; f < 3; ++f)
      EXPECT_EQ(swap.Read(std::string(kBases[f]) + ".DAT"), swap.oldData[kBases[f]]) << kBases[f];
  }
}

// A damaged record beside three .DAT files and no .NEW file stands for
// nothing mixed: it is removed, saying so, and nothing else is touched.
TEST(QuilloRestore, ADamagedRecordWhereNothingIsMixedIsRemoved) {
  for (bool finish : {false, true}) {
    SCOPED_TRACE(finish ? "--finish" : "going back");
    SwapInProgress swap;
    for (int step = 0; step < 9; ++step) swap.Step(step);
    fs::remove(swap.dir.File("INDIV2.OLD"));  // so the record cannot be written again from the files
    WriteFileBytes(swap.dir.File(kSwapRecordFile), "rubbish");
    Listing expected = ListDirectory(swap.dir.Path());
    expected.erase(kSwapRecordFile);
    const ProcessResult result = Restore(swap.dir, finish);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("QUILLO.SWP is damaged, but the files show that nothing is mixed"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("QUILLO.SWP removed; nothing else was changed."), std::string::npos) << result.out;
    EXPECT_EQ(ListDirectory(swap.dir.Path()), expected) << Describe(ListDirectory(swap.dir.Path()));
  }
}

// The failure names the files as the directory spells them, which the
// user finds there.
TEST(QuilloRestore, AFailedMoveKeepsTheRecordAndARunAfterItGoesOn) {
  const struct {
    bool smallLetters;
    const char* from;
    const char* to;
    const char* record;
  } cases[] = {{false, "INDIV2.OLD", "INDIV2.DAT", "QUILLO.SWP"}, {true, "indiv2.old", "indiv2.dat", "quillo.swp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    SwapInProgress swap(HashKind::kXxh64, c.smallLetters);
    for (int step = 0; step < 5; ++step) swap.Step(step);  // INDIV2.DAT is INDIV2.OLD
    // A directory where INDIV2.DAT should go back: not a file, so the state
    // is known, but the rename must fail.
    fs::create_directory(swap.File("INDIV2.DAT"));
    const ProcessResult failed = Restore(swap.dir);
    EXPECT_EQ(failed.status, 2) << failed.out << failed.err;
    EXPECT_NE(failed.err.find("could not rename " + swap.dir.File(c.from) + " to " + c.to + ": File exists"),
              std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find(std::string(c.record) + " is kept"), std::string::npos) << failed.err;
    EXPECT_TRUE(fs::exists(swap.File(kSwapRecordFile)));

    fs::remove(swap.File("INDIV2.DAT"));
    const ProcessResult resumed = Restore(swap.dir);
    EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
    EXPECT_EQ(ListDirectory(swap.dir.Path()), swap.Expected(5, false));
  }
}

TEST(QuilloRestore, CommandLine) {
  TempDir dir("quillo-restore");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--help"}, 0, "usage: quillo-restore [--finish] DIR", ""},
      {{"--version"}, 0, "quillo-restore 7.0", ""},
      {{}, 2, "", "usage: quillo-restore"},
      {{"--finish"}, 2, "", "usage: quillo-restore"},
      {{"--undo", dir.Path().string()}, 2, "", "usage: quillo-restore"},
      {{dir.Path().string(), dir.Path().string()}, 2, "", "usage: quillo-restore"},
      {{(dir.Path() / "nowhere").string()}, 1, "", "there is no such directory"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE("quillo-restore" + line);
    const ProcessResult result = RunProgram("quillo-restore", c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace quillo
