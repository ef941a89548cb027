// Spelling variants: which names of the name table look alike, so that the
// user can merge one name typed several ways. Two names look alike when
//   - their folded texts are equal (case ignored, accented letters as their
//     base letters, punctuation dropped, blanks only between words), or
//   - their folded texts are one edit apart (a letter changed, added or
//     dropped, or two neighbouring letters swapped) and both have at least
//     four letters, or
//   - they have as many words and each word sounds like its partner by the
//     Daitch-Mokotoff Soundex;
// and never when they differ in a number or a Roman numeral (Henry VII and
// Henry VIII, Smith1 and Smith2 are different people's names).
// Everything here reads the name store and never writes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "names/names.h"

namespace quillo {

struct NameShape;

// The folded text of a name: letters a..z and digits, words separated by
// one blank, no blank at either end.
std::string FoldName(const std::string& text);

// The Daitch-Mokotoff codes of one folded word (its letters; other
// characters are passed over), six digits each as a number, the primary
// code first. A word sounds like another when their codes meet.
std::vector<uint32_t> DaitchMokotoffCodes(const std::string& word);

// The number of edits between two folded texts (letters changed, added,
// dropped, neighbours swapped).
int EditCount(const std::string& a, const std::string& b);

// The edits between two name texts when they look alike, else -1.
int LookAlikeEdits(const std::string& a, const std::string& b);

struct LookAlike {
  int32_t item = 0;   // store position
  int edits = 0;
};

// The look-alikes of every name in a sorted name store, found through an
// index made once. A name's look-alikes are read from the index and the
// store together, so marks and uses are always the store's own. The root
// name looks like no name.
class VariantIndex {
 public:
  // Reads names 1..nameCount of the store. Nothing is kept of the store but
  // the handle; a rename must be told with Rename.
  VariantIndex(const StoreSet& stores, int store, int32_t nameCount);
  ~VariantIndex();
  VariantIndex(const VariantIndex&) = delete;
  VariantIndex& operator=(const VariantIndex&) = delete;

  int32_t NameCount() const { return nameCount_; }

  // Up to `limit` look-alikes of name k, fewest edits first, then most
  // uses, then list order. `usableOnly`: only names that can take another's
  // uses (uses above 0, not marked for deletion or replacement).
  std::vector<LookAlike> LookAlikesOf(int32_t k, size_t limit, bool usableOnly = false) const;

  // May name k have a look-alike? False means it has none; true is checked
  // with LookAlikesOf. Found for every name at once when the index is made.
  bool MayLookAlike(int32_t k) const { return k >= 1 && k <= nameCount_ && mayLookAlike_[k] != 0; }

  // The next name after `from` (direction 1) or before it (-1) that can take
  // uses and has a look-alike that can; 0 when there is none.
  int32_t NextWithLookAlike(int32_t from, int direction) const;

  // Name k's text changed in the store (renamed in place).
  void Rename(int32_t k);

  // The bytes the index holds, for the benchmarks.
  size_t HeldBytes() const;

 private:
  struct Shape;
  // Names are described in blocks of this many, so that each needs only
  // two bytes of lengths and the blocks one start each.
  static constexpr int32_t kBlock = 64;

  // Names under a 32-bit hash (a folded text's, or a sound key), by the
  // hash's top bits, each entry the hash's low bits above the name's
  // position: a look-up reads the few entries of one start. A low-bit
  // match by chance only brings a name that is then compared.
  struct HashedNames {
    uint32_t nameBits = 1;          // bits of an entry that hold the name
    std::vector<uint32_t> entries;  // each start's sorted
    std::vector<uint32_t> starts;   // where each value of the top bits begins
    // When kept: one bit for each value of a hash's low bits that some entry
    // has, so that most looks for a hash no name has read one word.
    std::vector<uint64_t> seen;
    uint32_t seenMask = 0;
    template <typename EachHash>
    void Build(int32_t nameCount, bool keepSeen, EachHash&& eachHash);
    template <typename Found>
    void Find(uint32_t hash, Found&& found) const;
    // Calls found(first, end) for each run of entries alike in every bit
    // of their hash that is kept.
    template <typename Found>
    void ForEachRun(Found&& found) const;
    int32_t NameOf(uint32_t entry) const { return static_cast<int32_t>(entry & ((1u << nameBits) - 1)); }
  };

  void Describe(int32_t k, NameShape& shape) const;
  void HashNames();
  void FindMayLookAlike();
  // Every name that can look like `subject` (and a few that cannot): those
  // whose folded text is the subject's or one edit from it, and those that
  // share one of its sound keys.
  void CandidatesOf(const Shape& subject, std::vector<int32_t>& candidates) const;
  bool Usable(int32_t k) const;
  Shape ShapeOf(int32_t k) const;
  int Compare(int32_t a, int32_t b) const;  // edits, or -1
  int Compare(const Shape& a, const Shape& b) const;

  const StoreSet& stores_;
  int store_;
  int32_t nameCount_;
  // Each name's folded text and sound keys, one name after another: name
  // k's lie at the start of its block plus the lengths before it there.
  std::string texts_;
  std::vector<uint8_t> textLengths_;
  std::vector<uint32_t> textBlocks_;
  std::vector<uint32_t> soundKeys_;
  std::vector<uint8_t> keyCounts_;
  std::vector<uint32_t> keyBlocks_;
  std::vector<uint8_t> mayLookAlike_;
  HashedNames textHashes_;
  HashedNames soundHashes_;
  // The characters of the folded texts, those an edit can bring in.
  std::string alphabet_;
  // Names renamed since the index was made, described anew.
  std::vector<std::pair<int32_t, std::unique_ptr<NameShape>>> renamed_;
};

// Look-alike groups of a whole store, for reports: each name is in one group
// at most; a group is the most used name not yet grouped with those of its
// look-alikes not yet grouped, so it never chains one variant to the next.
// Groups of two or more, largest first (equal sizes: the group of the more
// used name first); each group most used first.
std::vector<std::vector<int32_t>> LookAlikeGroups(const VariantIndex& index, const StoreSet& stores,
                                                  int store);

}  // namespace quillo
