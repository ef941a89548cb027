// The change review, where the user looks over the pending deletions and
// replacements and may withdraw some before the files are rewritten.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "editing/editing.h"
#include "paf/paf.h"

namespace quillo {

namespace {

constexpr int kReviewErrorSound = 1;
const char* const kWithdrawnLine = "*****        This change deleted        *****";

// The review's state for one call. The records are read once when it opens:
// while it runs the review is the only writer of the file, and every write
// goes to both the file and this copy.
struct Review {
  ScreenContext& context;
  StoreSet& stores;
  int store;
  ChangeList& changeList;
  std::vector<ChangeRecord> changes;  // element k - 1 is record k
  std::string& failure;

  // Whether a number of CHANGES.LST, a file, names an element of the store.
  bool InStore(int32_t position) const { return position >= 0 && position < stores.StoreElementCount(store); }

  // The record at a position; blank, as before any name was loaded, for a
  // number outside the store.
  NameRecord RecordAt(int32_t position) const {
    NameRecord record;
    if (InStore(position)) stores.GetName(store, position, record);
    return record;
  }

  std::string NameAt(int32_t position) const { return PadName(RecordAt(position).name); }

  std::string Line(int32_t k) const {
    const ChangeRecord& change = changes[k - 1];
    if (change.subjectNumber == 0) return kWithdrawnLine;
    if (change.replacementNumber == 0)
      return NameAt(change.subjectNumber) + " to be deleted               ";
    const NameRecord subject = RecordAt(change.subjectNumber);
    const NameRecord replacement = RecordAt(change.replacementNumber);
    if (subject.name != replacement.name)
      return PadName(subject.name) + " replaced by " + PadName(replacement.name);
    return MergeLine(subject, replacement);
  }

  // "Kennedy replaced by Kennedy" would tell nothing: a merge of names
  // spelled alike shows how many uses go to which, in the width of the
  // other lines.
  static std::string MergeLine(const NameRecord& subject, const NameRecord& replacement) {
    const size_t width = std::string_view(kWithdrawnLine).size();
    const std::string name = TrimTrailingSpaces(subject.name);
    const std::string moved = std::to_string(std::abs(subject.useCount));
    const std::string kept = std::to_string(std::abs(replacement.useCount));
    std::string line = name + " (" + moved + (moved == "1" ? " use" : " uses") + ") same name as " + name +
                       " (" + kept + ")";
    if (line.size() > width) line = name + " (" + moved + ") same name as (" + kept + ")";
    if (line.size() > width) line = name + " (" + moved + ") same as (" + kept + ")";
    line.resize(width, ' ');
    return line;
  }

  // The first change, in the order shown, whose subject's name begins with
  // `text` as the name key compares, or 0. The changes are in the order they
  // were made, and a re-spelled name keeps its place in the store, so
  // neither order follows the names: each change is looked at in turn.
  int32_t Find(const std::string& text) {
    const int64_t elements = stores.StoreElementCount(store);
    if (elements < 2) return 0;
    const KeySpec key = NameKey(static_cast<int32_t>(elements - 1));
    for (size_t i = 0; i < changes.size(); ++i)
      if (changes[i].subjectNumber != 0 && InStore(changes[i].subjectNumber) &&
          stores.BeginsWith(store, changes[i].subjectNumber, text, key))
        return static_cast<int32_t>(i) + 1;
    return 0;
  }

  ListKeyResult Withdraw(int32_t k) {
    ChangeRecord& change = changes[k - 1];
    if (change.subjectNumber == 0) {
      if (context.soundOff == 0) PlaySound(context, kReviewErrorSound);
      return ListKeyResult::kDone;
    }
    if (changeList.WriteNow(k, ChangeRecord{}) < 0) {
      failure = FileFailureText(changeList.Error(), kChangeListFile);
      return ListKeyResult::kFailed;
    }
    const int32_t subject = change.subjectNumber;
    change = ChangeRecord{};
    NameRecord record;
    if (InStore(subject)) {
      stores.GetName(store, subject, record);
      record.useCount = std::abs(record.useCount);
      record.mark = 0;
      stores.PutName(store, subject, record);
    }
    return ListKeyResult::kDone;
  }
};

// The review, ending as the list screen ends.
ListResult ReviewChanges(ScreenContext& context, StoreSet& stores, int store, ChangeList& changeList,
                         int32_t& changeCount, std::string& failure) {
  if (changeCount < 1) return ListResult::kProceed;  // nothing to review
  Review review{context, stores, store, changeList, {}, failure};
  review.changes.resize(static_cast<size_t>(changeCount));
  for (int32_t k = 1; k <= changeCount; ++k) {
    const int code = changeList.Read(k, review.changes[k - 1]);
    if (code == kFileShort) {
      failure = "Could not read " + std::string(kChangeListFile) + ": change " +
                std::to_string(k) + " of " + std::to_string(changeCount) + " is missing.";
    } else if (code < 0) {
      failure = FileFailureText(changeList.Error(), kChangeListFile);
    }
    if (code < 0) return ListResult::kFailed;
  }

  ListScreenSpec list;
  list.itemCount = changeCount;
  list.layout = ListLayout::kSingleColumn;
  list.itemText = [&review](int32_t k, std::string& text) { text = review.Line(k); };
  list.itemMarked = [&review](int32_t k) { return review.changes[k - 1].subjectNumber == 0; };
  list.buttons = {{"  Proceed  ", 2, ListAction::kProceed},
                  {"  Delete Change  ", 15, ListAction::kPressKey, kKeyDel},
                  {"  Quit  ", 70, ListAction::kQuit}};
  list.keys = {{kKeyDel, [&review](int32_t& k) { return review.Withdraw(k); }, true}};
  list.findItem = [&review](const std::string& text) { return review.Find(text); };
  list.openingSound = 0;
  list.errorSound = kReviewErrorSound;

  return RunListScreen(context, list);
}

}  // namespace

EditorOutcome RunChangeReview(ScreenContext& context, StoreSet& stores, int store, ChangeList& changeList,
                              int32_t& changeCount, std::string& failure) {
  return OutcomeOfList(ReviewChanges(context, stores, store, changeList, changeCount, failure));
}

}  // namespace quillo
