// The record of a swap, QUILLO.SWP: written and forced to disk before the
// first file of the swap moves, removed once the swap is complete. With it an
// interrupted swap can be taken back or completed, each file moved only when
// its contents are the ones recorded.
//
// The record is a short ASCII text with CR LF line ends:
//   Quillomatic swap record 2
//   hash xxh64
//   NAME2 old <size> <hash> new <size> <hash>
//   INDIV2 old ... new ...
//   MARR2 old ... new ...
//   check <hash>
// sizes in decimal bytes, hashes as 16 lower-case hex digits of the 64-bit
// hash the second line names (XXH64 with seed 0, read eight bytes at a
// time); `check` is the same hash of every byte before it. "old" is the
// file's .DAT before the swap, "new" its .NEW.
//
// Records written before the hash was named have version 1 and no hash
// line, and hold 64-bit FNV-1a hashes; they are still read, and checked
// with that hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "paf/data_directory.h"
#include "paf/paf.h"
#include "phase/content_hash.h"
#include "platform/file_handle.h"
#include "platform/platform.h"
#include "rewrite/rewrite.h"

namespace quillo {

inline constexpr const char* kSwapRecordFile = "QUILLO.SWP";

// One of the three files as the swap moves it; kSwapFiles is in the order
// the swap moves them.
struct SwapFile {
  const char* baseName;
  const char* datName;
  const char* oldName;
  const char* newName;
};
inline constexpr SwapFile kSwapFiles[3] = {
    {"NAME2", kNameFile, kNameOldFile, kNameNewFile},
    {"INDIV2", kIndividualFile, kIndividualOldFile, kIndividualNewFile},
    {"MARR2", kMarriageFile, kMarriageOldFile, kMarriageNewFile},
};

// The file operation that failed, for a message, with the system's reason
// as it was told then.
struct FileFailure {
  std::string operation;  // "open", "read", "create", "write", "flush", "close", "delete",
                          // "flush the directory"
  std::string fileName;   // within the directory; empty for the directory itself
  FileError error;
};

// Reads the file at `path` once, in large pieces, through the file services.
// kFileOk, or the negative code of the failed open, read or close.
int DigestFile(DosFiles& files, const std::string& path, FileDigest& digest, FileFailure& failure,
               HashKind kind = HashKind::kXxh64);

struct SwapRecord {
  struct Entry {
    FileDigest oldData;
    FileDigest newData;
    bool operator==(const Entry&) const = default;
  };
  HashKind hash = HashKind::kXxh64;
  Entry files[3];  // in the order of kSwapFiles
  bool operator==(const SwapRecord&) const = default;
};

std::string EncodeSwapRecord(const SwapRecord& record);
// False when the text is not exactly a record the encoder writes, its check
// hash included.
bool DecodeSwapRecord(const std::string& text, SwapRecord& record);

// The record of the swap about to run in `directory` (which ends in a path
// separator): every X.DAT as the old data, every X.NEW as the new. A file a
// phase has seen (datSeen, newSeen in the order of kSwapFiles; either may be
// null) takes that digest, any other is read.
int DigestSwap(DosFiles& files, const DataFileNames& directory, const FileSeen* datSeen,
               const FileSeen* newSeen, SwapRecord& record, FileFailure& failure);

// Creates QUILLO.SWP in `directory`, forces it and then the directory to
// disk. On failure the record may be partly written; DecodeSwapRecord
// refuses what is left.
int WriteSwapRecord(DosFiles& files, const DataFileNames& directory, const SwapRecord& record,
                    FileFailure& failure);

// What in `directory` would stop the swap half way, told in `obstacle` as
// the start of a sentence ("MARR2.OLD is a directory"); left empty when
// every step can be taken: each X.OLD absent or a plain file that can be
// removed, each X.DAT and X.NEW a plain file that can be renamed, and no
// two entries that answer to one of these names. Asked before the swap
// record is written, so an obstacle stops the run with nothing moved.
// kFileOk, or the code of an entry the system could not examine.
// kBeforeReading asks it of a directory just chosen, before anything in it
// is read: only what no run could change stands in the way then (a
// directory or a device under one of the names, a link under a name the run
// does not write anew); a missing file is told by the loading, and whether a
// file can be moved is asked at the swap.
enum class SwapCheck { kAtTheSwap, kBeforeReading };
int FindSwapObstacle(DosFiles& files, const DataFileNames& directory, std::string& obstacle,
                     FileFailure& failure, SwapCheck check = SwapCheck::kAtTheSwap);

enum class SwapRecordStatus { kAbsent, kFound, kDamaged, kUnreadable };
// Reads and checks QUILLO.SWP; kUnreadable fills `failure`.
SwapRecordStatus ReadSwapRecord(DosFiles& files, const DataFileNames& directory, SwapRecord& record,
                                FileFailure& failure);

// Where one file stands in the swap, from which of its three names exist
// and whether their contents are the recorded ones. Each swap step, and each
// step of taking the swap back or completing it, goes from one of these to
// the next, so the three are all there is.
enum class SwapStage {
  kBefore,   // X.DAT old data, X.NEW new data (X.OLD whatever it was)
  kHalfway,  // X.OLD old data, X.NEW new data, no X.DAT
  kDone,     // X.OLD old data, X.DAT new data, no X.NEW
  kUnknown,  // none of these: `problem` says what is wrong
};
struct SwapFileState {
  SwapStage stage = SwapStage::kUnknown;
  bool hasOld = false;  // X.OLD exists (in kBefore, an earlier backup)
  std::string problem;
};
// Hashes only the files the stage needs. kFileOk, or the code of a file that
// could not be read (then `failure` tells which).
// `hash` is the record's.
int LocateSwapFile(DosFiles& files, const DataFileNames& directory, const SwapFile& file,
                   const SwapRecord::Entry& entry, HashKind hash, SwapFileState& state,
                   FileFailure& failure);

// The same for taking the swap back, where only the files that move must
// hold the recorded data: kBefore when X.DAT holds the old data (nothing to
// move, whatever became of X.OLD and X.NEW), kHalfway when there is no X.DAT
// and X.OLD holds it (X.NEW may be gone), kDone when X.DAT holds the new
// data, X.OLD the old, and no X.NEW is in the way.
int LocateForReturn(DosFiles& files, const DataFileNames& directory, const SwapFile& file,
                    const SwapRecord::Entry& entry, HashKind hash, SwapFileState& state,
                    FileFailure& failure);

}  // namespace quillo
