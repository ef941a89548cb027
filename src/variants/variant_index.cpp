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

// Whether two sorted lists of keys share one.
bool KeysMeet(const uint32_t* a, size_t aCount, const uint32_t* b, size_t bCount) {
  size_t i = 0, j = 0;
  while (i < aCount && j < bCount) {
    if (a[i] == b[j]) return true;
    if (a[i] < b[j]) ++i;
    else ++j;
  }
  return false;
}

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
  // when it is looked at.
  {
    std::vector<uint32_t> shared(soundKeys_);
    std::sort(shared.begin(), shared.end());
    size_t kept = 0;
    for (size_t i = 0; i < shared.size();) {
      size_t end = i + 1;
      while (end < shared.size() && shared[end] == shared[i]) ++end;
      if (end - i >= 2) shared[kept++] = shared[i];  // one name holds a key once
      i = end;
    }
    shared.resize(kept);
    size_t key = 0;
    for (int32_t k = 1; k <= nameCount_; ++k) {
      for (uint8_t i = 0; i < keyCounts_[static_cast<size_t>(k)]; ++i, ++key)
        if (std::binary_search(shared.begin(), shared.end(), soundKeys_[key]))
          mayLookAlike_[static_cast<size_t>(k)] = 1;
    }
  }

  // Equal folded texts; and one edit apart: a letter changed leaves both
  // texts equal without the letter at the same place; one added, the
  // longer without it equal to the shorter; neighbours swapped, the one
  // with them swapped back equal to the other. One place at a time.
  std::vector<uint64_t> whole;
  whole.reserve(static_cast<size_t>(nameCount_));
  size_t longest = 0;
  {
    size_t text = 0;
    for (int32_t k = 1; k <= nameCount_; ++k) {
      const size_t length = textLengths_[static_cast<size_t>(k)];
      if (length != 0) whole.push_back(Tagged(TextHash(texts_.data() + text, length, kNone, kNone), k));
      text += length;
      longest = std::max(longest, length);
    }
  }
  std::sort(whole.begin(), whole.end());
  auto markRuns = [&](const std::vector<uint64_t>& sorted) {
    for (size_t i = 0; i < sorted.size();) {
      size_t end = i + 1;
      while (end < sorted.size() && HashOf(sorted[end]) == HashOf(sorted[i])) ++end;
      for (size_t x = i; x < end; ++x)
        for (size_t y = x + 1; y < end; ++y) mark(NameOf(sorted[x]), NameOf(sorted[y]));
      i = end;
    }
  };
  // Where each top 12 bits of a hash begin in `whole`: a probe reads a
  // few dozen entries at most instead of searching them all, and the table
  // stays small beside the index at its fullest.
  constexpr int kStartShift = 20;
  std::vector<uint32_t> starts((size_t{1} << (32 - kStartShift)) + 1, 0);
  for (uint64_t t : whole) ++starts[(HashOf(t) >> kStartShift) + 1];
  for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  auto markInWhole = [&](uint32_t hash, int32_t k) {
    const uint32_t end = starts[(hash >> kStartShift) + 1];
    for (uint32_t i = starts[hash >> kStartShift]; i < end; ++i)
      if (HashOf(whole[i]) == hash) mark(k, NameOf(whole[i]));
  };
  markRuns(whole);

  // A letter changed leaves two texts of one length, so the hashes of one
  // place are sorted a quarter of the lengths at a time: the list holds
  // about a quarter of the names, not all of them, at the index's fullest.
  constexpr size_t kLengthParts = 4;
  size_t partSize[kLengthParts] = {};
  for (int32_t k = 1; k <= nameCount_; ++k) ++partSize[textLengths_[static_cast<size_t>(k)] % kLengthParts];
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
  // Every name in turn, its place in the index followed along.
  size_t text = 0, key = 0;
  Shape other;
  for (int32_t j = 1; j <= nameCount_; text += textLengths_[static_cast<size_t>(j)],
               key += keyCounts_[static_cast<size_t>(j)], ++j) {
    if (j == k) continue;
    other.k = j;
    other.view = ShapeView{};
    const size_t length = textLengths_[static_cast<size_t>(j)];
    if (!renamed_.empty()) {
      other = ShapeOf(j);
    } else if (length != 0) {
      // Texts more than one letter longer or shorter look alike only by
      // their sound: most names are passed over on their keys alone.
      const size_t near = subject.view.folded.size();
      if ((length > near + 1 || length + 1 < near) &&
          !KeysMeet(subject.view.keys, subject.view.keyCount, soundKeys_.data() + key, keyCounts_[static_cast<size_t>(j)]))
        continue;
      other.view.excluded = false;
      other.view.folded = std::string_view(texts_).substr(text, length);
      other.view.keys = soundKeys_.data() + key;
      other.view.keyCount = keyCounts_[static_cast<size_t>(j)];
    }
    const int edits = Compare(subject, other);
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
         keyBlocks_.capacity() * sizeof(uint32_t) + mayLookAlike_.capacity();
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
