// Alphabetizing and renumbering, phases 4 to 6 of a run: the store sorted by
// name, the name dictionary, the editor and the review, the change list
// turned into old NameNumbers, the store sorted back into file order, and
// the new NameNumbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "names/names.h"
#include "phase/phase.h"

namespace quillo {

// Re-spells names as QUILLO.DCT says, on the store sorted by the name key.
// A missing dictionary is no error. `beforeTextChange`, when given, is
// called before each name it re-spells. 0, or a negative file code with
// `failure` the message to show.
int ApplyNameDictionary(RunState& run, std::string& failure, const std::function<void()>& beforeTextChange = {});

// On the store sorted by the name key, after the name dictionary: of names
// whose texts are the same byte for byte, every one with uses but the first
// becomes a replacement by the first, written to CHANGES.LST from record 1
// and marked as the editor marks a replacement; the root name is left
// alone. Returns the number of records written (0 or more), or a negative
// file code with `failure` the message.
int32_t MergeIdenticalNames(RunState& run, std::string& failure);

// What CountEdits needs to know of a name text ahead of the editor: a hash
// of its bytes and one of its letters (SameLetters), 8 bytes a name where
// the text itself would take 16 while the store is at its fullest.
struct NameFingerprint {
  uint32_t exact = 0;
  uint32_t letters = 0;
};
NameFingerprint FingerprintOf(const char* name);

// The fingerprints of store elements 0..nameCount (element 0 blank).
std::vector<NameFingerprint> NameFingerprints(const RunState& run);

// Adds what the user decided to the run's summary, on the store as the
// editor and the review leave it and the open change list, before its
// numbers are translated: the standing deletions and replacements (records
// 1..merged are the merges), the names renamed, and the names whose
// capitals differ from `before` (the names ahead of the name dictionary;
// empty when no text has changed since).
// 0, or a negative file code with `failure`.
int CountEdits(RunState& run, const std::vector<NameFingerprint>& before, int32_t merged,
               std::string& failure);

// Turns the numbers of the run's changeCount records in the open change
// list from positions in the name-sorted store into oldNumbers; withdrawn
// changes stay as they are. 0, or a negative file code with `failure`.
int TranslateChanges(RunState& run, std::string& failure);

// On the store in oldNumber order: the first root name gets newNumber 1 and
// useCount 1, every other name with uses the next number from 2 in order,
// every name without uses 0. Further names whose text is NAME are ordinary
// names, so that newNumber 1 marks the one root. Returns the root's element
// number, or 0 when the table has none.
int32_t AssignNewNumbers(StoreSet& stores, int nameStore, int32_t nameCount);

// Gives each subject of a standing change the newNumber of the name its
// replacement chain ends on (0 for a deletion), so that uses never end on a
// name that is itself being dropped. 0, or a negative file code with
// `failure`.
int ApplyChanges(RunState& run, std::string& failure);

// The message line for a failed SortRecords.
std::string SortFailureText(SortResult failure);
// The message, "Hit any key to continue.", a key, the screen cleared; the
// result ends the run.
PhaseResult ReportSortFailure(RunState& run, SortResult failure);

// The screen settings the name list editor and the change review start from.
void PrepareListScreen(ScreenContext& screen);

PhaseResult AlphabetizeNames(RunState& run);   // phase 4
PhaseResult ReorderNames(RunState& run);       // phase 5
PhaseResult EstablishNewOrder(RunState& run);  // phase 6

}  // namespace quillo
