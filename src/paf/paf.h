// PAF 2 database files: the record layouts of NAME2.DAT, INDIV2.DAT and
// MARR2.DAT, as the program reads and writes them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "platform/file_handle.h"
#include "platform/platform.h"

namespace quillo {

inline constexpr const char* kNameFile = "NAME2.DAT";
inline constexpr const char* kIndividualFile = "INDIV2.DAT";
inline constexpr const char* kMarriageFile = "MARR2.DAT";

constexpr int kNameTableRecordSize = 21;
constexpr int kIndividualRecordSize = 92;
constexpr int kMarriageRecordSize = 28;
constexpr int kHeaderReadSize = 21;
constexpr int kIndividualStatusOffset = 10;
constexpr int kMarriageStatusOffset = 27;
constexpr uint8_t kDeletedStatus = 'D';
constexpr uint32_t kMaxNameCount = 65535;

inline constexpr std::array<int, 24> IndividualNameFields = {
    0, 2, 4, 6, 8, 15, 17, 19, 21, 27, 29, 31, 33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72};
inline constexpr std::array<int, 5> MarriageNameFields = {10, 12, 14, 16, 21};

struct PackedFieldSpec {
  int offset;
  int width;
};
inline constexpr std::array<PackedFieldSpec, 7> IndividualPackedFields = {
    {{11, 4}, {23, 4}, {35, 4}, {47, 4}, {59, 3}, {64, 3}, {69, 3}}};
inline constexpr std::array<PackedFieldSpec, 2> MarriagePackedFields = {{{6, 4}, {18, 3}}};

// The decimal RecordCount in offsets 1..10 of a header, blanks ignored.
// Returns -1 when those bytes hold anything but blanks and digits; a count
// beyond 32 bits reads as INT32_MAX (no file can hold that many records).
int32_t ReadRecordCount(const uint8_t* header21);
inline uint16_t DecodeNameNumber(const uint8_t* bytes) { return ReadLittle16(bytes); }
// The low 16 bits of `value`.
inline void EncodeWord(uint32_t value, uint8_t* bytes) { WriteLittle16(static_cast<uint16_t>(value), bytes); }

struct NameTableRecord {
  uint16_t leftLink = 0;
  std::string text;  // up to 17 characters, ended by the first NUL
  uint16_t rightLink = 0;
};
NameTableRecord DecodeNameTableRecord(const uint8_t* bytes);
// The record's text where it lies in `bytes`, for a reader that copies it
// into storage of its own.
std::string_view NameTableText(const uint8_t* bytes);
void EncodeNameTableRecord(uint16_t leftLink, std::string_view name, uint16_t rightLink,
                           uint8_t* bytes);
void EncodeNameTableHeader(uint32_t count, uint8_t* bytes);

// The data records of a PAF file (those after its header) read many at a
// time: one call of the file services per block instead of one per record.
class RecordBlocks {
 public:
  // Records 1..recordCount of the open file; a block holds about 128 KB.
  RecordBlocks(FileHandle& file, int recordSize, int32_t recordCount);

  // The next block: returns how many whole records `records` holds (data
  // record `first` first), 0 once all are read, or a negative file code. A
  // file that ends inside data record `first` gives kFileShort, after the
  // whole records before it. The block stays valid, and may be changed,
  // until the next call.
  int Next(uint8_t*& records, int32_t& first);

 private:
  FileHandle& file_;
  size_t recordSize_;
  int32_t recordCount_;
  int32_t next_ = 1;
  bool ended_ = false;  // the file ended before record next_
  // Left unset until read into: every byte handed out was read first.
  std::unique_ptr<uint8_t[]> block_;
  size_t blockRecords_ = 0;
};

bool IsDeletedIndividual(const uint8_t* record);
bool IsDeletedMarriage(const uint8_t* record);

}  // namespace quillo
