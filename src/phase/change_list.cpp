// CHANGES.LST: the pending deletions and replacements of one run as 4-byte
// records.
#include "phase/change_list.h"

#include <string>

#include "paf/paf.h"

namespace quillo {

// Turns changes into four bytes and back, and reads and writes them by position through the one
// handle `file_`. Create and Open differ just in the mode they hand to OpenAs, which gives the
// handle the record size, so a position can serve as its record number. The list must be open
// before Read, Write or WriteNow. File codes pass through when negative; success is reported as 0.
void EncodeChangeRecord(const ChangeRecord& change, uint8_t* bytes) {
  EncodeWord(change.subjectNumber, bytes);
  EncodeWord(change.replacementNumber, bytes + 2);
}

ChangeRecord DecodeChangeRecord(const uint8_t* bytes) {
  ChangeRecord change;
  change.subjectNumber = DecodeNameNumber(bytes);
  change.replacementNumber = DecodeNameNumber(bytes + 2);
  return change;
}

int ChangeList::OpenAs(const DataFileNames& directory, OpenMode mode) {
  file_ = FileHandle(*files_, directory.PathOf(kChangeListFile), mode, kChangeRecordSize);
  return file_.IsOpen() ? 0 : file_.Error().code;
}

int ChangeList::Create(const DataFileNames& directory) { return OpenAs(directory, OpenMode::kCreate); }

int ChangeList::Open(const DataFileNames& directory) { return OpenAs(directory, OpenMode::kReadWrite); }

// `change` is assigned after the read has succeeded, so on a failure the caller's record keeps its
// old value.
int ChangeList::Read(int32_t position, ChangeRecord& change) {
  uint8_t bytes[kChangeRecordSize];
  const int code = file_.ReadRecord(static_cast<uint32_t>(position), bytes);
  if (code < 0) return code;
  change = DecodeChangeRecord(bytes);
  return 0;
}

int ChangeList::Write(int32_t position, const ChangeRecord& change) {
  uint8_t bytes[kChangeRecordSize];
  EncodeChangeRecord(change, bytes);
  const int code = file_.WriteRecord(static_cast<uint32_t>(position), bytes);
  return code < 0 ? code : 0;
}

// The push is skipped when the write failed, so the code returned is that of the step that went
// wrong first.
int ChangeList::WriteNow(int32_t position, const ChangeRecord& change) {
  int code = Write(position, change);
  if (code >= 0) code = file_.Push();
  return code < 0 ? code : 0;
}

int ChangeList::Remove(const DataFileNames& directory) {
  // Everything the run needed from the list has been read; a failed close
  // loses nothing, and the file goes next.
  file_.Close();
  const std::string path = directory.PathOf(kChangeListFile);
  // A list that is not there counts as removed, so a run that made none can call this too.
  if (!files_->FileExists(path)) return 0;
  return files_->Delete(path);
}

std::string FileFailureText(const FileError& error, const std::string& fileName) {
  return FileFailureText(error, VerbOf(error.operation), fileName);
}

std::string FileFailureText(const FileError& error, const std::string& verb, const std::string& fileName) {
  std::string text = "Could not " + verb + " " + fileName;
  // Trailing full stops come off a copy of the reason, since the sentence adds its own: "Disk
  // full." ends as ": Disk full." with one stop. A reason left empty drops the colon as well.
  std::string reason = error.reason;
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  if (!reason.empty()) text += ": " + reason;
  return text + ".";
}

}  // namespace quillo
