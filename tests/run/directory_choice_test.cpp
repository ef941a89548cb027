// The directory a run works on is the one the user named, spelled exactly as
// given on the command line or typed in the menu, and messages show it so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

std::string ScreenText(const Snapshot& snap) {
  std::string text;
  for (const std::string& row : snap.rows) text += row;
  return text;
}

bool AnyScreenShows(const HeadlessRun& run, const std::string& text) {
  for (const Snapshot& snap : run.snaps)
    if (ScreenWords(snap).find(text) != std::string::npos) return true;
  return false;
}

void WriteSmallDatabase(const fs::path& dir) {
  fs::create_directories(dir);
  WriteDatabase(dir.string(), {"NAME", "Adams", "Brown"}, {{{2, 3}}}, {});
}

// Only the directory named is rewritten, never a sibling spelled alike but
// for case; a name that only a sibling matches does not exist.
TEST(DirectoryChoice, TheDirectoryNamedIsTheOneRewritten) {
  struct Case {
    std::vector<std::string> present;
    const char* named;
    bool fromMenu;
    int status;
  };
  const Case cases[] = {
      {{"paf", "PAF"}, "paf", false, 0},
      {{"paf", "PAF"}, "PAF", false, 0},
      {{"paf", "PAF"}, "paf", true, 0},
      {{"PAF"}, "paf", false, 1},
      {{"PAF"}, "paf", true, 1},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.named) + (c.fromMenu ? " typed" : " on the command line") +
                              " beside " + std::to_string(c.present.size()) + " directories";
    SCOPED_TRACE(label);
    TempDir root{"quillo-choice"};
    for (const std::string& present : c.present) WriteSmallDatabase(root.Path() / present);
    const std::string named = (root.Path() / c.named).string();
    const HeadlessRun run =
        c.fromMenu ? RunQuilloHeadless("key F1\nkey 4\ntype " + named + "\nkey Enter\nsnap\nkey Esc\nkey 0\nkey Esc\n", {})
                   : RunQuilloHeadless("key F1\nsnap\nkey Esc\nkey 0\nkey Esc\n", {named});
    EXPECT_EQ(run.status, c.status) << run.err;
    ASSERT_FALSE(run.snaps.empty());
    for (const std::string& present : c.present)
      EXPECT_EQ(fs::exists(root.Path() / present / "NAME2.OLD"), c.status == 0 && present == c.named) << present;
    if (c.status == 0) {
      EXPECT_TRUE(AnyScreenShows(run, "Check the results with quillo-check " + named + "."));
    } else {
      EXPECT_TRUE(AnyScreenShows(run, "The directory you have selected does not exist."));
    }
  }
}

// A path with blanks and accented letters works the same typed or given,
// and a message shows it quoted, with the host's separator.
TEST(DirectoryChoice, APathWithBlanksAndAccentsTypedOrGiven) {
  for (bool fromMenu : {false, true}) {
    SCOPED_TRACE(fromMenu ? "typed" : "on the command line");
    TempDir root{"quillo-choice"};
    const fs::path dir = root.Path() / "g\xC3\xA9n\xC3\xA9" "alogie" / "mes donn\xC3\xA9" "es";
    WriteSmallDatabase(dir);
    // A directory where the run will write NAME2.NEW: refused as soon as
    // the directory is chosen, with the directory named.
    fs::create_directory(dir / "NAME2.NEW");
    const std::string named = dir.string();
    const HeadlessRun run =
        fromMenu ? RunQuilloHeadless("key F1\nkey 4\ntype " + named + "\nkey Enter\nsnap\nkey Esc\n", {})
                 : RunQuilloHeadless("key F1\nsnap\nkey Esc\n", {named});
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_FALSE(run.snaps.empty());
    // The snapshot is UTF-8: the screen's CP437 letters come back as typed.
    EXPECT_TRUE(AnyScreenShows(run, "NAME2.NEW is a directory, not a file")) << ScreenText(run.snaps.front());
    EXPECT_TRUE(AnyScreenShows(run, "'" + named + "'.")) << ScreenText(run.snaps.front());
  }
}

TEST(DirectoryChoice, ATypedPathLongerThanTheFieldIsToldNotCut) {
  TempDir root{"quillo-choice"};
  const std::string tooLong(300, 'x');
  const HeadlessRun run = RunQuilloHeadless("key F1\nkey 4\ntype " + tooLong + "\nsnap\nkey Backspace\nsnap\n"
                                            "key Enter\nkey Esc\nkey 0\n", {});
  ASSERT_GE(run.snaps.size(), 2u) << run.err;
  EXPECT_EQ(run.snaps[0].Text(22, 25, 42), "A path can be at most 255 characters long.");
  EXPECT_EQ(run.snaps[1].Text(22, 25, 42), std::string(42, ' '));
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A copy from DOS media may hold the files in small letters: the run finds
// them, writes its own files in the same letters, and the tools after it
// find them too. A run whose swap was cut short in such a directory is
// seen as one, its record found whatever its case.
TEST(DataDirectory, FilesInSmallLettersAreFoundAndTheNewOnesFollowThem) {
  TempDir root{"quillo-letters"};
  const fs::path dir = root.Path() / "Paf";
  // Copied under their new names, since a rename that changes only case
  // is no rename on some file systems.
  WriteSmallDatabase(root.Path() / "made");
  fs::create_directories(dir);
  for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::copy_file(root.Path() / "made" / name, dir / lower);
  }
  const std::vector<std::string> before = ReferencedNames(dir.string());
  // Deleting Brown puts a change on the list, so CHANGES.LST is made too.
  const HeadlessRun run = RunQuilloHeadless("key F1\nkey 0\nkey Down\nkey Del\nkey Esc\nkey Esc\n", {dir.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(AnyScreenShows(run, "QUILLO has finished."));
  // The finish message names the files the user will find there.
  EXPECT_TRUE(AnyScreenShows(run, "to indiv2.old, marr2.old, and name2.old.")) << run.err;
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"indiv2.dat", "indiv2.old", "marr2.dat", "marr2.old",
                                                    "name2.dat", "name2.old"}));
  const ProcessResult check = RunProgram("quillo-check", {dir.string()});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const ProcessResult report = RunProgram("quillo-report", {dir.string()});
  EXPECT_EQ(report.status, 0) << report.out << report.err;

  // Taken back: name2.old is name2.dat again, the run's files name2.new.
  const ProcessResult restore = RunProgram("quillo-restore", {dir.string()});
  EXPECT_EQ(restore.status, 0) << restore.out << restore.err;
  // It tells what it moved under the names the user sees there.
  EXPECT_NE(restore.out.find("Taking the last run back from name2.old, indiv2.old and marr2.old."), std::string::npos)
      << restore.out;
  EXPECT_NE(restore.out.find("name2.dat (the new data) renamed to name2.new, name2.old (the old data) to name2.dat."),
            std::string::npos)
      << restore.out;
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"indiv2.dat", "indiv2.new", "marr2.dat", "marr2.new",
                                                    "name2.dat", "name2.new"}));
  EXPECT_EQ(ReferencedNames(dir.string()), before);

  // A swap record in small letters stops the next run before anything.
  WriteFileBytes((dir / "quillo.swp").string(), "a record");
  const HeadlessRun again = RunQuilloHeadless("key F1\nsnap\nkey x\n", {dir.string()});
  EXPECT_EQ(again.status, 2) << again.err;
  EXPECT_TRUE(AnyScreenShows(again, "This directory holds an unfinished run"));
}

// Two entries that answer to one of the run's names (NAME2.DAT and
// name2.dat on a host that tells case apart) leave the run no way to know
// which is meant: the directory is refused when chosen, naming both, and
// nothing in it is read or written. The tools refuse it the same way.
TEST(DataDirectory, NamesAlikeButForCaseAreRefusedWhenTheDirectoryIsChosen) {
  for (const char* twin : {"name2.dat", "Name2.Old", "changes.lst", "quillo.dct"}) {
    SCOPED_TRACE(twin);
    TempDir dir{"quillo-twins"};
    WriteSmallDatabase(dir.Path());
    std::string upper = twin;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!fs::exists(dir.Path() / upper)) WriteFileBytes(dir.File(upper), "the one");
    const size_t entriesBeforeTwin = Entries(dir.Path()).size();
    WriteFileBytes(dir.File(twin), "the other");
    if (Entries(dir.Path()).size() == entriesBeforeTwin) GTEST_SKIP() << "this file system does not tell case apart";
    const std::vector<std::string> before = Entries(dir.Path());

    const HeadlessRun run = RunQuilloHeadless("key F1\nsnap\nkey Esc\n", {dir.Path().string()});
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_FALSE(run.snaps.empty());
    const std::string screen = ScreenWords(run.snaps[0]);
    EXPECT_NE(screen.find("The directory holds both " + upper + " and " + twin), std::string::npos) << screen;
    EXPECT_NE(screen.find("Hit any key to try again, Esc to leave."), std::string::npos) << screen;
    EXPECT_EQ(Entries(dir.Path()), before);
    EXPECT_EQ(ReadFileBytes(dir.File(twin)), "the other");

    if (std::string(twin) == "name2.dat") {
      for (const char* tool : {"quillo-check", "quillo-report", "quillo-restore"}) {
        const ProcessResult r = RunProgram(tool, {dir.Path().string()});
        EXPECT_NE(r.status, 0) << tool;
        EXPECT_NE(r.err.find("both NAME2.DAT and name2.dat"), std::string::npos) << tool << ": " << r.err;
      }
      EXPECT_EQ(Entries(dir.Path()), before);
    }
  }
}

}  // namespace
}  // namespace quillo::test
