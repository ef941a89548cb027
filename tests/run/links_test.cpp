// Files the program writes never reach through a link or into a directory
// that has their name: a whole headless run over a directory where one of
// them is already taken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "support/test_support.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

struct LinkCase {
  const char* what;
  // Puts the obstacle into the data directory `dir`; `outside` is a
  // directory beside it.
  std::function<void(const fs::path& dir, const fs::path& outside)> place;
  const char* editing;   // the script after the directory is accepted
  int status;            // 0 the run finishes, 1 the user leaves, 2 it stops with a failure
  const char* shown;     // a text one of the screens must show
};

// Sorted list: adams, Brown, NAME. Enter on adams re-capitalizes it; Del
// on Brown puts a deletion on the change list.
const char* const kProceed = "key Esc\n";
const char* const kRecapitalize = "key Enter\ntype Adams\nkey Enter\nsnap\nkey Space\nkey Esc\n";
const char* const kDeleteAndQuit = "key Down\nkey Del\nkey Alt+F5\n";

const LinkCase kCases[] = {
    {"hard link NAME2.NEW to NAME2.DAT",
     [](const fs::path& dir, const fs::path&) { fs::create_hard_link(dir / "NAME2.DAT", dir / "NAME2.NEW"); },
     kProceed, 0, "QUILLO has finished."},
    {"symbolic link INDIV2.NEW to INDIV2.DAT",
     [](const fs::path& dir, const fs::path&) { fs::create_symlink("INDIV2.DAT", dir / "INDIV2.NEW"); },
     kProceed, 0, "QUILLO has finished."},
    {"symbolic link MARR2.NEW to a file outside",
     [](const fs::path& dir, const fs::path& outside) { fs::create_symlink(outside / "keep.txt", dir / "MARR2.NEW"); },
     kProceed, 0, "QUILLO has finished."},
    {"dangling symbolic link QUILLO.SWP",
     [](const fs::path& dir, const fs::path& outside) { fs::create_symlink(outside / "made.txt", dir / "QUILLO.SWP"); },
     kProceed, 0, "QUILLO has finished."},
    {"symbolic link CHANGES.LST to NAME2.DAT",
     [](const fs::path& dir, const fs::path&) { fs::create_symlink(dir / "NAME2.DAT", dir / "CHANGES.LST"); },
     kDeleteAndQuit, 1, "There have"},
    {"symbolic link QUILLO.DCT to NAME2.DAT",
     [](const fs::path& dir, const fs::path&) { fs::create_symlink("NAME2.DAT", dir / "QUILLO.DCT"); },
     kRecapitalize, 0, "will not be remembered."},
    {"hard link QUILLO.DCT to a file outside",
     [](const fs::path& dir, const fs::path& outside) { fs::create_hard_link(outside / "keep.txt", dir / "QUILLO.DCT"); },
     kRecapitalize, 0, "will not be remembered."},
    // Refused as the directory is chosen, before anything is read: the
    // swap could never take its place.
    {"directory NAME2.NEW",
     [](const fs::path& dir, const fs::path&) { fs::create_directory(dir / "NAME2.NEW"); },
     "key Esc\n", 1, "NAME2.NEW is a directory, not a file"},
    {"symbolic link NAME2.DAT to a file outside",
     [](const fs::path& dir, const fs::path& outside) {
       fs::rename(dir / "NAME2.DAT", outside / "NAME2.DAT");
       fs::create_symlink(outside / "NAME2.DAT", dir / "NAME2.DAT");
     },
     "key Esc\n", 1, "NAME2.DAT is a symbolic link, not a file"},
    {"symbolic link MARR2.OLD to a file outside",
     [](const fs::path& dir, const fs::path& outside) { fs::create_symlink(outside / "keep.txt", dir / "MARR2.OLD"); },
     "key Esc\n", 1, "MARR2.OLD is a symbolic link, not a file"},
};

// A long message runs on into the next row, broken at a blank.
bool AnyScreenShows(const HeadlessRun& run, const std::string& text) {
  for (const Snapshot& snap : run.snaps)
    if (ScreenWords(snap).find(text) != std::string::npos) return true;
  return false;
}

TEST(Links, FilesTheProgramWritesNeverReachThroughLinks) {
  const std::string name = NameTableBytes({"NAME", "adams", "Brown"});
  const std::string indiv = IndividualBytes({{{2, 3}}, {{3}}});
  const std::string marr = MarriageBytes({{{2}}});
  for (const LinkCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir root{"quillo-links"};
    const fs::path dir = root.Path() / "paf", outside = root.Path() / "outside";
    fs::create_directories(dir);
    fs::create_directories(outside);
    WriteFileBytes((dir / "NAME2.DAT").string(), name);
    WriteFileBytes((dir / "INDIV2.DAT").string(), indiv);
    WriteFileBytes((dir / "MARR2.DAT").string(), marr);
    WriteFileBytes((outside / "keep.txt").string(), "not the program's\r\n");
    c.place(dir, outside);

    // The screen after the warning is the rules menu, or the refusal of the
    // directory; the next key proceeds, or leads to the directory menu.
    HeadlessRun run = RunQuilloHeadless(std::string("key F1\nsnap\nkey 0\n") + c.editing, {dir.string()});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(AnyScreenShows(run, c.shown)) << "no screen shows \"" << c.shown << "\"";
    EXPECT_EQ(ReadFileBytes((outside / "keep.txt").string()), "not the program's\r\n");
    EXPECT_FALSE(fs::exists(outside / "made.txt"));
    const char* original = c.status == 0 ? "NAME2.OLD" : "NAME2.DAT";
    EXPECT_EQ(ReadFileBytes((dir / original).string()), name) << original;
    EXPECT_EQ(ReadFileBytes((dir / (c.status == 0 ? "INDIV2.OLD" : "INDIV2.DAT")).string()), indiv);
    EXPECT_EQ(ReadFileBytes((dir / (c.status == 0 ? "MARR2.OLD" : "MARR2.DAT")).string()), marr);
    if (c.status == 0) {
      ProcessResult check = RunProgram("quillo-check", {dir.string()});
      EXPECT_EQ(check.status, 0) << check.out << check.err;
    } else {
      EXPECT_FALSE(fs::exists(dir / "NAME2.OLD"));
    }
  }
}

}  // namespace
}  // namespace quillo::test
