// CHANGES.LST: the pending deletions and replacements of one run as 4-byte
// records.
#include "phase/change_list.h"

#include <string>

#include "paf/paf.h"

namespace quillo {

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

int CreateChangeList(DosFiles& files, const DataFileNames& dataDirectory) {
  return files.Open(dataDirectory.PathOf(kChangeListFile), OpenMode::kCreate, kChangeRecordSize);
}

int OpenChangeList(DosFiles& files, const DataFileNames& dataDirectory) {
  return files.Open(dataDirectory.PathOf(kChangeListFile), OpenMode::kReadWrite, kChangeRecordSize);
}

int ReadChange(DosFiles& files, int handle, int32_t position, ChangeRecord& change) {
  uint8_t bytes[kChangeRecordSize];
  int code = files.ReadRecord(handle, static_cast<uint32_t>(position), bytes);
  if (code < 0) return code;
  change = DecodeChangeRecord(bytes);
  return 0;
}

int WriteChange(DosFiles& files, int handle, int32_t position, const ChangeRecord& change) {
  uint8_t bytes[kChangeRecordSize];
  EncodeChangeRecord(change, bytes);
  int code = files.WriteRecord(handle, static_cast<uint32_t>(position), bytes);
  // Pushed out at once, so a full disk is told while the store is unchanged.
  // Not forced to the disk: the list lives only for this run, which reads
  // it back from the system's cache, and a wait on the disk for every
  // change made the editor slow to answer.
  if (code >= 0) code = files.Push(handle);
  return code < 0 ? code : 0;
}

std::string FileFailureText(const DosFiles& files, const std::string& operation,
                            const std::string& fileName) {
  std::string text = "Could not " + operation + " " + fileName;
  std::string reason = files.LastErrorText();
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  if (!reason.empty()) text += ": " + reason;
  return text + ".";
}

}  // namespace quillo
