// quillo refuses a directory that holds the record of a swap cut short,
// however the directory was chosen and even when the swap left no NAME2.DAT,
// and changes nothing in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/test_support.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Listing(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  return files;
}

TEST(UnfinishedSwap, TheProgramRefusesTheDirectoryAndChangesNothing) {
  const struct {
    const char* label;
    bool nameFileRenamed;  // the swap stopped after NAME2.DAT became NAME2.OLD
    bool fromMenu;         // typed in the directory menu, not on the command line
  } cases[] = {
      {"stopped before its first step", false, false},
      {"stopped with no NAME2.DAT", true, false},
      {"chosen in the menu", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir("quillo-unfinished");
    WriteDatabase(dir.Path().string(), {"NAME", "Adams"}, {{{2}}}, {});
    for (const char* base : {"NAME2", "INDIV2", "MARR2"})
      WriteFileBytes(dir.File(std::string(base) + ".NEW"), std::string("new data of ") + base);
    if (c.nameFileRenamed) fs::rename(dir.File("NAME2.DAT"), dir.File("NAME2.OLD"));
    WriteFileBytes(dir.File("QUILLO.SWP"), "a record");
    WriteFileBytes(dir.File("CHANGES.LST"), std::string(8, '\1'));
    WriteFileBytes(dir.File("QUILLO.DCT"), "Adams\r\n");
    const auto before = Listing(dir.Path());

    const std::string path = dir.Path().string();
    const HeadlessRun run =
        c.fromMenu ? RunQuilloHeadless("key F1\nkey 4\ntype " + path + "\nkey Enter\nsnap\nkey x\n", {})
                   : RunQuilloHeadless("key F1\nsnap\nkey x\n", {path});
    EXPECT_EQ(run.status, 2) << run.err;
    ASSERT_FALSE(run.snaps.empty()) << run.err;
    const std::string screen = ScreenWords(run.snaps[0]);
    // Shown as given, from the menu or the command line alike.
    const std::string& shown = path;
    for (const std::string& line :
         {std::string("This directory holds an unfinished run: the swap of the new files was interrupted."),
          "quillo-restore " + shown, "quillo-restore --finish " + shown, std::string("Nothing has been changed."),
          std::string("Hit any key to continue.")})
      EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
    EXPECT_EQ(Listing(dir.Path()), before);
  }
}

}  // namespace
}  // namespace quillo::test
