// The name list editor: every name with its uses in a full-screen list,
// where the user deletes, re-spells, re-capitalizes or replaces names.
// Deletions and replacements become records of CHANGES.LST; the other edits
// change the name store at once, and re-capitalizations are remembered in
// the name dictionary QUILLO.DCT for later runs.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "editing/editing.h"

namespace quillo {

std::string FormatNameLine(const NameRecord& record) {
  const std::string name = PadName(record.name);
  const std::string count = std::to_string(record.useCount);
  if (count.size() <= 2) return name + std::string(2 - count.size(), ' ') + count;
  const std::string trimmed = TrimTrailingSpaces(name);
  if (trimmed.size() + count.size() > 18) return name + "**";
  return trimmed + std::string(18 - trimmed.size() - count.size(), ' ') + count;
}

namespace {

constexpr int kEditorOpeningSound = 1;
constexpr int kEditorErrorSound = 11;
constexpr uint8_t kMessageAttr = 7;
constexpr int kMessageTop = 21;
constexpr int kMessageBottom = 24;

struct Editor {
  ScreenContext& context;
  StoreSet& stores;
  int store;
  std::string dataDirectory;
  int32_t nameCount;
  int32_t& changeCount;
  std::string& failure;
  DosFiles& files;
  int changeList = 0;
  // The records of the change list, element i - 1 for record i. Nothing
  // withdraws a change while the editor runs, so all stand.
  std::vector<ChangeRecord> changes;
  bool dictionaryRefused = false;

  NameRecord Read(int32_t k) const {
    NameRecord record;
    stores.GetName(store, k, record);
    return record;
  }
  void Store(int32_t k, const NameRecord& record) { stores.PutName(store, k, record); }

  // The message area lies below the list window, where the pointer may be.
  void Write(int row, int col, const std::string& text) {
    const bool shown = IsMouseShown(context);
    HideMouse(context);
    WriteAt(context, row, col, text, kMessageAttr);
    if (shown) ShowMouse(context);
  }

  void ClearMessages() {
    for (int row = kMessageTop; row <= kMessageBottom; ++row) Write(row, 1, std::string(79, ' '));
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
         "Therefore, you can not change it in anyway.", 25);
  }

  bool IsStandingReplacement(int32_t k) const {
    for (const ChangeRecord& change : changes)
      if (change.subjectNumber != 0 && change.replacementNumber == k) return true;
    return false;
  }

  // Writes the next change and marks its subject; nothing changes when the
  // write fails.
  int RecordChange(int32_t k, int32_t replacement, NameRecord& record) {
    const ChangeRecord change{static_cast<uint16_t>(k), static_cast<uint16_t>(replacement)};
    if (WriteChange(files, changeList, changeCount + 1, change) < 0) {
      failure = FileFailureText(files, "write", kChangeListFile);
      return kEditingFailed;
    }
    ++changeCount;
    changes.push_back(change);
    record.useCount = -std::abs(record.useCount);
    record.mark = -1;
    Store(k, record);
    return 0;
  }

  int DeleteName(int32_t k) {
    NameRecord record = Read(k);
    if (IsRootName(record.name)) {
      TellRootName();
      return 0;
    }
    if (record.useCount == 0) {
      // No change record: names without uses are dropped anyway.
      record.mark = -1;
      Store(k, record);
      Tell("Reminder", "Any name with a zero (0) count will be deleted", 25,
           "from NAME2.DAT without any action on your part.", 25);
      return 0;
    }
    if (record.useCount < 0 || record.mark == -1) {
      Tell("Sorry", "This name is already slated for replacement or editing.", 25,
           "Therefore, you can not delete it.", 25);
      return 0;
    }
    if (IsStandingReplacement(k)) {
      // Deleting it would take the uses of the name it replaces with it.
      Tell("Sorry", "This name replaces another name on the change list.", 25,
           "Therefore, you can not delete it.", 25);
      return 0;
    }
    return RecordChange(k, 0, record);
  }

  // Appends one line to the name dictionary, opening and closing it. A
  // dictionary that is a link or no plain file is never written through;
  // the capitalization still stands in the store, and the user hears once
  // that this run's capitalizations are not remembered.
  int RememberCapitalization(const std::string& text) {
    if (dictionaryRefused) return 0;
    const int handle = files.Open(dataDirectory + kNameDictionaryFile, OpenMode::kAppend, 0);
    if (handle == kFileNotPlain) {
      dictionaryRefused = true;
      ClearMessages();
      Tell("Note", "QUILLO.DCT is a link or not a plain file, so the", 25,
           "capitalizations made now will not be remembered.", 25);
      return 0;
    }
    if (handle < 0) {
      failure = FileFailureText(files, "open", kNameDictionaryFile);
      return kEditingFailed;
    }
    if (files.AppendLine(handle, text) < 0 || files.Flush(handle) < 0) {
      failure = FileFailureText(files, "write", kNameDictionaryFile);
      files.Close(handle);
      return kEditingFailed;
    }
    if (files.Close(handle) < 0) {
      failure = FileFailureText(files, "close", kNameDictionaryFile);
      return kEditingFailed;
    }
    return 0;
  }

  int EditName(int32_t k) {
    NameRecord record = Read(k);
    if (IsRootName(record.name)) {
      TellRootName();
      return 0;
    }
    if (record.mark == -1) {
      if (context.soundOff == 0) PlaySound(context, kEditorErrorSound);
      return 0;
    }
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
      return 0;
    }
    const std::string padded = PadName(typed);

    int32_t f = 0;
    if (SameLetters(padded, record.name)) {
      // Spelled exactly as another name, it is that name: two names the
      // same would go into the new table. Otherwise a re-capitalization,
      // even when another name has the same letters.
      if (padded != record.name) f = FindSpelledAlike(padded, k);
      if (f < 1) {
        if (int code = RememberCapitalization(typed); code < 0) return code;
        record.name = padded;
        Store(k, record);
        ClearMessages();
        return 0;
      }
    } else {
      // The name spelled exactly as typed, when it can take the uses, is
      // the one the user means; otherwise the first with those letters.
      f = FindSpelledAlike(padded, k);
      if (f < 1 || !Usable(Read(f))) f = stores.FindRecord(store, KeyOf(padded).data(), NameKey(nameCount));
    }
    if (f < 1) {
      record.name = padded;
      record.mark = 1;
      Store(k, record);
      ClearMessages();
      return 0;
    }
    const NameRecord replacement = Read(f);
    if (replacement.useCount <= 0 || replacement.mark == -1) {
      // In column 25 like the other refusals: from column 35 these lines
      // would run past the right edge of the screen.
      Tell("Sorry", "The replacement name is marked for replacement or", 25,
           "deletion.  You can't do this because it causes errors.", 25);
      return 0;
    }
    const int code = RecordChange(k, f, record);
    ClearMessages();
    return code;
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

  // The name other than k whose text is exactly `name`: the first that can
  // take k's uses, else the first at all (to be refused); 0 when none.
  int32_t FindSpelledAlike(const std::string& name, int32_t k) const {
    KeySpec exact = NameKey(nameCount);
    exact.exactCase = true;
    const auto key = KeyOf(name);
    int32_t first = 0;
    for (int32_t f = stores.FindRecord(store, key.data(), exact); f >= 1;
         f = stores.FindRecord(store, key.data(), exact)) {
      exact.first = f + 1;
      if (f == k) continue;
      if (Usable(Read(f))) return f;
      if (first == 0) first = f;
    }
    return first;
  }
};

}  // namespace

int RunNameListEditor(ScreenContext& context, StoreSet& stores, int store,
                      const std::string& dataDirectory, int32_t& changeCount, std::string& failure,
                      int32_t standing) {
  changeCount = 0;
  int32_t recordLength = 0;
  const int64_t elements = stores.StoreElementCount(store, recordLength);
  if (elements < 0) {
    failure = "The name store could not be read.";
    return kEditingFailed;
  }
  const int32_t nameCount = static_cast<int32_t>(elements - 1);
  if (nameCount < 1) return 1;  // nothing to edit

  DosFiles& files = context.platform->Files();
  Editor editor{context, stores, store, dataDirectory, nameCount, changeCount, failure, files, 0, {}};
  // The merges were written into a list made anew for this run.
  editor.changeList = standing > 0 ? OpenChangeList(files, dataDirectory)
                                   : CreateChangeList(files, dataDirectory);
  if (editor.changeList < 0) {
    failure = FileFailureText(files, "create", kChangeListFile);
    return kEditingFailed;
  }
  for (int32_t i = 1; i <= standing; ++i) {
    ChangeRecord change;
    if (ReadChange(files, editor.changeList, i, change) < 0) {
      failure = FileFailureText(files, "read", kChangeListFile);
      files.Close(editor.changeList);
      return kEditingFailed;
    }
    editor.changes.push_back(change);
    ++changeCount;
  }

  ListScreenSpec list;
  list.itemCount = nameCount;
  list.layout = ListLayout::kNameColumns;
  list.itemText = [&editor](int32_t k) { return FormatNameLine(editor.Read(k)); };
  list.itemMarked = [&editor](int32_t k) { return editor.Read(k).mark != 0; };
  list.buttons = {{"  Proceed  ", 2, ListAction::kProceed},
                  {"  Delete Name  ", 15, ListAction::kDelete},
                  {"  Edit Name  ", 35, ListAction::kEdit},
                  {"  Quit  ", 70, ListAction::kQuit}};
  list.deleteAction = [&editor](int32_t k) { return editor.DeleteName(k); };
  list.editAction = [&editor](int32_t k) { return editor.EditName(k); };
  // Item k is store position k. A re-spelled name stays where it stood, so
  // the list is sorted only until the first re-spelling: the items are
  // looked at in the order shown.
  list.findItem = [&stores, store, nameCount](const std::string& text) {
    return std::max(stores.FindPrefix(store, text, NameKey(nameCount)), 0);
  };
  list.openingSound = kEditorOpeningSound;
  list.errorSound = kEditorErrorSound;

  const int result = RunListScreen(context, list);
  if (files.Close(editor.changeList) < 0 && result != kEditingFailed) {
    failure = FileFailureText(files, "close", kChangeListFile);
    return kEditingFailed;
  }
  return result;
}

}  // namespace quillo
