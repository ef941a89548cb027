// CHANGES.LST, the change list of one run: the pending deletions and
// replacements, one 4-byte record each (subject NameNumber, replacement
// NameNumber, two little-endian words; a replacement of 0 is a deletion, a
// subject of 0 a withdrawn change). Written by the editor and by the merge
// of names spelled alike, read and partly rewritten by the review and by
// the renumbering.
#pragma once

#include <cstdint>
#include <string>

#include "paf/data_directory.h"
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

// CHANGES.LST as a file of 4-byte records: a handle above 0 or a negative
// file code. It is created anew before the first change of a run (a list an
// interrupted run left is gone); later steps open the one made.
int CreateChangeList(DosFiles& files, const DataFileNames& dataDirectory);
int OpenChangeList(DosFiles& files, const DataFileNames& dataDirectory);
// Change `position` (from 1); 0 or a negative file code. A written change
// is flushed to the disk before the call returns.
int ReadChange(DosFiles& files, int handle, int32_t position, ChangeRecord& change);
int WriteChange(DosFiles& files, int handle, int32_t position, const ChangeRecord& change);

// "Could not <operation> <file>: <the system's reason>." after a failed
// file operation.
std::string FileFailureText(const DosFiles& files, const std::string& operation,
                            const std::string& fileName);

}  // namespace quillo
