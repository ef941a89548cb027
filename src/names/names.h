// The name store and ordering: an array of fixed-size records with find,
// sort and close-up operations, the name records kept in it, the alphabetical
// sort with the name dictionary, and the assignment of new NameNumbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
std::string TrimTrailingSpaces(const std::string& text);
// True for the root name: the text without trailing blanks, a..z as A..Z, is NAME.
bool IsRootName(const std::string& name);
// True when two texts are the same name for the name key: the same length
// and the same bytes, A..Z taken as a..z.
bool SameLetters(const std::string& a, const std::string& b);
bool SameLetters(const uint8_t* a, const uint8_t* b, size_t length);
// A hash of `length` bytes with A..Z taken as a..z: texts that are
// SameLetters hash alike.
uint32_t LettersHash(const char* text, size_t length);
// A hash of `length` bytes as they are.
uint32_t BytesHash(const char* text, size_t length);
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

// The record stores of one run. Handles are 1 and up; every operation
// reports by result code and changes nothing when it fails.
class StoreSet {
 public:
  explicit StoreSet(Memory& memory);
  ~StoreSet();
  StoreSet(const StoreSet&) = delete;
  StoreSet& operator=(const StoreSet&) = delete;

  int CreateStore(int64_t elementCount, int32_t recordLength, Placement placement,
                  const uint8_t* templateRecord);
  int GetRecord(int handle, int64_t index, uint8_t* buffer) const;
  int PutRecord(int handle, int64_t index, const uint8_t* buffer);
  int32_t FindRecord(int handle, const uint8_t* keyRecord, const KeySpec& key) const;
  // FindRecord's result by binary search, for a range already sorted by the
  // key in the key's order.
  int32_t FindSortedRecord(int handle, const uint8_t* keyRecord, const KeySpec& key) const;
  // On a range sorted by a text key: the lowest element whose key begins
  // with `prefix`, compared at the key's first level (case ignored unless
  // exactCase; accents too with foldAccents), and in `lastMatch` the highest;
  // the matches lie together. -2 none; -1 bad handle or not a text key;
  // -4 last before first.
  int32_t FindSortedPrefix(int handle, const std::string& prefix, const KeySpec& key,
                           int32_t& lastMatch) const;
  // The lowest element from key.first to key.last whose text key begins
  // with `prefix`, compared as FindSortedPrefix compares, in whatever order
  // the range is: one look at each element. -2 none; -1 bad handle or not a
  // text key; -4 last before first.
  int32_t FindPrefix(int handle, const std::string& prefix, const KeySpec& key) const;
  // Whether element `index`'s text key begins with `prefix`, so compared.
  bool BeginsWith(int handle, int64_t index, const std::string& prefix, const KeySpec& key) const;
  // A stable sort in place: elements whose keys are equal keep their order.
  // It borrows working memory from the platform's memory, 8 bytes an
  // element of the range, and reports -2 without changing anything when
  // there is none.
  int SortRecords(int handle, const KeySpec& key);
  int RemoveRecords(int handle, int32_t first, int32_t last, int32_t n);
  // The element count, or -1 for a bad handle; the record length in `recordLength`.
  int64_t StoreElementCount(int handle, int32_t& recordLength) const;
  // The bytes of element `index` in place, or nullptr for a bad handle or
  // index; valid while the store exists. The elements lie one after another,
  // so element index + k is k records further on. For loops over a whole
  // store that would otherwise copy every record out and back.
  const uint8_t* RecordBytes(int handle, int64_t index) const;
  uint8_t* RecordBytes(int handle, int64_t index);

  // Name-record conveniences over GetRecord/PutRecord.
  int GetName(int handle, int64_t index, NameRecord& record) const;
  int PutName(int handle, int64_t index, const NameRecord& record);

 private:
  struct Store;
  Memory& memory_;
  static constexpr int kMaxStores = 8;
  Store* stores_[kMaxStores] = {};
};

// The keys the program uses.
KeySpec NameKey(int32_t nameCount);       // offset 0, length 16, text, case and accents folded
KeySpec OldNumberKey(int32_t nameCount);  // offset 20, length 4, integer

// Creates the run's name store of nameCount + 1 all-zero name records,
// in expanded memory or else in conventional memory. Returns the handle;
// on failure the code of the second attempt (<= 0) and, in `messageLines`,
// the lines to show the user before the program ends.
int CreateNameStore(StoreSet& stores, int32_t nameCount, std::vector<std::string>& messageLines);

}  // namespace quillo
