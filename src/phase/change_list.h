// CHANGES.LST, the change list of one run: the pending deletions and
// replacements, one 4-byte record each (subject NameNumber, replacement
// NameNumber, two little-endian words; a replacement of 0 is a deletion, a
// subject of 0 a withdrawn change). Record r lies at byte (r - 1) * 4. One
// ChangeList owns the file for the whole run: created by the merge of names
// spelled alike or by the editor, appended to by the editor, read and
// partly rewritten by the review and by the renumbering, removed at the
// run's end.
#pragma once

#include <cstdint>
#include <string>

#include "paf/data_directory.h"
#include "platform/file_handle.h"
#include "platform/platform.h"

namespace quillo {

inline constexpr const char* kChangeListFile = "CHANGES.LST";
constexpr int kChangeRecordSize = 4;

struct ChangeRecord {
  uint16_t subjectNumber = 0;      // 0 = withdrawn
  uint16_t replacementNumber = 0;  // 0 = a deletion
};
void EncodeChangeRecord(const ChangeRecord& change, uint8_t* bytes);
ChangeRecord DecodeChangeRecord(const uint8_t* bytes);

// The list stays open from its creation to Close or Remove, so every step
// of the run reads what the steps before it wrote through one buffer. Each
// call returns 0 or a negative file code; Error() keeps the first failure
// since the list was opened, for the message.
class ChangeList {
 public:
  explicit ChangeList(DosFiles& files) : files_(&files) {}

  // A new, empty list in `directory`: one an interrupted run left is gone.
  int Create(const DataFileNames& directory);
  // The list made earlier in this run (an empty one when it is missing),
  // to read and rewrite.
  int Open(const DataFileNames& directory);
  bool IsOpen() const { return file_.IsOpen(); }

  // Change `position` (from 1); kFileShort when the file does not hold it.
  int Read(int32_t position, ChangeRecord& change);
  // Through the file services' buffer, for many changes written at once;
  // Push() then tells a full disk.
  int Write(int32_t position, const ChangeRecord& change);
  // Written and pushed out at once, so a full disk is told while the store
  // is unchanged. Not forced to the disk: the list lives only for this
  // run, which reads it back from the system's cache, and a wait on the
  // disk for every change made the editor slow to answer.
  int WriteNow(int32_t position, const ChangeRecord& change);
  int Push() { return file_.Push(); }
  int Close() { return file_.Close(); }
  // Closes the list and deletes CHANGES.LST from `directory` when it is
  // there, whoever left it.
  int Remove(const DataFileNames& directory);

  const FileError& Error() const { return file_.Error(); }

 private:
  int OpenAs(const DataFileNames& directory, OpenMode mode);

  DosFiles* files_;
  FileHandle file_;
};

// "Could not <verb> <file>: <the system's reason>." after a failed file
// operation: the verb of the operation that failed, or the one given.
std::string FileFailureText(const FileError& error, const std::string& fileName);
std::string FileFailureText(const FileError& error, const std::string& verb, const std::string& fileName);

}  // namespace quillo
