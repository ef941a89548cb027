// The run driver: the warning screen, the data directory, the rules menu,
// the twelve phases in order, and the finish message.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "capitalization/capitalization.h"
#include "alphabetizing/alphabetizing.h"
#include "loading/loading.h"
#include "paf/paf.h"
#include "phase/change_list.h"
#include "phase/name_dictionary.h"
#include "rewrite/rewrite.h"
#include "rewrite/swap_record.h"
#include "run/run.h"

namespace quillo {
namespace {

constexpr const char* kVersion = "7.0";

enum class WarningAnswer { kProceed, kQuit };

WarningAnswer ShowWarningScreen(RunState& run) {
  ScreenContext& screen = run.screen;
  const uint8_t text = ColourAttr(kWarningColours);
  HideMouse(screen);
  SetColours(screen, kWarningColours);
  ClearScreen(screen);
  WriteAt(screen, 2, 11, std::string("Quillomatic for Personal Ancestral File (tm), Version ") + kVersion, text);
  const uint8_t warning = ColourAttr(Blinking(kWarningColours));
  const char* kWarning = "W A R N I N G ! ! !";
  WriteAt(screen, 5, 10, kWarning, warning);
  WriteAt(screen, 5, 50, kWarning, warning);
  WriteAt(screen, 6, 30, kWarning, warning);
  WriteAt(screen, 7, 10, kWarning, warning);
  WriteAt(screen, 7, 50, kWarning, warning);
  const char* kBody[] = {
      "This program will access and write to your Personal Ancestral File",
      "files.  You should have a back up copy or be using a copy of the PAF",
      "files with this program to ensure that you can recover any information",
      "that may inadvertently be lost.  For information to use the full power",
      "of Quillomatic 4PAF, read the documentation file.",
  };
  for (int i = 0; i < 5; ++i) WriteAt(screen, 11 + i, 5, kBody[i], text);
  WriteAt(screen, 17, 15, "HAVE YOU MADE A BACK UP OR ARE YOU USING A COPY?", text);
  WriteAt(screen, 19, 17, "Use your mouse to click on Proceed or Quit or", text);
  WriteAt(screen, 20, 14, "Push the F1 key to continue, any other key to abort.", text);
  const uint8_t button = ColourAttr(kWarningButtonColours);
  const std::string blank(11, ' ');
  WriteAt(screen, 22, 10, blank, button);
  WriteAt(screen, 23, 10, "  Proceed  ", button);
  WriteAt(screen, 24, 10, blank, button);
  WriteAt(screen, 22, 60, blank, button);
  WriteAt(screen, 23, 60, "    Quit   ", button);
  WriteAt(screen, 24, 60, blank, button);
  SetColours(screen, kWarningColours);
  ShowMouse(screen);

  WarningAnswer answer = WarningAnswer::kQuit;
  std::string keyString;
  for (;;) {
    GetKeyOrMouse(screen, keyString);
    if (screen.scanCode == 0 && screen.charCode == 0) continue;
    if (screen.leftButton) {
      const int row = screen.charCode, col = screen.scanCode;
      if (row >= 22 && row <= 24 && col >= 10 && col <= 20) {
        answer = WarningAnswer::kProceed;
        break;
      }
      if (row >= 22 && row <= 24 && col >= 60 && col <= 70) break;
      continue;
    }
    if (screen.rightButton) break;  // counts as a key other than F1
    if (KeyPressed(screen) == kKeyF1) answer = WarningAnswer::kProceed;
    break;
  }
  // Reads the mouse only, so a key typed ahead stays for the next screen.
  WaitMouseRelease(screen);
  HideMouse(screen);
  return answer;
}

constexpr size_t kTypedPathLength = 255;

// The typed line of menu item 4: printable characters, Backspace, Enter.
// The field scrolls so a long host path can be typed; a character past its
// length is refused with a note on the next row, never cut off unseen.
std::string InputLine(ScreenContext& screen, int row, int col) {
  std::string text;
  const int width = kScreenCols - col;
  const std::string tooLong = "A path can be at most " + std::to_string(kTypedPathLength) + " characters long.";
  SetCursorVisible(screen, true);
  for (;;) {
    const int shown = static_cast<int>(text.size()) > width ? static_cast<int>(text.size()) - width : 0;
    std::string field = text.substr(static_cast<size_t>(shown));
    field.resize(static_cast<size_t>(width) + 1, ' ');
    WriteAt(screen, row, col, field, ColourAttr(kPlainColours));
    Locate(screen, row, col + static_cast<int>(text.size()) - shown);
    int key = WaitKey(screen);
    if (key == kKeyEnter) break;
    if (key == kKeyBackspace) {
      if (!text.empty()) text.pop_back();
      WriteAt(screen, row + 1, col - 23, std::string(tooLong.size(), ' '), ColourAttr(kPlainColours));
    } else if (key >= 32 && key <= 255 && text.size() >= kTypedPathLength) {
      WriteAt(screen, row + 1, col - 23, tooLong, ColourAttr(kPlainColours));
    } else if (key >= 32 && key <= 255) {
      text += static_cast<char>(key);
    }
  }
  WriteAt(screen, row + 1, col - 23, std::string(tooLong.size(), ' '), ColourAttr(kPlainColours));
  SetCursorVisible(screen, false);
  return text;
}

// Shows a directory message; true when the user pressed Esc at it.
bool ShowDirectoryMessage(RunState& run, const std::vector<std::string>& lines) {
  ScreenContext& screen = run.screen;
  SetColours(screen, kPlainColours);
  ClearScreen(screen);
  for (const std::string& line : lines) PrintLine(screen, line);
  PrintLine(screen, "");
  PrintLine(screen, "Hit any key to try again, Esc to leave.");
  return WaitKey(screen) == kKeyEsc;
}

// A new pass of the directory loop gives up the directory of the last one:
// its lock, and the right to touch its files.
void ReleaseDirectory(RunState& run) {
  run.directoryAccepted = false;
  run.dataFiles = DataFileNames();
  if (run.directoryLock > 0) run.Files().UnlockDirectory(run.directoryLock);
  run.directoryLock = 0;
}

// Another program at work on the directory would mix its files with this
// run's; the user is told, nothing is touched, and the run ends.
PhaseResult RefuseLockedDirectory(RunState& run, const std::string& refusal) {
  return ShowFailure(run, {refusal, "  " + run.Shown(), "",
                           "Start QUILLO again once that program has ended. Nothing has been changed."});
}

enum class DirectoryAnswer { kAccepted, kLeave, kUnfinishedSwap, kLocked };

// Every file of a data directory the run may read, write or find in its way.
constexpr std::initializer_list<const char*> kDataDirectoryFiles = {
    kNameFile,         kIndividualFile,    kMarriageFile,     kNameNewFile,         kIndividualNewFile,
    kMarriageNewFile,  kNameOldFile,       kIndividualOldFile, kMarriageOldFile,    kSwapRecordFile,
    kChangeListFile,   kNameDictionaryFile, kPrefixListFile,
};

// The command line's directory is taken on the first pass only: after a
// message about it, or item 4 of the rules menu, the user chooses again.
// A link, a directory or a device under the name of a PAF file, or of a
// file the swap replaces, would stop the swap at the very end, after all the
// user's editing: it is told now, before anything is read. Empty when there
// is none.
std::vector<std::string> SwapObstacleBeforeReading(RunState& run) {
  std::string obstacle;
  FileFailure failure;
  if (FindSwapObstacle(run.Files(), run.DataFiles(), obstacle, failure, SwapCheck::kBeforeReading) < 0)
    return {DescribeFileFailure(run, failure.operation, failure.error, failure.fileName)};
  if (obstacle.empty()) return {};
  return {obstacle + " in " + run.Shown() + ".",
          "QUILLO could not put its new files in place at the end of the run. Nothing has been read or changed; "
          "move it out of the way, or choose another directory."};
}

DirectoryAnswer ChooseDataDirectory(RunState& run, bool& useTail, std::string& refusal) {
  ScreenContext& screen = run.screen;
  const std::string tail = run.platform.CommandTail();
  const size_t start = tail.find_first_not_of(' ');
  for (;;) {
    ReleaseDirectory(run);
    ShowTitleScreen(run);
    const bool fromTail = useTail && start != std::string::npos;
    useTail = false;
    if (fromTail) {
      // A host path, as the user's shell gave it.
      run.dataDirectory = tail.substr(start);
    } else {
      run.menuWindow.left = 20;
      run.menuWindow.choice = 1;
      RunWindow(run.menuWindow,
                {"1.  A:                       ", "2.  B:                       ",
                 "3.  C:\\PAF\\DATA              ", "4.  Other                    ",
                 "0.  Return to System         "},
                " Where is NAME2.DAT located? ", run.menuPrompt, screen);
      switch (run.menuWindow.choice) {
        case 1: run.dataDirectory = "A:\\"; break;
        case 2: run.dataDirectory = "B:\\"; break;
        case 3: run.dataDirectory = "C:\\PAF\\DATA\\"; break;
        case 4: {
          WriteAt(screen, 21, 25, "Location of NAME2.DAT: ", ColourAttr(kPlainColours));
          run.dataDirectory = run.Files().TypedPath(InputLine(screen, 21, 25 + 23));
          SetColours(screen, kPlainColours);
          Locate(screen, 21, 25);
          PrintText(screen, std::string(80, ' '));
          break;
        }
        default:
          SetColours(screen, kPlainColours);
          ClearScreen(screen);
          return DirectoryAnswer::kLeave;
      }
      ShowTitleScreen(run);
    }
    if (run.dataDirectory.empty() || run.dataDirectory.back() != '\\') run.dataDirectory += '\\';
    std::vector<std::string> problem;
    if (!run.Files().DirectoryExists(run.dataDirectory)) {
      problem = {"The directory you have selected does not exist."};
    } else {
      // Locked before anything in it is looked at: a swap record or a
      // missing NAME2.DAT may be another run's work in progress.
      const int lock = LockDataDirectory(run.Files(), run.dataDirectory, LockMode::kExclusive, refusal);
      if (lock < 0) return DirectoryAnswer::kLocked;
      run.directoryLock = lock;
      // The files' names as the directory spells them, before any is used.
      std::string notUsable;
      if (!FindDataFiles(run.Files(), run.dataDirectory, kDataDirectoryFiles, run.dataFiles, notUsable)) {
        problem = {notUsable};
      } else {
        // Tested before NAME2.DAT: an interrupted swap can leave it missing.
        if (run.Files().FileExists(run.PathOf(kSwapRecordFile))) return DirectoryAnswer::kUnfinishedSwap;
        if (!run.Files().FileExists(run.PathOf(kNameFile)))
          problem = {"The directory you have selected does not contain NAME2.DAT."};
        else
          problem = SwapObstacleBeforeReading(run);
      }
    }
    if (problem.empty()) {
      run.directoryAccepted = true;
      return DirectoryAnswer::kAccepted;
    }
    ReleaseDirectory(run);
    if (ShowDirectoryMessage(run, problem)) {
      SetColours(screen, kPlainColours);
      ClearScreen(screen);
      return DirectoryAnswer::kLeave;
    }
  }
}

enum class RulesAnswer { kProceed, kChangeDirectory };

// The rules menu's own item beside the switches, and its last line.
constexpr int kChangeDirectoryItem = 4;
constexpr const char* kChangeDirectoryLine = "4.  Change the directory     ";
constexpr const char* kProceedLine = "0.  Proceed                  ";

// The rules menu's lines in item order, Proceed last; `switchOf[i]` is the
// switch that line i + 1 toggles, null for the menu's own items.
struct RulesMenu {
  std::vector<std::string> lines;
  std::vector<const CapitalizationSwitch*> switchOf;
};

RulesMenu MakeRulesMenu() {
  int items = kChangeDirectoryItem;
  for (const CapitalizationSwitch& option : kCapitalizationSwitches) items = std::max(items, option.menuItem);
  RulesMenu menu{std::vector<std::string>(static_cast<size_t>(items)),
                 std::vector<const CapitalizationSwitch*>(static_cast<size_t>(items), nullptr)};
  menu.lines[kChangeDirectoryItem - 1] = kChangeDirectoryLine;
  for (const CapitalizationSwitch& option : kCapitalizationSwitches) {
    menu.lines[static_cast<size_t>(option.menuItem - 1)] = option.menuLine;
    menu.switchOf[static_cast<size_t>(option.menuItem - 1)] = &option;
  }
  menu.lines.push_back(kProceedLine);
  menu.switchOf.push_back(nullptr);
  return menu;
}

RulesAnswer ChooseRules(RunState& run) {
  ScreenContext& screen = run.screen;
  const RulesMenu menu = MakeRulesMenu();
  for (;;) {
    ShowTitleScreen(run);
    CapitalizationRules& rules = run.rules;
    // What each switch does as it stands, in the rows from 21 down.
    int row = 21;
    for (const CapitalizationSwitch& option : kCapitalizationSwitches) {
      for (const char* text : rules.*option.field ? option.whenOn : option.whenOff) {
        if (text != nullptr) WriteAt(screen, row++, 18, text, ColourAttr(kPlainColours));
      }
    }
    const std::string title = "     Rules to follow in capitalizing     ";
    run.menuWindow.left = static_cast<int16_t>(38 - static_cast<int>(title.size()) / 2);
    run.menuWindow.choice = 1;
    RunWindow(run.menuWindow, menu.lines, title, run.menuPrompt, screen);
    const int choice = run.menuWindow.choice;
    if (choice == kChangeDirectoryItem) return RulesAnswer::kChangeDirectory;
    if (choice < 1 || choice > static_cast<int>(menu.switchOf.size()) || menu.switchOf[choice - 1] == nullptr) {
      return RulesAnswer::kProceed;
    }
    bool& on = rules.*menu.switchOf[choice - 1]->field;
    on = !on;
  }
}

// A label and its count in a column of the run's summary.
std::string SummaryCell(const std::string& label, int64_t count) {
  std::string number = std::to_string(count);
  std::string cell = label;
  const size_t width = 36;
  if (cell.size() + 1 + number.size() < width) cell.resize(width - number.size(), ' ');
  else cell += ' ';
  return cell + number;
}

void ShowRunSummary(RunState& run) {
  ScreenContext& screen = run.screen;
  const RunSummary& s = run.summary;
  auto row = [&](const std::string& left, int64_t leftCount, const std::string& right, int64_t rightCount) {
    std::string text = "  " + SummaryCell(left, leftCount);
    if (!right.empty()) text += "    " + SummaryCell(right, rightCount);
    PrintLine(screen, text);
  };
  PrintLine(screen, "What the run did to the names:");
  row("deleted", s.deleted, "re-capitalized by you", s.recapitalized);
  row("replaced by another name", s.replaced, "changed by the rules", s.changedByRules);
  row("  merged as spelled alike", s.merged, "dropped as used nowhere", s.droppedUnused);
  row("renamed", s.renamed, "", 0);
  PrintLine(screen, "References to names beyond the name table, cleared: " +
                        std::to_string(s.referencesCleared));
}

// Screen rows a line of text takes.
int RowsOf(const std::string& text) {
  return text.empty() ? 1 : static_cast<int>((text.size() + kScreenCols - 1) / kScreenCols);
}

void ShowFinishMessage(RunState& run) {
  ShowBanner(run);
  ScreenContext& screen = run.screen;
  Locate(screen, 7, 1);
  ShowRunSummary(run);
  PrintLine(screen, "");
  // The directory as messages show it, ready to be typed back. One too long
  // to be written twice below the summary is named DIR and written once, at
  // the end, where its rows may push the banner off the screen but never the
  // summary.
  const int rowsLeft = kScreenRows - CursorRow(screen) + 1;
  std::string dir = run.Shown();
  const std::string check = "QUILLO has finished.  Check the results with quillo-check ";
  const std::string restore = "names again with quillo-restore ";
  const bool named = RowsOf(check + dir + ".") + RowsOf(restore + dir + ".") + 4 > rowsLeft;
  const std::string shown = named ? "DIR" : dir;
  PrintLine(screen, check + shown + ".");
  // The files as the directory spells them: a copy from DOS media may hold
  // them in small letters, and the user looks for what is there.
  const DataFileNames files = run.DataFiles();
  PrintLine(screen, "The original copies of " + files.Spelling(kIndividualFile) + ", " + files.Spelling(kMarriageFile) +
                        ", and " + files.Spelling(kNameFile) + " have been renamed");
  PrintLine(screen, "to " + files.Spelling(kIndividualOldFile) + ", " + files.Spelling(kMarriageOldFile) + ", and " +
                        files.Spelling(kNameOldFile) + ".  If there are any problems reported");
  PrintLine(screen, "by quillo-check, you can take the run back: the .OLD files get their original");
  PrintLine(screen, restore + shown + ".");
  // Windows has no man: its package carries the manual as text.
  const std::string manual = HostHasManPages()
                                 ? "If you have any questions, read the manual: man quillo."
                                 : "If you have any questions, read the manual: manual\\quillo.txt in the package.";
  if (!named) {
    PrintText(screen, manual);
    return;
  }
  PrintLine(screen, manual);
  PrintLine(screen, "DIR is the data directory:");
  // The banner and the empty row under it may go; a path longer than that
  // loses its middle.
  const size_t room = static_cast<size_t>(rowsLeft - 7 + 6) * kScreenCols;
  if (dir.size() > room) dir = dir.substr(0, room / 2 - 3) + " ... " + dir.substr(dir.size() - (room - room / 2 - 2));
  PrintText(screen, dir);
}

// A directory whose swap was cut short holds a mix of old and new files;
// working on it would build on the wrong names. Nothing is changed, not even
// CHANGES.LST, since the directory was not accepted.
PhaseResult RefuseUnfinishedSwap(RunState& run) {
  const std::string shown = run.Shown();
  return ShowFailure(run, {"This directory holds an unfinished run: the swap of the new files was interrupted.",
                           "",
                           "To bring the old files back:  quillo-restore " + shown,
                           "To complete the swap instead: quillo-restore --finish " + shown,
                           "",
                           "Nothing has been changed."});
}

using Phase = PhaseResult (*)(RunState&);

constexpr Phase kPhases[] = {
    LoadNames,           // 1
    CountIndividualUses, // 2
    CountMarriageUses,   // 3
    AlphabetizeNames,    // 4
    ReorderNames,        // 5
    EstablishNewOrder,   // 6
    RewriteIndividuals,  // 7
    RewriteMarriages,    // 8
    RebuildNameTable,    // 9 to 12
};

}  // namespace

int RunQuillo(Platform& platform) {
  RunState run(platform);
  if (!InitScreenContext(run.screen, platform)) return kExitFailed;
  FillWindowSpecs(run);

  if (ShowWarningScreen(run) == WarningAnswer::kQuit) {
    SetColours(run.screen, kPlainColours);
    ClearScreen(run.screen);
    return EndRun(run, kExitStopped);
  }
  run.rules = StartingRules();
  SetColours(run.screen, kPlainColours);
  ClearScreen(run.screen);

  bool useTail = true;
  for (;;) {
    std::string refusal;
    const DirectoryAnswer directory = ChooseDataDirectory(run, useTail, refusal);
    if (directory == DirectoryAnswer::kLeave) return EndRun(run, kExitStopped);
    if (directory == DirectoryAnswer::kUnfinishedSwap)
      return EndRun(run, RefuseUnfinishedSwap(run).exitStatus);
    if (directory == DirectoryAnswer::kLocked)
      return EndRun(run, RefuseLockedDirectory(run, refusal).exitStatus);
    if (ChooseRules(run) == RulesAnswer::kProceed) break;
  }
  run.prefixList = ReadPrefixList(run.Files(), run.DataFiles());
  if (run.prefixList.unreadable) {
    PhaseResult failed = ShowFailure(run, {DescribeFileFailure(run, "read", kPrefixListFile)});
    return EndRun(run, failed.exitStatus);
  }

  for (Phase phase : kPhases) {
    PhaseResult result = phase(run);
    if (!result.goOn) return result.atOnce ? result.exitStatus : EndRun(run, result.exitStatus);
  }
  ShowFinishMessage(run);
  return EndRun(run, kExitFinished);
}

int RefuseOptions(int argc, char** argv, const char* program, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') continue;
    const bool info = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0;
    std::fprintf(stderr, info ? "%s: %s stands alone\n" : "%s: unknown option %s\n", program, argv[i]);
    const char* end = std::strchr(usage, '\n');
    std::fprintf(stderr, "%.*s\n", end ? static_cast<int>(end - usage) : static_cast<int>(std::strlen(usage)), usage);
    return kExitFailed;
  }
  return -1;
}

int AnswerInfoOptions(int argc, char** argv, const char* program, const char* usage) {
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, kVersion);
    return 0;
  }
  return -1;
}

}  // namespace quillo
