// quillo-restore: takes the last run of quillo back, or completes a swap of
// the files that was cut short.
//
// Every move is steered by the swap record QUILLO.SWP. quillo writes it
// before its swap; when there is none (the run finished), this program first
// writes one itself from the .OLD files (the old data) and the .DAT files
// (the new), so that taking a run back can be interrupted and resumed too.
// A file is moved only when the contents of every file the move involves are
// the recorded ones, and the record is removed only when all three files are
// where they belong. Files are taken back in the reverse order of the swap
// and completed in its order, so every state met on the way is one the swap
// itself passes through.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editing/editing.h"
#include "phase/phase.h"
#include "platform/backends.h"
#include "platform/platform.h"
#include "rewrite/swap_record.h"
#include "run/run.h"

namespace {

using quillo::DosFiles;
using quillo::FileFailure;
using quillo::kSwapFiles;
using quillo::kSwapRecordFile;
using quillo::SwapFile;
using quillo::SwapFileState;
using quillo::SwapRecord;
using quillo::SwapStage;

constexpr const char* kUsage =
    "usage: quillo-restore [--finish] DIR\n"
    "Takes the last run of quillo in DIR back: NAME2.OLD, INDIV2.OLD and MARR2.OLD\n"
    "become NAME2.DAT, INDIV2.DAT and MARR2.DAT again, and the .DAT files they\n"
    "replace are kept as NAME2.NEW, INDIV2.NEW and MARR2.NEW; nothing is deleted.\n"
    "When a .NEW file is already there it is not overwritten: nothing is done.\n"
    "\n"
    "When a swap of the files was cut short, DIR holds its record QUILLO.SWP; the\n"
    "old database is then brought back whatever step the swap reached, and with\n"
    "--finish the swap is completed instead (an earlier .OLD file is then deleted,\n"
    "as the swap does). Each file is moved only when its contents are the ones the\n"
    "record names, and running the command again changes nothing. A record cut\n"
    "short while it was written (before any file moved) is written again from the\n"
    "files.\n"
    "\n"
    "  --finish   complete an interrupted swap (needs QUILLO.SWP)\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "Exit status: 0 the old database (with --finish, the new one) is in place;\n"
    "1 nothing was changed, because DIR does not hold what is needed (the message\n"
    "says why); 2 a wrong command line, another Quillomatic program is working on\n"
    "DIR (nothing was changed), or a file operation failed (what was done is told;\n"
    "with QUILLO.SWP kept, running the command again goes on).\n";

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr int kExitFailed = 2;

enum class Direction { kBack, kFinish };

void Say(const std::string& line) { std::printf("%s\n", line.c_str()); }

class Restorer {
 public:
  Restorer(DosFiles& files, std::string shownDirectory, Direction direction)
      : files_(files), shown_(std::move(shownDirectory)), direction_(direction) {
    directory_ = shown_;
    if (directory_.empty() || (directory_.back() != '/' && directory_.back() != '\\')) directory_ += '/';
  }

  int Run() {
    if (!files_.DirectoryExists(directory_)) return Refuse("there is no such directory");
    // Held to the end: a run of quillo swapping the files meanwhile would
    // leave a mix of both programs' moves.
    std::string refusal;
    if (quillo::LockDataDirectory(files_, directory_, quillo::LockMode::kExclusive, refusal) < 0) {
      std::fprintf(stderr, "quillo-restore: %s: %s\nNothing was changed.\n", shown_.c_str(), refusal.c_str());
      return kExitFailed;
    }
    // The files under the names they have in the directory, whatever their case.
    if (!quillo::FindDataFiles(files_, directory_,
                               {kSwapFiles[0].datName, kSwapFiles[1].datName, kSwapFiles[2].datName,
                                kSwapFiles[0].oldName, kSwapFiles[1].oldName, kSwapFiles[2].oldName,
                                kSwapFiles[0].newName, kSwapFiles[1].newName, kSwapFiles[2].newName,
                                kSwapRecordFile},
                               dataFiles_, refusal)) {
      std::fprintf(stderr, "quillo-restore: %s: %s\nNothing was changed.\n", shown_.c_str(), refusal.c_str());
      return kExitFailed;
    }
    SwapRecord record;
    FileFailure failure;
    switch (quillo::ReadSwapRecord(files_, dataFiles_, record, failure)) {
      case quillo::SwapRecordStatus::kFound:
        return FromRecord(record);
      case quillo::SwapRecordStatus::kDamaged:
        return FromDamagedRecord();
      case quillo::SwapRecordStatus::kUnreadable:
        return Failed(failure);
      case quillo::SwapRecordStatus::kAbsent:
        break;
    }
    if (direction_ == Direction::kFinish)
      return Refuse(std::string("there is no ") + kSwapRecordFile +
                    ", so no swap was cut short and there is nothing to finish");
    return WithoutRecord();
  }

 private:
  // No record: the last run finished. Its old files must all be there, and
  // no .NEW file may be in the way of the files they replace.
  int WithoutRecord() {
    std::vector<std::string> missing, inTheWay;
    for (const SwapFile& file : kSwapFiles) {
      if (!Exists(file.oldName)) missing.push_back(file.oldName);
      if (!Exists(file.datName)) missing.push_back(file.datName);
      if (Exists(file.newName)) inTheWay.push_back(file.newName);
    }
    if (!missing.empty())
      return Refuse("there is no record of a swap and no complete set of old files: " + List(missing) +
                    (missing.size() == 1 ? " is" : " are") + " missing");
    if (!inTheWay.empty())
      return Refuse(List(inTheWay) + (inTheWay.size() == 1 ? " is" : " are") +
                    " there already and would be overwritten by the files of the run; move " +
                    (inTheWay.size() == 1 ? "it" : "them") + " elsewhere first");

    Say("Taking the last run back from " + List(OldNames()) + ".");
    return RecordAndMove(SwapStage::kDone, true);
  }

  // The record is forced to disk before any file moves, so one cut short
  // (by a kill or a power cut while it was written) means that no file had
  // moved: all three stand as before quillo's swap, or, when the record was
  // this program's own, as after it. Then the record can be written again
  // from the files; anything else is beyond what a cut-short record leaves.
  int FromDamagedRecord() {
    bool before = true, after = true;
    for (const SwapFile& file : kSwapFiles) {
      const bool dat = Exists(file.datName), old = Exists(file.oldName), fresh = Exists(file.newName);
      before = before && dat && fresh;
      after = after && dat && old && !fresh;
    }
    if (!before && !after) return WithoutUsableRecord();
    Say(std::string(kSwapRecordFile) + " is incomplete: it was cut short before any file moved, and the files"
        " stand as " + (before ? "before" : "after") + " the swap. It is written again from them.");
    return RecordAndMove(before ? SwapStage::kBefore : SwapStage::kDone, false);
  }

  // A damaged record that is not one cut short. With all three .DAT files
  // and no .NEW file nothing can be mixed: every new file is in place, or
  // none came to be, so the record is of no more use and goes. Otherwise
  // the user is told what the names of the files show, to decide by hand.
  int WithoutUsableRecord() {
    bool allDat = true, anyNew = false;
    for (const SwapFile& file : kSwapFiles) {
      allDat = allDat && Exists(file.datName);
      anyNew = anyNew || Exists(file.newName);
    }
    if (allDat && !anyNew) {
      Say(std::string(kSwapRecordFile) + " is damaged, but the files show that nothing is mixed: " +
          List(DatNames()) + " are all there and no .NEW file is.");
      quillo::HoldTerminationSignals(true);
      int status = files_.Delete(dataFiles_.PathOf(kSwapRecordFile)) < 0 ? Failed("delete", kSwapRecordFile) : Sync();
      quillo::HoldTerminationSignals(false);
      if (status != kExitDone) return status;
      Say(std::string(kSwapRecordFile) + " removed; nothing else was changed. Check the database with quillo-check " +
          shown_ + ".");
      if (direction_ == Direction::kBack)
        Say("Without the record there is no telling which run the .DAT files come from, so nothing was taken back.");
      return kExitDone;
    }
    std::string why = std::string(kSwapRecordFile) +
                      " is damaged or incomplete, and the files are not all where a swap begins or ends,"
                      " so it cannot tell which file holds which data. As far as the names of the files tell:";
    for (const SwapFile& file : kSwapFiles) why += "\n  " + Generations(file);
    why += "\nRename the files so that each .DAT file holds the data you want, remove " +
           std::string(kSwapRecordFile) + ", and check the database with quillo-check " + shown_;
    return Refuse(why);
  }

  // Which generation each name of one file holds, read from which names are
  // there as the swap leaves them at each of its steps.
  std::string Generations(const SwapFile& file) {
    const std::string dat = file.datName, old = file.oldName, fresh = file.newName;
    const bool hasDat = Exists(dat), hasOld = Exists(old), hasNew = Exists(fresh);
    if (hasDat && hasNew)
      return dat + " the old data, " + fresh + " the new (the swap had not moved them)" +
             (hasOld ? "; " + old + " an earlier backup" : "");
    if (!hasDat && hasOld && hasNew) return old + " the old data, " + fresh + " the new; no " + dat;
    if (hasDat && hasOld) return dat + " the new data, " + old + " the old (the swap had moved them)";
    if (hasDat) return dat + " alone, of either generation";
    if (hasOld) return old + " alone, the old data; no " + dat;
    if (hasNew) return fresh + " alone, the new data; no " + dat;
    return "none of " + dat + ", " + old + " and " + fresh;
  }

  // Records the files as they stand, all three at `stage` (before or after
  // the swap), then moves them. `fresh`: there was no record before, so a
  // record cut short now is removed again.
  int RecordAndMove(SwapStage stage, bool fresh) {
    SwapRecord record;
    FileFailure failure;
    SwapFileState states[3];
    for (int f = 0; f < 3; ++f) {
      const SwapFile& file = kSwapFiles[f];
      const bool before = stage == SwapStage::kBefore;
      if (Digest(before ? file.datName : file.oldName, record.files[f].oldData, failure) < 0 ||
          Digest(before ? file.newName : file.datName, record.files[f].newData, failure) < 0)
        return Failed(failure);
      states[f].stage = stage;
      states[f].hasOld = Exists(file.oldName);
    }
    if (quillo::WriteSwapRecord(files_, dataFiles_, record, failure) < 0) {
      // Nothing moved yet; a record cut short would only stand in the way.
      if (fresh && Exists(kSwapRecordFile)) files_.Delete(dataFiles_.PathOf(kSwapRecordFile));
      return Failed(failure);
    }
    return Move(states);
  }

  int FromRecord(const SwapRecord& record) {
    Say(std::string("Found ") + kSwapRecordFile + ", the record of a swap of the files that did not finish.");
    SwapFileState states[3];
    bool sound = true;
    for (int f = 0; f < 3; ++f) {
      FileFailure failure;
      // Going back, only the files that move must be the recorded ones.
      const auto locate = direction_ == Direction::kBack ? quillo::LocateForReturn : quillo::LocateSwapFile;
      if (locate(files_, dataFiles_, kSwapFiles[f], record.files[f], record.hash, states[f], failure) < 0)
        return Failed(failure);
      if (states[f].stage == SwapStage::kUnknown) sound = false;
    }
    if (!sound) {
      std::string why = "the files are not as the record of the swap describes them:";
      for (const SwapFileState& state : states)
        if (state.stage == SwapStage::kUnknown) why += "\n  " + state.problem;
      return Refuse(why);
    }
    return Move(states);
  }

  // Moves every file to where the direction wants it, then removes the
  // record. The states were checked against the record just before.
  int Move(const SwapFileState (&states)[3]) {
    quillo::HoldTerminationSignals(true);
    int status = kExitDone;
    for (int i = 0; i < 3 && status == kExitDone; ++i) {
      const int f = direction_ == Direction::kBack ? 2 - i : i;
      status = direction_ == Direction::kBack ? TakeBack(kSwapFiles[f], states[f])
                                              : Complete(kSwapFiles[f], states[f]);
    }
    if (status == kExitDone) status = Sync();
    if (status == kExitDone) {
      if (files_.Delete(dataFiles_.PathOf(kSwapRecordFile)) < 0)
        status = Failed("delete", kSwapRecordFile);
      else
        status = Sync();
    } else {
      files_.SyncDirectory(directory_);  // what was moved is made to last
    }
    quillo::HoldTerminationSignals(false);
    if (status != kExitDone) {
      std::fprintf(stderr, "quillo-restore: %s is kept: run the command again to go on.\n",
                   dataFiles_.Spelling(kSwapRecordFile).c_str());
      return status;
    }
    Say(std::string(kSwapRecordFile) + " removed.");
    if (direction_ == Direction::kBack) {
      std::vector<std::string> kept;
      for (const std::string& name : NewNames())
        if (Exists(name)) kept.push_back(name);
      Say("The old database is in place" +
          (kept.empty() ? std::string(".") : "; the files of the run are " + List(kept) + "."));
      // The dictionary is appended to as the user edits; this program
      // cannot tell the run's lines from earlier ones.
      if (Exists(quillo::kNameDictionaryFile))
        Say(std::string(quillo::kNameDictionaryFile) +
            " keeps the capitalizations the run added; later runs repeat them unless you remove those lines.");
    } else {
      Say("The swap is complete: the new database is in place; the old files are " + List(OldNames()) + ".");
    }
    return kExitDone;
  }

  int TakeBack(const SwapFile& file, const SwapFileState& state) {
    const std::string dat = file.datName, old = file.oldName, fresh = file.newName;
    // As the directory spells them, for the lines the user reads.
    const std::string datShown = dataFiles_.Spelling(dat), oldShown = dataFiles_.Spelling(old),
                      freshShown = dataFiles_.Spelling(fresh);
    switch (state.stage) {
      case SwapStage::kBefore:
        Say(datShown + " holds the old data already; nothing moved.");
        return kExitDone;
      case SwapStage::kDone:
        if (!Rename(dat, fresh) || !Rename(old, dat)) return kExitFailed;
        Say(datShown + " (the new data) renamed to " + freshShown + ", " + oldShown + " (the old data) to " +
            datShown + ".");
        return kExitDone;
      case SwapStage::kHalfway:
        if (!Rename(old, dat)) return kExitFailed;
        Say(oldShown + " (the old data) renamed to " + datShown + "; " + freshShown +
            (Exists(fresh) ? " keeps the new data." : ", the new data, is gone."));
        return kExitDone;
      case SwapStage::kUnknown:
        break;
    }
    return kExitFailed;
  }

  int Complete(const SwapFile& file, const SwapFileState& state) {
    const std::string dat = file.datName, old = file.oldName, fresh = file.newName;
    // As the directory spells them, for the lines the user reads.
    const std::string datShown = dataFiles_.Spelling(dat), oldShown = dataFiles_.Spelling(old),
                      freshShown = dataFiles_.Spelling(fresh);
    switch (state.stage) {
      case SwapStage::kBefore:
        // The swap deletes the backup of an earlier run to make room.
        if (state.hasOld) {
          if (files_.Delete(dataFiles_.PathOf(old)) < 0) return Failed("delete", old);
          Say(oldShown + " (the backup of an earlier run) deleted.");
        }
        if (!Rename(dat, old) || !Rename(fresh, dat)) return kExitFailed;
        Say(datShown + " (the old data) renamed to " + oldShown + ", " + freshShown + " (the new data) to " +
            datShown + ".");
        return kExitDone;
      case SwapStage::kHalfway:
        if (!Rename(fresh, dat)) return kExitFailed;
        Say(freshShown + " (the new data) renamed to " + datShown + "; " + oldShown + " keeps the old data.");
        return kExitDone;
      case SwapStage::kDone:
        Say(datShown + " holds the new data already; nothing moved.");
        return kExitDone;
      case SwapStage::kUnknown:
        break;
    }
    return kExitFailed;
  }

  bool Rename(const std::string& from, const std::string& to) {
    if (files_.Rename(dataFiles_.PathOf(from), dataFiles_.PathOf(to)) >= 0) return true;
    Failed("rename", from, " to " + dataFiles_.Spelling(to));
    return false;
  }

  int Sync() {
    if (files_.SyncDirectory(directory_) >= 0) return kExitDone;
    return Failed("flush the directory", "");
  }

  int Digest(const char* name, quillo::FileDigest& digest, FileFailure& failure) {
    const int code = quillo::DigestFile(files_, dataFiles_.PathOf(name), digest, failure);
    if (code < 0) failure.fileName = name;
    return code;
  }

  bool Exists(const std::string& name) { return files_.FileExists(dataFiles_.PathOf(name)); }

  int Refuse(const std::string& why) {
    std::fprintf(stderr, "quillo-restore: %s: %s.\nNothing was changed.\n", shown_.c_str(), why.c_str());
    return kExitRefused;
  }

  // The file is named as the directory spells it, which the user finds
  // there; `rest` follows its name (a rename's " to " and the other name).
  int Failed(const FileFailure& failure, const std::string& rest = "") {
    const std::string target = failure.fileName.empty() ? shown_ : dataFiles_.PathOf(failure.fileName);
    const std::string& reason = failure.error.reason;
    std::fprintf(stderr, "quillo-restore: could not %s %s%s%s%s.\n", failure.operation.c_str(), target.c_str(),
                 rest.c_str(), reason.empty() ? "" : ": ", reason.c_str());
    return kExitFailed;
  }
  // An operation of the file services that failed just now.
  int Failed(const std::string& operation, const std::string& fileName, const std::string& rest = "") {
    FileFailure failure{operation, fileName, {}};
    failure.error.reason = files_.LastErrorText();
    return Failed(failure, rest);
  }

  // The names as the directory spells them, for the lines the user reads.
  std::string List(const std::vector<std::string>& names) const {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
      text += dataFiles_.Spelling(names[i]);
    }
    return text;
  }
  static std::vector<std::string> DatNames() {
    return {kSwapFiles[0].datName, kSwapFiles[1].datName, kSwapFiles[2].datName};
  }
  static std::vector<std::string> OldNames() {
    return {kSwapFiles[0].oldName, kSwapFiles[1].oldName, kSwapFiles[2].oldName};
  }
  static std::vector<std::string> NewNames() {
    return {kSwapFiles[0].newName, kSwapFiles[1].newName, kSwapFiles[2].newName};
  }

  DosFiles& files_;
  std::string shown_;
  std::string directory_;
  quillo::DataFileNames dataFiles_;  // the files as spelled in directory_
  Direction direction_;
};

}  // namespace

int main(int argc, char** argv) {
  quillo::UseExactStandardOutput();
  const int answered = quillo::AnswerInfoOptions(argc, argv, "quillo-restore", kUsage);
  if (answered >= 0) return answered;
  Direction direction = Direction::kBack;
  const char* directory = nullptr;
  bool usable = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--finish") == 0 && direction == Direction::kBack) {
      direction = Direction::kFinish;
    } else if (argv[i][0] != '-' && argv[i][0] != '\0' && directory == nullptr) {
      directory = argv[i];
    } else {
      usable = false;
    }
  }
  if (!usable || directory == nullptr) {
    std::fputs(kUsage, stderr);
    return kExitFailed;
  }
  std::unique_ptr<DosFiles> files = quillo::CreateHostFiles();
  return Restorer(*files, directory, direction).Run();
}
