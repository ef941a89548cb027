// The name store and ordering: an array of fixed-size records with find,
// sort and close-up operations, the name records kept in it, the alphabetical
// sort with the name dictionary, and the assignment of new NameNumbers.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/bytes.h"
#include "platform/platform.h"

namespace quillo {

// --- Name records ------------------------------------------------------

constexpr int kNameLength = 16;
constexpr int kNameRecordSize = 38;

// Byte offsets inside a 38-byte name record, for keys.
constexpr int kNameOffset = 0;
constexpr int kUseCountOffset = 16;
constexpr int kOldNumberOffset = 20;
constexpr int kLeftLinkOffset = 24;
constexpr int kRightLinkOffset = 28;
constexpr int kNewNumberOffset = 32;
constexpr int kMarkOffset = 36;

struct NameRecord {
  std::string name = std::string(kNameLength, ' ');  // always 16 bytes, blank-padded
  int32_t useCount = 0;
  int32_t oldNumber = 0;
  int32_t leftLink = 0;
  int32_t rightLink = 0;
  int32_t newNumber = 0;
  int16_t mark = 0;
};

void EncodeNameRecord(const NameRecord& record, uint8_t* bytes);  // 38 bytes
NameRecord DecodeNameRecord(const uint8_t* bytes);
// The same into `record`, reusing the storage of its name: no allocation
// once the record has held a name, for loops over the whole store.
void DecodeNameRecord(const uint8_t* bytes, NameRecord& record);
// A text cut or blank-padded to the 16 characters of a name field.
std::string PadName(const std::string& text);
// The same written into a 16-byte field where it lies, without building it.
void PadNameField(std::string_view text, uint8_t* field);
std::string TrimTrailingSpaces(const std::string& text);
// True for the root name: the text without trailing blanks, a..z as A..Z, is NAME.
bool IsRootName(const std::string& name);
// The same for a 16-byte name field where it lies, without copying it.
bool IsRootName(const uint8_t* field);
// A 4-byte number field of a name record where it lies, at one of the
// offsets above, and its 2-byte mark.
inline int32_t ReadNameField(const uint8_t* record, int offset) {
  return static_cast<int32_t>(ReadLittle32(record + offset));
}
inline void WriteNameField(uint8_t* record, int offset, int32_t value) {
  WriteLittle32(static_cast<uint32_t>(value), record + offset);
}
inline int16_t ReadNameMark(const uint8_t* record) {
  return static_cast<int16_t>(ReadLittle16(record + kMarkOffset));
}
inline void WriteNameMark(uint8_t* record, int16_t mark) {
  WriteLittle16(static_cast<uint16_t>(mark), record + kMarkOffset);
}
// True when two texts are the same name for the name key: the same length
// and the same bytes, A..Z taken as a..z.
bool SameLetters(const std::string& a, const std::string& b);
// Inline, eight bytes at once: it runs for every name of a sorted table,
// where neighbours often share their first eight letters, so the words are
// looked at together rather than tested one by one. Folding changes only
// the 0x20 bit of a byte, so texts that differ in any other bit differ
// folded too, and are told apart without folding.
inline bool SameLetters(const uint8_t* a, const uint8_t* b, size_t length) {
  size_t i = 0;
  uint64_t differing = 0;
  for (; i + 8 <= length; i += 8) differing |= ReadLittle64(a + i) ^ ReadLittle64(b + i);
  if ((differing & ~(0x20 * kEachByte)) != 0) return false;
  if (differing != 0) {
    for (size_t j = 0; j < i; j += 8)
      if (AsciiLowerEight(ReadLittle64(a + j)) != AsciiLowerEight(ReadLittle64(b + j))) return false;
  }
  for (; i < length; ++i)
    if (AsciiLower(static_cast<char>(a[i])) != AsciiLower(static_cast<char>(b[i]))) return false;
  return true;
}
// A hash of `length` bytes with A..Z taken as a..z: texts that are
// SameLetters hash alike.
uint32_t LettersHash(const char* text, size_t length);
// A hash of `length` bytes as they are.
uint32_t BytesHash(const char* text, size_t length);
// BytesHash and LettersHash of a 16-byte name field, in one look at it.
void NameFieldHashes(const uint8_t* field, uint32_t& bytes, uint32_t& letters);
// The letters a CP437 byte is filed under in the alphabetical order, as the
// name key folds it: A..Z as a..z, a letter with an accent as its base
// letter, and a second letter for the two-letter ones (\x91 as a, e; 0
// for none). Every other byte stands for itself.
void FiledLetters(uint8_t byte, uint8_t& first, uint8_t& second);

// --- The store ---------------------------------------------------------

enum class KeyType { kInteger, kText };

struct KeySpec {
  int32_t first = 0;
  int32_t last = 0;
  int32_t offset = 0;
  int32_t length = 0;
  KeyType type = KeyType::kText;
  bool descending = false;
  bool exactCase = false;
  // With exactCase false: a CP437 letter with an accent first compares as
  // its base letter (\x82 as e, \x81 as u, \x91 as ae), and only texts equal
  // in that way are ordered by their bytes, letters A to Z as a to z. Which
  // texts are equal does not change.
  bool foldAccents = false;
};

// Why CreateStore made no store. The values are the codes the user is shown
// when the name store cannot be made ("Error was-4").
enum class CreateFailure : int {
  kNoMemory = -1,       // not enough for elements x record length, or beyond 32 bits
  kBadArgument = -2,    // record length out of range, no placement, no template
  kNoFreeHandle = -4,
};

// A store made, by its handle, or why none was.
struct CreateResult {
  int handle = 0;                                    // 1 and up when made
  CreateFailure failure = CreateFailure::kNoMemory;  // when not made
  bool Made() const { return handle > 0; }
};

// What SortRecords did; the values are the codes of its failure messages.
enum class SortResult : int {
  kSorted = 0,
  kUnsuitable = -1,   // the key does not fit the store's records
  kNoMemory = -2,     // no working memory: nothing changed
  kBoundsError = -4,  // the range's last element before its first
};

// RemoveRecords' result: kNothingToMove when the range leaves no element to
// move, and nothing changed.
enum class RemoveResult : int { kRemoved = 0, kNothingToMove = -4 };

// The record stores of one run. Handles are 1 and up. A handle CreateStore
// gave and an index within the store are the caller's promise, checked by
// an assertion in a debug build: access to a record cannot fail, so it
// reports nothing. Operations that can fail report a typed result and
// change nothing when they do.
class StoreSet {
 public:
  explicit StoreSet(Memory& memory);
  ~StoreSet();
  StoreSet(const StoreSet&) = delete;
  StoreSet& operator=(const StoreSet&) = delete;

  CreateResult CreateStore(int64_t elementCount, int32_t recordLength, Placement placement,
                           const uint8_t* templateRecord);
  void GetRecord(int handle, int64_t index, uint8_t* buffer) const;
  void PutRecord(int handle, int64_t index, const uint8_t* buffer);
  // The lowest element from key.first to key.last whose key equals the key
  // record's (the order fields ignored); none when no element does, when
  // the range is empty or when the key does not fit the records.
  std::optional<int32_t> FindRecord(int handle, const uint8_t* keyRecord, const KeySpec& key) const;
  // FindRecord's result by binary search, for a range already sorted by the
  // key in the key's order.
  std::optional<int32_t> FindSortedRecord(int handle, const uint8_t* keyRecord, const KeySpec& key) const;
  // The lowest element from key.first to key.last whose text key begins
  // with `prefix`, compared at the key's first level (case ignored unless
  // exactCase; accents too with foldAccents), in whatever order the range
  // is: one look at each element. None as FindRecord, and for a key that is
  // not text.
  std::optional<int32_t> FindPrefix(int handle, const std::string& prefix, const KeySpec& key) const;
  // Whether element `index`'s text key begins with `prefix`, so compared.
  bool BeginsWith(int handle, int64_t index, const std::string& prefix, const KeySpec& key) const;
  // A stable sort in place: elements whose keys are equal keep their order.
  // It borrows working memory from the platform's memory, 25 bytes an
  // element of the range and 64 KiB more at most, or, slower, 8 bytes an
  // element and the 64 KiB, and reports kNoMemory without changing anything
  // when there is not even that.
  SortResult SortRecords(int handle, const KeySpec& key);
  // When the integer keys of key.first..key.last are the numbers of those
  // positions, each once, puts every element at the position its key names,
  // which is the order SortRecords gives them, in one pass. False, with
  // nothing changed, when they are not, when the key is no ascending integer
  // key, or without its working memory, 4 bytes an element.
  bool PlaceByNumber(int handle, const KeySpec& key);
  RemoveResult RemoveRecords(int handle, int32_t first, int32_t last, int32_t n);
  int64_t StoreElementCount(int handle) const;
  int32_t RecordLength(int handle) const;
  // The bytes of element `index` in place, valid while the store exists.
  // The elements lie one after another, so element index + k is k records
  // further on. For loops over a whole store that would otherwise copy
  // every record out and back.
  // Inline: loops over the whole store call it once a record.
  const uint8_t* RecordBytes(int handle, int64_t index) const {
    const Store& store = StoreOf(handle);
    assert(index >= 0 && index < store.elementCount);
    return store.At(index);
  }
  uint8_t* RecordBytes(int handle, int64_t index) {
    return const_cast<uint8_t*>(std::as_const(*this).RecordBytes(handle, index));
  }

  // Name-record conveniences over GetRecord/PutRecord, on a store of name
  // records.
  void GetName(int handle, int64_t index, NameRecord& record) const;
  void PutName(int handle, int64_t index, const NameRecord& record);

 private:
  struct Store {
    uint8_t* data = nullptr;
    int64_t elementCount = 0;
    int32_t recordLength = 0;
    Placement placement = Placement::kConventional;
    size_t bytes = 0;

    uint8_t* At(int64_t index) const {
      return data + static_cast<size_t>(index) * static_cast<size_t>(recordLength);
    }
  };
  // The store of a handle CreateStore gave.
  const Store& StoreOf(int handle) const {
    assert(handle >= 1 && handle <= kMaxStores && stores_[handle - 1] != nullptr);
    return *stores_[handle - 1];
  }
  Store& StoreOf(int handle) { return const_cast<Store&>(std::as_const(*this).StoreOf(handle)); }
  Memory& memory_;
  static constexpr int kMaxStores = 8;
  Store* stores_[kMaxStores] = {};
};

// The keys the program uses.
KeySpec NameKey(int32_t nameCount);       // offset 0, length 16, text, case and accents folded
KeySpec OldNumberKey(int32_t nameCount);  // offset 20, length 4, integer

// Creates the run's name store of nameCount + 1 all-zero name records,
// in expanded memory or else in conventional memory. On failure the result
// of the second attempt and, in `messageLines`, the lines to show the user
// before the program ends.
CreateResult CreateNameStore(StoreSet& stores, int32_t nameCount, std::vector<std::string>& messageLines);

}  // namespace quillo
