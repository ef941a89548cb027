// The record store: fixed-size records in one block of the platform's
// memory, copied in and out whole, searched and sorted by a key described
// by offset, length and type. Also the 38-byte name record and the creation
// of the run's name store.
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/bytes.h"
#include "base/permute.h"
#include "names/names.h"

namespace quillo {

// --- Name records ------------------------------------------------------

void EncodeNameRecord(const NameRecord& record, uint8_t* bytes) {
  PadNameField(record.name, bytes + kNameOffset);
  WriteNameField(bytes, kUseCountOffset, record.useCount);
  WriteNameField(bytes, kOldNumberOffset, record.oldNumber);
  WriteNameField(bytes, kLeftLinkOffset, record.leftLink);
  WriteNameField(bytes, kRightLinkOffset, record.rightLink);
  WriteNameField(bytes, kNewNumberOffset, record.newNumber);
  WriteNameMark(bytes, record.mark);
}

void DecodeNameRecord(const uint8_t* bytes, NameRecord& record) {
  record.name.assign(reinterpret_cast<const char*>(bytes + kNameOffset), kNameLength);
  record.useCount = ReadNameField(bytes, kUseCountOffset);
  record.oldNumber = ReadNameField(bytes, kOldNumberOffset);
  record.leftLink = ReadNameField(bytes, kLeftLinkOffset);
  record.rightLink = ReadNameField(bytes, kRightLinkOffset);
  record.newNumber = ReadNameField(bytes, kNewNumberOffset);
  record.mark = ReadNameMark(bytes);
}

NameRecord DecodeNameRecord(const uint8_t* bytes) {
  NameRecord record;
  DecodeNameRecord(bytes, record);
  return record;
}

void PadNameField(std::string_view text, uint8_t* field) {
  const size_t length = std::min(text.size(), static_cast<size_t>(kNameLength));
  std::memcpy(field, text.data(), length);
  std::memset(field + length, ' ', kNameLength - length);
}

std::string PadName(const std::string& text) {
  std::string name = text.substr(0, kNameLength);
  name.resize(kNameLength, ' ');
  return name;
}

std::string TrimTrailingSpaces(const std::string& text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

bool IsRootName(const uint8_t* field) {
  static const char kRoot[] = "NAME";
  for (int i = 0; i < 4; ++i)
    if (AsciiUpper(static_cast<char>(field[i])) != kRoot[i]) return false;
  for (int i = 4; i < kNameLength; ++i)
    if (field[i] != ' ') return false;
  return true;
}

bool IsRootName(const std::string& name) {
  const std::string trimmed = TrimTrailingSpaces(name);
  if (trimmed.size() != 4) return false;
  static const char kRoot[] = "NAME";
  for (int i = 0; i < 4; ++i) {
    if (AsciiUpper(trimmed[i]) != kRoot[i]) return false;
  }
  return true;
}

KeySpec NameKey(int32_t nameCount) {
  KeySpec key;
  key.first = 1;
  key.last = nameCount;
  key.offset = kNameOffset;
  key.length = kNameLength;
  key.type = KeyType::kText;
  key.foldAccents = true;
  return key;
}

KeySpec OldNumberKey(int32_t nameCount) {
  KeySpec key;
  key.first = 1;
  key.last = nameCount;
  key.offset = kOldNumberOffset;
  key.length = 4;
  key.type = KeyType::kInteger;
  return key;
}

// --- The store ---------------------------------------------------------

namespace {

constexpr int32_t kMaxRecordLength = 32768;

const std::array<uint8_t, 256>& FoldTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      t[i] = static_cast<uint8_t>(AsciiLower(static_cast<char>(i)));
    }
    return t;
  }();
  return table;
}

// The first level of the alphabetical order: each byte as the letter it is
// filed under, with a second letter for the two-letter ones (ae, ss); 0 =
// none. Letters A to Z and the CP437 letters with accents weigh as a to z,
// every other byte as itself, so no other byte meets a letter.
struct LetterWeights {
  std::array<uint8_t, 256> first;
  std::array<uint8_t, 256> second;
};

const LetterWeights& AlphabetWeights() {
  static const LetterWeights weights = [] {
    LetterWeights w{};
    w.first = FoldTable();
    static constexpr struct {
      uint8_t code;
      char first;
      char second;
    } kLetters[] = {
        {0x80, 'c', 0},   {0x81, 'u', 0},   {0x82, 'e', 0}, {0x83, 'a', 0}, {0x84, 'a', 0},
        {0x85, 'a', 0},   {0x86, 'a', 0},   {0x87, 'c', 0}, {0x88, 'e', 0}, {0x89, 'e', 0},
        {0x8A, 'e', 0},   {0x8B, 'i', 0},   {0x8C, 'i', 0}, {0x8D, 'i', 0}, {0x8E, 'a', 0},
        {0x8F, 'a', 0},   {0x90, 'e', 0},   {0x91, 'a', 'e'}, {0x92, 'a', 'e'}, {0x93, 'o', 0},
        {0x94, 'o', 0},   {0x95, 'o', 0},   {0x96, 'u', 0}, {0x97, 'u', 0}, {0x98, 'y', 0},
        {0x99, 'o', 0},   {0x9A, 'u', 0},   {0xA0, 'a', 0}, {0xA1, 'i', 0}, {0xA2, 'o', 0},
        {0xA3, 'u', 0},   {0xA4, 'n', 0},   {0xA5, 'n', 0}, {0xE1, 's', 's'},
    };
    for (const auto& letter : kLetters) {
      w.first[letter.code] = static_cast<uint8_t>(letter.first);
      w.second[letter.code] = static_cast<uint8_t>(letter.second);
    }
    return w;
  }();
  return weights;
}

// AlphabetWeights' first letter of each byte in one table for the sort's
// inner loop, kTwoLetters added where a second letter follows.
constexpr int kTwoLetters = 0x100;

const std::array<uint16_t, 256>& AlphabetSteps() {
  static const std::array<uint16_t, 256> steps = [] {
    std::array<uint16_t, 256> t{};
    const LetterWeights& w = AlphabetWeights();
    for (int i = 0; i < 256; ++i) {
      int step = w.first[i];
      if (w.second[i] != 0) step |= kTwoLetters;
      t[i] = static_cast<uint16_t>(step);
    }
    return t;
  }();
  return steps;
}

// The weights of the A..Z fold and of the bytes themselves: one letter each.
const LetterWeights& CaseWeights() {
  static const LetterWeights weights{FoldTable(), {}};
  return weights;
}

const LetterWeights& ByteWeights() {
  static const LetterWeights weights = [] {
    LetterWeights w{};
    for (int i = 0; i < 256; ++i) w.first[i] = static_cast<uint8_t>(i);
    return w;
  }();
  return weights;
}

// The first-level letters of a text, one at a time; blanks once it has
// ended, as a name field is padded.
class LetterStream {
 public:
  LetterStream(const uint8_t* text, int32_t length, const LetterWeights& weights)
      : text_(text), length_(length), weights_(weights) {}

  bool Ended() const { return at_ >= length_ && pending_ == 0; }
  int Next() {
    if (pending_ != 0) {
      const int letter = pending_;
      pending_ = 0;
      return letter;
    }
    if (at_ >= length_) return ' ';
    const uint8_t byte = text_[at_++];
    pending_ = weights_.second[byte];
    return weights_.first[byte];
  }

 private:
  const uint8_t* text_;
  int32_t length_;
  const LetterWeights& weights_;
  int32_t at_ = 0;
  uint8_t pending_ = 0;
};

// A key made ready for comparing: where it lies, how long it is, how it
// compares. Built only from a validated KeySpec.
struct KeyComparer {
  int32_t offset = 0;
  int32_t length = 0;
  bool text = true;
  bool exactCase = false;
  bool descending = false;
  bool foldAccents = false;

  const LetterWeights& Weights() const {
    if (exactCase) return ByteWeights();
    return foldAccents ? AlphabetWeights() : CaseWeights();
  }

  // An integer key of 2, 4 or 8 bytes, as MakeComparer allows.
  static int64_t ReadSigned(const uint8_t* p, int32_t length) {
    switch (length) {
      case 2: return static_cast<int16_t>(ReadLittle16(p));
      case 4: return static_cast<int32_t>(ReadLittle32(p));
      default: return static_cast<int64_t>(ReadLittle64(p));
    }
  }

  // <0, 0, >0 in ascending key order, ignoring `descending`.
  [[gnu::always_inline]] int CompareAscending(const uint8_t* a, const uint8_t* b) const {
    a += offset;
    b += offset;
    if (!text) {
      const int64_t x = ReadSigned(a, length);
      const int64_t y = ReadSigned(b, length);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (exactCase) return std::memcmp(a, b, static_cast<size_t>(length));
    // Names are nearly always plain ASCII, where the accents change nothing.
    if (foldAccents && !BothAscii(a, b)) return CompareAlphabetical(a, b);
    // Byte by byte: names in no particular order mostly differ within the
    // first few letters, where this beats folding a word at a time.
    const auto& fold = FoldTable();
    for (int32_t i = 0; i < length; ++i) {
      const int x = fold[a[i]];
      const int y = fold[b[i]];
      if (x != y) return x - y;
    }
    return 0;
  }

  // No byte of either key is 128 or above.
  bool BothAscii(const uint8_t* a, const uint8_t* b) const {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    uint64_t bits = 0;
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) bits |= ReadLittle64(a + i) | ReadLittle64(b + i);
    for (; i < length; ++i) bits |= a[i] | b[i];
    return (bits & kHigh) == 0;
  }

  // The letters first, accents folded; between texts with the same letters
  // the plain comparison decides. One pass while the two texts keep in step,
  // which they do until a two-letter character meets another character.
  [[gnu::noinline]] int CompareAlphabetical(const uint8_t* a, const uint8_t* b) const {
    const auto& letters = AlphabetSteps();
    for (int32_t i = 0; i < length; ++i) {
      const int x = letters[a[i]];
      const int y = letters[b[i]];
      if (x == y) continue;
      if (((x | y) & kTwoLetters) != 0) return CompareOutOfStep(a, b, i);
      return x - y;
    }
    return CompareFolded(a, b);
  }

  int CompareFolded(const uint8_t* a, const uint8_t* b) const {
    const auto& fold = FoldTable();
    for (int32_t i = 0; i < length; ++i) {
      const int d = fold[a[i]] - fold[b[i]];
      if (d != 0) return d;
    }
    return 0;
  }

  // The rest of CompareAlphabetical from position `from`, where one text
  // spells a character with two letters and the other does not.
  int CompareOutOfStep(const uint8_t* a, const uint8_t* b, int32_t from) const {
    LetterStream x(a + from, length - from, AlphabetWeights());
    LetterStream y(b + from, length - from, AlphabetWeights());
    while (!x.Ended() || !y.Ended()) {
      const int d = x.Next() - y.Next();
      if (d != 0) return d;
    }
    return CompareFolded(a, b);
  }

  // <0, 0, >0 as the key of `record` begins before, with or after the
  // letters of `prefix`, at the first level of the order. Text keys only.
  int ComparePrefix(const uint8_t* record, const uint8_t* prefix, int32_t prefixLength) const {
    LetterStream key(record + offset, length, Weights());
    LetterStream wanted(prefix, prefixLength, Weights());
    while (!wanted.Ended()) {
      const int d = key.Next() - wanted.Next();
      if (d != 0) return d;
    }
    return 0;
  }

  int Compare(const uint8_t* a, const uint8_t* b) const {
    const int c = CompareAscending(a, b);
    return descending ? -c : c;
  }
};

// False when the key cannot be used on records of `recordLength` bytes.
bool MakeComparer(const KeySpec& key, int32_t recordLength, KeyComparer& comparer) {
  if (key.offset < 0 || key.offset >= recordLength || key.length < 0) return false;
  comparer.offset = key.offset;
  comparer.exactCase = key.exactCase;
  comparer.descending = key.descending;
  comparer.foldAccents = key.foldAccents;
  if (key.type == KeyType::kText) {
    comparer.text = true;
    comparer.length = key.length == 0 ? recordLength - key.offset : key.length;
  } else if (key.type == KeyType::kInteger) {
    comparer.text = false;
    comparer.length = key.length == 0 ? recordLength : key.length;
    if (comparer.length != 2 && comparer.length != 4 && comparer.length != 8) return false;
  } else {
    return false;
  }
  return static_cast<int64_t>(comparer.offset) + comparer.length <= recordLength;
}

// The key's range with its ends clamped to the store; false when last < first.
bool ClampRange(int32_t first, int32_t last, int64_t elementCount, int64_t& lo, int64_t& hi) {
  lo = std::max<int64_t>(first, 0);
  hi = std::min<int64_t>(last, elementCount - 1);
  return hi >= lo;
}

// Working memory for one sort: `allItems` bytes for its tables, or where
// those cannot be had `fewerItems`, and room for one record.
class SortWorkspace {
 public:
  SortWorkspace(Memory& memory, size_t allItems, size_t fewerItems, int32_t recordLength) : memory_(memory) {
    for (size_t items : {allItems, fewerItems}) {
      bytes_ = items + static_cast<size_t>(recordLength);
      for (Placement placement : {Placement::kExpanded, Placement::kConventional}) {
        block_ = memory_.Allocate(placement, bytes_);
        if (block_ != nullptr) {
          placement_ = placement;
          held_ = block_ + items;
          full_ = items == allItems;
          return;
        }
      }
    }
  }
  ~SortWorkspace() {
    if (block_ != nullptr) memory_.Release(placement_, block_, bytes_);
  }
  SortWorkspace(const SortWorkspace&) = delete;
  SortWorkspace& operator=(const SortWorkspace&) = delete;

  bool Usable() const { return block_ != nullptr; }
  // Whether the block is of `allItems`.
  bool Full() const { return full_; }
  // The items, first in the block, which keeps its alignment.
  uint8_t* Items() const { return block_; }
  uint8_t* Held() const { return held_; }

 private:
  Memory& memory_;
  uint8_t* block_ = nullptr;
  size_t bytes_ = 0;
  Placement placement_ = Placement::kExpanded;
  uint8_t* held_ = nullptr;
  bool full_ = false;
};

// The first 16 letters of a key as two numbers whose order is theirs,
// compared as one 128-bit number, high first.
struct WideKey {
  uint64_t high;
  uint64_t low;

  bool operator==(const WideKey&) const = default;
  // `bits` bits of the number from bit `skip` on (0 the highest), at the
  // top of the result; zeros beyond its end.
  uint64_t Bits(int skip, int bits) const {
    uint64_t taken = 0;
    if (skip < 64) {
      taken = high << skip;
      if (skip > 0) taken |= low >> (64 - skip);
    } else if (skip < 128) {
      taken = low << (skip - 64);
    }
    return bits == 0 ? 0 : taken >> (64 - bits) << (64 - bits);
  }
};

// A record's key at the first level of its order as numbers whose order is
// theirs: a text key's letters (with accents folded, the letters they are
// filed under) eight to a number, an integer key with its sign bit flipped;
// inverted for a descending key.
struct CompactKeys {
  const KeyComparer& comparer;

  explicit CompactKeys(const KeyComparer& c) : comparer(c) {}

  // The first 16 letters of a record's key, and in `whole` whether they are
  // all of it: they are of an integer key and of a text key of 16 bytes at
  // most, unless accents are folded in a text that has some.
  WideKey KeyOf(const uint8_t* record, bool& whole) const {
    const uint8_t* p = record + comparer.offset;
    whole = true;
    if (comparer.text && comparer.length == kNameLength) {
      // The name key, eight letters folded at once, the accents aside.
      const uint64_t first = ReadLittle64(p);
      const uint64_t second = ReadLittle64(p + 8);
      if (!comparer.foldAccents || ((first | second) & 0x8080808080808080ull) == 0) {
        const bool fold = !comparer.exactCase;
        return WideKey{Finish(__builtin_bswap64(fold ? AsciiLowerEight(first) : first)),
                       Finish(__builtin_bswap64(fold ? AsciiLowerEight(second) : second))};
      }
    }
    if (!comparer.text) return WideKey{Of(record, 0), Finish(0)};
    whole = comparer.length <= kNameLength && (!comparer.foldAccents || IsAscii(p, comparer.length));
    return WideKey{Of(record, 0), Of(record, 8)};
  }

  // With `skip`, a text key's eight letters from letter `skip` on, blanks
  // (0 unless accents are folded) once they run out.
  uint64_t Of(const uint8_t* record, int32_t skip) const {
    const uint8_t* p = record + comparer.offset;
    uint64_t key = 0;
    if (!comparer.text) {
      const unsigned width = 8 * static_cast<unsigned>(comparer.length);
      const uint64_t value = static_cast<uint64_t>(KeyComparer::ReadSigned(p, comparer.length));
      return Finish(value << (64 - width) ^ (uint64_t{1} << 63));
    }
    const LetterWeights& weights = comparer.Weights();
    // A letter stream goes on with blanks once its text has ended.
    const uint8_t pad = comparer.foldAccents ? ' ' : 0;
    if (!comparer.foldAccents || IsAscii(p, comparer.length)) {
      // One letter a byte.
      for (int32_t i = skip; i < skip + 8; ++i) key = key << 8 | (i < comparer.length ? weights.first[p[i]] : pad);
      return Finish(key);
    }
    int taken = 0;
    auto take = [&](uint8_t letter) {
      if (skip > 0) {
        --skip;
      } else {
        key = key << 8 | letter;
        ++taken;
      }
    };
    for (int32_t i = 0; i < comparer.length && taken < 8; ++i) {
      const uint8_t byte = p[i];
      take(weights.first[byte]);
      if (weights.second[byte] != 0 && taken < 8) take(weights.second[byte]);
    }
    for (; taken < 8; ++taken) key = key << 8 | pad;
    return Finish(key);
  }

  uint64_t Finish(uint64_t key) const { return comparer.descending ? ~key : key; }

  static bool IsAscii(const uint8_t* p, int32_t length) {
    uint64_t bits = 0;
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) bits |= ReadLittle64(p + i);
    for (; i < length; ++i) bits |= p[i];
    return (bits & 0x8080808080808080ull) == 0;
  }
};

// The scratch room of a sort, in items: a stable radix sort of a part this
// long at most goes through it; a longer part is first split by its highest
// byte that differs. Enough for a table's names beginning with one letter,
// while the room stays small beside the store.
constexpr size_t kScratchItems = 8192;

// Sorts the items a[0..n) as numbers, when they are in the order of their
// low `sortedBits` bits (a multiple of 8) already. Up to `room` items: a
// stable radix sort from the lowest byte above those, one pass through
// `scratch` for each byte in which the items differ, all the bytes counted
// in one look at each item. More: split in place by the highest byte in
// which they differ, each part then sorted so. Short runs by insertion,
// where the counting would cost more.
void SortItems(uint64_t* a, size_t n, int sortedBits, uint64_t* scratch, size_t room) {
  if (n <= 64) {
    for (size_t i = 1; i < n; ++i) {
      const uint64_t moving = a[i];
      size_t j = i;
      for (; j > 0 && moving < a[j - 1]; --j) a[j] = a[j - 1];
      a[j] = moving;
    }
    return;
  }
  if (n > room) {
    uint64_t any = 0, all = ~uint64_t{0};
    for (size_t i = 0; i < n; ++i) {
      any |= a[i];
      all &= a[i];
    }
    const uint64_t differing = any ^ all;
    if (differing == 0) return;  // all the same number
    const int shift = (63 - std::countl_zero(differing)) / 8 * 8;
    size_t counts[256] = {};
    for (size_t i = 0; i < n; ++i) ++counts[(a[i] >> shift) & 0xFF];
    size_t next[256], end[256];
    size_t sum = 0;
    for (int d = 0; d < 256; ++d) {
      next[d] = sum;
      sum += counts[d];
      end[d] = sum;
    }
    // Each item goes straight to its part, displacing the one there. That
    // leaves a part out of the order of its low bytes.
    for (int d = 0; d < 256; ++d) {
      while (next[d] < end[d]) {
        uint64_t item = a[next[d]];
        for (int t = static_cast<int>((item >> shift) & 0xFF); t != d; t = static_cast<int>((item >> shift) & 0xFF))
          std::swap(item, a[next[t]++]);
        a[next[d]++] = item;
      }
    }
    size_t from = 0;
    for (int d = 0; d < 256; ++d) {
      SortItems(a + from, counts[d], 0, scratch, room);
      from += counts[d];
    }
    return;
  }
  // Only the bytes above the sorted ones are counted.
  const int lowest = sortedBits / 8;
  uint32_t counts[8][256];
  std::memset(counts[lowest], 0, sizeof counts[0] * static_cast<size_t>(8 - lowest));
  for (size_t i = 0; i < n; ++i) {
    const uint64_t item = a[i];
    for (int b = lowest; b < 8; ++b) ++counts[b][(item >> (8 * b)) & 0xFF];
  }
  uint64_t* from = a;
  uint64_t* to = scratch;
  for (int b = lowest; b < 8; ++b) {
    const int shift = 8 * b;
    uint32_t* next = counts[b];
    if (next[(a[0] >> shift) & 0xFF] == n) continue;  // a byte all share
    uint32_t sum = 0;
    for (int d = 0; d < 256; ++d) {
      const uint32_t count = next[d];
      next[d] = sum;
      sum += count;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint64_t item = from[i];
      to[next[(item >> shift) & 0xFF]++] = item;
    }
    std::swap(from, to);
  }
  if (from != a) std::memcpy(a, from, n * sizeof(uint64_t));
}

// The work tables of one sort of n elements, in one block: the items
// (8 bytes each) and the scratch room of SortItems; with `withKeys`, also
// the wide keys by place (16 bytes each) and a bit for each element that is
// set when its wide key is not all of its key. Without them the keys are
// taken from the records again as they are needed, which is slower.
struct SortTables {
  static size_t Bytes(size_t n, size_t room, bool withKeys) {
    const size_t keyTables = n * sizeof(WideKey) + (n + 63) / 64 * sizeof(uint64_t);
    return (n + room) * sizeof(uint64_t) + (withKeys ? keyTables : 0);
  }
  SortTables(uint8_t* block, size_t n, size_t room, bool withKeys)
      : items(reinterpret_cast<uint64_t*>(block)),
        scratch(items + n),
        keys(withKeys ? reinterpret_cast<WideKey*>(scratch + room) : nullptr),
        partial(withKeys ? reinterpret_cast<uint64_t*>(keys + n) : nullptr),
        room(room) {}
  uint64_t* items;
  uint64_t* scratch;
  WideKey* keys;
  uint64_t* partial;
  size_t room;
};

// A sort of the elements lo..hi by their keys, elements with equal keys in
// their order. Each element's first 16 letters are taken once, in place
// order; each element becomes one number, as many of those letters as fit
// above its place in the range, so that the numbers' order is the keys'
// with the places breaking ties; a radix sort orders those, and where they
// agree the next letters are taken from the table and sorted again. Where
// all 16 letters agree but are not all of a key, the records decide. The
// sorted element numbers end in `index`, 4 bytes each, over the items.
// `WithKeys` tells whether the tables hold the wide keys, so that the
// loops that read them test it once.
template <bool WithKeys>
void SortElementsOf(const uint8_t* data, int32_t recordLength, const KeyComparer& comparer, int64_t lo,
                    int64_t hi, const SortTables& tables, uint8_t* index) {
  const size_t n = static_cast<size_t>(hi - lo + 1);
  const size_t size = static_cast<size_t>(recordLength);
  // Whole bytes for the places: items made in place order are then in the
  // order of their low bytes, which the radix sort need not look at.
  const int placeBits = std::max(8, (static_cast<int>(std::bit_width(n - 1)) + 7) / 8 * 8);
  const uint64_t placeMask = (uint64_t{1} << placeBits) - 1;
  const int keyBits = 64 - placeBits;
  const CompactKeys compact(comparer);
  const uint8_t* const first = data + static_cast<size_t>(lo) * size;
  uint64_t* const items = tables.items;
  WideKey* const keys = tables.keys;
  bool allWhole = true;
  if constexpr (WithKeys) std::fill(tables.partial, tables.partial + (n + 63) / 64, 0);
  // An element's wide key by its place, and whether it is not all of its key.
  auto keyAt = [&](uint64_t place) {
    if constexpr (WithKeys) return keys[place];
    bool whole = true;
    return compact.KeyOf(first + place * size, whole);
  };
  auto isPartial = [&](uint64_t item) {
    const uint64_t place = item & placeMask;
    if constexpr (WithKeys) return (tables.partial[place / 64] >> (place % 64) & 1) != 0;
    bool whole = true;
    compact.KeyOf(first + place * size, whole);
    return !whole;
  };
  // The keys in place order, the items' top bytes counted; then each item
  // straight into the part of its top byte, in place order within it, so
  // that each part is sorted only below that byte.
  size_t next[256] = {};
  for (size_t i = 0; i < n; ++i) {
    bool whole = true;
    const WideKey key = compact.KeyOf(first + i * size, whole);
    if constexpr (WithKeys) keys[i] = key;
    ++next[key.high >> 56];
    if (!whole) {
      if constexpr (WithKeys) tables.partial[i / 64] |= uint64_t{1} << (i % 64);
      allWhole = false;
    }
  }
  size_t counts[256];
  for (size_t d = 0, sum = 0; d < 256; ++d) {
    counts[d] = next[d];
    next[d] = sum;
    sum += counts[d];
  }
  for (size_t i = 0; i < n; ++i) {
    const uint64_t item = keyAt(i).Bits(0, keyBits) | i;
    items[next[item >> 56]++] = item;
  }
  for (size_t d = 0, from = 0; d < 256; from += counts[d], ++d)
    if (counts[d] > 1) SortItems(items + from, counts[d], placeBits, tables.scratch, tables.room);
  // Items whose 16 letters all agree lie together in place order: where
  // those are not all of a key, the records are compared.
  auto sameLetters = [&](uint64_t x, uint64_t y) { return keyAt(x & placeMask) == keyAt(y & placeMask); };
  auto settleAlike = [&](uint64_t* part, size_t count) {
    auto less = [&](uint64_t x, uint64_t y) {
      const int c = comparer.Compare(first + (x & placeMask) * size, first + (y & placeMask) * size);
      return c != 0 ? c < 0 : (x & placeMask) < (y & placeMask);
    };
    for (size_t i = 0; i < count;) {
      size_t end = i + 1;
      bool partial = isPartial(part[i]);
      for (; end < count && sameLetters(part[end], part[i]); ++end) partial |= isPartial(part[end]);
      if (partial && end - i > 1) std::sort(part + i, part + end, less);
      i = end;
    }
  };
  // A short run of items alike in their first letters, the commonest, is
  // sorted by all 16 letters at once, each item's read once.
  constexpr size_t kShortRun = 16;
  auto sortShort = [&](uint64_t* part, size_t count) {
    struct Entry {
      WideKey key;
      uint64_t item;
    } entries[kShortRun];
    auto before = [&](const Entry& x, const Entry& y) {
      if (x.key.high != y.key.high) return x.key.high < y.key.high;
      if (x.key.low != y.key.low) return x.key.low < y.key.low;
      return (x.item & placeMask) < (y.item & placeMask);
    };
    for (size_t j = 0; j < count; ++j) entries[j] = {keyAt(part[j] & placeMask), part[j]};
    for (size_t j = 1; j < count; ++j) {
      const Entry moving = entries[j];
      size_t k = j;
      for (; k > 0 && before(moving, entries[k - 1]); --k) entries[k] = entries[k - 1];
      entries[k] = moving;
    }
    for (size_t j = 0; j < count; ++j) part[j] = entries[j].item;
    if (!allWhole) settleAlike(part, count);
  };
  // Where the items agree, the next letters decide, and so on to the end of
  // the 16; items whose letters all agree end in the order of their places.
  constexpr size_t kLookAhead = 8;
  auto resolve = [&](auto& self, uint64_t* part, size_t count, int skip) -> void {
    for (size_t i = 0; i < count;) {
      size_t end = i + 1;
      while (end < count && (part[end] & ~placeMask) == (part[i] & ~placeMask)) ++end;
      if (end - i > kShortRun) {
        // The keys lie in place order, the items in key order: each is
        // asked for a few items ahead, so the waits overlap.
        for (size_t j = i; j < end; ++j) {
          if (WithKeys && j + kLookAhead < end) __builtin_prefetch(&keys[part[j + kLookAhead] & placeMask]);
          const uint64_t place = part[j] & placeMask;
          part[j] = keyAt(place).Bits(skip, keyBits) | place;
        }
        SortItems(part + i, end - i, placeBits, tables.scratch, tables.room);
        if (skip + keyBits < 128) {
          self(self, part + i, end - i, skip + keyBits);
        } else if (!allWhole) {
          settleAlike(part + i, end - i);
        }
      } else if (end - i > 1) {
        sortShort(part + i, end - i);
      }
      i = end;
    }
  };
  resolve(resolve, items, n, keyBits);
  // The i-th element number over the i-th item, each read before it is
  // written over.
  for (size_t i = 0; i < n; ++i) {
    const auto element = static_cast<uint32_t>(static_cast<uint64_t>(lo) + (items[i] & placeMask));
    std::memcpy(index + 4 * i, &element, sizeof element);
  }
}

void SortElements(const uint8_t* data, int32_t recordLength, const KeyComparer& comparer, int64_t lo,
                  int64_t hi, const SortTables& tables, uint8_t* index) {
  if (tables.keys != nullptr) {
    SortElementsOf<true>(data, recordLength, comparer, lo, hi, tables, index);
  } else {
    SortElementsOf<false>(data, recordLength, comparer, lo, hi, tables, index);
  }
}

// Puts element index[i - lo] (4 bytes each) at position i for the whole
// range; the index is used up. With `Size` the record length is known to
// the compiler, so a record moves as a few loads and stores instead of a
// call.
template <size_t Size>
void PermuteRecordsOf(uint8_t* data, size_t size, int64_t lo, int64_t hi, uint8_t* index, uint8_t* held) {
  if constexpr (Size != 0) size = Size;
  PermuteInCycles(
      lo, hi,
      [index, lo](int64_t p) {
        uint32_t source;
        std::memcpy(&source, index + 4 * static_cast<size_t>(p - lo), sizeof source);
        return static_cast<int64_t>(source);
      },
      [index, lo](int64_t p) {
        const auto here = static_cast<uint32_t>(p);
        std::memcpy(index + 4 * static_cast<size_t>(p - lo), &here, sizeof here);
      },
      [data, size](int64_t element) { return data + static_cast<size_t>(element) * size; }, size, held);
}

void PermuteRecords(uint8_t* data, int32_t recordLength, int64_t lo, int64_t hi, uint8_t* index,
                    uint8_t* held) {
  const size_t size = static_cast<size_t>(recordLength);
  if (size == kNameRecordSize) {
    PermuteRecordsOf<kNameRecordSize>(data, size, lo, hi, index, held);
  } else {
    PermuteRecordsOf<0>(data, size, lo, hi, index, held);
  }
}
}  // namespace

bool SameLetters(const std::string& a, const std::string& b) {
  return a.size() == b.size() && SameLetters(reinterpret_cast<const uint8_t*>(a.data()),
                                             reinterpret_cast<const uint8_t*>(b.data()), a.size());
}

namespace {

// A hash of a text taken eight bytes at a time: it runs twice for every
// name of a table.
struct TextHash {
  uint64_t hash;
  explicit TextHash(size_t length) : hash(0x9E3779B97F4A7C15ull ^ length) {}
  void Mix(uint64_t word) {
    hash = (hash ^ word) * 0xD6E8FEB86659FD93ull;
    hash ^= hash >> 32;
  }
  uint32_t Result() const { return static_cast<uint32_t>(hash * 0x9E3779B97F4A7C15ull >> 32); }
};

uint32_t HashText(const char* text, size_t length, bool foldCase) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  TextHash hash(length);
  auto mix = [&](uint64_t word) { hash.Mix(foldCase ? AsciiLowerEight(word) : word); };
  size_t i = 0;
  for (; i + 8 <= length; i += 8) mix(ReadLittle64(p + i));
  if (i < length) {
    uint64_t tail = 0;
    for (size_t k = 0; i + k < length; ++k) tail |= static_cast<uint64_t>(p[i + k]) << (8 * k);
    mix(tail);
  }
  return hash.Result();
}

}  // namespace

void NameFieldHashes(const uint8_t* field, uint32_t& bytes, uint32_t& letters) {
  static_assert(kNameLength % 8 == 0);
  TextHash exact(kNameLength);
  TextHash folded(kNameLength);
  for (int i = 0; i < kNameLength; i += 8) {
    const uint64_t word = ReadLittle64(field + i);
    exact.Mix(word);
    folded.Mix(AsciiLowerEight(word));
  }
  bytes = exact.Result();
  letters = folded.Result();
}

uint32_t LettersHash(const char* text, size_t length) { return HashText(text, length, true); }

uint32_t BytesHash(const char* text, size_t length) { return HashText(text, length, false); }

void FiledLetters(uint8_t byte, uint8_t& first, uint8_t& second) {
  const LetterWeights& weights = AlphabetWeights();
  first = weights.first[byte];
  second = weights.second[byte];
}

StoreSet::StoreSet(Memory& memory) : memory_(memory) {}

StoreSet::~StoreSet() {
  for (Store*& store : stores_) {
    if (store == nullptr) continue;
    if (store->data != nullptr) memory_.Release(store->placement, store->data, store->bytes);
    delete store;
    store = nullptr;
  }
}

CreateResult StoreSet::CreateStore(int64_t elementCount, int32_t recordLength, Placement placement,
                                   const uint8_t* templateRecord) {
  auto failed = [](CreateFailure failure) { return CreateResult{0, failure}; };
  if (recordLength < 1 || recordLength > kMaxRecordLength) return failed(CreateFailure::kBadArgument);
  if (placement != Placement::kExpanded && placement != Placement::kConventional)
    return failed(CreateFailure::kBadArgument);
  if (templateRecord == nullptr) return failed(CreateFailure::kBadArgument);
  if (elementCount < 0) return failed(CreateFailure::kNoMemory);
  const uint64_t bytes = static_cast<uint64_t>(elementCount) * static_cast<uint64_t>(recordLength);
  if (bytes > 0xFFFFFFFFull) return failed(CreateFailure::kNoMemory);

  int slot = -1;
  for (int i = 0; i < kMaxStores; ++i) {
    if (stores_[i] == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return failed(CreateFailure::kNoFreeHandle);

  uint8_t* data = nullptr;
  if (bytes > 0) {
    data = memory_.Allocate(placement, static_cast<size_t>(bytes));
    if (data == nullptr) return failed(CreateFailure::kNoMemory);
  }
  auto* store = new Store;
  store->data = data;
  store->elementCount = elementCount;
  store->recordLength = recordLength;
  store->placement = placement;
  store->bytes = static_cast<size_t>(bytes);
  // The template once, then what is filled copied after itself, doubling:
  // a few long copies instead of one per element. A block comes zeroed, so
  // a template of zeros is there already.
  const bool zeros = std::all_of(templateRecord, templateRecord + recordLength, [](uint8_t b) { return b == 0; });
  if (bytes > 0 && !zeros) {
    std::memcpy(data, templateRecord, static_cast<size_t>(recordLength));
    for (size_t filled = static_cast<size_t>(recordLength); filled < bytes;) {
      const size_t more = std::min(filled, static_cast<size_t>(bytes) - filled);
      std::memcpy(data + filled, data, more);
      filled += more;
    }
  }
  stores_[slot] = store;
  return CreateResult{slot + 1, CreateFailure::kNoMemory};
}

void StoreSet::GetRecord(int handle, int64_t index, uint8_t* buffer) const {
  const Store& store = StoreOf(handle);
  std::memcpy(buffer, RecordBytes(handle, index), static_cast<size_t>(store.recordLength));
}

void StoreSet::PutRecord(int handle, int64_t index, const uint8_t* buffer) {
  const Store& store = StoreOf(handle);
  std::memmove(RecordBytes(handle, index), buffer, static_cast<size_t>(store.recordLength));
}

namespace {

// What every search opens with: the key made ready for the store's records
// and its range clamped to the store. False when the key does not fit the
// records (or, with `textOnly`, is not text) or the range is empty: then
// nothing can match.
bool PrepareSearch(const KeySpec& key, int32_t recordLength, int64_t elementCount, bool textOnly,
                   KeyComparer& comparer, int64_t& lo, int64_t& hi) {
  if (!MakeComparer(key, recordLength, comparer) || (textOnly && !comparer.text)) return false;
  return ClampRange(key.first, key.last, elementCount, lo, hi);
}

}  // namespace

std::optional<int32_t> StoreSet::FindRecord(int handle, const uint8_t* keyRecord, const KeySpec& key) const {
  const Store& store = StoreOf(handle);
  KeyComparer comparer;
  int64_t lo = 0;
  int64_t hi = 0;
  if (keyRecord == nullptr || !PrepareSearch(key, store.recordLength, store.elementCount, false, comparer, lo, hi))
    return std::nullopt;
  for (int64_t i = lo; i <= hi; ++i) {
    if (comparer.CompareAscending(store.At(i), keyRecord) == 0) return static_cast<int32_t>(i);
  }
  return std::nullopt;
}

std::optional<int32_t> StoreSet::FindSortedRecord(int handle, const uint8_t* keyRecord,
                                                  const KeySpec& key) const {
  const Store& store = StoreOf(handle);
  KeyComparer comparer;
  int64_t lo = 0;
  int64_t hi = 0;
  if (keyRecord == nullptr || !PrepareSearch(key, store.recordLength, store.elementCount, false, comparer, lo, hi))
    return std::nullopt;
  // The first element not before the key; equal keys lie together from there.
  int64_t count = hi - lo + 1;
  while (count > 0) {
    const int64_t half = count / 2;
    if (comparer.Compare(store.At(lo + half), keyRecord) < 0) {
      lo += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  if (lo <= hi && comparer.CompareAscending(store.At(lo), keyRecord) == 0) return static_cast<int32_t>(lo);
  return std::nullopt;
}

std::optional<int32_t> StoreSet::FindPrefix(int handle, const std::string& prefix, const KeySpec& key) const {
  const Store& store = StoreOf(handle);
  KeyComparer comparer;
  int64_t lo = 0;
  int64_t hi = 0;
  if (!PrepareSearch(key, store.recordLength, store.elementCount, true, comparer, lo, hi)) return std::nullopt;
  const auto* wanted = reinterpret_cast<const uint8_t*>(prefix.data());
  const auto length = static_cast<int32_t>(prefix.size());
  for (int64_t i = lo; i <= hi; ++i)
    if (comparer.ComparePrefix(store.At(i), wanted, length) == 0) return static_cast<int32_t>(i);
  return std::nullopt;
}

bool StoreSet::BeginsWith(int handle, int64_t index, const std::string& prefix, const KeySpec& key) const {
  const Store& store = StoreOf(handle);
  KeyComparer comparer;
  if (!MakeComparer(key, store.recordLength, comparer) || !comparer.text) return false;
  return comparer.ComparePrefix(RecordBytes(handle, index), reinterpret_cast<const uint8_t*>(prefix.data()),
                                static_cast<int32_t>(prefix.size())) == 0;
}

SortResult StoreSet::SortRecords(int handle, const KeySpec& key) {
  Store& store = StoreOf(handle);
  KeyComparer comparer;
  if (!MakeComparer(key, store.recordLength, comparer)) return SortResult::kUnsuitable;
  int64_t lo = 0;
  int64_t hi = 0;
  if (!ClampRange(key.first, key.last, store.elementCount, lo, hi)) return SortResult::kBoundsError;
  if (hi == lo) return SortResult::kSorted;

  const size_t count = static_cast<size_t>(hi - lo + 1);
  const size_t room = std::min(count, kScratchItems);
  SortWorkspace workspace(memory_, SortTables::Bytes(count, room, true), SortTables::Bytes(count, room, false),
                          store.recordLength);
  if (!workspace.Usable()) return SortResult::kNoMemory;
  SortElements(store.data, store.recordLength, comparer, lo, hi,
               SortTables(workspace.Items(), count, room, workspace.Full()), workspace.Items());
  PermuteRecords(store.data, store.recordLength, lo, hi, workspace.Items(), workspace.Held());
  return SortResult::kSorted;
}

bool StoreSet::PlaceByNumber(int handle, const KeySpec& key) {
  Store& store = StoreOf(handle);
  KeyComparer comparer;
  if (!MakeComparer(key, store.recordLength, comparer) || comparer.text || comparer.descending) return false;
  int64_t lo = 0;
  int64_t hi = 0;
  if (!ClampRange(key.first, key.last, store.elementCount, lo, hi)) return false;
  const size_t sources = static_cast<size_t>(hi - lo + 1) * sizeof(uint32_t);
  SortWorkspace workspace(memory_, sources, sources, store.recordLength);
  if (!workspace.Usable()) return false;
  // sourceOf[p - lo]: the element whose key is p, found in one look at each.
  // Element numbers are below 2^32 - 1, as a store holds 4 GiB at most.
  auto* const sourceOf = reinterpret_cast<uint32_t*>(workspace.Items());
  constexpr uint32_t kNoSource = ~uint32_t{0};
  std::fill(sourceOf, sourceOf + (hi - lo + 1), kNoSource);
  for (int64_t e = lo; e <= hi; ++e) {
    const int64_t number = KeyComparer::ReadSigned(store.At(e) + comparer.offset, comparer.length);
    if (number < lo || number > hi || sourceOf[number - lo] != kNoSource) return false;
    sourceOf[number - lo] = static_cast<uint32_t>(e);
  }
  PermuteRecords(store.data, store.recordLength, lo, hi, workspace.Items(), workspace.Held());
  return true;
}

RemoveResult StoreSet::RemoveRecords(int handle, int32_t first, int32_t last, int32_t n) {
  Store& store = StoreOf(handle);
  int64_t lo = 0;
  int64_t hi = 0;
  if (!ClampRange(first, last, store.elementCount, lo, hi)) return RemoveResult::kNothingToMove;
  int64_t count = n;
  if (lo + count > hi) count = hi - lo;
  if (count <= 0) return RemoveResult::kNothingToMove;
  const size_t size = static_cast<size_t>(store.recordLength);
  // One block move, ending as copying the later elements down one by one
  // from the first would.
  std::memmove(store.At(lo), store.At(lo + count), static_cast<size_t>(hi - lo - count + 1) * size);
  return RemoveResult::kRemoved;
}

int64_t StoreSet::StoreElementCount(int handle) const { return StoreOf(handle).elementCount; }

int32_t StoreSet::RecordLength(int handle) const { return StoreOf(handle).recordLength; }

void StoreSet::GetName(int handle, int64_t index, NameRecord& record) const {
  assert(RecordLength(handle) == kNameRecordSize);
  DecodeNameRecord(RecordBytes(handle, index), record);
}

void StoreSet::PutName(int handle, int64_t index, const NameRecord& record) {
  assert(RecordLength(handle) == kNameRecordSize);
  EncodeNameRecord(record, RecordBytes(handle, index));
}

// --- Creating the run's name store ---------------------------------------

namespace {

constexpr int32_t kConventionalNameCapacity = 8500;

// Who to ask when a table is too large for the program.
constexpr const char* kMakerContactLines[] = {
    "  Quillomatic support,",
    "  the name table cleaner for PAF.",
};

}  // namespace

CreateResult CreateNameStore(StoreSet& stores, int32_t nameCount, std::vector<std::string>& messageLines) {
  messageLines.clear();
  const uint8_t blank[kNameRecordSize] = {};
  const int64_t elements = static_cast<int64_t>(nameCount) + 1;
  const CreateResult expanded = stores.CreateStore(elements, kNameRecordSize, Placement::kExpanded, blank);
  if (expanded.Made()) return expanded;
  const CreateResult result = stores.CreateStore(elements, kNameRecordSize, Placement::kConventional, blank);
  if (result.Made()) return result;

  messageLines.push_back("An error occurred while creating the array for names.");
  if (result.failure == CreateFailure::kNoMemory) {
    messageLines.push_back("Error was lack of memory.");
    messageLines.push_back("");
    if (nameCount > kConventionalNameCapacity) {
      messageLines.push_back("You have too many names in the NAME2.DAT file for Quillomatic!");
      messageLines.push_back("Contact the author for help:");
      messageLines.push_back("");
      for (const char* line : kMakerContactLines) messageLines.push_back(line);
    } else {
      messageLines.push_back("You did not have sufficient memory for Quillomatic to load all your names.");
      messageLines.push_back("In 640K of RAM, you should be able to handle approximately 8500 names.");
      messageLines.push_back("You need to made more memory available to Quillomatic.");
      messageLines.push_back("Remove TSR's or other programs from memory and run again.");
    }
  } else {
    messageLines.push_back("Error was" + std::to_string(static_cast<int>(result.failure)));
  }
  return result;
}

}  // namespace quillo
