// The index of look-alikes over a sorted name store: each name described
// once, and for every name whether it may have a look-alike, found without
// comparing every name with every other.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "variants/look_alike_shape.h"

namespace quillo {

struct VariantIndex::Entry {
  uint32_t textStart = 0;
  uint32_t keyStart = 0;
  uint32_t numerals = 0;
  uint8_t textLength = 0;
  uint8_t keyCount = 0;
  uint8_t letters = 0;
  uint8_t words = 0;
  bool excluded = true;
};

namespace {

uint32_t TextHash(const char* text, size_t length, size_t skip) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < length; ++i) {
    if (i == skip) continue;
    hash ^= static_cast<uint8_t>(text[i]);
    hash *= 16777619u;
  }
  return hash;
}

constexpr size_t kNoSkip = std::numeric_limits<size_t>::max();

// A hash and a name in one number, so that sorting them sorts by the hash.
uint64_t Tagged(uint32_t hash, int32_t k) { return (static_cast<uint64_t>(hash) << 32) | static_cast<uint32_t>(k); }
uint32_t HashOf(uint64_t tagged) { return static_cast<uint32_t>(tagged >> 32); }
int32_t NameOf(uint64_t tagged) { return static_cast<int32_t>(tagged & 0xFFFFFFFFu); }

// Sorts tagged names by their hash alone (the order within a hash does not
// matter), two passes of 16 bits: several times faster than a comparison
// sort on the many lists the index sorts while it is made.
void SortByHash(std::vector<uint64_t>& tagged, std::vector<uint64_t>& scratch) {
  scratch.resize(tagged.size());
  for (int shift = 32; shift < 64; shift += 16) {
    std::vector<uint32_t> counts(65537, 0);
    for (uint64_t t : tagged) ++counts[((t >> shift) & 0xFFFF) + 1];
    for (size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
    for (uint64_t t : tagged) scratch[counts[(t >> shift) & 0xFFFF]++] = t;
    tagged.swap(scratch);
  }
}

int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

VariantIndex::VariantIndex(const StoreSet& stores, int store, int32_t nameCount)
    : stores_(stores), store_(store), nameCount_(std::max<int32_t>(nameCount, 0)) {
  entries_.resize(static_cast<size_t>(nameCount_) + 1);
  texts_.reserve(static_cast<size_t>(nameCount_) * 10);
  soundKeys_.reserve(static_cast<size_t>(nameCount_) * 2);
  for (int32_t k = 1; k <= nameCount_; ++k) Describe(k);
  mayLookAlike_.assign(static_cast<size_t>(nameCount_) + 1, 0);
  FindMayLookAlike();
}

VariantIndex::~VariantIndex() = default;

void VariantIndex::Describe(int32_t k) {
  Entry& entry = entries_[static_cast<size_t>(k)];
  entry = Entry{};
  const uint8_t* bytes = stores_.RecordBytes(store_, k);
  if (!bytes) return;
  const NameShape shape = DescribeName(std::string(reinterpret_cast<const char*>(bytes), kNameLength));
  if (shape.excluded || shape.folded.size() > 255) return;
  entry.excluded = false;
  entry.textStart = static_cast<uint32_t>(texts_.size());
  entry.textLength = static_cast<uint8_t>(shape.folded.size());
  texts_ += shape.folded;
  entry.keyStart = static_cast<uint32_t>(soundKeys_.size());
  entry.keyCount = static_cast<uint8_t>(shape.soundKeys.size());
  soundKeys_.insert(soundKeys_.end(), shape.soundKeys.begin(), shape.soundKeys.end());
  entry.numerals = shape.numerals;
  entry.letters = shape.letters;
  entry.words = shape.words;
}

int VariantIndex::Compare(int32_t a, int32_t b) const {
  auto view = [this](int32_t k) {
    const Entry& e = entries_[static_cast<size_t>(k)];
    ShapeView v;
    v.excluded = e.excluded;
    if (e.excluded) return v;
    v.folded = std::string_view(texts_).substr(e.textStart, e.textLength);
    v.letters = e.letters;
    v.words = e.words;
    v.numerals = e.numerals;
    v.keys = soundKeys_.data() + e.keyStart;
    v.keyCount = e.keyCount;
    return v;
  };
  return CompareShapes(view(a), view(b));
}

void VariantIndex::FindMayLookAlike() {
  auto mark = [this](int32_t a, int32_t b) {
    if (a == b || Compare(a, b) < 0) return;
    mayLookAlike_[static_cast<size_t>(a)] = 1;
    mayLookAlike_[static_cast<size_t>(b)] = 1;
  };
  // Pairs within each run of equal hashes of a sorted list.
  auto markRuns = [&](const std::vector<uint64_t>& sorted) {
    for (size_t i = 0; i < sorted.size();) {
      size_t end = i + 1;
      while (end < sorted.size() && HashOf(sorted[end]) == HashOf(sorted[i])) ++end;
      for (size_t x = i; x < end; ++x)
        for (size_t y = x + 1; y < end; ++y) mark(NameOf(sorted[x]), NameOf(sorted[y]));
      i = end;
    }
  };
  auto markMatches = [&](uint64_t probe, const std::vector<uint64_t>& sorted) {
    const uint32_t hash = HashOf(probe);
    auto it = std::lower_bound(sorted.begin(), sorted.end(), hash,
                               [](uint64_t t, uint32_t h) { return HashOf(t) < h; });
    for (; it != sorted.end() && HashOf(*it) == hash; ++it)
      mark(NameOf(probe), NameOf(*it));
  };

  // Equal folded texts, and the full texts the one-edit pass meets below.
  std::vector<uint64_t> whole;
  size_t longest = 0;
  for (int32_t k = 1; k <= nameCount_; ++k) {
    const Entry& e = entries_[static_cast<size_t>(k)];
    if (e.excluded) continue;
    whole.push_back(Tagged(TextHash(texts_.data() + e.textStart, e.textLength, kNoSkip), k));
    longest = std::max<size_t>(longest, e.textLength);
  }
  std::vector<uint64_t> scratch;
  SortByHash(whole, scratch);
  markRuns(whole);

  // Words that sound alike: names that share a key all look alike, so a run
  // is marked without comparing its names with each other.
  {
    std::vector<uint64_t> sounds;
    for (int32_t k = 1; k <= nameCount_; ++k) {
      const Entry& e = entries_[static_cast<size_t>(k)];
      if (e.excluded) continue;
      for (uint8_t i = 0; i < e.keyCount; ++i) sounds.push_back(Tagged(soundKeys_[e.keyStart + i], k));
    }
    SortByHash(sounds, scratch);
    for (size_t i = 0; i < sounds.size();) {
      size_t end = i + 1;
      while (end < sounds.size() && HashOf(sounds[end]) == HashOf(sounds[i])) ++end;
      bool several = false;
      for (size_t x = i + 1; x < end && !several; ++x) several = NameOf(sounds[x]) != NameOf(sounds[i]);
      if (several) {
        // A hash shared by chance would mark names that do not look alike;
        // a name marked so is passed over when it is looked at.
        for (size_t x = i; x < end; ++x) mayLookAlike_[static_cast<size_t>(NameOf(sounds[x]))] = 1;
      }
      i = end;
    }
  }

  // One edit apart: a letter changed leaves both texts equal without the
  // letter at the same place; one added, the longer without it equal to the
  // shorter; neighbours swapped, one without its i-th letter equal to the
  // other without its (i-1)-th. One place at a time, two places kept.
  std::vector<uint64_t> previous, current;
  for (size_t place = 0; place < longest; ++place) {
    current.clear();
    for (int32_t k = 1; k <= nameCount_; ++k) {
      const Entry& e = entries_[static_cast<size_t>(k)];
      if (e.excluded || e.letters < kLettersForOneEdit || e.textLength <= place) continue;
      current.push_back(Tagged(TextHash(texts_.data() + e.textStart, e.textLength, place), k));
    }
    SortByHash(current, scratch);
    markRuns(current);
    for (uint64_t probe : current) {
      markMatches(probe, whole);
      if (!previous.empty()) markMatches(probe, previous);
    }
    std::swap(previous, current);
  }
}

bool VariantIndex::Usable(int32_t k) const {
  const uint8_t* bytes = stores_.RecordBytes(store_, k);
  if (!bytes) return false;
  const int32_t uses = ReadInt32(bytes + kUseCountOffset);
  const int16_t mark = static_cast<int16_t>(bytes[kMarkOffset] | bytes[kMarkOffset + 1] << 8);
  return uses > 0 && mark != -1;
}

std::vector<LookAlike> VariantIndex::LookAlikesOf(int32_t k, size_t limit, bool usableOnly) const {
  std::vector<std::tuple<int, int64_t, int32_t>> found;  // edits, minus uses, position
  if (k < 1 || k > nameCount_ || entries_[static_cast<size_t>(k)].excluded) return {};
  for (int32_t j = 1; j <= nameCount_; ++j) {
    if (j == k || entries_[static_cast<size_t>(j)].excluded) continue;
    const int edits = Compare(k, j);
    if (edits < 0 || (usableOnly && !Usable(j))) continue;
    const uint8_t* bytes = stores_.RecordBytes(store_, j);
    const int64_t uses = bytes ? std::abs(static_cast<int64_t>(ReadInt32(bytes + kUseCountOffset))) : 0;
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
  Describe(k);
  // Names that lost k as their look-alike keep their mark: it only says
  // "may", and each is checked when it is looked at.
  const std::vector<LookAlike> alike = LookAlikesOf(k, std::numeric_limits<size_t>::max());
  mayLookAlike_[static_cast<size_t>(k)] = alike.empty() ? 0 : 1;
  for (const LookAlike& other : alike) mayLookAlike_[static_cast<size_t>(other.item)] = 1;
}

size_t VariantIndex::HeldBytes() const {
  return entries_.capacity() * sizeof(Entry) + texts_.capacity() + soundKeys_.capacity() * sizeof(uint32_t) +
         mayLookAlike_.capacity();
}

std::vector<std::vector<int32_t>> LookAlikeGroups(const VariantIndex& index, const StoreSet& stores,
                                                  int store) {
  const int32_t count = index.NameCount();
  auto uses = [&](int32_t k) {
    const uint8_t* bytes = stores.RecordBytes(store, k);
    return bytes ? std::abs(static_cast<int64_t>(ReadInt32(bytes + kUseCountOffset))) : 0;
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
