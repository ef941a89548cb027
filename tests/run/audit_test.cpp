// A whole run seen from the screen: the phase windows in their order with
// their progress rows, the change review's blue screen and its quit, and
// the finish message for directories chosen from the menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "run/run.h"
#include "support/test_support.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

// Hands everything to a headless platform and keeps a copy of the screen
// each time the program presents it: the phases never wait for input, so
// this is the only way to see their windows and progress rows.
class RecordingPlatform : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  void Present(bool force) override {
    frames.push_back(screen_);
    inner_->Present(force);
  }

  std::vector<ScreenBuffer> frames;
};

std::string RowText(const ScreenBuffer& screen, int row) {
  std::string text;
  for (int c = 0; c < kScreenCols; ++c) text += static_cast<char>(screen.At(row - 1, c).ch);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// What one phase showed: its window and every progress row it wrote.
struct PhaseSeen {
  std::string title;
  int left = 0;              // column of the window's top-left corner
  bool windowRight = true;   // corners, borders and colours as the phase window has them
  bool overTitleScreen = true;
  std::vector<std::string> progress;  // row 25 each time it changed
  bool scaleShown = false;
};

// The frame's phase window (rows 21 to 23), or false when there is none.
bool ReadPhaseWindow(const ScreenBuffer& s, PhaseSeen& seen) {
  int left = 0;
  for (int c = 0; c < kScreenCols && left == 0; ++c)
    if (s.At(20, c).ch == 218) left = c + 1;
  if (left == 0) return false;
  int right = 0;
  for (int c = left; c < kScreenCols && right == 0; ++c)
    if (s.At(20, c).ch == 191) right = c + 1;
  if (right == 0) return false;
  seen.left = left;
  seen.title.clear();
  for (int c = left + 2; c <= right - 2; ++c) seen.title += static_cast<char>(s.At(21, c - 1).ch);
  while (!seen.title.empty() && seen.title.back() == ' ') seen.title.pop_back();
  const int width = static_cast<int>(seen.title.size());
  seen.windowRight = right == left + width + 3 && s.At(21, left - 1).ch == 179 &&
                     s.At(21, right - 1).ch == 179 && s.At(22, left - 1).ch == 192 &&
                     s.At(22, right - 1).ch == 217 && s.At(20, left - 1).attr == 0x1E &&
                     s.At(22, right - 1).attr == 0x1E && s.At(21, left).attr == 0x1F &&
                     s.At(21, left + 1).attr == 0x1F;
  seen.overTitleScreen = s.At(0, 0).ch == 178 && s.At(19, 79).ch == 178;
  return true;
}

std::vector<PhaseSeen> PhasesOf(const std::vector<ScreenBuffer>& frames) {
  std::vector<PhaseSeen> phases;
  for (const ScreenBuffer& frame : frames) {
    PhaseSeen window;
    if (!ReadPhaseWindow(frame, window)) continue;
    if (phases.empty() || phases.back().title != window.title) phases.push_back(window);
    PhaseSeen& phase = phases.back();
    phase.windowRight = phase.windowRight && window.windowRight;
    phase.overTitleScreen = phase.overTitleScreen && window.overTitleScreen;
    const std::string scale = RowText(frame, 24);
    if (!scale.empty()) phase.scaleShown = scale == "   %  1                       50                     100";
    const std::string row = RowText(frame, 25);
    if (!row.empty() && (phase.progress.empty() || phase.progress.back() != row))
      phase.progress.push_back(row);
  }
  return phases;
}

std::string ProgressRow(int percent, int blocks) {
  char number[8];
  std::snprintf(number, sizeof number, "%5d ", percent);
  return std::string(number) + std::string(static_cast<size_t>(blocks), '\xDF');
}

TEST(RunOnScreen, EveryPhaseShowsItsWindowAndProgressInOrder) {
  TempDir dir("quillo-audit");
  // Four names, one of them unused, so three are kept; three individuals
  // and three marriages.
  WriteDatabase(dir.Path().string(), {"NAME", "Smith", "Jones", "Unused"},
                {{{1, 2}}, {{2, 3}}, {{3}}}, {{{0, 0, 0, 0, 2}}, {{3}}, {{}}});
  HeadlessOptions options;
  options.script = "key F1\nkey 0\nkey Esc\n";
  options.onScriptEnd = [] { throw ScriptEnded{}; };
  RecordingPlatform platform(CreateHeadlessPlatform(options), dir.Path().string());
  int status = -1;
  ASSERT_NO_THROW(status = RunQuillo(platform));
  EXPECT_EQ(status, kExitFinished);

  const std::vector<std::string> quarters = {ProgressRow(25, 12), ProgressRow(50, 25),
                                             ProgressRow(75, 37), ProgressRow(100, 50)};
  const std::vector<std::string> thirds = {ProgressRow(33, 16), ProgressRow(66, 33),
                                           ProgressRow(100, 50)};
  const std::vector<std::string> none;
  const struct {
    const char* title;
    const std::vector<std::string>* progress;  // nullptr: the implementer's choice
  } expected[] = {
      {"Gathering information", &quarters},                      // over nameCount 4
      {"Search each individual and count the names", &thirds},   // individualCount 3
      {"Search the marriages and count the names", &thirds},     // marriageCount 3
      {"Alphabetizing the names", &none},
      {"Re-ordering the names", &none},
      {"Establishing the new order of names", &none},
      {"Establishing the new INDIV2.DAT", &thirds},
      {"Establishing the new MARR2.DAT", &thirds},
      {"Clearing names no longer required", &none},
      {"Alphabetizing the names", nullptr},
      {"Developing new left and right links", &none},
      {"Writing the new NAME2.DAT file", &thirds},  // over the 3 kept names
  };
  const std::vector<PhaseSeen> phases = PhasesOf(platform.frames);
  ASSERT_EQ(phases.size(), std::size(expected));
  for (size_t i = 0; i < phases.size(); ++i) {
    const PhaseSeen& seen = phases[i];
    const std::string title = expected[i].title;
    SCOPED_TRACE("phase " + std::to_string(i + 1) + " " + title);
    EXPECT_EQ(seen.title, title);
    EXPECT_EQ(seen.left, 38 - static_cast<int>(title.size()) / 2);
    EXPECT_TRUE(seen.windowRight) << "frame, borders or colours";
    EXPECT_TRUE(seen.overTitleScreen);
    if (expected[i].progress == nullptr) continue;
    EXPECT_EQ(seen.progress, *expected[i].progress);
    EXPECT_EQ(seen.scaleShown, !expected[i].progress->empty());
  }
}

TEST(RunOnScreen, QuittingTheReviewLeavesTheFilesAndNoChangeList) {
  TempDir dir("quillo-audit");
  WriteDatabase(dir.Path().string(), {"NAME", "Adams", "Brown", "Smith", "Young"},
                {{{1, 3, 4}}, {{1, 3, 4}}, {{1, 3, 5}}, {{3}}, {{3}}}, {});
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    before[entry.path().filename().string()] = ReadFileBytes(entry.path().string());

  // Young is deleted, then the review opens and is left by Alt+F5.
  HeadlessRun run = RunQuilloHeadless("key F1\nkey 0\nkey End\nkey Del\nkey Esc\nsnap\nkey Alt+F5\n",
                                      {dir.Path().string()});
  EXPECT_EQ(run.status, kExitStopped) << run.err;
  ASSERT_GE(run.snaps.size(), 2u);
  const Snapshot& review = run.snaps.front();
  EXPECT_EQ(review.Text(2, 3, 30), "Young            to be deleted");
  // The review stands on a screen cleared to light grey on blue.
  for (int row = 21; row <= 24; ++row)
    for (int col : {1, 40, 80}) EXPECT_EQ(review.AttrAt(row, col), 0x17) << row << "," << col;
  EXPECT_EQ(review.AttrAt(25, 1), 0x17);
  EXPECT_EQ(review.AttrAt(25, 14), 0x17) << "between the buttons";
  EXPECT_EQ(review.Text(25, 15, 17), "  Delete Change  ");
  EXPECT_EQ(review.AttrAt(25, 15), 0x70);

  EXPECT_EQ(run.snaps.back().Text(7, 1, 48), "QUILLO has stopped processing at your direction.");
  std::map<std::string, std::string> after;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    after[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  EXPECT_EQ(after, before) << "no PAF file changed and CHANGES.LST is gone";
}

// A directory too long to be written twice under the summary is named DIR
// in the two commands and written once, whole, after them: the summary
// stays on the screen. A name the screen cannot show is written as the shell
// takes it back, not as question marks.
TEST(RunOnScreen, FinishMessageKeepsTheSummaryAndShowsTheDirectoryAsItCanBePasted) {
  const struct {
    const char* what;
    fs::path below;  // under the scratch directory
    bool named;      // DIR in the commands
  } cases[] = {
      {"600 characters", fs::path(std::string(200, 'a')) / std::string(200, 'b') / std::string(170, 'c'), true},
#ifndef _WIN32
      // The tests' own narrow paths do not carry Japanese to a Windows
      // program.
      {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC", false},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root("quillo-audit");
    const fs::path data = (root.Path() / c.below).make_preferred();
    fs::create_directories(data);
    WriteDatabase(data.string(), {"NAME", "Brown"}, {{{1, 2}}}, {});
    HeadlessRun run = RunQuilloHeadless("key F1\nkey 0\nkey Esc\n", {data.string()});
    EXPECT_EQ(run.status, kExitFinished) << run.err;
    ASSERT_FALSE(run.snaps.empty());
    const Snapshot& s = run.snaps.back();
    // The rows as they read: a full row goes on in the next, a line broken
    // at a blank reads with one blank.
    std::string text;
    for (int row = 1; row <= 25; ++row) {
      std::string line = s.Text(row, 1, 80);
      line.resize(80, ' ');
      const size_t end = line.find_last_not_of(' ');
      text += end == std::string::npos ? "" : line.substr(0, end + 1);
      if (end != 79) text += ' ';
    }
    EXPECT_NE(text.find("What the run did to the names:"), std::string::npos) << text;
    EXPECT_NE(text.find("References to names beyond the name table, cleared: 0"), std::string::npos) << text;
    EXPECT_EQ(text.find('?'), std::string::npos) << text;
    if (c.named) {
      EXPECT_NE(text.find("Check the results with quillo-check DIR."), std::string::npos) << text;
      EXPECT_NE(text.find("names again with quillo-restore DIR."), std::string::npos) << text;
      EXPECT_NE(text.find("DIR is the data directory:"), std::string::npos) << text;
      EXPECT_NE(text.find(data.string()), std::string::npos) << "the whole path, once:\n" << text;
    } else {
      const std::string pasted = "$'" + root.Path().string() + "/\\xe6\\x97\\xa5\\xe6\\x9c\\xac'";
      EXPECT_NE(text.find("Check the results with quillo-check " + pasted + "."), std::string::npos) << text;
    }
    EXPECT_TRUE(fs::exists(data / "NAME2.OLD"));
  }
}

TEST(RunOnScreen, FinishMessageNamesTheToolsWithTheDirectoryWithoutItsSeparator) {
  const struct {
    const char* item;
    const char* driveVariable;
    const char* subdirectory;
    const char* line;
  } cases[] = {
      {"1", "QUILLO_DRIVE_A", "", "A:"},
      {"3", "QUILLO_DRIVE_C", "PAF/DATA", "C:/PAF/DATA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir drive("quillo-audit");
    const fs::path data = drive.Path() / c.subdirectory;
    fs::create_directories(data);
    WriteDatabase(data.string(), {"NAME", "Brown"}, {{{1, 2}}}, {});
    HeadlessRun run = RunQuilloHeadless(std::string("key F1\nkey ") + c.item + "\nkey 0\nkey Esc\n",
                                        {}, {{c.driveVariable, drive.Path().string()}});
    EXPECT_EQ(run.status, kExitFinished) << run.err;
    ASSERT_FALSE(run.snaps.empty());
    const Snapshot& s = run.snaps.back();
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(s.Text(1, col, 1), "\u2593") << "banner row 1";
    EXPECT_EQ(s.Text(2, 31, 17), " * Quillomatic * ");
    EXPECT_EQ(s.Text(5, 25, 30), "  Version 7.0 (December 1994) ");
    const std::string dir = c.line;
    EXPECT_EQ(s.Text(7, 1, 30), "What the run did to the names:");
    const std::vector<std::string> finish = {
        "QUILLO has finished.  Check the results with quillo-check " + dir + ".",
        "The original copies of INDIV2.DAT, MARR2.DAT, and NAME2.DAT have been renamed",
        "to INDIV2.OLD, MARR2.OLD, and NAME2.OLD.  If there are any problems reported",
        "by quillo-check, you can take the run back: the .OLD files get their original",
        "names again with quillo-restore " + dir + ".",
        HostHasManPages() ? "If you have any questions, read the manual: man quillo."
                          : "If you have any questions, read the manual: manual\\quillo.txt in the package.",
    };
    EXPECT_EQ(s.Text(13, 1, 80), std::string(80, ' '));
    for (size_t i = 0; i < finish.size(); ++i) {
      const int row = 14 + static_cast<int>(i);
      EXPECT_EQ(s.Text(row, 1, static_cast<int>(finish[i].size()) + 1), finish[i] + " ") << row;
    }
    EXPECT_EQ(s.AttrAt(14, 1), 0x0E) << "the text stays yellow on black";
    EXPECT_TRUE(fs::exists(data / "NAME2.OLD"));
    EXPECT_FALSE(fs::exists(data / "CHANGES.LST"));
  }
}

}  // namespace
}  // namespace quillo::test
