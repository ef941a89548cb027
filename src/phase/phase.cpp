// The screens every phase shares: the title screen and banner, the phase
// window, the progress rows, and the closing screens; and the end of a run.
#include <algorithm>
#include <cstdio>

#include "phase/phase.h"

namespace quillo {
namespace {

// Draws the shared screens and progress rows, words file failures, checks that the directory and
// files are still those loaded, and winds up a run. RunState carries what these steps share: the
// windows, the percentage and bar last drawn, the lock, and the identities taken at loading.
// FillWindowSpecs must run before BeginPhase, which draws the phase window, and ShowProgressScale
// before a phase's first progress row. The failure and stop screens merely return a result; the
// files and the lock are released by EndRun.
constexpr uint8_t kNormal = ColourAttr(kPlainColours);
constexpr uint8_t kTitleText = ColourAttr(kTitleColours);
constexpr uint8_t kShadeChar = 178;
constexpr uint8_t kBarChar = 223;

const std::string kVersionLine = "  Version 7.0 (December 1994) ";

// Both end rows are included, and each is written across the full width, so whatever stood there
// is covered.
void FillRows(ScreenContext& screen, int firstRow, int lastRow, uint8_t ch, uint8_t attr) {
  const std::string row(kScreenCols, static_cast<char>(ch));
  for (int r = firstRow; r <= lastRow; ++r) WriteAt(screen, r, 1, row, attr);
}

// The frame's colours serve the title and the prompt too.
void SetWindowColours(WindowSpec& window, Colours frame, Colours text, Colours select) {
  auto set = [](int16_t& foreground, int16_t& background, Colours colours) {
    foreground = static_cast<int16_t>(colours.foreground);
    background = static_cast<int16_t>(colours.background);
  };
  set(window.edgeFg, window.edgeBg, frame);
  set(window.textFg, window.textBg, text);
  set(window.selectFg, window.selectBg, select);
  set(window.titleFg, window.titleBg, frame);
  set(window.promptFg, window.promptBg, frame);
}

}  // namespace

// The phase window gets no left column here, because BeginPhase works it out from the length of
// each title.
void FillWindowSpecs(RunState& run) {
  WindowSpec& phase = run.phaseWindow;
  phase.kind = 0;
  phase.edge = 1;
  // Row 21 is the first row ShowTitleScreen leaves blank below the shading; rows 24 and 25 are
  // used for the progress scale and bar.
  phase.top = 21;
  // It offers no choice, so it has no selection colours.
  SetWindowColours(phase, kPhaseFrameColours, kPhaseTextColours, Colours{0, 0});

  WindowSpec& menu = run.menuWindow;
  menu.kind = 2;
  menu.edge = 2;
  menu.top = 8;
  menu.left = 20;
  SetWindowColours(menu, kMenuFrameColours, kMenuTextColours, kMenuSelectColours);

  run.menuPrompt = std::string(" <Character> ") + "\x18\x20\x19\x20\x11\xC4\xD9" + " or use mouse ";
}

// The two fills cover rows 1 to 25, so the screen needs no clearing first. This also wipes the
// progress rows of the phase before.
void ShowTitleScreen(RunState& run) {
  ScreenContext& screen = run.screen;
  HideMouse(screen);
  SetColours(screen, kPlainColours);
  FillRows(screen, 1, 20, kShadeChar, kNormal);
  FillRows(screen, 21, 25, ' ', kNormal);
  WriteAt(screen, 3, 31, " * Quillomatic * ", kTitleText);
  WriteAt(screen, 4, 31, " *     for     * ", kTitleText);
  WriteAt(screen, 5, 25, " Personal Ancestral File (tm) ", kTitleText);
  WriteAt(screen, 6, 25, kVersionLine, kTitleText);
  WriteAt(screen, 16, 12, "Personal Ancestral File and PAF are registered trademarks", kTitleText);
  WriteAt(screen, 17, 21, "of the Corporation of the President of", kTitleText);
  WriteAt(screen, 18, 16, "The Church of Jesus Christ of Latter-Day Saints", kTitleText);
  SetColours(screen, kPlainColours);
}

// Unlike the title screen, this leaves kTitleColours set for the text the caller prints below the
// banner, as ShowStopMessage does from row 7.
void ShowBanner(RunState& run) {
  ScreenContext& screen = run.screen;
  HideMouse(screen);
  SetColours(screen, kPlainColours);
  ClearScreen(screen);
  FillRows(screen, 1, 5, kShadeChar, kNormal);
  WriteAt(screen, 2, 31, " * Quillomatic * ", kTitleText);
  WriteAt(screen, 3, 31, " *     for     * ", kTitleText);
  WriteAt(screen, 4, 25, " Personal Ancestral File (tm) ", kTitleText);
  WriteAt(screen, 5, 25, kVersionLine, kTitleText);
  SetColours(screen, kTitleColours);
}

void BeginPhase(RunState& run, const std::string& title) {
  ShowTitleScreen(run);
  // Centres the window by its title: 20 characters give column 28, and so do 21, as the half is
  // rounded down. From 76 characters on the column would fall below 1, so titles must stay
  // shorter.
  run.phaseWindow.left = static_cast<int16_t>(38 - static_cast<int>(title.size()) / 2);
  RunWindow(run.phaseWindow, {title}, "", "", run.screen);
  run.platform.Present(false);
}

void ShowProgressScale(RunState& run) {
  WriteAt(run.screen, 24, 1, "   %  1                       50                     100", kNormal);
  // No real percentage or bar length is -1, so the next ShowProgress draws its row even at 0
  // percent.
  run.shownPercent = -1;
  run.shownBlocks = -1;
}

// Both figures round down: record 5 of 8 gives 62 percent and 31 blocks. The row is written just
// as long as its bar, so a shorter bar would leave old blocks standing; within a phase `i` must
// not go back, nor pass `total`.
void ShowProgress(RunState& run, int64_t i, int64_t total) {
  if (total <= 0) return;
  const int64_t percent = 100 * i / total;
  const int64_t blocks = 50 * i / total;
  // The row changes a hundred times or so in a long phase; rewriting it for
  // every record would cost more than the record itself.
  if (percent == run.shownPercent && blocks == run.shownBlocks) return;
  run.shownPercent = percent;
  run.shownBlocks = blocks;
  char number[16];
  // The number and its blank take six columns, so the bar starts in column 7, under the 1 of the
  // scale, and 50 blocks end in column 56.
  std::snprintf(number, sizeof number, "%5lld ", static_cast<long long>(percent));
  std::string row = number;
  row.append(static_cast<size_t>(blocks), static_cast<char>(kBarChar));
  WriteAt(run.screen, 25, 1, row, kNormal);
  run.platform.Present(false);
}

void ShowBlockProgress(RunState& run, int64_t first, int64_t last, int64_t total) {
  if (total <= 0) return;
  // A block that starts at record 0 is taken from record 1.
  for (int64_t i = std::max<int64_t>(first, 1); i <= last;) {
    ShowProgress(run, i, total);
    // The next record whose percentage or bar differs from record i's.
    const int64_t percent = 100 * i / total, blocks = 50 * i / total;
    // Adding 99 before dividing by 100 rounds up, which gives the first record to reach the next
    // percentage; 49 and 50 do the same for the bar. With 1000 records, record 1 stands at 0
    // percent and 0 blocks; the next changes come at 10 and 20, so the loop jumps to 10.
    const int64_t nextPercent = ((percent + 1) * total + 99) / 100;
    const int64_t nextBlocks = ((blocks + 1) * total + 49) / 50;
    // The floor of i + 1 guarantees that the loop moves on.
    i = std::max(i + 1, std::min(nextPercent, nextBlocks));
  }
}

// No key is awaited here, unlike in ShowFailure, and the text stays on the screen.
PhaseResult ShowStopMessage(RunState& run) {
  ShowBanner(run);
  Locate(run.screen, 7, 1);
  PrintLine(run.screen, "QUILLO has stopped processing at your direction.  You will need to");
  PrintLine(run.screen, "re-start QUILLO to edit any names in the NAME2.DAT file.  There have");
  PrintLine(run.screen, "been no changes made to any of your PAF files.");
  return PhaseResult::End(kExitStopped);
}

// The message is wiped once a key is hit. The caller must hand the result on, since nothing here
// stops the run itself.
PhaseResult ShowFailure(RunState& run, const std::vector<std::string>& lines) {
  ScreenContext& screen = run.screen;
  HideMouse(screen);
  SetColours(screen, kPlainColours);
  ClearScreen(screen);
  for (const std::string& line : lines) PrintLine(screen, line);
  PrintLine(screen, "");
  PrintText(screen, "Hit any key to continue.");
  WaitKey(screen);
  ClearScreen(screen);
  return PhaseResult::End(kExitFailed);
}

namespace {

// With the verb "copy" and the rest " to NAME2.OLD", the sentence reads "Could not copy", the
// shown path, " to NAME2.OLD", then a colon and the reason. An empty reason leaves out the colon.
std::string FailureLine(RunState& run, const std::string& verb, const std::string& fileName,
                        const std::string& rest, const std::string& reason) {
  std::string text = "Could not " + verb + " " + run.Shown(fileName) + rest;
  if (!reason.empty()) text += ": " + reason;
  return text + ".";
}

}  // namespace

// The reason is the file services' last error, so call this before another file operation can
// replace it.
std::string DescribeFileFailure(RunState& run, const std::string& operation,
                                const std::string& fileName, const std::string& rest) {
  return FailureLine(run, operation, fileName, rest, run.Files().LastErrorText());
}

// Here the reason comes from `error` itself, so file operations made since the failure do not
// matter.
std::string DescribeFileFailure(RunState& run, const FileError& error, const std::string& fileName,
                                const std::string& rest) {
  return FailureLine(run, VerbOf(error.operation), fileName, rest, error.reason);
}

std::string DescribeFileFailure(RunState& run, const std::string& operation, const FileError& error,
                                const std::string& fileName, const std::string& rest) {
  return FailureLine(run, operation, fileName, rest, error.reason);
}

void CloseUnforcedNew(RunState& run) {
  // Only what a swap would have forced is lost with a failed close.
  for (FileHandle& file : run.unforcedNew) file.Close();
}

// The new files and the change list are dealt with while the lock is still held, so a program
// waiting for the directory does not meet them half finished. The status passes through unchanged.
int EndRun(RunState& run, int status) {
  DosFiles& files = run.Files();
  CloseUnforcedNew(run);
  // Only the directory accepted in this pass may lose its CHANGES.LST.
  if (run.directoryAccepted) {
    run.changeList.Remove(run.DataFiles());
  } else {
    run.changeList.Close();
  }
  // The directory is given back with the run, its lock file removed.
  if (run.directoryLock > 0) files.UnlockDirectory(run.directoryLock);
  // Zero means no lock, so a second call would not give the same lock back twice.
  run.directoryLock = 0;
  SetColours(run.screen, kPlainColours);
  run.platform.Present(true);
  return status;
}

// A return of kFileOk does not mean the file is unchanged: one that loading did not read gives
// kFileOk with `same` false, so callers must look at both. The directory is checked first because
// the file is then looked up by its path.
int CheckAsRead(RunState& run, int at, const char* fileName, bool& same) {
  same = false;
  if (!run.datRead[at].taken) return kFileOk;
  const int code = CheckStillChosen(run, same);
  if (code < 0 || !same) return code;
  return CheckFileAsRead(run, at, fileName, same);
}

int CheckStillChosen(RunState& run, bool& same) {
  same = true;
  if (run.directoryLock <= 0) return kFileOk;
  // The answer has three cases: positive for still there, zero for moved, negative for a failed
  // check. The last leaves `same` false and returns the code.
  const int here = run.Files().StillAtItsPath(run.directoryLock);
  same = here > 0;
  return here < 0 ? here : kFileOk;
}

int CheckFileAsRead(RunState& run, int at, const char* fileName, bool& same) {
  same = false;
  const FileRead& read = run.datRead[at];
  if (!read.taken) return kFileOk;
  FileIdentity now;
  const int code = run.Files().Identify(run.PathOf(fileName), now);
  if (code == kFileNotFound) return kFileOk;
  if (code < 0) return code;
  // Identities are compared here, not contents; the digest kept beside the identity is not
  // consulted.
  same = now == read.identity;
  return kFileOk;
}

// The text promises that nothing has been changed, so this fits only before the run has replaced a
// PAF file.
PhaseResult ShowChangedMeanwhile(RunState& run, const char* fileName) {
  return ShowFailure(run, {std::string(fileName) + " was changed by another program while QUILLO was running.",
                           "Nothing has been changed; run QUILLO again."});
}

// For the digest of a whole file, `hash` must already hold the bytes before `offset`. The offset
// moves by what was really read, so a short read does no harm; the loop ends at a read of 0 bytes.
int HashRestOfFile(FileHandle& file, uint64_t offset, ContentHash& hash) {
  std::vector<uint8_t> piece(64 * 1024);
  for (;;) {
    const long read = file.ReadBytes(offset, piece.data(), piece.size());
    if (read < 0) return static_cast<int>(read);
    if (read == 0) return kFileOk;
    hash.Add(piece.data(), static_cast<size_t>(read));
    offset += static_cast<uint64_t>(read);
  }
}

int LockDataDirectory(DosFiles& files, const std::string& directory, LockMode mode,
                      std::string& refusal) {
  const int lock = files.LockDirectory(directory, mode);
  // kFileBusy has a sentence of its own, so it is tested ahead of the other negative codes. When
  // the lock is granted, `refusal` is left as it was.
  if (lock == kFileBusy) {
    refusal = "Another Quillomatic program is working on this directory.";
  } else if (lock < 0) {
    const std::string reason = files.LastErrorText();
    refusal = "This directory could not be locked against other Quillomatic programs" +
              (reason.empty() ? std::string() : ": " + reason) + ".";
  }
  return lock;
}

bool FindDataFiles(DosFiles& files, const std::string& directory, std::initializer_list<const char*> fixedNames,
                   DataFileNames& found, std::string& refusal) {
  // The search fills a local object, so `found` keeps its old value on either refusal and is
  // replaced only on success.
  DataFileNames names(directory);
  std::string clash;
  if (names.Find(files, fixedNames, clash) < 0) {
    const std::string reason = files.LastErrorText();
    refusal = "The directory could not be read" + (reason.empty() ? std::string() : ": " + reason) + ".";
    return false;
  }
  // Two names that clash do not make Find fail; they are reported through `clash`, which therefore
  // needs a test of its own.
  if (!clash.empty()) {
    refusal = "The directory holds both " + clash +
              ": names that differ only in capitals, so which one is meant cannot be told. "
              "Move one of them out of the directory.";
    return false;
  }
  found = std::move(names);
  return true;
}

}  // namespace quillo
