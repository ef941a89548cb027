// Database rewriting: new individual and marriage files with renumbered name
// references, the rebuilt name table with its search-tree links, and the swap
// of the new files into place (phases 7 to 12 of a run).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "names/names.h"
#include "paf/paf.h"
#include "phase/phase.h"

namespace quillo {

// The files the rewrite produces and leaves behind.
inline constexpr const char* kNameNewFile = "NAME2.NEW";
inline constexpr const char* kIndividualNewFile = "INDIV2.NEW";
inline constexpr const char* kMarriageNewFile = "MARR2.NEW";
inline constexpr const char* kNameOldFile = "NAME2.OLD";
inline constexpr const char* kIndividualOldFile = "INDIV2.OLD";
inline constexpr const char* kMarriageOldFile = "MARR2.OLD";

// --- Individuals and marriages -------------------------------------------

// The new NameNumber for a field value: 0 for 0 and for values above
// nameCount, otherwise the newNumber of store element `value`.
uint16_t MapNameNumber(const StoreSet& stores, int nameStore, int32_t nameCount, uint32_t value);

// Clears a packed field (3 or 4 bytes, or any width) that is all zero but
// for a final 2; every other value is left as it is.
void NormalizePackedField(uint8_t* bytes, int width);

// What RewriteFile needs to know about one file.
struct RewriteSpec {
  const char* title;       // phase title
  const char* sourceName;  // in the data directory
  const char* targetName;
  int recordSize;
  int32_t recordCount;     // from the source's header, read at load
  std::span<const int> nameFields;
  int statusOffset;
  std::span<const PackedFieldSpec> packedFields;
};
RewriteSpec IndividualRewrite(int32_t individualCount);
RewriteSpec MarriageRewrite(int32_t marriageCount);

// Writes the target from the source: header copied, live records renumbered
// and normalized, deleted records carried byte for byte, nothing beyond the
// header's count. The target is flushed to disk before it is closed; with
// `unforced`, it is instead left open there, all written, for the swap to
// force to disk. A file failure (a source shorter than its count included)
// shows its message and ends the run; the source is never changed.
// Both files are hashed while they are read and written; on success their
// digests (the source's with any bytes beyond its count) are left in
// `sourceSeen` and `targetSeen` for the record of the swap.
PhaseResult RewriteFile(RunState& run, const RewriteSpec& layout, FileSeen& sourceSeen,
                        FileSeen& targetSeen, FileHandle* unforced = nullptr);

PhaseResult RewriteIndividuals(RunState& run);  // phase 7
PhaseResult RewriteMarriages(RunState& run);    // phase 8

// --- The name table ------------------------------------------------------

// Phase 9: compacts the kept names to positions 1..keptCount in oldNumber
// order, in one pass; returns keptCount. A name is kept when it has uses, or
// when it is the root (text NAME and newNumber 1). What lies above keptCount
// is stale.
int32_t ClearUnusedNames(RunState& run);

// Phase 10: halving-gap Shell sort of positions 1..keptCount by the tree's
// order (16-character names, a..z taken as A..Z, other bytes by their code),
// with one progress update per pass.
void SortNamesForTree(RunState& run, int32_t keptCount);

// The outcome of FindRootName.
struct RootSearch {
  int32_t position = 0;  // the root's store position when found
  bool added = false;    // the root was added at keptCount (now one more): sort again
  bool ended = false;    // neither found nor addable: `ending` ends the run
  PhaseResult ending;
};

// Phase 11, first half: the root is the kept name whose newNumber is 1. When
// there is none, it is added (only possible when a name was removed, so the
// store has room) or the run ends with the root-name ending.
RootSearch FindRootName(RunState& run, int32_t& keptCount);

// Phase 11, second half: the links of every kept name from the root at
// `rootPosition` over the sorted positions 1..keptCount, as newNumbers.
// Expects every link 0 on entry.
void BuildTreeLinks(StoreSet& stores, int nameStore, int32_t rootPosition, int32_t keptCount);

// Phase 12, first half: NAME2.NEW, each name as record newNumber + 1 and the
// header last; flushed to disk. Refuses (with a failure) newNumbers that are
// not exactly 1..keptCount, so no record is lost or overwritten.
PhaseResult WriteNameTable(RunState& run, int32_t keptCount);

// Phase 12, second half: INDIV2.NEW and MARR2.NEW, when the rewrite left
// them open, are forced to disk and closed; the swap record QUILLO.SWP is
// written and forced to disk; then for NAME2, INDIV2 and MARR2 in turn, delete X.OLD when present,
// rename X.DAT to X.OLD and X.NEW to X.DAT, with signals held off; then the
// record is removed and the directory forced to disk. A failure before the
// first rename leaves no record; one after it tells which files hold the old
// and which the new data, and keeps the record for quillo-restore.
PhaseResult SwapInNewFiles(RunState& run);

// Phases 9 to 12 in order, with the second sort when the root is added.
PhaseResult RebuildNameTable(RunState& run);

}  // namespace quillo
