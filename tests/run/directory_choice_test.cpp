// The directory a run works on is the one the user named, spelled exactly as
// given on the command line or typed in the menu, and messages show it so.
#include <gtest/gtest.h>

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
    fs::create_directory(dir / "NAME2.NEW");
    const std::string named = dir.string();
    const HeadlessRun run =
        fromMenu ? RunQuilloHeadless("key F1\nkey 4\ntype " + named + "\nkey Enter\nkey 0\nkey Esc\nsnap\nkey x\n", {})
                 : RunQuilloHeadless("key F1\nkey 0\nkey Esc\nsnap\nkey x\n", {named});
    EXPECT_EQ(run.status, 2) << run.err;
    ASSERT_FALSE(run.snaps.empty());
    // The snapshot is UTF-8: the screen's CP437 letters come back as typed.
    EXPECT_TRUE(AnyScreenShows(run, "Could not create '" + named + "/NAME2.NEW': a directory has that name."))
        << ScreenText(run.snaps.front());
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

}  // namespace
}  // namespace quillo::test
