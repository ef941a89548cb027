// Whole headless runs of quillo through the screens before the phases and
// the endings that can be reached from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/test_support.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

// A directory with a three-name database and its bytes, to prove that a run
// ended early changed nothing.
struct Database {
  TempDir dir{"quillo-driver"};
  Database() {
    WriteDatabase(dir.Path().string(), {"NAME", "SMITH", "Jones"},
                  {{{2, 3}}, {{2}}, {{0, 3}, true}}, {{{0, 0, 0, 0, 2}}});
  }
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
  }
  std::string Path() const { return dir.Path().string(); }
};

bool ScreenBlank(const Snapshot& snap) {
  for (const auto& row : snap.rows)
    if (row.find_first_not_of(' ') != std::string::npos) return false;
  return true;
}

TEST(WarningScreen, DrawsTextsButtonsAndColours) {
  HeadlessRun run = RunQuilloHeadless("snap\nkey Esc\n", {});
  ASSERT_GE(run.snaps.size(), 1u);
  const Snapshot& s = run.snaps.front();
  EXPECT_EQ(s.Text(2, 11, 57), "Quillomatic for Personal Ancestral File (tm), Version 7.0");
  for (auto [row, col] : std::vector<std::pair<int, int>>{{5, 10}, {5, 50}, {6, 30}, {7, 10}, {7, 50}}) {
    EXPECT_EQ(s.Text(row, col, 19), "W A R N I N G ! ! !") << row << "," << col;
    EXPECT_EQ(s.AttrAt(row, col), 0xCE) << "blinking yellow on red at " << row << "," << col;
  }
  EXPECT_EQ(s.Text(13, 5, 70), "files with this program to ensure that you can recover any information");
  EXPECT_EQ(s.Text(17, 15, 48), "HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?");
  EXPECT_EQ(s.Text(20, 14, 52), "Push the F1 key to continue, any other key to abort.");
  EXPECT_EQ(s.Text(23, 10, 11), "  Proceed  ");
  EXPECT_EQ(s.Text(23, 60, 11), "    Quit   ");
  EXPECT_EQ(s.AttrAt(22, 10) & 0x0F, 12);
  EXPECT_EQ(s.AttrAt(11, 5), 0x4E);
}

struct WarningCase {
  const char* script;
  int status;
};

TEST(WarningScreen, EveryAnswerButF1AndProceedQuitsWithoutTouchingFiles) {
  const WarningCase cases[] = {
      {"key Esc\n", 1},
      {"key x\n", 1},
      {"key Enter\n", 1},
      {"click 23 65\n", 1},   // Quit button
      {"rclick 23 15\n", 1},  // the right button counts as a key other than F1
      {"click 12 40\nkey q\n", 1},
  };
  for (const auto& c : cases) {
    Database db;
    auto before = db.Files();
    HeadlessRun run = RunQuilloHeadless(c.script, {db.Path()});
    EXPECT_EQ(run.status, c.status) << c.script << run.err;
    ASSERT_FALSE(run.snaps.empty()) << c.script;
    EXPECT_TRUE(ScreenBlank(run.snaps.back())) << c.script;
    EXPECT_EQ(db.Files(), before) << c.script;
  }
}

TEST(WarningScreen, AClickOutsideTheButtonsDoesNothing) {
  HeadlessRun run = RunQuilloHeadless("click 12 40\nsnap\nkey Esc\n", {});
  ASSERT_GE(run.snaps.size(), 1u);
  EXPECT_EQ(run.snaps.front().Text(17, 15, 9), "HAVE YOU ");
  EXPECT_EQ(run.status, 1);
}

TEST(WarningScreen, F1AndAClickOnProceedLeadToTheDirectoryMenu) {
  for (const char* proceed : {"key F1\n", "click 23 15\n", "click 22 10\n", "click 24 20\n"}) {
    HeadlessRun run = RunQuilloHeadless(std::string(proceed) + "snap\nkey Esc\n", {});
    ASSERT_GE(run.snaps.size(), 1u) << proceed;
    const Snapshot& s = run.snaps.front();
    EXPECT_NE(s.rows[7].find("Where is NAME2.DAT located?"), std::string::npos) << proceed;
    EXPECT_EQ(run.status, 1) << proceed;  // Esc in the directory menu
  }
}

TEST(WarningScreen, AKeyTypedAheadSurvivesTheWaitForTheButton) {
  // F1 then 0 at once: the 0 must reach the directory menu and leave it.
  HeadlessRun run = RunQuilloHeadless("key F1\nkey 0\n", {});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.err.find("script") == std::string::npos) << run.err;
}

TEST(DirectoryMenu, ShowsItsItemsAndPrompt) {
  HeadlessRun run = RunQuilloHeadless("key F1\nsnap\nkey 0\n", {});
  ASSERT_GE(run.snaps.size(), 1u);
  const Snapshot& s = run.snaps.front();
  EXPECT_EQ(s.Text(9, 22, 29), "1.  A:                       ");
  EXPECT_EQ(s.Text(11, 22, 29), "3.  C:\\PAF\\DATA              ");
  EXPECT_EQ(s.Text(13, 22, 29), "0.  Return to System         ");
  EXPECT_NE(s.rows[13].find("<Character>"), std::string::npos);
  EXPECT_EQ(run.status, 1);
}

TEST(DirectoryMenu, ItemThreeFindsTheDataOnDriveC) {
  Database db;
  fs::create_directories(db.dir.Path() / "paf" / "data");
  WriteDatabase((db.dir.Path() / "paf" / "data").string(), {"NAME"}, {}, {});
  HeadlessRun run = RunQuilloHeadless("key F1\nkey 3\nsnap\nkey Alt+F5\n", {},
                                      {{"QUILLO_DRIVE_C", db.Path()}});
  ASSERT_GE(run.snaps.size(), 1u) << run.err;
  EXPECT_NE(run.snaps.front().rows[7].find("Rules to follow in capitalizing"), std::string::npos);
}

TEST(DirectoryMenu, OtherTakesATypedDirectoryWithOrWithoutBackslash) {
  for (const char* typed : {"D:\\PAF", "D:\\PAF\\", "d:\\paf"}) {
    Database db;
    fs::create_directories(db.dir.Path() / "PAF");
    WriteDatabase((db.dir.Path() / "PAF").string(), {"NAME"}, {}, {});
    HeadlessRun run = RunQuilloHeadless(std::string("key F1\nkey 4\ntype ") + typed +
                                            "\nkey Enter\nsnap\nkey Esc\n",
                                        {}, {{"QUILLO_DRIVE_D", db.Path()}});
    ASSERT_GE(run.snaps.size(), 1u) << typed << run.err;
    EXPECT_NE(run.snaps.front().rows[7].find("Rules to follow"), std::string::npos) << typed;
  }
}

TEST(DirectoryMenu, ReportsAMissingDirectoryAndAMissingNameFile) {
  TempDir empty("quillo-empty");
  struct Case {
    std::string typed;
    const char* message;
  } cases[] = {
      {empty.Path().string() + "/nowhere", "The directory you have selected does not exist."},
      {empty.Path().string(), "The directory you have selected does not contain NAME2.DAT."},
  };
  for (const auto& c : cases) {
    // Any key offers the menu again; Esc at the message leaves, as it says.
    for (const char* answer : {"key x\nsnap\nkey 0\n", "key Esc\nsnap\n"}) {
      SCOPED_TRACE(answer);
      HeadlessRun run = RunQuilloHeadless("key F1\nkey 4\ntype " + c.typed + "\nkey Enter\nsnap\n" + answer, {});
      ASSERT_GE(run.snaps.size(), 1u) << c.typed << run.err;
      EXPECT_EQ(run.snaps[0].Text(1, 1, 80).substr(0, std::string(c.message).size()), c.message);
      EXPECT_EQ(run.snaps[0].Text(3, 1, 39), "Hit any key to try again, Esc to leave.");
      const bool retried = std::string(answer).find("key x") == 0;
      if (retried) {
        ASSERT_GE(run.snaps.size(), 2u) << run.err;
        EXPECT_NE(run.snaps[1].rows[7].find("Where is NAME2.DAT located?"), std::string::npos);
      } else {
        // The script would run out at a menu shown again.
        EXPECT_EQ(run.snaps.back().rows[7].find("Where is NAME2.DAT located?"), std::string::npos);
      }
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(fs::is_empty(empty.Path()));
    }
  }
}

// The command line's directory is tried once: a message about it leads to
// the directory menu, never to the same directory again.
TEST(CommandTail, SkipsTheMenuAndABadDirectoryLeadsToIt) {
  TempDir empty("quillo-empty");
  Database db;
  HeadlessRun run = RunQuilloHeadless("key F1\nsnap\nkey x\nsnap\nkey 4\ntype " + db.Path() +
                                          "\nkey Enter\nsnap\nkey Alt+F5\n",
                                      {empty.Path().string()});
  ASSERT_GE(run.snaps.size(), 3u) << run.err;
  EXPECT_EQ(run.snaps[0].Text(1, 1, 59), "The directory you have selected does not contain NAME2.DAT.");
  EXPECT_EQ(run.snaps[0].Text(3, 1, 39), "Hit any key to try again, Esc to leave.");
  EXPECT_NE(run.snaps[1].rows[7].find("Where is NAME2.DAT located?"), std::string::npos);
  EXPECT_NE(run.snaps[2].rows[7].find("Rules to follow"), std::string::npos) << "the directory chosen instead";
  EXPECT_TRUE(fs::is_empty(empty.Path()));
}

TEST(RulesMenu, TogglesTheSwitchesAndShowsThem) {
  Database db;
  HeadlessRun run = RunQuilloHeadless("key F1\nsnap\nkey 1\nkey 2\nkey 3\nsnap\nkey 2\nsnap\nkey Alt+F5\n", {db.Path()});
  ASSERT_GE(run.snaps.size(), 3u) << run.err;
  EXPECT_EQ(run.snaps[0].Text(21, 18, 31), "First letter case remains as is");
  EXPECT_EQ(run.snaps[0].Text(22, 18, 42), "The letter following Mc is NOT capitalized");
  EXPECT_EQ(run.snaps[0].Text(23, 18, 43), "The letter following Mac is NOT capitalized");
  // Spelled right: the DOS program's "capitialized" and "capitialize" were
  // slips of its author, mended in the table of switches.
  EXPECT_EQ(run.snaps[1].Text(21, 18, 31), "First letter ALWAYS capitalized");
  EXPECT_EQ(run.snaps[1].Text(22, 18, 38), "The letter following Mc is capitalized");
  EXPECT_EQ(run.snaps[1].Text(23, 18, 39), "The letter following Mac is capitalized");
  EXPECT_EQ(run.snaps[2].Text(22, 18, 42), "The letter following Mc is NOT capitalized");
  EXPECT_EQ(run.snaps[0].Text(8, 20, 41), "     Rules to follow in capitalizing     ");
  EXPECT_EQ(run.snaps[0].Text(9, 20, 38), "1.  Always capitalize the first letter");
}

TEST(RulesMenu, TheFourthSwitchIsItemFiveAndOnAtStart) {
  // Each run snaps the menu at start, after 5, and after 5 again, then
  // proceeds in its own way; the table holds a name typed in mixed case.
  const std::string names[] = {"NAME", "McDonald", "MCDONALD"};
  struct Case {
    std::string proceed;
    std::string afterToggles;  // the switch as the run goes on: the name as kept or not
  } cases[] = {
      {"key 0\n", "McDonald"},          // item 6 by its character
      {"key Esc\n", "McDonald"},
      {"click 14 24\n", "McDonald"},    // the row of "0.  Proceed"
      // Off again, then item 6 by the arrows from item 1.
      {"key 5\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", "Mcdonald"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proceed);
    TempDir dir("quillo-driver");
    WriteDatabase(dir.Path().string(), {std::begin(names), std::end(names)}, {{{2, 3}}}, {});
    // Both names end spelled alike, so the review of their merge follows the list.
    HeadlessRun run = RunQuilloHeadless("key F1\nsnap\nkey 5\nsnap\nkey 5\nsnap\n" + c.proceed +
                                            "snap\nkey Esc\nkey Esc\n",
                                        {dir.Path().string()});
    ASSERT_GE(run.snaps.size(), 4u) << run.err;
    const Snapshot& menu = run.snaps[0];
    // Its two status rows say all that the switch does, on and off.
    const std::string on[] = {"Names typed with care kept; others as genealogists write them:",
                              "numerals, particles, O', Mac, accents and the table's spellings"};
    const std::string off[] = {"Every name re-capitalized by the three rules above alone:",
                               "no numerals, particles, O' or accents (Henry Viii, Of Denmark)"};
    auto padded = [](const std::string& text) { return text + std::string(63 - text.size(), ' '); };
    for (int row : {24, 25}) {
      EXPECT_EQ(menu.Text(row, 18, 63), padded(on[row - 24]));
      EXPECT_EQ(run.snaps[1].Text(row, 18, 63), padded(off[row - 24])) << "nothing of the other text left";
      EXPECT_EQ(run.snaps[2].Text(row, 18, 63), padded(on[row - 24]));
    }
    // The menu grows by the item; its width is the title's, as before.
    EXPECT_EQ(menu.Text(8, 18, 45), "\u2554\u2550     Rules to follow in capitalizing     \u2550\u2557");
    EXPECT_EQ(menu.Text(13, 18, 45), "\u2551 5.  Capitalize as genealogists write      \u2551");
    EXPECT_EQ(menu.Text(14, 18, 45), "\u2551 0.  Proceed                               \u2551");
    EXPECT_EQ(menu.Text(15, 18, 1), "\u255A");
    // The run went on to the list, with the switch as it was left.
    const std::string list = run.snaps[3].rows[0] + run.snaps[3].rows[1] + run.snaps[3].rows[2];
    EXPECT_NE(list.find(c.afterToggles), std::string::npos) << list;
    EXPECT_EQ(list.find(c.afterToggles == "McDonald" ? "Mcdonald" : "McDonald"), std::string::npos) << list;
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

TEST(RulesMenu, ItemFourRevisitsTheDirectoryAndKeepsTheSwitches) {
  Database db;
  fs::create_directories(db.dir.Path() / "paf" / "data");
  WriteDatabase((db.dir.Path() / "paf" / "data").string(), {"NAME"}, {}, {});
  HeadlessRun run = RunQuilloHeadless("key F1\nkey 3\nkey 1\nkey 4\nsnap\nkey 3\nsnap\nkey Alt+F5\n", {},
                                      {{"QUILLO_DRIVE_C", db.Path()}});
  ASSERT_GE(run.snaps.size(), 2u) << run.err;
  EXPECT_NE(run.snaps[0].rows[7].find("Where is NAME2.DAT located?"), std::string::npos);
  EXPECT_EQ(run.snaps[1].Text(21, 18, 31), "First letter ALWAYS capitalized");
}

TEST(RulesMenu, ItemFourWithACommandTailShowsTheDirectoryMenu) {
  Database db;
  HeadlessRun run = RunQuilloHeadless("key F1\nkey 1\nkey 4\nsnap\nkey 4\ntype " + db.Path() +
                                          "\nkey Enter\nsnap\nkey Alt+F5\n",
                                      {db.Path()});
  ASSERT_GE(run.snaps.size(), 2u) << run.err;
  EXPECT_NE(run.snaps[0].rows[7].find("Where is NAME2.DAT located?"), std::string::npos);
  EXPECT_NE(run.snaps[1].rows[7].find("Rules to follow"), std::string::npos);
  EXPECT_EQ(run.snaps[1].Text(21, 18, 19), "First letter ALWAYS") << "the switches are kept";
}

TEST(RulesMenu, ADirectoryChosenAfterwardsThatFailsKeepsItsChangeList) {
  // The first directory passed its tests; the one chosen after it did not,
  // so the run may touch nothing in it, CHANGES.LST included.
  struct Case {
    const char* label;
    bool swapRecord;  // refused for an unfinished swap, not for a missing NAME2.DAT
    const char* afterMessage;
    int status;
  } cases[] = {
      {"no NAME2.DAT", false, "key x\nkey 0\n", 1},
      {"an unfinished swap", true, "key x\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Database accepted;
    TempDir refused("quillo-refused");
    WriteFileBytes(refused.File("CHANGES.LST"), std::string(8, '\1'));
    if (c.swapRecord) WriteFileBytes(refused.File("QUILLO.SWP"), "a record");
    const auto before = accepted.Files();
    HeadlessRun run = RunQuilloHeadless("key F1\nkey 4\ntype " + accepted.Path() + "\nkey Enter\nkey 4\nkey 4\ntype " +
                                            refused.Path().string() + "\nkey Enter\nsnap\n" + c.afterMessage,
                                        {});
    EXPECT_EQ(run.status, c.status) << run.err;
    ASSERT_FALSE(run.snaps.empty()) << run.err;
    EXPECT_EQ(run.snaps[0].rows[7].find("Rules to follow"), std::string::npos) << "the second directory was refused";
    EXPECT_TRUE(fs::exists(refused.File("CHANGES.LST")));
    EXPECT_EQ(accepted.Files(), before);
  }
}

TEST(InfoOptions, AnswerOnStandardOutputWithoutAScreen) {
  ProcessResult help = RunProgram("quillo", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: quillo"), std::string::npos);
  ProcessResult version = RunProgram("quillo", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quillo 7.0\n");
}

}  // namespace
}  // namespace quillo::test
