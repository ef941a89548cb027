// What every phase of a run shares: the run state, the result a phase
// gives, the progress display, the failure and stop screens, and the end of
// a run. The driver sits above the phases and hands them this state; the
// phases reach nothing of the driver's own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "capitalization/capitalization.h"
#include "names/names.h"
#include "phase/change_list.h"
#include "phase/content_hash.h"
#include "paf/data_directory.h"
#include "platform/file_handle.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace quillo {

// Exit statuses of the program.
constexpr int kExitFinished = 0;   // the new files are in place
constexpr int kExitStopped = 1;    // the user ended the run; no PAF file changed
constexpr int kExitFailed = 2;     // a failure, with its message
constexpr int kExitScriptOut = 3;  // a headless input script ran out

// A phase lets the run go on, or ends it with an exit status. `atOnce` ends
// without EndRun (the name store could not be created).
struct PhaseResult {
  bool goOn = true;
  int exitStatus = kExitFinished;
  bool atOnce = false;
  static PhaseResult Continue() { return {}; }
  static PhaseResult End(int status) { return {false, status, false}; }
  static PhaseResult EndAtOnce(int status) { return {false, status, true}; }
};

// A PAF file's digest as a phase took it while reading or writing the file
// anyway; `taken` stays false until then.
struct FileSeen {
  bool taken = false;
  FileDigest digest;
};

// A PAF file as loading read it: the file itself, and the digest of all it
// held, for the proof before the swap that the run worked on these bytes.
struct FileRead {
  bool taken = false;
  FileIdentity identity;
  FileDigest digest;
};

// The places of NAME2, INDIV2 and MARR2 in datRead, datSeen and newSeen.
inline constexpr int kNamesAt = 0;
inline constexpr int kIndividualsAt = 1;
inline constexpr int kMarriagesAt = 2;

// What the run did to the names, counted where it happens, for the finish
// message.
struct RunSummary {
  int32_t deleted = 0;            // standing deletions of names with uses
  int32_t replaced = 0;           // standing replacements, merges among them
  int32_t merged = 0;             // replacements of names spelled alike
  int32_t renamed = 0;            // re-spelled in place by the user
  int32_t recapitalized = 0;      // by the user, in the list or through QUILLO.DCT
  int32_t changedByRules = 0;     // by the capitalization rules as the names were read
  int32_t droppedUnused = 0;      // used nowhere, so left out of the new table
  int64_t referencesCleared = 0;  // numbers beyond the name table, written as no name
};

// The state of the run, alive from start to end; owned by the driver and
// handed to every phase.
struct RunState {
  explicit RunState(Platform& p) : platform(p), stores(p.Mem()), changeList(p.Files()) {}

  Platform& platform;
  ScreenContext screen;
  std::string dataDirectory;       // ends in a backslash once tested
  // Set when the directory of this pass of the directory loop passed its
  // tests; only then may the run touch a file in it.
  bool directoryAccepted = false;
  int directoryLock = 0;           // the exclusive lock on dataDirectory, or 0
  // The names of the directory's files as found there when it was chosen;
  // until then (and for a directory set without looking) the fixed names.
  DataFileNames dataFiles;
  CapitalizationRules rules;
  PrefixList prefixList;           // QUILLO.PFX, read once after the rules menu
  StoreSet stores;
  int nameStore = 0;               // handle, 0 until phase 1 creates it
  int32_t nameCount = 0;
  int32_t individualCount = 0;
  int32_t marriageCount = 0;
  int32_t changeCount = 0;
  ChangeList changeList;           // CHANGES.LST, open from its creation to phase 6
  RunSummary summary;
  WindowSpec phaseWindow;
  WindowSpec menuWindow;
  std::string menuPrompt;
  int64_t shownPercent = -1;       // what row 25 shows, so unchanged rows are not rewritten
  int64_t shownBlocks = -1;
  // NAME2, INDIV2 and MARR2 in this order: each .DAT as the rewrite read it
  // and each .NEW as it wrote it, for the record of the swap.
  FileSeen datSeen[3];
  FileSeen newSeen[3];
  // The same three as loading read them.
  FileRead datRead[3];
  // INDIV2.NEW and MARR2.NEW (at kIndividualsAt and kMarriagesAt) as the
  // rewrite left them: written, not yet forced to disk. The swap forces
  // them, one after the other, long after their data went on their way,
  // so each waits for little; anything that ends the run first closes them.
  FileHandle unforcedNew[3];

  DosFiles& Files() { return platform.Files(); }
  // The data directory with its files' names as found there.
  DataFileNames DataFiles() const {
    return dataFiles.Directory() == dataDirectory ? dataFiles : DataFileNames(dataDirectory);
  }
  // DataDirectory followed by the name a fixed DOS file name has there.
  std::string PathOf(const std::string& fileName) const {
    return dataFiles.Directory() == dataDirectory ? dataFiles.PathOf(fileName) : dataDirectory + fileName;
  }
  // The same as a message shows it; no name gives the directory itself.
  std::string Shown(const std::string& fileName = "") { return Files().ShownPath(PathOf(fileName)); }
};

// The phase and menu windows as every run sets them up at start.
void FillWindowSpecs(RunState& run);

void ShowTitleScreen(RunState& run);
void ShowBanner(RunState& run);
void BeginPhase(RunState& run, const std::string& title);
// The scale on row 24, written once before a phase's progress rows.
void ShowProgressScale(RunState& run);
// Row 25 for record i of total.
void ShowProgress(RunState& run, int64_t i, int64_t total);
// ShowProgress for each of the records first..last in turn, drawn only at
// the records where the row changes: for a loop that takes records a block
// at a time.
void ShowBlockProgress(RunState& run, int64_t first, int64_t last, int64_t total);
// The closing screen after the user quits; the result ends the run.
PhaseResult ShowStopMessage(RunState& run);
// A failure message: the screen cleared, the lines, an empty line,
// "Hit any key to continue.", a key; the result ends the run with status 2.
PhaseResult ShowFailure(RunState& run, const std::vector<std::string>& lines);
// "Could not <operation> <file><rest>: <system reason>." from the file
// services' last error; the file as Shown, `rest` such as " to NAME2.OLD".
std::string DescribeFileFailure(RunState& run, const std::string& operation,
                                const std::string& fileName, const std::string& rest = "");
// The same for the first failure a file handle kept, in the verb of its
// operation or in the one given.
std::string DescribeFileFailure(RunState& run, const FileError& error, const std::string& fileName,
                                const std::string& rest = "");
std::string DescribeFileFailure(RunState& run, const std::string& operation, const FileError& error,
                                const std::string& fileName, const std::string& rest = "");
// Closes the change list and any .NEW file not yet forced to disk, deletes
// CHANGES.LST when a directory was accepted, gives back the directory's
// lock, sets colours 7 on 0; returns the status.
int EndRun(RunState& run, int status);
// Closes the .NEW files the rewrite left open, without forcing them to
// disk: for a run that will not swap them in, or before they are removed.
void CloseUnforcedNew(RunState& run);

// Whether the PAF file at `at` (kNamesAt ...) is still the one loading
// read: the locked directory still at its path, the file there the same
// one, of the same size, not written since. Sets `same`; kFileOk, or the
// code of the failure that kept the system from telling (a file gone from
// the directory is not the same, not a failure).
int CheckAsRead(RunState& run, int at, const char* fileName, bool& same);
// The two halves of CheckAsRead, for a check of several files that asks
// about the directory once: the locked directory still at the path it was
// chosen by (true without a lock), and the file alone.
int CheckStillChosen(RunState& run, bool& same);
int CheckFileAsRead(RunState& run, int at, const char* fileName, bool& same);
// The failure for a PAF file another program changed while the run went on;
// ends the run with status 2.
PhaseResult ShowChangedMeanwhile(RunState& run, const char* fileName);
// Hashes the bytes of an open file from `offset` to its end into `hash`;
// kFileOk or the code of the failed read.
int HashRestOfFile(FileHandle& file, uint64_t offset, ContentHash& hash);

// Locks a data directory before its first PAF file is read, without
// waiting: exclusive for a program that changes it, shared for one that
// only reads it, so no program reads files another is rewriting. Returns
// the lock, or a negative code with `refusal` set to the sentence that says
// why not (held by another program, or the system's reason).
int LockDataDirectory(DosFiles& files, const std::string& directory, LockMode mode,
                      std::string& refusal);

// Finds the data directory's files under the names they have there, each
// fixed name matched without regard to case, once the directory is locked
// and before any of them is read or written. False with `refusal` set to
// the sentence that says why the directory cannot be used: two entries
// alike but for case (a host that tells case apart holds both NAME2.DAT and
// name2.dat), or a directory that cannot be listed.
bool FindDataFiles(DosFiles& files, const std::string& directory, std::initializer_list<const char*> fixedNames,
                   DataFileNames& found, std::string& refusal);

}  // namespace quillo
