// Phases 4 to 6: the store sorted by name for the editor, the name
// dictionary, the change list turned into old NameNumbers, the store put
// back into file order, and the new NameNumbers.
#include "alphabetizing/alphabetizing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "editing/editing.h"
#include "paf/paf.h"
#include "ui/ui.h"

namespace quillo {

namespace {

// The message for a change list that holds fewer records than changeCount.
std::string MissingChangeText(RunState& run, int32_t position) {
  return "Could not read " + run.Shown(kChangeListFile) + ": change " + std::to_string(position) +
         " of " + std::to_string(run.changeCount) + " is missing.";
}

int ReadChangeRecord(RunState& run, int32_t position, ChangeRecord& change, std::string& failure) {
  const int code = run.changeList.Read(position, change);
  if (code == kFileShort) {
    failure = MissingChangeText(run, position);
  } else if (code < 0) {
    failure = DescribeFileFailure(run, run.changeList.Error(), kChangeListFile);
  }
  return code;
}

// A number field of element `index`, read where it lies; 0, as element 0
// reads, when the index is outside the names: the numbers come from
// CHANGES.LST, a file.
int32_t NumberAt(const RunState& run, int64_t index, int offset) {
  if (index < 0 || index > run.nameCount) return 0;
  return ReadNameField(run.stores.RecordBytes(run.nameStore, index), offset);
}

}  // namespace

void PrepareListScreen(ScreenContext& screen) {
  screen.rectTop = 1;
  screen.rectLeft = 1;
  screen.rectBottom = 20;
  screen.rectRight = 80;
  screen.currentItem = 1;
  screen.soundOff = 0;
}

int ApplyNameDictionary(RunState& run, std::string& failure, const std::function<void()>& beforeTextChange) {
  DosFiles& files = run.Files();
  const std::string path = run.PathOf(kNameDictionaryFile);
  if (!files.FileExists(path)) return 0;
  // Only read: nothing is lost when closing it fails.
  FileHandle dictionary(files, path, OpenMode::kRead, 0);
  if (!dictionary.IsOpen()) {
    failure = DescribeFileFailure(run, dictionary.Error(), kNameDictionaryFile);
    return dictionary.Error().code;
  }
  const KeySpec key = NameKey(run.nameCount);
  uint8_t keyRecord[kNameRecordSize] = {};
  std::string line;
  int code = 0;
  while ((code = dictionary.ReadLine(line)) == 1) {
    if (line.empty()) continue;
    const std::string text = PadName(line);
    std::memcpy(keyRecord + kNameOffset, text.data(), kNameLength);
    // The store is in name order here, so a binary search finds the lowest
    // match and the others follow it. Every one of them takes the line's
    // spelling; those then spelled alike are merged next.
    const std::optional<int32_t> found = run.stores.FindSortedRecord(run.nameStore, keyRecord, key);
    if (!found) continue;
    NameRecord record;
    for (int32_t k = *found; k <= run.nameCount; ++k) {
      run.stores.GetName(run.nameStore, k, record);
      if (!SameLetters(record.name, text)) break;
      if (record.name == text) continue;
      if (beforeTextChange) beforeTextChange();
      record.name = text;
      run.stores.PutName(run.nameStore, k, record);
    }
  }
  if (code < 0) {
    failure = DescribeFileFailure(run, dictionary.Error(), kNameDictionaryFile);
    return code;
  }
  return 0;
}

int32_t MergeIdenticalNames(RunState& run, std::string& failure) {
  if (run.nameCount < 2) return 0;
  ChangeList& changes = run.changeList;
  int32_t written = 0;
  // Made at the first merge only: most tables have nothing to merge. It is
  // left open for the editor.
  auto merge = [&](int32_t subject, int32_t replacement) {
    if (written == 0) {
      if (const int code = changes.Create(run.DataFiles()); code < 0) {
        failure = DescribeFileFailure(run, changes.Error(), kChangeListFile);
        return code;
      }
    }
    // Written through the file services' buffer, not pushed out one by one:
    // a table may hold thousands of merges, and the push below tells a full
    // disk all the same, before the editor opens.
    const ChangeRecord change{static_cast<uint16_t>(subject), static_cast<uint16_t>(replacement)};
    if (const int code = changes.Write(written + 1, change); code < 0) {
      failure = DescribeFileFailure(run, changes.Error(), kChangeListFile);
      return code;
    }
    ++written;
    uint8_t* record = run.stores.RecordBytes(run.nameStore, subject);
    WriteNameField(record, kUseCountOffset, -std::abs(ReadNameField(record, kUseCountOffset)));
    WriteNameMark(record, -1);
    return 0;
  };

  // The positions of one run of equal keys, names the same byte for byte
  // grouped together in list order: each group's first name with uses
  // takes the uses of the group's later ones. The texts are compared where
  // they lie in the store.
  std::vector<int32_t> group;
  auto textAt = [&](int32_t p) { return run.stores.RecordBytes(run.nameStore, p) + kNameOffset; };
  auto sameText = [&](int32_t a, int32_t b) { return std::memcmp(textAt(a), textAt(b), kNameLength) == 0; };
  auto usesAt = [&](int32_t p) { return ReadNameField(run.stores.RecordBytes(run.nameStore, p), kUseCountOffset); };
  int code = 0;
  int32_t first = 1;
  // Compared where they lie: a record copied out per name would allocate
  // its text, on every name of the table.
  const uint8_t* firstName = run.stores.RecordBytes(run.nameStore, 1) + kNameOffset;
  for (int32_t k = 2; k <= run.nameCount + 1 && code == 0; ++k) {
    const uint8_t* next =
        k <= run.nameCount ? run.stores.RecordBytes(run.nameStore, k) + kNameOffset : nullptr;
    if (next != nullptr && SameLetters(next, firstName, kNameLength)) continue;
    // first..k-1 hold one key; names spelled alike lie among them.
    if (k - first < 2 || IsRootName(firstName)) {
      // Nothing to merge.
    } else if (k - first == 2) {
      // The commonest run, two names: merged when spelled alike, both used.
      if (sameText(first, first + 1) && usesAt(first) > 0 && usesAt(first + 1) > 0) code = merge(first + 1, first);
    } else {
      group.clear();
      for (int32_t p = first; p < k; ++p) group.push_back(p);
      // By text, and alike texts in list order; a sort that needs no buffer.
      std::sort(group.begin(), group.end(), [&](int32_t a, int32_t b) {
        const int c = std::memcmp(textAt(a), textAt(b), kNameLength);
        return c != 0 ? c < 0 : a < b;
      });
      for (size_t g = 0; g < group.size() && code == 0;) {
        size_t end = g;
        while (end < group.size() && sameText(group[end], group[g])) ++end;
        int32_t kept = 0;
        for (size_t m = g; m < end && code == 0; ++m) {
          // A name without uses is dropped anyway and cannot take others'.
          if (usesAt(group[m]) <= 0) continue;
          if (kept == 0) kept = group[m];
          else code = merge(group[m], kept);
        }
        g = end;
      }
    }
    first = k;
    firstName = next;
  }
  if (written > 0 && code == 0 && changes.Push() < 0) {
    failure = DescribeFileFailure(run, changes.Error(), kChangeListFile);
    code = -1;
  }
  return code < 0 ? code : written;
}

NameFingerprint FingerprintOf(const char* name) {
  NameFingerprint print;
  NameFieldHashes(reinterpret_cast<const uint8_t*>(name), print.exact, print.letters);
  return print;
}

std::vector<NameFingerprint> NameFingerprints(const RunState& run) {
  std::vector<NameFingerprint> prints;
  prints.reserve(static_cast<size_t>(run.nameCount + 1));
  prints.push_back(FingerprintOf(std::string(kNameLength, ' ').c_str()));
  for (int32_t k = 1; k <= run.nameCount; ++k)
    prints.push_back(FingerprintOf(reinterpret_cast<const char*>(run.stores.RecordBytes(run.nameStore, k) + kNameOffset)));
  return prints;
}

int CountEdits(RunState& run, const std::vector<NameFingerprint>& before, int32_t merged,
               std::string& failure) {
  RunSummary& summary = run.summary;
  for (int32_t i = 1; i <= run.changeCount; ++i) {
    ChangeRecord change;
    const int code = ReadChangeRecord(run, i, change, failure);
    if (code < 0) return code;
    if (change.subjectNumber == 0) continue;
    if (change.replacementNumber == 0) {
      ++summary.deleted;
    } else {
      ++summary.replaced;
      if (i <= merged) ++summary.merged;
    }
  }
  const int32_t known = static_cast<int32_t>(before.size()) - 1;
  for (int32_t k = 1; k <= run.nameCount && k <= known; ++k) {
    // Read where it lies: a record copied out would copy its text too.
    const uint8_t* record = run.stores.RecordBytes(run.nameStore, k);
    const int16_t mark = ReadNameMark(record);
    if (mark == -1) continue;
    if (mark == 1) {
      ++summary.renamed;
      continue;
    }
    // The letters are hashed only for the few names whose bytes changed.
    const char* text = reinterpret_cast<const char*>(record + kNameOffset);
    const NameFingerprint& then = before[static_cast<size_t>(k)];
    if (BytesHash(text, kNameLength) == then.exact) continue;
    // A withdrawn change leaves mark 0 on a name that may have been renamed.
    if (LettersHash(text, kNameLength) == then.letters) {
      ++summary.recapitalized;
    } else {
      ++summary.renamed;
    }
  }
  return 0;
}

int TranslateChanges(RunState& run, std::string& failure) {
  for (int32_t i = 1; i <= run.changeCount; ++i) {
    ChangeRecord change;
    const int code = ReadChangeRecord(run, i, change, failure);
    if (code < 0) return code;
    if (change.subjectNumber == 0) continue;
    ChangeRecord translated;
    translated.replacementNumber =
        static_cast<uint16_t>(NumberAt(run, change.replacementNumber, kOldNumberOffset));
    translated.subjectNumber = static_cast<uint16_t>(NumberAt(run, change.subjectNumber, kOldNumberOffset));
    const int written = run.changeList.Write(i, translated);
    if (written < 0) {
      failure = DescribeFileFailure(run, run.changeList.Error(), kChangeListFile);
      return written;
    }
  }
  return 0;
}

int32_t AssignNewNumbers(StoreSet& stores, int nameStore, int32_t nameCount) {
  int32_t root = 0;
  int32_t next = 2;
  // The fields are read and written where they lie.
  for (int32_t k = 1; k <= nameCount; ++k) {
    uint8_t* record = stores.RecordBytes(nameStore, k);
    int32_t number = 0;
    if (root == 0 && IsRootName(record + kNameOffset)) {
      root = k;
      number = 1;
      WriteNameField(record, kUseCountOffset, 1);
    } else if (ReadNameField(record, kUseCountOffset) > 0) {
      number = next++;
    }
    WriteNameField(record, kNewNumberOffset, number);
  }
  return root;
}

int ApplyChanges(RunState& run, std::string& failure) {
  std::vector<ChangeRecord> changes;
  changes.reserve(static_cast<size_t>(run.changeCount > 0 ? run.changeCount : 0));
  for (int32_t i = 1; i <= run.changeCount; ++i) {
    ChangeRecord change;
    const int code = ReadChangeRecord(run, i, change, failure);
    if (code < 0) return code;
    changes.push_back(change);
  }

  // What each name is replaced by while its change stands; kNone when it
  // is not a subject. The numbers are oldNumbers = element numbers now.
  constexpr int32_t kNone = -1;
  std::vector<int32_t> replacedBy(static_cast<size_t>(run.nameCount) + 1, kNone);
  for (const ChangeRecord& change : changes) {
    if (change.subjectNumber == 0 || change.subjectNumber > run.nameCount) continue;
    replacedBy[change.subjectNumber] =
        change.replacementNumber > run.nameCount ? 0 : change.replacementNumber;
  }

  for (const ChangeRecord& change : changes) {
    const int32_t subject = change.subjectNumber;
    if (subject == 0 || subject > run.nameCount) continue;
    // Follow replacements of replacements to the name that stays. The
    // editor cannot close a loop; should one appear, the walk stops after
    // as many steps as there are changes and the uses are cleared.
    int32_t target = replacedBy[subject];
    size_t steps = 0;
    while (target > 0 && replacedBy[target] != kNone) {
      target = replacedBy[target];
      if (++steps > changes.size()) {
        target = 0;
        break;
      }
    }
    WriteNameField(run.stores.RecordBytes(run.nameStore, subject), kNewNumberOffset,
                   NumberAt(run, target, kNewNumberOffset));
  }
  return 0;
}

std::string SortFailureText(SortResult failure) {
  switch (failure) {
    case SortResult::kUnsuitable: return "Array unsuitable for sorting.";
    case SortResult::kNoMemory: return "Not enough memory.";
    case SortResult::kBoundsError: return "Array bounds error.";
    case SortResult::kSorted: break;
  }
  return "";
}

PhaseResult ReportSortFailure(RunState& run, SortResult failure) {
  PrintLine(run.screen, SortFailureText(failure));
  PrintLine(run.screen, "");
  PrintText(run.screen, "Hit any key to continue.");
  WaitKey(run.screen);
  ClearScreen(run.screen);
  return PhaseResult::End(kExitFailed);
}

PhaseResult AlphabetizeNames(RunState& run) {
  BeginPhase(run, "Alphabetizing the names");
  // A table without names has nothing to sort, edit or clean.
  if (run.nameCount == 0)
    return ShowFailure(run, {"The name table " + run.Shown(kNameFile) + " holds no names: its header counts none.",
                             "There is nothing for QUILLO to clean up. Nothing has been changed."});
  const SortResult sorted = run.stores.SortRecords(run.nameStore, NameKey(run.nameCount));
  if (sorted != SortResult::kSorted) {
    ClearScreen(run.screen);
    return ReportSortFailure(run, sorted);
  }
  std::string failure;
  // Taken at the first change to a text only: most runs change none before
  // they end in the editor, and a look at every name is a good part of
  // what is left of this phase then.
  std::vector<NameFingerprint> namesBefore;
  bool taken = false;
  const std::function<void()> beforeTextChange = [&] {
    if (taken) return;
    namesBefore = NameFingerprints(run);
    taken = true;
  };
  if (ApplyNameDictionary(run, failure, beforeTextChange) < 0) return ShowFailure(run, {failure});
  const int32_t merged = MergeIdenticalNames(run, failure);
  if (merged < 0) return ShowFailure(run, {failure});

  ShowTitleScreen(run);
  PrepareListScreen(run.screen);
  EditorOutcome outcome = RunNameListEditor(run.screen, run.stores, run.nameStore, run.DataFiles(),
                                            run.changeList, run.changeCount, failure, merged, beforeTextChange);
  if (outcome == EditorOutcome::kQuit) return ShowStopMessage(run);
  if (outcome == EditorOutcome::kFailed) return ShowFailure(run, {failure});
  // The editor leaves the list open; a table it had nothing to show in
  // gets an empty one.
  if (!run.changeList.IsOpen() && run.changeList.Open(run.DataFiles()) < 0)
    return ShowFailure(run, {DescribeFileFailure(run, run.changeList.Error(), kChangeListFile)});

  if (run.changeCount != 0) {
    SetColours(run.screen, kReviewBackdropColours);
    ClearScreen(run.screen);
    PrepareListScreen(run.screen);
    outcome = RunChangeReview(run.screen, run.stores, run.nameStore, run.changeList, run.changeCount, failure);
    if (outcome == EditorOutcome::kQuit) return ShowStopMessage(run);
    if (outcome == EditorOutcome::kFailed) return ShowFailure(run, {failure});
  }
  if (CountEdits(run, namesBefore, merged, failure) < 0) return ShowFailure(run, {failure});
  if (run.changeCount != 0 && TranslateChanges(run, failure) < 0) return ShowFailure(run, {failure});
  return PhaseResult::Continue();
}

PhaseResult ReorderNames(RunState& run) {
  BeginPhase(run, "Re-ordering the names");
  // Loading gave each name its own position as its old number, so each goes
  // straight back to it; should the numbers be anything else, the sort puts
  // them in their order all the same.
  const KeySpec key = OldNumberKey(run.nameCount);
  if (run.stores.PlaceByNumber(run.nameStore, key)) return PhaseResult::Continue();
  const SortResult sorted = run.stores.SortRecords(run.nameStore, key);
  if (sorted != SortResult::kSorted) return ReportSortFailure(run, sorted);
  return PhaseResult::Continue();
}

PhaseResult EstablishNewOrder(RunState& run) {
  BeginPhase(run, "Establishing the new order of names");
  AssignNewNumbers(run.stores, run.nameStore, run.nameCount);
  std::string failure;
  if (ApplyChanges(run, failure) < 0) return ShowFailure(run, {failure});
  // Everything the run needs from the change list has been read, and the
  // file is deleted at the end of the run: a failed close loses nothing.
  run.changeList.Close();
  return PhaseResult::Continue();
}

}  // namespace quillo
