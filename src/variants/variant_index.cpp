// The index of look-alikes over a sorted name store: each name described
// once and kept small (its folded text and its sound keys), and for every
// name whether it may have a look-alike, found without comparing every name
// with every other.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "base/bytes.h"
#include "base/fnv.h"
#include "variants/look_alike_shape.h"

namespace quillo {

// A name as the comparisons see it, pointing into the index.
struct VariantIndex::Shape {
  ShapeView view;
  int32_t k = 0;
};

namespace {

uint32_t TextHash(const char* text, size_t length, size_t skip, size_t swapAt) {
  uint32_t hash = kFnv32OffsetBasis;
  for (size_t i = 0; i < length; ++i) {
    if (i == skip) continue;
    size_t at = i;
    if (i == swapAt) at = i + 1;
    else if (swapAt != std::numeric_limits<size_t>::max() && i == swapAt + 1) at = swapAt;
    hash = Fnv1aStep(hash, static_cast<uint8_t>(text[at]));
  }
  return hash;
}

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// A hash and a name in one number, so that sorting them sorts by the hash.
uint64_t Tagged(uint32_t hash, int32_t k) { return (static_cast<uint64_t>(hash) << 32) | static_cast<uint32_t>(k); }
uint32_t HashOf(uint64_t tagged) { return static_cast<uint32_t>(tagged >> 32); }
int32_t NameOf(uint64_t tagged) { return static_cast<int32_t>(tagged & 0xFFFFFFFFu); }

int32_t ReadInt32(const uint8_t* p) { return static_cast<int32_t>(ReadLittle32(p)); }

// Where each top 12 bits of a hash begin: a probe reads a few dozen
// entries at most, and the table stays small beside the index.
constexpr int kStartShift = 20;

}  // namespace

VariantIndex::VariantIndex(const StoreSet& stores, int store, int32_t nameCount)
    : stores_(stores), store_(store), nameCount_(std::max<int32_t>(nameCount, 0)) {
  const size_t count = static_cast<size_t>(nameCount_) + 1;
  textLengths_.assign(count, 0);
  keyCounts_.assign(count, 0);
  textBlocks_.reserve(count / kBlock + 1);
  keyBlocks_.reserve(count / kBlock + 1);
  // About ten letters and two keys a name: reserved so that growing seldom
  // holds two copies at once.
  texts_.reserve(count * 11);
  soundKeys_.reserve(count * 2);
  NameShape shape;
  for (int32_t k = 0; k <= nameCount_; ++k) {
    if (k % kBlock == 0) {
      textBlocks_.push_back(static_cast<uint32_t>(texts_.size()));
      keyBlocks_.push_back(static_cast<uint32_t>(soundKeys_.size()));
    }
    if (k == 0) continue;
    Describe(k, shape);
    if (shape.excluded) continue;
    textLengths_[static_cast<size_t>(k)] = static_cast<uint8_t>(shape.folded.size());
    texts_ += shape.folded;
    keyCounts_[static_cast<size_t>(k)] = static_cast<uint8_t>(shape.soundKeys.size());
    soundKeys_.insert(soundKeys_.end(), shape.soundKeys.begin(), shape.soundKeys.end());
  }
  texts_.shrink_to_fit();
  soundKeys_.shrink_to_fit();
  HashNames();
  mayLookAlike_.assign(count, 0);
  FindMayLookAlike();
}

VariantIndex::~VariantIndex() = default;

void VariantIndex::Describe(int32_t k, NameShape& shape) const {
  const uint8_t* bytes = stores_.RecordBytes(store_, k);
  shape = DescribeName(std::string(reinterpret_cast<const char*>(bytes), kNameLength));
  if (shape.folded.size() > 255) shape.excluded = true;
}

VariantIndex::Shape VariantIndex::ShapeOf(int32_t k) const {
  Shape shape;
  shape.k = k;
  for (const auto& [renamedK, renamed] : renamed_) {
    if (renamedK != k) continue;
    shape.view = ViewOf(*renamed);
    return shape;
  }
  const size_t at = static_cast<size_t>(k);
  if (textLengths_[at] == 0) return shape;  // excluded
  const size_t block = at / kBlock;
  size_t text = textBlocks_[block], key = keyBlocks_[block];
  for (size_t j = block * kBlock; j < at; ++j) {
    text += textLengths_[j];
    key += keyCounts_[j];
  }
  shape.view.excluded = false;
  shape.view.folded = std::string_view(texts_).substr(text, textLengths_[at]);
  shape.view.keys = soundKeys_.data() + key;
  shape.view.keyCount = keyCounts_[at];
  return shape;
}

// The numbers and numerals are worked out last, for the few pairs alike in
// every other way, from the texts in the store.
int VariantIndex::Compare(const Shape& a, const Shape& b) const {
  const int edits = CompareSpelling(a.view, b.view);
  if (edits < 0) return -1;
  auto numerals = [this](const Shape& s) {
    const uint8_t* bytes = stores_.RecordBytes(store_, s.k);
    return NumeralsOf(std::string(reinterpret_cast<const char*>(bytes), kNameLength), s.view.folded);
  };
  return numerals(a) == numerals(b) ? edits : -1;
}

int VariantIndex::Compare(int32_t a, int32_t b) const { return Compare(ShapeOf(a), ShapeOf(b)); }

// `eachHash(add)` calls add(hash, name) for every entry, the same each
// time it is called: once to count each start's entries, once to place
// them, so that no list of all of them at full width is ever held.
template <typename EachHash>
void VariantIndex::HashedNames::Build(int32_t nameCount, bool keepSeen, EachHash&& eachHash) {
  nameBits = 1;
  while (nameBits < 31 && (uint32_t{1} << nameBits) <= static_cast<uint32_t>(nameCount)) ++nameBits;
  // Eight bits an entry: about one look in eight for a missing hash goes on
  // to the entries.
  uint32_t seenBits = 64;
  while (keepSeen && seenBits < (uint32_t{1} << 30) && seenBits < static_cast<uint32_t>(nameCount) * 8u) seenBits <<= 1;
  seen.assign(keepSeen ? seenBits / 64 : 0, 0);
  seenMask = seenBits - 1;
  starts.assign((size_t{1} << (32 - kStartShift)) + 1, 0);
  eachHash([this](uint32_t hash, int32_t) {
    ++starts[(hash >> kStartShift) + 1];
    if (!seen.empty()) seen[(hash & seenMask) / 64] |= uint64_t{1} << (hash & 63);
  });
  for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  entries.assign(starts.back(), 0);
  std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
  eachHash([this, &next](uint32_t hash, int32_t k) {
    entries[next[hash >> kStartShift]++] = (hash << nameBits) | static_cast<uint32_t>(k);
  });
  for (size_t i = 0; i + 1 < starts.size(); ++i) std::sort(entries.begin() + starts[i], entries.begin() + starts[i + 1]);
}

template <typename Found>
void VariantIndex::HashedNames::Find(uint32_t hash, Found&& found) const {
  if (!seen.empty() && !(seen[(hash & seenMask) / 64] >> (hash & 63) & 1)) return;
  const uint32_t low = (hash << nameBits) >> nameBits;
  const uint32_t end = starts[(hash >> kStartShift) + 1];
  for (uint32_t i = starts[hash >> kStartShift]; i < end; ++i) {
    const uint32_t at = entries[i] >> nameBits;
    if (at == low) found(NameOf(entries[i]));
    else if (at > low) break;
  }
}

template <typename Found>
void VariantIndex::HashedNames::ForEachRun(Found&& found) const {
  for (size_t s = 0; s + 1 < starts.size(); ++s) {
    for (uint32_t i = starts[s]; i < starts[s + 1];) {
      uint32_t end = i + 1;
      while (end < starts[s + 1] && (entries[end] >> nameBits) == (entries[i] >> nameBits)) ++end;
      found(i, end);
      i = end;
    }
  }
}

void VariantIndex::HashNames() {
  bool present[256] = {};
  textHashes_.Build(nameCount_, true, [this, &present](auto&& add) {
    size_t text = 0;
    for (int32_t k = 1; k <= nameCount_; ++k) {
      const size_t length = textLengths_[static_cast<size_t>(k)];
      const char* folded = texts_.data() + text;
      text += length;
      if (length != 0) add(TextHash(folded, length, kNone, kNone), k);
      for (size_t i = 0; i < length; ++i) present[static_cast<uint8_t>(folded[i])] = true;
    }
  });
  soundHashes_.Build(nameCount_, false, [this](auto&& add) {
    size_t key = 0;
    for (int32_t k = 1; k <= nameCount_; ++k)
      for (uint8_t i = 0; i < keyCounts_[static_cast<size_t>(k)]; ++i, ++key) add(soundKeys_[key], k);
  });
  for (int c = 0; c < 256; ++c)
    if (present[c]) alphabet_.push_back(static_cast<char>(c));
}

void VariantIndex::FindMayLookAlike() {
  auto mark = [this](int32_t a, int32_t b) {
    if (a == b || (mayLookAlike_[static_cast<size_t>(a)] && mayLookAlike_[static_cast<size_t>(b)])) return;
    if (Compare(a, b) < 0) return;
    mayLookAlike_[static_cast<size_t>(a)] = 1;
    mayLookAlike_[static_cast<size_t>(b)] = 1;
  };

  // Words that sound alike: a key held by two names makes them look alike
  // (the key holds their count of words and their numbers), so the names
  // that hold a key some other name holds too are marked without comparing.
  // A key shared by chance marks a name that then turns out to have none
  // when it is looked at. One name holds a key once.
  soundHashes_.ForEachRun([this](uint32_t first, uint32_t end) {
    if (end - first < 2) return;
    for (uint32_t i = first; i < end; ++i)
      mayLookAlike_[static_cast<size_t>(soundHashes_.NameOf(soundHashes_.entries[i]))] = 1;
  });

  // Equal folded texts; and one edit apart: a letter changed leaves both
  // texts equal without the letter at the same place; one added, the
  // longer without it equal to the shorter; neighbours swapped, the one
  // with them swapped back equal to the other. One place at a time.
  auto markRuns = [&](const std::vector<uint64_t>& sorted) {
    for (size_t i = 0; i < sorted.size();) {
      size_t end = i + 1;
      while (end < sorted.size() && HashOf(sorted[end]) == HashOf(sorted[i])) ++end;
      for (size_t x = i; x < end; ++x)
        for (size_t y = x + 1; y < end; ++y) mark(NameOf(sorted[x]), NameOf(sorted[y]));
      i = end;
    }
  };
  auto markInWhole = [&](uint32_t hash, int32_t k) { textHashes_.Find(hash, [&](int32_t j) { mark(k, j); }); };
  textHashes_.ForEachRun([&](uint32_t first, uint32_t end) {
    for (uint32_t x = first; x < end; ++x)
      for (uint32_t y = x + 1; y < end; ++y)
        mark(textHashes_.NameOf(textHashes_.entries[x]), textHashes_.NameOf(textHashes_.entries[y]));
  });

  // A letter changed leaves two texts of one length, so the hashes of one
  // place are sorted a quarter of the lengths at a time: the list holds
  // about a quarter of the names, not all of them, at the index's fullest.
  size_t longest = 0;
  constexpr size_t kLengthParts = 4;
  size_t partSize[kLengthParts] = {};
  for (int32_t k = 1; k <= nameCount_; ++k) {
    const size_t length = textLengths_[static_cast<size_t>(k)];
    ++partSize[length % kLengthParts];
    longest = std::max(longest, length);
  }
  std::vector<uint64_t> current;
  current.reserve(*std::max_element(partSize, partSize + kLengthParts));
  for (size_t place = 0; place < longest; ++place) {
    for (size_t part = 0; part < kLengthParts; ++part) {
      current.clear();
      size_t text = 0;
      for (int32_t k = 1; k <= nameCount_; ++k) {
        const size_t length = textLengths_[static_cast<size_t>(k)];
        const char* folded = texts_.data() + text;
        text += length;
        if (length <= place || length % kLengthParts != part) continue;
        if (LetterCount(std::string_view(folded, length)) < kLettersForOneEdit) continue;
        const uint32_t dropped = TextHash(folded, length, place, kNone);
        current.push_back(Tagged(dropped, k));
        markInWhole(dropped, k);
        if (place + 1 < length && folded[place] != folded[place + 1])
          markInWhole(TextHash(folded, length, kNone, place), k);
      }
      std::sort(current.begin(), current.end());
      markRuns(current);
    }
  }
}

void VariantIndex::CandidatesOf(const Shape& subject, std::vector<int32_t>& candidates) const {
  auto add = [&candidates](int32_t j) { candidates.push_back(j); };
  const std::string_view text = subject.view.folded;
  const size_t length = text.size();
  // The hash of each text one edit away is the hash of the subject's
  // first i characters, then what the edit puts there, then the rest.
  std::vector<uint32_t> prefix(length + 1);
  prefix[0] = kFnv32OffsetBasis;
  for (size_t i = 0; i < length; ++i) prefix[i + 1] = Fnv1aStep(prefix[i], static_cast<uint8_t>(text[i]));
  auto rest = [&](uint32_t hash, size_t from) {
    for (size_t i = from; i < length; ++i) hash = Fnv1aStep(hash, static_cast<uint8_t>(text[i]));
    return hash;
  };
  auto step = [](uint32_t hash, char c) { return Fnv1aStep(hash, static_cast<uint8_t>(c)); };
  textHashes_.Find(prefix[length], add);
  if (LetterCount(text) >= kLettersForOneEdit) {
    for (size_t i = 0; i < length; ++i) {
      // Dropping any one of a run of equal characters gives one text.
      if (i == 0 || text[i] != text[i - 1]) textHashes_.Find(rest(prefix[i], i + 1), add);
      if (i + 1 < length && text[i] != text[i + 1])
        textHashes_.Find(rest(step(step(prefix[i], text[i + 1]), text[i]), i + 2), add);
      for (char c : alphabet_)
        if (c != text[i]) textHashes_.Find(rest(step(prefix[i], c), i + 1), add);
    }
    for (size_t i = 0; i <= length; ++i)
      for (char c : alphabet_)
        if (i == 0 || text[i - 1] != c) textHashes_.Find(rest(step(prefix[i], c), i), add);
  }
  for (size_t i = 0; i < subject.view.keyCount; ++i) soundHashes_.Find(subject.view.keys[i], add);
  // The tables hold the texts the index was made with.
  for (const auto& renamed : renamed_) candidates.push_back(renamed.first);
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
}

bool VariantIndex::Usable(int32_t k) const {
  const uint8_t* bytes = stores_.RecordBytes(store_, k);
  const int32_t uses = ReadInt32(bytes + kUseCountOffset);
  const int16_t mark = static_cast<int16_t>(ReadLittle16(bytes + kMarkOffset));
  return uses > 0 && mark != -1;
}

std::vector<LookAlike> VariantIndex::LookAlikesOf(int32_t k, size_t limit, bool usableOnly) const {
  std::vector<std::tuple<int, int64_t, int32_t>> found;  // edits, minus uses, position
  if (k < 1 || k > nameCount_) return {};
  const Shape subject = ShapeOf(k);
  if (subject.view.excluded) return {};
  std::vector<int32_t> candidates;
  CandidatesOf(subject, candidates);
  for (int32_t j : candidates) {
    if (j == k) continue;
    const int edits = Compare(subject, ShapeOf(j));
    if (edits < 0 || (usableOnly && !Usable(j))) continue;
    const uint8_t* bytes = stores_.RecordBytes(store_, j);
    const int64_t uses = std::abs(static_cast<int64_t>(ReadInt32(bytes + kUseCountOffset)));
    found.emplace_back(edits, -uses, j);
  }
  std::sort(found.begin(), found.end());
  if (found.size() > limit) found.resize(limit);
  std::vector<LookAlike> result;
  result.reserve(found.size());
  for (const auto& [edits, uses, j] : found) result.push_back({j, edits});
  return result;
}

int32_t VariantIndex::NextWithLookAlike(int32_t from, int direction) const {
  const int step = direction < 0 ? -1 : 1;
  for (int32_t k = from + step; k >= 1 && k <= nameCount_; k += step)
    if (mayLookAlike_[static_cast<size_t>(k)] && Usable(k) && !LookAlikesOf(k, 1, true).empty()) return k;
  return 0;
}

void VariantIndex::Rename(int32_t k) {
  if (k < 1 || k > nameCount_) return;
  auto shape = std::make_unique<NameShape>();
  Describe(k, *shape);
  auto it = std::find_if(renamed_.begin(), renamed_.end(), [k](const auto& r) { return r.first == k; });
  if (it != renamed_.end()) it->second = std::move(shape);
  else renamed_.emplace_back(k, std::move(shape));
  // Names that lost k as their look-alike keep their mark: it only says
  // "may", and each is checked when it is looked at.
  const std::vector<LookAlike> alike = LookAlikesOf(k, std::numeric_limits<size_t>::max());
  mayLookAlike_[static_cast<size_t>(k)] = alike.empty() ? 0 : 1;
  for (const LookAlike& other : alike) mayLookAlike_[static_cast<size_t>(other.item)] = 1;
}

size_t VariantIndex::HeldBytes() const {
  return texts_.capacity() + textLengths_.capacity() + textBlocks_.capacity() * sizeof(uint32_t) +
         soundKeys_.capacity() * sizeof(uint32_t) + keyCounts_.capacity() +
         keyBlocks_.capacity() * sizeof(uint32_t) + mayLookAlike_.capacity() +
         (textHashes_.entries.capacity() + soundHashes_.entries.capacity() + textHashes_.starts.capacity() +
          soundHashes_.starts.capacity()) * sizeof(uint32_t) +
         (textHashes_.seen.capacity() + soundHashes_.seen.capacity()) * sizeof(uint64_t) + alphabet_.capacity();
}

std::vector<std::vector<int32_t>> LookAlikeGroups(const VariantIndex& index, const StoreSet& stores,
                                                  int store) {
  const int32_t count = index.NameCount();
  auto uses = [&](int32_t k) {
    const uint8_t* bytes = stores.RecordBytes(store, k);
    return std::abs(static_cast<int64_t>(ReadInt32(bytes + kUseCountOffset)));
  };
  std::vector<int32_t> order;
  for (int32_t k = 1; k <= count; ++k)
    if (index.MayLookAlike(k)) order.push_back(k);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return uses(a) > uses(b); });
  std::vector<uint8_t> grouped(static_cast<size_t>(count) + 1, 0);
  std::vector<std::vector<int32_t>> groups;
  for (int32_t head : order) {
    if (grouped[static_cast<size_t>(head)]) continue;
    std::vector<int32_t> group{head};
    for (const LookAlike& other : index.LookAlikesOf(head, std::numeric_limits<size_t>::max()))
      if (!grouped[static_cast<size_t>(other.item)]) group.push_back(other.item);
    if (group.size() < 2) continue;
    for (int32_t k : group) grouped[static_cast<size_t>(k)] = 1;
    std::stable_sort(group.begin() + 1, group.end(), [&](int32_t a, int32_t b) { return uses(a) > uses(b); });
    groups.push_back(std::move(group));
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return groups;
}

}  // namespace quillo
