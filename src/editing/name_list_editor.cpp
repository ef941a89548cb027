// The name list editor: every name with its uses in a full-screen list,
// where the user deletes, re-spells, re-capitalizes or replaces names.
// Deletions and replacements become records of CHANGES.LST; the other edits
// change the name store at once, and re-capitalizations are remembered in
// the name dictionary QUILLO.DCT for later runs.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editing/editing.h"
#include "variants/variants.h"

namespace quillo {

void FormatNameLine(const NameRecord& record, std::string& line) {
  constexpr size_t kWidth = kNameLength + 2;
  char count[12];
  const size_t digits = static_cast<size_t>(std::to_chars(count, count + sizeof count, record.useCount).ptr - count);
  line.assign(record.name, 0, kNameLength);
  line.resize(kNameLength, ' ');
  if (digits <= 2) {
    line.append(2 - digits, ' ').append(count, digits);
    return;
  }
  // From three characters on, the count moves left into the name's padding.
  const size_t end = line.find_last_not_of(' ');
  const size_t trimmed = end == std::string::npos ? 0 : end + 1;
  if (trimmed + digits > kWidth) {
    line.append("**");
    return;
  }
  line.resize(trimmed);
  line.append(kWidth - trimmed - digits, ' ').append(count, digits);
}

std::string FormatNameLine(const NameRecord& record) {
  std::string line;
  FormatNameLine(record, line);
  return line;
}

namespace {

constexpr int kEditorOpeningSound = 1;
constexpr int kEditorErrorSound = 11;
constexpr uint8_t kMessageAttr = ColourAttr(kPlainColours);
constexpr int kMessageTop = 21;
constexpr int kMessageBottom = 24;

// The look-alike keys' hint on row 24, and the window's size.
constexpr const char* kLookAlikeHint = "F2 names like this   F3 next with look-alikes";
constexpr int kLookAlikeHintCol = 35;
constexpr size_t kLookAlikeLines = 12;
constexpr size_t kNoLookAlikeWidth = 19 + kNameLength;  // "No name looks like " and a name

struct Editor {
  ScreenContext& context;
  StoreSet& stores;
  int store;
  DataFileNames dataDirectory;
  int32_t nameCount;
  int32_t& changeCount;
  std::string& failure;
  DosFiles& files;
  ChangeList& changeList;
  // The records of the change list, element i - 1 for record i. Nothing
  // withdraws a change while the editor runs, so all stand.
  std::vector<ChangeRecord> changes;
  // By list position: the name is the replacement of a standing change.
  std::vector<bool> replacing;
  // The list positions whose names were re-spelled in place in this run,
  // ascending. The others keep the order of the name key the list opened
  // in (a re-capitalization keeps it too), so they are searched by halving.
  std::vector<int32_t> respelled;
  // QUILLO.DCT, open from the first re-capitalization to the editor's end.
  FileHandle dictionary;
  bool dictionaryRefused = false;
  bool noteShown = false;  // a note stands on row 24 until the next message
  // Made on the first F2 or F3: a run that never presses them pays nothing.
  std::unique_ptr<VariantIndex> variants;
  bool hintShown = false;
  bool noLookAlikeShown = false;
  std::function<void()> beforeTextChange;

  NameRecord Read(int32_t k) const {
    NameRecord record;
    stores.GetName(store, k, record);
    return record;
  }
  void Store(int32_t k, const NameRecord& record) { stores.PutName(store, k, record); }
  // For a record whose text is not the store's.
  void StoreText(int32_t k, const NameRecord& record) {
    if (beforeTextChange) beforeTextChange();
    Store(k, record);
  }
  // Name k read for the list screen into one record kept for it, whose
  // storage serves every item drawn.
  NameRecord shown;
  const NameRecord& Shown(int32_t k) {
    stores.GetName(store, k, shown);
    return shown;
  }

  // The message area lies below the list window, where the pointer may be.
  // A note left there goes before anything else is written.
  void Write(int row, int col, const std::string& text) {
    if (noteShown) {
      noteShown = false;
      ClearMessages();
    }
    HideKeyHint();
    const bool shown = IsMouseShown(context);
    HideMouse(context);
    WriteAt(context, row, col, text, kMessageAttr);
    if (shown) ShowMouse(context);
  }

  void ClearMessages() {
    for (int row = kMessageTop; row <= kMessageBottom; ++row) Write(row, 1, std::string(79, ' '));
    noLookAlikeShown = false;
  }

  void Tell(const char* first, const char* second, int secondCol, const char* third, int thirdCol) {
    Write(21, 25, first);
    Write(22, secondCol, second);
    Write(23, thirdCol, third);
    Write(24, 45, "Hit any key to continue.");
    WaitKey(context);
    ClearMessages();
  }

  void TellRootName() {
    Tell("Sorry", "NAME is a special case in the PAF database.", 25,
         "Therefore, you can not change it in any way.", 25);
  }

  void Remember(const ChangeRecord& change) {
    changes.push_back(change);
    if (change.subjectNumber != 0 && change.replacementNumber <= nameCount)
      replacing[change.replacementNumber] = true;
  }

  bool IsStandingReplacement(int32_t k) const { return k >= 1 && k <= nameCount && replacing[k]; }

  // Writes the next change and marks its subject; nothing changes when the
  // write fails.
  ListKeyResult RecordChange(int32_t k, int32_t replacement, NameRecord& record) {
    const ChangeRecord change{static_cast<uint16_t>(k), static_cast<uint16_t>(replacement)};
    if (changeList.WriteNow(changeCount + 1, change) < 0) {
      failure = FileFailureText(changeList.Error(), kChangeListFile);
      return ListKeyResult::kFailed;
    }
    ++changeCount;
    Remember(change);
    record.useCount = -std::abs(record.useCount);
    record.mark = -1;
    Store(k, record);
    return ListKeyResult::kDone;
  }

  ListKeyResult DeleteName(int32_t k) {
    NameRecord record = Read(k);
    if (IsRootName(record.name)) {
      TellRootName();
      return ListKeyResult::kDone;
    }
    if (record.useCount == 0) {
      // No change record: names without uses are dropped anyway.
      record.mark = -1;
      Store(k, record);
      Tell("Reminder", "Any name with a zero (0) count will be deleted", 25,
           "from NAME2.DAT without any action on your part.", 25);
      return ListKeyResult::kDone;
    }
    if (record.useCount < 0 || record.mark == -1) {
      Tell("Sorry", "This name is already slated for replacement or editing.", 25,
           "Therefore, you can not delete it.", 25);
      return ListKeyResult::kDone;
    }
    if (IsStandingReplacement(k)) {
      // Deleting it would take the uses of the name it replaces with it.
      Tell("Sorry", "This name replaces another name on the change list.", 25,
           "Therefore, you can not delete it.", 25);
      return ListKeyResult::kDone;
    }
    return RecordChange(k, 0, record);
  }

  // Appends one line to the name dictionary, opened at the first line and
  // kept open: each line goes to the system as it is made, and the file is
  // forced to disk once, when the editor closes (CloseDictionary). A
  // dictionary that is a link or no plain file is never written through;
  // the capitalization still stands in the store, and the user hears once
  // that this run's capitalizations are not remembered.
  ListKeyResult RememberCapitalization(const std::string& text) {
    if (dictionaryRefused) return ListKeyResult::kDone;
    if (!dictionary.IsOpen()) {
      dictionary = FileHandle(files, dataDirectory.PathOf(kNameDictionaryFile), OpenMode::kAppend, 0);
      if (dictionary.Error().code == kFileNotPlain) {
        dictionaryRefused = true;
        ClearMessages();
        Tell("Note", "QUILLO.DCT is a link or not a plain file, so the", 25,
             "capitalizations made now will not be remembered.", 25);
        return ListKeyResult::kDone;
      }
      if (!dictionary.IsOpen()) {
        failure = FileFailureText(dictionary.Error(), kNameDictionaryFile);
        return ListKeyResult::kFailed;
      }
    }
    if (dictionary.AppendLine(text) < 0 || dictionary.Push() < 0) {
      failure = FileFailureText(dictionary.Error(), kNameDictionaryFile);
      return ListKeyResult::kFailed;
    }
    return ListKeyResult::kDone;
  }

  // Forces the dictionary's lines to disk and closes it: false, with
  // `failure`, when it could not.
  bool CloseDictionary() {
    if (!dictionary.IsOpen()) return true;
    // A failed flush is a write the disk did not take.
    if (dictionary.Flush() < 0 || dictionary.Close() < 0) {
      const FileError& error = dictionary.Error();
      failure = FileFailureText(error, error.operation == FileOperation::kFlush ? "write" : VerbOf(error.operation),
                                kNameDictionaryFile);
      return false;
    }
    return true;
  }

  // The root name and a name already marked cannot be edited or replaced:
  // true after the refusal is told.
  bool RefusesEditing(const NameRecord& record) {
    if (IsRootName(record.name)) {
      TellRootName();
      return true;
    }
    if (record.mark == -1) {
      if (context.soundOff == 0) PlaySound(context, kEditorErrorSound);
      return true;
    }
    return false;
  }

  ListKeyResult EditName(int32_t k) {
    NameRecord record = Read(k);
    if (RefusesEditing(record)) return ListKeyResult::kDone;
    std::string count = std::to_string(record.useCount);
    if (count.size() < 6) count.insert(0, 6 - count.size(), ' ');
    Write(21, 35, "Old Name: " + PadName(record.name));
    Write(22, 35, "Number: " + count);
    Write(24, 35, "New Name: ");

    std::string typed;
    const bool cursorWasVisible = context.platform->Screen().cursorVisible;
    Locate(context, 24, 45);
    EditLine(context, typed, kNameLength);
    SetCursorVisible(context, cursorWasVisible);
    typed = TrimTrailingSpaces(typed);
    if (typed.empty()) {
      ClearMessages();
      return ListKeyResult::kDone;
    }
    return ApplyTypedName(k, record, typed);
  }

  // What the edit dialog does with the text typed for name k (not empty,
  // without trailing blanks): re-capitalize, rename in place, replace, or
  // refuse.
  ListKeyResult ApplyTypedName(int32_t k, NameRecord& record, const std::string& typed) {
    const std::string padded = PadName(typed);

    int32_t f = 0;
    if (SameLetters(padded, record.name)) {
      // Spelled exactly as another name, it is that name: two names the
      // same would go into the new table. Otherwise a re-capitalization,
      // even when another name has the same letters.
      if (padded != record.name) f = FindSpelledAlike(NamesWithLetters(padded), padded, k);
      if (f < 1) {
        if (RememberCapitalization(typed) == ListKeyResult::kFailed) return ListKeyResult::kFailed;
        record.name = padded;
        StoreText(k, record);
        ClearMessages();
        return ListKeyResult::kDone;
      }
    } else {
      f = ChooseReplacement(NamesWithLetters(padded), padded);
    }
    if (f < 1) {
      record.name = padded;
      record.mark = 1;
      StoreText(k, record);
      const auto at = std::lower_bound(respelled.begin(), respelled.end(), k);
      if (at == respelled.end() || *at != k) respelled.insert(at, k);
      if (variants) variants->Rename(k);
      ClearMessages();
      return ListKeyResult::kDone;
    }
    const NameRecord replacement = Read(f);
    if (replacement.useCount <= 0 || replacement.mark == -1) {
      // In column 25 like the other refusals: from column 35 these lines
      // would run past the right edge of the screen.
      Tell("Sorry", "The replacement name is marked for replacement or", 25,
           "deletion.  You can't do this because it causes errors.", 25);
      return ListKeyResult::kDone;
    }
    const ListKeyResult done = RecordChange(k, f, record);
    ClearMessages();
    // An edit is not expected to take the name out of the list: the note
    // lets a slip be seen, and withdrawn in the review.
    if (done == ListKeyResult::kDone) {
      Write(24, 1, TrimTrailingSpaces(replacement.name) + " is a name of the list: " +
                       TrimTrailingSpaces(record.name) + " will be replaced by it");
      noteShown = true;
    }
    return done;
  }

  // --- Look-alikes -------------------------------------------------------

  VariantIndex& Variants() {
    if (!variants) variants = std::make_unique<VariantIndex>(stores, store, nameCount);
    return *variants;
  }

  // The two keys on row 24 while nothing else stands where they go.
  void ShowKeyHint() {
    if (hintShown || noLookAlikeShown) return;
    const int width = static_cast<int>(std::char_traits<char>::length(kLookAlikeHint));
    for (int col = kLookAlikeHintCol; col < kLookAlikeHintCol + width; ++col)
      if (CharAt(context, kMessageBottom, col) != ' ') return;
    const bool shown = IsMouseShown(context);
    HideMouse(context);
    WriteAt(context, kMessageBottom, kLookAlikeHintCol, kLookAlikeHint, kMessageAttr);
    if (shown) ShowMouse(context);
    hintShown = true;
  }

  void HideKeyHint() {
    if (!hintShown) return;
    hintShown = false;
    const bool shown = IsMouseShown(context);
    HideMouse(context);
    WriteAt(context, kMessageBottom, kLookAlikeHintCol,
            std::string(std::char_traits<char>::length(kLookAlikeHint), ' '), kMessageAttr);
    if (shown) ShowMouse(context);
  }

  // "No name looks like ..." stays until the next look-alike key.
  void ClearNoLookAlike() {
    if (!noLookAlikeShown) return;
    noLookAlikeShown = false;
    Write(kMessageBottom, 1, std::string(kNoLookAlikeWidth, ' '));
  }

  bool IsReplaced(int32_t k) const {
    for (const ChangeRecord& change : changes)
      if (change.subjectNumber == k && change.replacementNumber != 0) return true;
    return false;
  }

  std::string LookAlikeLine(int32_t k) const {
    const NameRecord record = Read(k);
    std::string line = FormatNameLine(record);
    if (record.mark == -1) line += IsReplaced(k) ? "  replaced" : "  deleted";
    return line;
  }

  // F2: the window of the highlighted name's look-alikes; the one chosen
  // replaces it as if its text were typed in the edit dialog.
  ListKeyResult ShowLookAlikes(int32_t k) {
    ClearNoLookAlike();
    const std::vector<LookAlike> found = Variants().LookAlikesOf(k, kLookAlikeLines);
    const std::string name = TrimTrailingSpaces(Read(k).name);
    if (found.empty()) {
      if (context.soundOff == 0) PlaySound(context, kEditorErrorSound);
      Write(kMessageBottom, 1, "No name looks like " + name);
      noLookAlikeShown = true;
      return ListKeyResult::kDone;
    }
    std::vector<std::string> lines;
    std::vector<bool> marked;
    for (const LookAlike& alike : found) {
      lines.push_back(LookAlikeLine(alike.item));
      marked.push_back(Read(alike.item).mark != 0);
    }
    const int chosen = RunLookAlikeWindow(context, "Names like " + name, lines, marked, kEditorErrorSound);
    if (chosen < 0) return ListKeyResult::kDone;
    NameRecord record = Read(k);
    if (RefusesEditing(record)) return ListKeyResult::kDone;
    const std::string typed = TrimTrailingSpaces(Read(found[static_cast<size_t>(chosen)].item).name);
    if (typed.empty()) return ListKeyResult::kDone;  // a blank name cannot be typed
    return ApplyTypedName(k, record, typed);
  }

  // F3 and Shift+F3: the next or previous name that has a look-alike.
  ListKeyResult MoveToLookAlike(int32_t& item, int direction) {
    ClearNoLookAlike();
    const int32_t next = Variants().NextWithLookAlike(item, direction);
    if (next < 1) return ListKeyResult::kRefused;  // past the last
    item = next;
    return ListKeyResult::kDone;
  }

  // Each key's action leaves the hint on row 24 when its row is free again.
  template <typename Action>
  ListKeyAction WithHint(Action action) {
    return [this, action](int32_t& item) {
      const ListKeyResult done = action(item);
      ShowKeyHint();
      return done;
    };
  }

  // The name list's keys: one row each.
  std::vector<ListKey> Keys() {
    return {
        {kKeyDel, WithHint([this](int32_t& k) { return DeleteName(k); }), true},
        {kKeyEnter, WithHint([this](int32_t& k) { return EditName(k); })},
        {kKeyF2, WithHint([this](int32_t& k) { return ShowLookAlikes(k); })},
        {kKeyF3, WithHint([this](int32_t& k) { return MoveToLookAlike(k, 1); })},
        {kKeyShiftF3, WithHint([this](int32_t& k) { return MoveToLookAlike(k, -1); })},
    };
  }

  static std::array<uint8_t, kNameRecordSize> KeyOf(const std::string& name) {
    NameRecord key;
    key.name = name;
    std::array<uint8_t, kNameRecordSize> bytes;
    EncodeNameRecord(key, bytes.data());
    return bytes;
  }

  // A name that can take another's uses.
  static bool Usable(const NameRecord& record) { return record.useCount > 0 && record.mark != -1; }

  // The positions whose names have the letters of `name` (the name key's
  // equality), in list order: the sorted stretches between the re-spelled
  // names searched by halving, the re-spelled names one by one.
  std::vector<int32_t> NamesWithLetters(const std::string& name) const {
    const auto key = KeyOf(name);
    std::vector<int32_t> found;
    KeySpec range = NameKey(nameCount);
    auto search = [&](int32_t first, int32_t last) {
      if (first > last) return;
      range.first = first;
      range.last = last;
      const std::optional<int32_t> at = stores.FindSortedRecord(store, key.data(), range);
      for (int32_t f = at.value_or(last + 1); f <= last; ++f) {
        const uint8_t* text = stores.RecordBytes(store, f) + kNameOffset;
        if (!SameLetters(text, key.data() + kNameOffset, kNameLength)) break;
        found.push_back(f);
      }
    };
    int32_t from = 1;
    for (int32_t r : respelled) {
      search(from, r - 1);
      if (SameLetters(stores.RecordBytes(store, r) + kNameOffset, key.data() + kNameOffset, kNameLength))
        found.push_back(r);
      from = r + 1;
    }
    search(from, nameCount);
    return found;
  }

  bool SpelledSo(int32_t f, const std::string& name) const {
    return std::equal(name.begin(), name.end(),
                      reinterpret_cast<const char*>(stores.RecordBytes(store, f)) + kNameOffset);
  }

  // Of the names with the typed letters: the one spelled exactly so when it
  // can take the uses, else the first that can; else the first at all (to
  // be refused); 0 when there is none.
  int32_t ChooseReplacement(const std::vector<int32_t>& alike, const std::string& name) const {
    for (int32_t f : alike)
      if (SpelledSo(f, name) && Usable(Read(f))) return f;
    for (int32_t f : alike)
      if (Usable(Read(f))) return f;
    return alike.empty() ? 0 : alike.front();
  }

  // The name other than k spelled exactly `name`: the first that can take
  // k's uses, else the first at all (to be refused); 0 when none.
  int32_t FindSpelledAlike(const std::vector<int32_t>& alike, const std::string& name, int32_t k) const {
    int32_t first = 0;
    for (int32_t f : alike) {
      if (f == k || !SpelledSo(f, name)) continue;
      if (Usable(Read(f))) return f;
      if (first == 0) first = f;
    }
    return first;
  }
};

// The editor, ending as the list screen ends.
ListResult EditNames(ScreenContext& context, StoreSet& stores, int store, const DataFileNames& dataDirectory,
                     ChangeList& changeList, int32_t& changeCount, std::string& failure, int32_t standing,
                     const std::function<void()>& beforeTextChange) {
  changeCount = 0;
  const int64_t elements = stores.StoreElementCount(store);
  const int32_t nameCount = static_cast<int32_t>(elements - 1);
  if (nameCount < 1) return ListResult::kProceed;  // nothing to edit

  DosFiles& files = context.platform->Files();
  Editor editor{context, stores, store, dataDirectory, nameCount, changeCount, failure, files, changeList, {}, {},
                {}, {}, false, false, nullptr, false, false, beforeTextChange, {}};
  editor.replacing.assign(static_cast<size_t>(nameCount) + 1, false);
  // The merges were written into a list made anew for this run, and left
  // open; without them the list is made now.
  if (!changeList.IsOpen() &&
      (standing > 0 ? changeList.Open(dataDirectory) : changeList.Create(dataDirectory)) < 0) {
    failure = FileFailureText(changeList.Error(), "create", kChangeListFile);
    return ListResult::kFailed;
  }
  for (int32_t i = 1; i <= standing; ++i) {
    ChangeRecord change;
    if (changeList.Read(i, change) < 0) {
      failure = FileFailureText(changeList.Error(), kChangeListFile);
      return ListResult::kFailed;
    }
    editor.Remember(change);
    ++changeCount;
  }

  ListScreenSpec list;
  list.itemCount = nameCount;
  list.layout = ListLayout::kNameColumns;
  list.itemText = [&editor](int32_t k, std::string& text) { FormatNameLine(editor.Shown(k), text); };
  list.itemMarked = [&editor](int32_t k) { return editor.Shown(k).mark != 0; };
  list.buttons = {{"  Proceed  ", 2, ListAction::kProceed},
                  {"  Delete Name  ", 15, ListAction::kPressKey, kKeyDel},
                  {"  Edit Name  ", 35, ListAction::kPressKey, kKeyEnter},
                  {"  Quit  ", 70, ListAction::kQuit}};
  list.keys = editor.Keys();
  // Item k is store position k. A re-spelled name stays where it stood, so
  // the list is sorted only until the first re-spelling: the items are
  // looked at in the order shown.
  list.findItem = [&stores, store, nameCount](const std::string& text) {
    return stores.FindPrefix(store, text, NameKey(nameCount)).value_or(0);
  };
  list.openingSound = kEditorOpeningSound;
  list.errorSound = kEditorErrorSound;

  editor.ShowKeyHint();
  ListResult result = RunListScreen(context, list);
  // The dictionary first: its lines are the user's work of this run, kept
  // whether the run goes on or not.
  if (!editor.CloseDictionary()) result = ListResult::kFailed;
  return result;
}

}  // namespace

EditorOutcome RunNameListEditor(ScreenContext& context, StoreSet& stores, int store,
                                const DataFileNames& dataDirectory, ChangeList& changeList,
                                int32_t& changeCount, std::string& failure, int32_t standing,
                                const std::function<void()>& beforeTextChange) {
  return OutcomeOfList(EditNames(context, stores, store, dataDirectory, changeList, changeCount, failure, standing,
                                 beforeTextChange));
}

}  // namespace quillo
