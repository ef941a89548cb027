// Rewriting the individual and marriage files, rebuilding the name table and
// swapping the new files into place.
#include "rewrite/rewrite.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/bytes.h"
#include "base/permute.h"
#include "rewrite/swap_record.h"
#include "ui/ui.h"

namespace quillo {

namespace {

constexpr const char* kUnchangedLine = "NAME2.DAT, INDIV2.DAT and MARR2.DAT have not been changed.";

// The run state keeps each file's digests in the order of kSwapFiles.
static_assert(kSwapFiles[kNamesAt].datName == kNameFile && kSwapFiles[kIndividualsAt].datName == kIndividualFile &&
              kSwapFiles[kMarriagesAt].datName == kMarriageFile);

int32_t ReadInt32(const uint8_t* bytes) { return static_cast<int32_t>(ReadLittle32(bytes)); }

void WriteInt32(int32_t value, uint8_t* bytes) { WriteLittle32(static_cast<uint32_t>(value), bytes); }

// Raw 38-byte name records are used in the loops over the whole store, so a
// 65535-name table costs no allocation per record.
using RawName = uint8_t[kNameRecordSize];

int32_t UseCountOf(const uint8_t* record) { return ReadInt32(record + kUseCountOffset); }
int32_t NewNumberOf(const uint8_t* record) { return ReadInt32(record + kNewNumberOffset); }
int32_t LeftLinkOf(const uint8_t* record) { return ReadInt32(record + kLeftLinkOffset); }
int32_t RightLinkOf(const uint8_t* record) { return ReadInt32(record + kRightLinkOffset); }

bool IsRootText(const uint8_t* record) {
  return IsRootName(std::string(reinterpret_cast<const char*>(record + kNameOffset), kNameLength));
}

// A name with uses stays. A name used nowhere stays only when it is the root:
// other records whose text is NAME are ordinary names, and one that was
// replaced by the root carries newNumber 1 without being it.
bool IsKept(const uint8_t* record) {
  if (UseCountOf(record) > 0) return true;
  return NewNumberOf(record) == 1 && IsRootText(record);
}

PhaseResult FailBeforeSwap(RunState& run, const std::string& line) {
  return ShowFailure(run, {line, kUnchangedLine});
}

// A PAF file another program changed since loading read it: the new files
// were made from what it held then, so none of them may take its place.
// They are removed and the run ends with nothing moved.
PhaseResult StopForChangedFile(RunState& run, const char* fileName) {
  DosFiles& files = run.Files();
  CloseUnforcedNew(run);
  for (const SwapFile& file : kSwapFiles) {
    const std::string path = run.PathOf(file.newName);
    if (files.FileExists(path)) files.Delete(path);
  }
  return ShowChangedMeanwhile(run, fileName);
}

// The proof that a PAF file is, byte for byte, what loading read: the
// digest taken now (or by the rewrite) the one loading took and, with
// `examined`, the file itself unchanged since (the directory is asked about
// by the caller). False with the run's ending in `ending` when it does not
// hold or cannot be made. A run state made up for a phase alone has no
// loading digests and nothing to prove.
bool ProvenAsLoaded(RunState& run, int at, const FileDigest& digest, bool examined, PhaseResult& ending) {
  const FileRead& read = run.datRead[at];
  if (!read.taken) return true;
  const char* fileName = kSwapFiles[at].datName;
  bool same = read.digest == digest;
  if (same && examined && CheckFileAsRead(run, at, fileName, same) < 0) {
    ending = FailBeforeSwap(run, DescribeFileFailure(run, "examine", fileName));
    return false;
  }
  if (!same) ending = StopForChangedFile(run, fileName);
  return same;
}

// Whether the locked directory is still the one the user chose, asked once
// where files are about to be written or moved; false with the run's ending,
// which names `fileName`, the file about to be read or moved.
bool StillChosen(RunState& run, const char* fileName, PhaseResult& ending) {
  bool same = false;
  if (CheckStillChosen(run, same) < 0) {
    ending = FailBeforeSwap(run, DescribeFileFailure(run, "examine", ""));
    return false;
  }
  if (!same) ending = StopForChangedFile(run, fileName);
  return same;
}

std::string ShortReadLine(const std::string& path, int32_t dataRecord, int32_t count) {
  if (dataRecord == 0) return "Could not read " + path + ": the file ends before its header.";
  return "Could not read " + path + ": the file ends before record " + std::to_string(dataRecord) +
         " of the " + std::to_string(count) + " its header announces.";
}

// Where each file's old and new data are when the swap stopped at file
// `failed` (3 = after all of them); `moved` tells that its .DAT had already
// become .OLD.
std::vector<std::string> SwapStateLines(int failed, bool moved) {
  std::vector<std::string> lines;
  for (int f = 0; f < 3; ++f) {
    const SwapFile& file = kSwapFiles[f];
    const bool done = f < failed;
    const char* oldHolder = done || (f == failed && moved) ? file.oldName : file.datName;
    const char* newHolder = done ? file.datName : file.newName;
    lines.push_back(std::string("  ") + oldHolder + " holds the old data, " + newHolder + " the new.");
  }
  lines.push_back("The three files belong together: use all old ones or all new ones.");
  return lines;
}

// The command that takes the swap in the run's directory back, or completes it.
std::string RestoreCommand(RunState& run, bool finish) {
  return std::string("quillo-restore ") + (finish ? "--finish " : "") + run.Shown();
}

// One call of the link computation over the sorted positions lo..hi with the
// subtree's first name at r; `at` gives a position's record. Links hold
// newNumbers; a record whose links are both 0 is not yet in the tree.
template <class At>
void LinkSubtree(const At& at, int32_t r, int32_t lo, int32_t hi) {
  const int32_t leftMid = (r + lo) / 2;
  const int32_t rightMid = (hi + r) / 2;
  const uint8_t* left = at(leftMid);
  const uint8_t* right = at(rightMid);
  uint8_t* node = at(r);
  const bool takeLeft = leftMid != r && LeftLinkOf(left) == 0 && RightLinkOf(left) == 0;
  const bool takeRight = rightMid != r && LeftLinkOf(right) == 0 && RightLinkOf(right) == 0;
  // Both are decided before the node changes: a midpoint may be the node.
  if (takeLeft) WriteInt32(NewNumberOf(left), node + kLeftLinkOffset);
  if (takeRight) WriteInt32(NewNumberOf(right), node + kRightLinkOffset);
  if (takeLeft) LinkSubtree(at, leftMid, lo, r);
  if (takeRight) LinkSubtree(at, rightMid, r, hi);
}

}  // namespace

// --- Individuals and marriages -------------------------------------------

namespace {

// The new NameNumber of store element `value`, read in place.
uint16_t NewNumberAt(const StoreSet& stores, int nameStore, int32_t nameCount, uint32_t value) {
  if (value == 0 || value > static_cast<uint32_t>(nameCount)) return 0;
  return static_cast<uint16_t>(NewNumberOf(stores.RecordBytes(nameStore, value)));
}

// Maps the name numbers of individuals and marriages to the new ones. The
// new numbers are gathered once into a table of two bytes a name, small
// enough to stay in the processor's cache: looking each reference up in the
// name store, 38 bytes a name, waited on memory for most of the rewrite.
class NameNumberMap {
 public:
  NameNumberMap(const StoreSet& stores, int nameStore, int32_t nameCount) : numbers_(size_t{1} << 16, 0) {
    const int32_t last = std::min(nameCount, (1 << 16) - 1);
    if (last < 1) return;
    // The store's records lie one after the other in one block.
    const uint8_t* const first = stores.RecordBytes(nameStore, 1);
    for (int32_t k = 1; k <= last; ++k)
      numbers_[static_cast<size_t>(k)] =
          static_cast<uint16_t>(NewNumberOf(first + static_cast<size_t>(k - 1) * kNameRecordSize));
  }

  uint16_t operator()(uint16_t value) const { return numbers_[value]; }

 private:
  // By old NameNumber, an entry for every value a field can hold: 0 and
  // the numbers beyond the table map to 0 without a test.
  std::vector<uint16_t> numbers_;
};

}  // namespace

uint16_t MapNameNumber(const StoreSet& stores, int nameStore, int32_t nameCount, uint32_t value) {
  return NewNumberAt(stores, nameStore, nameCount, value);
}

namespace {

// Inlined into the rewrite's loop, which runs it for every packed field of
// every live record.
[[gnu::always_inline]] inline void ClearPackedTwo(uint8_t* bytes, int width) {
  if (width < 1) return;
  if (width <= 4) {
    // Read as one number and compared once; the widths PAF uses are read
    // whole.
    uint32_t v = 0;
    if (width == 4) {
      v = ReadLittle32(bytes);
    } else if (width == 3) {
      v = ReadLittle16(bytes) | static_cast<uint32_t>(bytes[2]) << 16;
    } else {
      for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    const uint32_t packedTwo = 2u << (8 * (width - 1));  // 00 .. 00 02
    bytes[width - 1] = v == packedTwo ? 0 : bytes[width - 1];
    return;
  }
  if (bytes[width - 1] != 2) return;
  for (int i = 0; i < width - 1; ++i)
    if (bytes[i] != 0) return;
  bytes[width - 1] = 0;
}

// Renumbers the name fields and clears the packed fields of a block's live
// records, in place; returns how many fields named nothing and were cleared.
int64_t RenumberBlock(uint8_t* records, int32_t got, const RewriteSpec& layout, const NameNumberMap& mapName,
                      uint32_t nameCount) {
  const size_t size = static_cast<size_t>(layout.recordSize);
  int64_t cleared = 0;
  for (int32_t n = 0; n < got; ++n) {
    uint8_t* record = records + static_cast<size_t>(n) * size;
    if (record[layout.statusOffset] == kDeletedStatus) continue;
    for (int offset : layout.nameFields) {
      const uint16_t value = DecodeNameNumber(record + offset);
      // Such a number names nothing; written as no name, and told.
      cleared += value > nameCount;
      EncodeWord(mapName(value), record + offset);
    }
    for (const PackedFieldSpec& field : layout.packedFields) ClearPackedTwo(record + field.offset, field.width);
  }
  return cleared;
}

// The same for one of the two PAF layouts, known when the program is built:
// every field's place and width is a constant in a loop without a loop of
// its own per field, so the fields of a record are worked on side by side.
template <const auto& NameFields, const auto& PackedFields, int RecordSize, int StatusOffset>
int64_t RenumberKnownBlock(uint8_t* records, int32_t got, const NameNumberMap& mapName, uint32_t nameCount) {
  int64_t cleared = 0;
  for (int32_t n = 0; n < got; ++n) {
    uint8_t* record = records + static_cast<size_t>(n) * RecordSize;
    if (record[StatusOffset] == kDeletedStatus) continue;
#pragma GCC unroll 32
    for (size_t f = 0; f < NameFields.size(); ++f) {
      uint8_t* field = record + NameFields[f];
      const uint16_t value = DecodeNameNumber(field);
      cleared += value > nameCount;
      EncodeWord(mapName(value), field);
    }
#pragma GCC unroll 8
    for (size_t f = 0; f < PackedFields.size(); ++f)
      ClearPackedTwo(record + PackedFields[f].offset, PackedFields[f].width);
  }
  return cleared;
}

template <const auto& NameFields, const auto& PackedFields>
bool HasFields(const RewriteSpec& layout) {
  auto samePacked = [](const PackedFieldSpec& a, const PackedFieldSpec& b) {
    return a.offset == b.offset && a.width == b.width;
  };
  return std::equal(layout.nameFields.begin(), layout.nameFields.end(), NameFields.begin(), NameFields.end()) &&
         std::equal(layout.packedFields.begin(), layout.packedFields.end(), PackedFields.begin(),
                    PackedFields.end(), samePacked);
}

// Which loop a layout's blocks are renumbered by.
enum class KnownLayout { kNone, kIndividuals, kMarriages };

KnownLayout KnownLayoutOf(const RewriteSpec& layout) {
  if (layout.recordSize == kIndividualRecordSize && layout.statusOffset == kIndividualStatusOffset &&
      HasFields<IndividualNameFields, IndividualPackedFields>(layout))
    return KnownLayout::kIndividuals;
  if (layout.recordSize == kMarriageRecordSize && layout.statusOffset == kMarriageStatusOffset &&
      HasFields<MarriageNameFields, MarriagePackedFields>(layout))
    return KnownLayout::kMarriages;
  return KnownLayout::kNone;
}

}  // namespace

void NormalizePackedField(uint8_t* bytes, int width) { ClearPackedTwo(bytes, width); }

RewriteSpec IndividualRewrite(int32_t individualCount) {
  return {"Establishing the new INDIV2.DAT", kIndividualFile, kIndividualNewFile,
          kIndividualRecordSize, individualCount, IndividualNameFields, kIndividualStatusOffset,
          IndividualPackedFields};
}

RewriteSpec MarriageRewrite(int32_t marriageCount) {
  return {"Establishing the new MARR2.DAT", kMarriageFile, kMarriageNewFile, kMarriageRecordSize,
          marriageCount, MarriageNameFields, kMarriageStatusOffset, MarriagePackedFields};
}

PhaseResult RewriteFile(RunState& run, const RewriteSpec& layout, FileSeen& sourceSeen,
                        FileSeen& targetSeen, FileHandle* unforced) {
  BeginPhase(run, layout.title);
  sourceSeen.taken = targetSeen.taken = false;
  // The source is only read: nothing of ours is lost when its close fails.
  FileHandle source(run.Files(), run.PathOf(layout.sourceName), OpenMode::kRead, layout.recordSize);
  if (!source.IsOpen()) return FailBeforeSwap(run, DescribeFileFailure(run, source.Error(), layout.sourceName));
  FileHandle target(run.Files(), run.PathOf(layout.targetName), OpenMode::kCreate, layout.recordSize);
  if (!target.IsOpen()) return FailBeforeSwap(run, DescribeFileFailure(run, target.Error(), layout.targetName));
  auto sourceFailure = [&] { return DescribeFileFailure(run, "read", source.Error(), layout.sourceName); };
  auto targetFailure = [&] { return DescribeFileFailure(run, target.Error(), layout.targetName); };

  std::vector<uint8_t> header(static_cast<size_t>(layout.recordSize));
  int code = source.ReadRecord(1, header.data());
  if (code == kFileShort) return FailBeforeSwap(run, ShortReadLine(run.Shown(layout.sourceName), 0, layout.recordCount));
  if (code < 0) return FailBeforeSwap(run, sourceFailure());
  if (target.WriteRecord(1, header.data()) < 0) return FailBeforeSwap(run, targetFailure());
  // Both files are hashed on the way, for the record of the swap.
  ContentHash sourceHash, targetHash;
  sourceHash.Add(header.data(), header.size());
  targetHash.Add(header.data(), header.size());

  const NameNumberMap mapName(run.stores, run.nameStore, run.nameCount);
  const uint32_t nameCount = static_cast<uint32_t>(std::max(run.nameCount, 0));
  ShowProgressScale(run);
  // Each block of records is renumbered where it was read and written from
  // there in one call.
  const size_t size = static_cast<size_t>(layout.recordSize);
  const KnownLayout known = KnownLayoutOf(layout);
  RecordBlocks blocks(source, layout.recordSize, layout.recordCount);
  uint8_t* records = nullptr;
  int32_t first = 0;
  int got = 0;
  while ((got = blocks.Next(records, first)) > 0) {
    const size_t bytes = static_cast<size_t>(got) * size;
    sourceHash.Add(records, bytes);
    int64_t cleared = 0;
    switch (known) {
      case KnownLayout::kIndividuals:
        cleared = RenumberKnownBlock<IndividualNameFields, IndividualPackedFields, kIndividualRecordSize,
                                     kIndividualStatusOffset>(records, got, mapName, nameCount);
        break;
      case KnownLayout::kMarriages:
        cleared = RenumberKnownBlock<MarriageNameFields, MarriagePackedFields, kMarriageRecordSize,
                                     kMarriageStatusOffset>(records, got, mapName, nameCount);
        break;
      case KnownLayout::kNone:
        cleared = RenumberBlock(records, got, layout, mapName, nameCount);
        break;
    }
    run.summary.referencesCleared += cleared;
    ShowBlockProgress(run, first, first + got - 1, layout.recordCount);
    // Data record r is file record r + 1.
    if (target.WriteBytes(static_cast<uint64_t>(first) * size, records, bytes) < 0)
      return FailBeforeSwap(run, targetFailure());
    targetHash.Add(records, bytes);
  }
  if (got == kFileShort) return FailBeforeSwap(run, ShortReadLine(run.Shown(layout.sourceName), first, layout.recordCount));
  if (got < 0) return FailBeforeSwap(run, sourceFailure());
  // What the source holds beyond its count is left out of the new file but
  // is part of the old data.
  if (HashRestOfFile(source, (static_cast<uint64_t>(layout.recordCount) + 1) * size, sourceHash) < 0)
    return FailBeforeSwap(run, sourceFailure());

  if (unforced) {
    // All of it handed to the system, which starts writing it out; forced
    // to disk by the swap.
    if (target.Push() < 0) return FailBeforeSwap(run, targetFailure());
    *unforced = std::move(target);
  } else if (target.Flush() < 0 || target.Close() < 0) {
    return FailBeforeSwap(run, targetFailure());
  }
  sourceSeen = {true, sourceHash.Digest()};
  targetSeen = {true, targetHash.Digest()};
  return PhaseResult::Continue();
}

namespace {

// The rewrite reads the source whole once more; what it read must be what
// the counting read, or the uses counted are not this file's. Its hash
// tells that; whether the file changes after it is asked just before the
// swap. The directory is asked about first: a new file is only written in
// the one the user chose.
PhaseResult RewriteAsLoaded(RunState& run, const RewriteSpec& layout, int at) {
  PhaseResult ending;
  if (run.datRead[at].taken && !StillChosen(run, layout.sourceName, ending)) return ending;
  PhaseResult result = RewriteFile(run, layout, run.datSeen[at], run.newSeen[at], &run.unforcedNew[at]);
  if (result.goOn && !ProvenAsLoaded(run, at, run.datSeen[at].digest, false, ending)) return ending;
  return result;
}

}  // namespace

PhaseResult RewriteIndividuals(RunState& run) {
  return RewriteAsLoaded(run, IndividualRewrite(run.individualCount), kIndividualsAt);
}

PhaseResult RewriteMarriages(RunState& run) {
  return RewriteAsLoaded(run, MarriageRewrite(run.marriageCount), kMarriagesAt);
}

// --- The name table ------------------------------------------------------

int32_t ClearUnusedNames(RunState& run) {
  BeginPhase(run, "Clearing names no longer required");
  if (run.nameCount < 1) return 0;
  // The records lie one after the other in one block, and are moved there.
  uint8_t* const first = run.stores.RecordBytes(run.nameStore, 1);
  int32_t kept = 0;
  for (int32_t k = 1; k <= run.nameCount; ++k) {
    const uint8_t* record = first + static_cast<size_t>(k - 1) * kNameRecordSize;
    if (!IsKept(record)) {
      // A negative count is a name deleted or replaced, told as such.
      if (UseCountOf(record) == 0) ++run.summary.droppedUnused;
      continue;
    }
    uint8_t* to = first + static_cast<size_t>(kept++) * kNameRecordSize;
    if (to != record) std::memcpy(to, record, kNameRecordSize);
    // The link computation takes a record with both links 0 as not yet in
    // the tree, so no stale link may come along.
    WriteInt32(0, to + kLeftLinkOffset);
    WriteInt32(0, to + kRightLinkOffset);
  }
  return kept;
}

namespace {

// The order of the tree: a name's 16 bytes with a..z raised, compared by
// their codes, as two numbers whose order is the bytes' order.
struct TreeKey {
  uint64_t high;
  uint64_t low;
};

uint64_t TreeWord(const uint8_t* bytes) {
  // ReadLittle64 puts the first byte lowest; reversed, it is the highest.
  return __builtin_bswap64(AsciiUpperEight(ReadLittle64(bytes)));
}

uint64_t TreeHighOf(const uint8_t* record) { return TreeWord(record + kNameOffset); }
uint64_t TreeLowOf(const uint8_t* record) { return TreeWord(record + kNameOffset + 8); }

TreeKey TreeKeyOf(const uint8_t* record) {
  static_assert(kNameLength == 16);
  return {TreeHighOf(record), TreeLowOf(record)};
}

bool TreeKeyAfter(TreeKey a, TreeKey b) {
  return (a.high > b.high) | ((a.high == b.high) & (a.low > b.low));
}

// Insertion with the gap over positions 1..n (items[0] unused): the item
// taken from i is held aside while the greater ones move up, which ends
// exactly as swapping pair by pair. Used on the records where they lie
// when there is no memory for the sort by ranks.
template <class Item, class After>
void ShellPass(Item* items, int32_t n, int32_t gap, After after) {
  for (int32_t i = gap + 1; i <= n; ++i) {
    const Item moving = items[i];
    int32_t j = i - gap;
    for (; j >= 1 && after(items[j], moving); j -= gap) items[j + gap] = items[j];
    if (j + gap != i) items[j + gap] = moving;
  }
}

// The tree sort by ranks.
//
// A pass with gap g is an insertion sort, moving only a strictly greater
// name, of each chain of positions i, i + g, i + 2g...; insertion is stable,
// so the pass ends exactly as any stable sort of each chain ends. With each
// key replaced once by its rank among the distinct keys (names equal in
// their 16 upper-cased bytes share a rank), a pass becomes a counting sort
// by rank whose names are dealt back to their chains in order: two linear
// sweeps, where the insertion's moves, which no branch predictor foresees,
// took most of the time.

// A name while the ranks are made: the first half of its key and its
// store position.
struct [[gnu::packed]] RankItem {
  uint64_t key;
  uint16_t from;
};

// The first halves are sorted by 11-bit digits, least significant first.
constexpr int kDigitBits = 11;
constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr uint32_t kDigitValues = uint32_t{1} << kDigitBits;

uint32_t DigitOf(uint64_t key, int d) { return static_cast<uint32_t>(key >> (d * kDigitBits)) & (kDigitValues - 1); }

// Runs this short of equal first halves are settled by insertion.
constexpr size_t kShortRun = 16;
// How many names ahead a second half is asked for.
constexpr size_t kLowsAhead = 32;

// The working memory of a sort of n names. While the ranks are made it
// holds the radix sort's second buffer, the keys' second halves, the sorted
// first halves and the digits' counts; then the order (rank << 16 | store
// position, at positions 1..n) over the second buffer, and the passes' own
// arrays over the rest.
class RankedTreeSort {
 public:
  static size_t BytesFor(int32_t n) {
    const size_t count = static_cast<size_t>(n);
    const size_t ranking = CountsOffset(n) + kDigits * kDigitValues * sizeof(uint32_t);
    const size_t passing = OrderBytes(n) + count * (sizeof(uint64_t) + 3 * sizeof(uint32_t));
    return std::max(ranking, passing);
  }

  // `block` holds BytesFor(n) bytes, `first` the store's record at
  // position 1; n is 1 to 65535.
  RankedTreeSort(uint8_t* block, const uint8_t* first, int32_t n) : n_(n) {
    order_ = reinterpret_cast<uint32_t*>(block);
    uint8_t* area = block + OrderBytes(n);
    const size_t count = static_cast<size_t>(n);
    dealt_ = reinterpret_cast<uint64_t*>(area);
    rankStart_ = reinterpret_cast<uint32_t*>(area + count * sizeof(uint64_t));
    fill_ = rankStart_ + count;
    chainNext_ = fill_ + count;
    MakeRanks(block, first);
  }

  // One pass with `gap`: every chain sorted by rank, stably.
  void Pass(int32_t gap) {
    const uint32_t chains = static_cast<uint32_t>(gap);
    std::memcpy(fill_, rankStart_, static_cast<size_t>(ranks_) * sizeof(uint32_t));
    uint32_t chain = 0;
    for (int32_t p = 1; p <= n_; ++p) {
      const uint32_t entry = order_[p];
      dealt_[fill_[entry >> 16]++] = uint64_t{chain} << 32 | entry;
      chain = chain + 1 == chains ? 0 : chain + 1;
    }
    for (uint32_t c = 0; c < chains; ++c) chainNext_[c] = c + 1;
    for (int32_t k = 0; k < n_; ++k) {
      const uint64_t entry = dealt_[k];
      uint32_t& to = chainNext_[entry >> 32];
      order_[to] = static_cast<uint32_t>(entry);
      to += chains;
    }
  }

  // Positions 1..n, each with the store position of the name now there
  // in its low 16 bits.
  uint32_t* Order() { return order_; }

 private:
  static size_t RoundUp(size_t bytes) { return (bytes + 7) / 8 * 8; }
  static size_t OrderBytes(int32_t n) { return RoundUp((static_cast<size_t>(n) + 1) * sizeof(uint32_t)); }
  static size_t LowsOffset(int32_t n) {
    return std::max(OrderBytes(n), RoundUp(static_cast<size_t>(n) * sizeof(RankItem)));
  }
  static size_t ItemsOffset(int32_t n) { return LowsOffset(n) + static_cast<size_t>(n) * sizeof(uint64_t); }
  static size_t CountsOffset(int32_t n) {
    return RoundUp(ItemsOffset(n) + static_cast<size_t>(n) * sizeof(RankItem));
  }

  // Ranks by a radix sort of the keys' first halves, ties in them settled
  // by the second halves; then where each rank begins among the names
  // sorted by rank.
  void MakeRanks(uint8_t* block, const uint8_t* first) {
    const size_t count = static_cast<size_t>(n_);
    // The second halves are copied by store position while the records are
    // read in order, so that settling a tie reads a small table, not records
    // far apart in the store.
    uint64_t* lows = reinterpret_cast<uint64_t*>(block + LowsOffset(n_));  // by store position - 1
    RankItem* const sorted = reinterpret_cast<RankItem*>(block + ItemsOffset(n_));
    RankItem* items = sorted;
    RankItem* spare = reinterpret_cast<RankItem*>(block);
    uint32_t* counts = reinterpret_cast<uint32_t*>(block + CountsOffset(n_));
    std::memset(counts, 0, kDigits * kDigitValues * sizeof(uint32_t));
    for (int32_t k = 1; k <= n_; ++k) {
      const uint8_t* record = first + static_cast<size_t>(k - 1) * kNameRecordSize;
      const uint64_t key = TreeHighOf(record);
      lows[k - 1] = TreeLowOf(record);
      items[k - 1] = {key, static_cast<uint16_t>(k)};
      for (int d = 0; d < kDigits; ++d) ++counts[d * kDigitValues + DigitOf(key, d)];
    }
    for (int d = 0; d < kDigits; ++d) {
      uint32_t* start = counts + d * kDigitValues;
      bool oneValue = false;
      uint32_t sum = 0;
      for (uint32_t v = 0; v < kDigitValues; ++v) {
        const uint32_t c = start[v];
        oneValue |= c == count;
        start[v] = sum;
        sum += c;
      }
      if (oneValue) continue;  // every name has this digit: nothing moves
      for (size_t i = 0; i < count; ++i) {
        const RankItem item = items[i];
        spare[start[DigitOf(item.key, d)]++] = item;
      }
      std::swap(items, spare);
    }
    // The order is made over the second buffer.
    if (items != sorted) std::memcpy(sorted, items, count * sizeof(RankItem));
    items = sorted;

    uint32_t rank = 0;
    for (size_t i = 0; i < count;) {
      // The second halves are read in key order, far apart: those some
      // names on are asked for early.
      if (i + kLowsAhead < count) __builtin_prefetch(&lows[items[i + kLowsAhead].from - 1]);
      size_t end = i + 1;
      while (end < count && items[end].key == items[i].key) ++end;
      if (end == i + 1) {
        order_[items[i].from] = rank++ << 16 | items[i].from;
      } else {
        // The run sorted where it lies by its second halves, which take the
        // place of the first halves it shares.
        RankItem* run = items + i;
        const size_t length = end - i;
        for (size_t r = 0; r < length; ++r) run[r].key = lows[run[r].from - 1];
        auto before = [](const RankItem& a, const RankItem& b) { return a.key < b.key; };
        if (length <= kShortRun) {
          for (size_t r = 1; r < length; ++r) {
            const RankItem moving = run[r];
            size_t q = r;
            for (; q > 0 && run[q - 1].key > moving.key; --q) run[q] = run[q - 1];
            run[q] = moving;
          }
        } else {
          std::sort(run, run + length, before);
        }
        for (size_t r = 0; r < length; ++r) {
          rank += r > 0 && run[r].key != run[r - 1].key;
          order_[run[r].from] = rank << 16 | run[r].from;
        }
        ++rank;
      }
      i = end;
    }
    ranks_ = rank;

    std::memset(rankStart_, 0, static_cast<size_t>(ranks_) * sizeof(uint32_t));
    for (int32_t k = 1; k <= n_; ++k) ++rankStart_[order_[k] >> 16];
    uint32_t sum = 0;
    for (uint32_t r = 0; r < ranks_; ++r) {
      const uint32_t c = rankStart_[r];
      rankStart_[r] = sum;
      sum += c;
    }
  }

  int32_t n_;
  uint32_t ranks_ = 0;
  uint32_t* order_;
  uint64_t* dealt_;      // the names by rank, each with its chain above
  uint32_t* rankStart_;  // by rank: where its names begin among the dealt
  uint32_t* fill_;       // by rank: where its next name goes
  uint32_t* chainNext_;  // by chain: the position its next name takes
};

// The records at positions 1..n put where the sorted order says: position
// i gets the record that was at the store position in order[i]'s low 16
// bits; the order is used up.
void PlaceRecords(uint8_t* first, uint32_t* order, uint32_t n) {
  RawName held;
  PermuteInCycles(
      uint32_t{1}, n, [order](uint32_t k) { return order[k] & 0xFFFF; }, [order](uint32_t k) { order[k] = k; },
      [first](uint32_t k) { return first + static_cast<size_t>(k - 1) * kNameRecordSize; }, kNameRecordSize, held);
}

}  // namespace

void SortNamesForTree(RunState& run, int32_t keptCount) {
  BeginPhase(run, "Alphabetizing the names");
  int32_t passes = 0;
  for (int32_t gap = keptCount / 2; gap > 0; gap /= 2) ++passes;
  if (passes == 0) return;
  uint8_t* const first = run.stores.RecordBytes(run.nameStore, 1);

  // The sort runs over ranks beside the positions, and the records follow
  // once at the end. Without the memory for that, or for more names than
  // 16 bits can number, it sorts the records where they lie. The result is
  // the same either way.
  Memory& memory = run.platform.Mem();
  const size_t bytes = RankedTreeSort::BytesFor(keptCount);
  Placement placement = Placement::kExpanded;
  uint8_t* block = nullptr;
  if (keptCount <= UINT16_MAX) {
    block = memory.Allocate(placement, bytes);
    if (block == nullptr) block = memory.Allocate(placement = Placement::kConventional, bytes);
  }
  std::optional<RankedTreeSort> ranked;
  if (block != nullptr) ranked.emplace(block, first, keptCount);

  int32_t pass = 0;
  for (int32_t gap = keptCount / 2; gap > 0; gap /= 2) {
    ShowProgressScale(run);
    ShowProgress(run, ++pass, passes);
    if (ranked) {
      ranked->Pass(gap);
    } else {
      struct Record {
        uint8_t bytes[kNameRecordSize];
      };
      ShellPass(reinterpret_cast<Record*>(first - kNameRecordSize), keptCount, gap,
                [](const Record& a, const Record& b) { return TreeKeyAfter(TreeKeyOf(a.bytes), TreeKeyOf(b.bytes)); });
    }
  }
  if (ranked) {
    PlaceRecords(first, ranked->Order(), static_cast<uint32_t>(keptCount));
    memory.Release(placement, block, bytes);
  }
}

RootSearch FindRootName(RunState& run, int32_t& keptCount) {
  BeginPhase(run, "Developing new left and right links");
  RootSearch result;
  StoreSet& stores = run.stores;
  const int store = run.nameStore;

  // The root is the record numbered 1 by the renumbering, not merely the
  // first text NAME: several records may read NAME.
  RawName key = {};
  WriteInt32(1, key + kNewNumberOffset);
  KeySpec byNewNumber;
  byNewNumber.first = 1;
  byNewNumber.last = keptCount;
  byNewNumber.offset = kNewNumberOffset;
  byNewNumber.length = 4;
  byNewNumber.type = KeyType::kInteger;
  const std::optional<int32_t> found = stores.FindRecord(store, key, byNewNumber);
  if (found) {
    result.position = *found;
    return result;
  }

  ScreenContext& screen = run.screen;
  Locate(screen, 1, 1);
  PrintLine(screen, "The root name was not found.  Initiating a detailed search to verify.");
  run.platform.Present(false);
  RawName record = {};
  for (int32_t k = 1; k <= keptCount; ++k) {
    stores.GetRecord(store, k, record);
    if (NewNumberOf(record) != 1) continue;
    PrintLine(screen, "");
    PrintLine(screen, "Root name found!  Continuing with left and right links.");
    PrintLine(screen, "");
    run.platform.Present(false);
    result.position = k;
    return result;
  }

  ClearScreen(screen);
  PrintLine(screen, "");
  PrintLine(screen, "Root name verified not present.");
  PrintLine(screen, "");
  run.platform.Present(false);
  if (keptCount >= run.nameCount) {
    // No name was removed, so the store has no room for the root.
    PrintLine(screen, "Please report this to the maker of Quillomatic,");
    PrintLine(screen, "with a copy of your NAME2.DAT file,");
    PrintLine(screen, "");
    PrintLine(screen, "for corrective action.  Thank you.");
    run.platform.Present(true);
    result.ended = true;
    result.ending = PhaseResult::End(kExitFailed);
    return result;
  }
  NameRecord root;
  root.name = PadName("Name");
  root.useCount = 1;
  root.newNumber = 1;
  stores.PutName(store, keptCount + 1, root);
  ++keptCount;
  result.added = true;
  return result;
}

void BuildTreeLinks(StoreSet& stores, int nameStore, int32_t rootPosition, int32_t keptCount) {
  if (keptCount < 1 || rootPosition < 1 || rootPosition > keptCount) return;
  // The links are read and written where the records lie, one after the
  // other in one block.
  uint8_t* const first = stores.RecordBytes(nameStore, 1);
  auto at = [first](int32_t k) { return first + static_cast<size_t>(k - 1) * kNameRecordSize; };
  LinkSubtree(at, rootPosition, 1, keptCount);
  if (rootPosition == keptCount) return;
  // The midpoints round down, so the last position is never chosen; it
  // hangs on the right of the one before it.
  uint8_t* beforeLast = at(keptCount - 1);
  if (RightLinkOf(beforeLast) != 0) return;
  WriteInt32(NewNumberOf(at(keptCount)), beforeLast + kRightLinkOffset);
}

PhaseResult WriteNameTable(RunState& run, int32_t keptCount) {
  BeginPhase(run, "Writing the new NAME2.DAT file");
  run.newSeen[kNamesAt].taken = false;
  const size_t count = static_cast<size_t>(std::max(keptCount, 0));

  // The table is made whole in memory, in one pass over the store in the
  // tree's order, each name at its own newNumber: a pass in number order
  // read the store far from the last read at every name. A number out of
  // range or taken twice would lose a name or leave a hole, so nothing is
  // written then; once every number is taken once, every record is made.
  const auto table = std::make_unique_for_overwrite<uint8_t[]>((count + 1) * kNameTableRecordSize);
  std::vector<bool> taken(count + 1, false);
  const uint8_t* const first = count > 0 ? run.stores.RecordBytes(run.nameStore, 1) : nullptr;
  for (size_t e = 0; e < count; ++e) {
    // The store's records lie one after the other in one block.
    const uint8_t* record = first + e * kNameRecordSize;
    const int32_t number = NewNumberOf(record);
    const std::string_view name(reinterpret_cast<const char*>(record + kNameOffset), kNameLength);
    if (number < 1 || number > keptCount || taken[static_cast<size_t>(number)]) {
      return FailBeforeSwap(run, "The new name table could not be built: the name " +
                                     TrimTrailingSpaces(std::string(name)) + " has the number " +
                                     std::to_string(number) + ", which is out of range or already taken.");
    }
    taken[static_cast<size_t>(number)] = true;
    EncodeNameTableRecord(static_cast<uint16_t>(LeftLinkOf(record)), name,
                          static_cast<uint16_t>(RightLinkOf(record)),
                          table.get() + static_cast<size_t>(number) * kNameTableRecordSize);
  }

  FileHandle target(run.Files(), run.PathOf(kNameNewFile), OpenMode::kCreate, kNameTableRecordSize);
  auto targetFailure = [&] { return DescribeFileFailure(run, target.Error(), kNameNewFile); };
  if (!target.IsOpen()) return FailBeforeSwap(run, targetFailure());

  // The header goes last, as the count of what was written; it comes first
  // in the file, so the hash of the file begins with it.
  uint8_t* const header = table.get();
  EncodeNameTableHeader(static_cast<uint32_t>(keptCount), header);
  ContentHash hash;
  hash.Add(header, kNameTableRecordSize);

  ShowProgressScale(run);
  // The records go out in blocks, each file record r at byte (r - 1) * 21.
  constexpr int32_t kBlockRecords = 4096;
  for (int32_t number = 1; number <= keptCount; number += kBlockRecords) {
    const int32_t last = std::min(keptCount, number + kBlockRecords - 1);
    ShowBlockProgress(run, number, last, keptCount);
    const uint8_t* bytes = table.get() + static_cast<size_t>(number) * kNameTableRecordSize;
    const size_t length = static_cast<size_t>(last - number + 1) * kNameTableRecordSize;
    if (target.WriteBytes(static_cast<uint64_t>(number) * kNameTableRecordSize, bytes, length) < 0)
      return FailBeforeSwap(run, targetFailure());
    hash.Add(bytes, length);
  }
  if (target.WriteRecord(1, header) < 0 || target.Flush() < 0 || target.Close() < 0)
    return FailBeforeSwap(run, targetFailure());
  run.newSeen[kNamesAt] = {true, hash.Digest()};
  return PhaseResult::Continue();
}

PhaseResult SwapInNewFiles(RunState& run) {
  DosFiles& files = run.Files();
  const DataFileNames directory = run.DataFiles();
  // Every new file is on the disk before anything of the swap is.
  for (int f = 0; f < 3; ++f) {
    FileHandle& file = run.unforcedNew[f];
    if (!file.IsOpen()) continue;
    if (file.Flush() < 0 || file.Close() < 0) {
      const std::string line = DescribeFileFailure(run, file.Error(), kSwapFiles[f].newName);
      CloseUnforcedNew(run);
      return FailBeforeSwap(run, line);
    }
  }
  // The .NEW entries reach the disk before any old name moves, so a power
  // cut in the swap finds both sets of data: the directory is forced to
  // disk with the record of the swap, before the first name moves.

  // Whatever would stop the swap half way is found before anything moves.
  std::string obstacle;
  FileFailure failure;
  if (FindSwapObstacle(files, directory, obstacle, failure) < 0)
    return FailBeforeSwap(run, DescribeFileFailure(run, failure.operation, failure.error, failure.fileName));
  if (!obstacle.empty())
    return ShowFailure(run, {"The new files cannot be swapped in: " + obstacle + ".", kUnchangedLine,
                             "Nothing was moved; move it out of the way and run QUILLO again."});

  // The record of the swap is on the disk before the first file moves, so an
  // interrupted swap can always be taken back or completed. The files the
  // rewrite read or wrote were hashed on the way; NAME2.DAT was read long
  // before, while the user edited, so it is read again here.
  SwapRecord record;
  if (DigestSwap(files, directory, run.datSeen, run.newSeen, record, failure) < 0)
    return FailBeforeSwap(run, DescribeFileFailure(run, failure.operation, failure.error, failure.fileName));
  // The last moment to find that another program changed a file the new
  // ones were made from: after it, the old data are only in the .OLD files.
  PhaseResult ending;
  if (run.datRead[kNamesAt].taken && !StillChosen(run, kNameFile, ending)) return ending;
  for (int f = 0; f < 3; ++f)
    if (!ProvenAsLoaded(run, f, record.files[f].oldData, true, ending)) return ending;
  if (WriteSwapRecord(files, directory, record, failure) < 0) {
    const std::string line = DescribeFileFailure(run, failure.operation, failure.error, failure.fileName);
    // What was written of the record is no record of a swap that began.
    const std::string recordPath = run.PathOf(kSwapRecordFile);
    bool left = false;
    if (files.FileExists(recordPath)) {
      run.platform.HoldSignals(true);
      left = files.Delete(recordPath) < 0;
      run.platform.HoldSignals(false);
    }
    std::vector<std::string> lines = {line, kUnchangedLine};
    if (left)
      lines.push_back(std::string(kSwapRecordFile) + " could not be removed; " +
                      RestoreCommand(run, false) + " removes it.");
    return ShowFailure(run, lines);
  }

  run.platform.HoldSignals(true);
  auto fail = [&](const std::vector<std::string>& head, int failed, bool moved) {
    // Whatever was renamed is made to last before the user hears of it.
    files.SyncDirectory(directory.Directory());
    run.platform.HoldSignals(false);
    std::vector<std::string> lines = head;
    for (std::string& text : SwapStateLines(failed, moved)) lines.push_back(std::move(text));
    lines.push_back(RestoreCommand(run, false) + " brings the old files back,");
    lines.push_back(RestoreCommand(run, true) + " completes the swap.");
    return ShowFailure(run, lines);
  };
  const char* kPartly = "The files were only partly swapped. The old and the new data are now in:";
  for (int f = 0; f < 3; ++f) {
    const std::string datPath = run.PathOf(kSwapFiles[f].datName);
    const std::string oldPath = run.PathOf(kSwapFiles[f].oldName);
    const std::string newPath = run.PathOf(kSwapFiles[f].newName);
    const SwapFile& file = kSwapFiles[f];
    if (files.FileExists(oldPath) && files.Delete(oldPath) < 0)
      return fail({DescribeFileFailure(run, "delete", file.oldName), kPartly}, f, false);
    if (files.Rename(datPath, oldPath) < 0)
      return fail({DescribeFileFailure(run, "rename", file.datName, std::string(" to ") + file.oldName),
                   kPartly},
                  f, false);
    if (files.Rename(newPath, datPath) < 0)
      return fail({DescribeFileFailure(run, "rename", file.newName, std::string(" to ") + file.datName),
                   kPartly},
                  f, true);
  }
  if (files.Delete(run.PathOf(kSwapRecordFile)) < 0) {
    return fail({DescribeFileFailure(run, "delete", kSwapRecordFile),
                 "The files were swapped, but the record of the swap is still there. The old and",
                 "the new data are in:"},
                3, false);
  }
  const int synced = files.SyncDirectory(directory.Directory());
  std::string line;
  if (synced < 0) line = DescribeFileFailure(run, "flush the directory", "");
  run.platform.HoldSignals(false);
  if (synced < 0) {
    std::vector<std::string> lines = {
        line, "The files were swapped, but the system could not confirm that the change",
        "has reached the disk. The old and the new data are in:"};
    for (std::string& text : SwapStateLines(3, false)) lines.push_back(std::move(text));
    return ShowFailure(run, lines);
  }
  return PhaseResult::Continue();
}

PhaseResult RebuildNameTable(RunState& run) {
  int32_t keptCount = ClearUnusedNames(run);
  RootSearch root;
  // At most two rounds: an added root carries newNumber 1 and is found at once.
  for (int round = 0; round < 2; ++round) {
    SortNamesForTree(run, keptCount);
    root = FindRootName(run, keptCount);
    if (root.ended) return root.ending;
    if (!root.added) break;
  }
  if (root.position < 1)
    return FailBeforeSwap(run, "The root name could not be added to the new name table.");
  BuildTreeLinks(run.stores, run.nameStore, root.position, keptCount);
  PhaseResult written = WriteNameTable(run, keptCount);
  if (!written.goOn) return written;
  return SwapInNewFiles(run);
}

}  // namespace quillo
