// The byte layouts of the PAF 2 record files, as far as the program reads
// and writes them.
#include <algorithm>
#include <bit>
#include <cstring>

#include "paf/paf.h"

#include "base/ascii.h"
#include "base/bytes.h"

namespace quillo {

int32_t ReadRecordCount(const uint8_t* header21) {
  // Offsets 1..10: a left-justified decimal number padded with blanks. Blanks
  // anywhere in the field are skipped, so a right-justified count reads too.
  int64_t count = 0;
  for (int i = 1; i <= 10; ++i) {
    const uint8_t c = header21[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') return -1;
    count = count * 10 + (c - '0');
  }
  // Ten digits can exceed 32 bits; such a count can never be satisfied by the
  // file, so the largest value stands in for it.
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

// The text's first NUL found eight bytes at a time (the text lies at 2..18,
// inside the record), as loading asks it of every name: the lowest byte
// marked is the first NUL, since a byte is marked wrongly only above one.
std::string_view NameTableText(const uint8_t* bytes) {
  const uint8_t* text = bytes + 2;
  auto nuls = [](uint64_t v) { return (v - kEachByte) & ~v & (0x80 * kEachByte); };
  const uint64_t first = nuls(ReadLittle64(text)), second = nuls(ReadLittle64(text + 8));
  const size_t length = first != 0    ? static_cast<size_t>(std::countr_zero(first)) / 8
                        : second != 0 ? 8 + static_cast<size_t>(std::countr_zero(second)) / 8
                                      : text[16] == 0 ? 16 : 17;
  return std::string_view(reinterpret_cast<const char*>(text), length);
}

NameTableRecord DecodeNameTableRecord(const uint8_t* bytes) {
  NameTableRecord record;
  record.leftLink = DecodeNameNumber(bytes);
  record.text.assign(NameTableText(bytes));
  record.rightLink = DecodeNameNumber(bytes + 19);
  return record;
}

namespace {

// One high bit for each of the eight bytes of `word` that is not a blank.
uint64_t NonBlankBytes(uint64_t word) {
  const uint64_t x = word ^ (' ' * kEachByte);
  return (((x & (0x7F * kEachByte)) + 0x7F * kEachByte) | x) & (0x80 * kEachByte);
}

// The bytes of a little-endian word up to its highest marked one, as a mask.
uint64_t UpToLastMarked(uint64_t marks) { return marks == 0 ? 0 : ~uint64_t{0} >> std::countl_zero(marks); }

}  // namespace

void EncodeNameTableRecord(uint16_t leftLink, std::string_view name, uint16_t rightLink,
                           uint8_t* bytes) {
  EncodeWord(leftLink, bytes);
  // At most 16 characters are kept, so offset 18 stays NUL and the text is
  // always terminated for a reader. The trailing blanks become NULs eight
  // bytes at a time: the table is written for every name of a run.
  uint8_t text[16];
  if (name.size() >= sizeof text) {
    std::memcpy(text, name.data(), sizeof text);
  } else {
    std::memset(text, ' ', sizeof text);
    std::memcpy(text, name.data(), name.size());
  }
  const uint64_t head = ReadLittle64(text);
  const uint64_t tail = ReadLittle64(text + 8);
  const uint64_t tailKept = UpToLastMarked(NonBlankBytes(tail));
  const uint64_t headKept = tailKept != 0 ? ~uint64_t{0} : UpToLastMarked(NonBlankBytes(head));
  WriteLittle64(head & headKept, bytes + 2);
  WriteLittle64(tail & tailKept, bytes + 10);
  bytes[18] = 0;
  EncodeWord(rightLink, bytes + 19);
}

void EncodeNameTableHeader(uint32_t count, uint8_t* bytes) {
  std::memset(bytes, ' ', kNameTableRecordSize);
  const std::string digits = std::to_string(count);
  std::memcpy(bytes + 1, digits.data(), std::min<size_t>(digits.size(), 9));
  bytes[11] = '0';
}

namespace {

// Reads of this size or more go from the file straight into the block.
constexpr size_t kBlockBytes = 128 * 1024;

}  // namespace

RecordBlocks::RecordBlocks(FileHandle& file, int recordSize, int32_t recordCount)
    : file_(file), recordSize_(static_cast<size_t>(recordSize)),
      recordCount_(recordCount) {
  const size_t perBlock = std::max<size_t>(1, (kBlockBytes + recordSize_ - 1) / recordSize_);
  const size_t wanted = recordCount_ > 0 ? static_cast<size_t>(recordCount_) : 0;
  blockRecords_ = std::min(perBlock, wanted);
  block_ = std::make_unique_for_overwrite<uint8_t[]>(blockRecords_ * recordSize_);
}

int RecordBlocks::Next(uint8_t*& records, int32_t& first) {
  first = next_;
  if (next_ > recordCount_) return 0;
  if (ended_) return kFileShort;
  const size_t count = std::min(blockRecords_, static_cast<size_t>(recordCount_ - next_) + 1);
  // Data record r is file record r + 1, after the header.
  const uint64_t offset = static_cast<uint64_t>(next_) * recordSize_;
  const long got = file_.ReadBytes(offset, block_.get(), count * recordSize_);
  if (got < 0) return static_cast<int>(got);
  const size_t whole = static_cast<size_t>(got) / recordSize_;
  if (whole < count) ended_ = true;
  if (whole == 0) return kFileShort;
  records = block_.get();
  next_ += static_cast<int32_t>(whole);
  return static_cast<int>(whole);
}

bool IsDeletedIndividual(const uint8_t* record) {
  return record[kIndividualStatusOffset] == kDeletedStatus;
}

bool IsDeletedMarriage(const uint8_t* record) {
  return record[kMarriageStatusOffset] == kDeletedStatus;
}

}  // namespace quillo
