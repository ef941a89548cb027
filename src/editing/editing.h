// Name editing: the list screen shared by the name list editor and the
// change review, the line editor, the review of CHANGES.LST, and the name
// list editor, which adds to the name dictionary QUILLO.DCT.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "names/names.h"
#include "paf/data_directory.h"
#include "phase/change_list.h"
#include "phase/name_dictionary.h"
#include "ui/ui.h"

namespace quillo {

// --- List screen ---------------------------------------------------------

// How a list screen ended.
enum class ListResult : int {
  kNotOpened = 0,  // the screen under the window could not be saved: nothing was drawn
  kProceed = 1,    // Proceed or Esc
  kQuit = -1,      // Quit or Alt+F5
  kFailed = -2,    // a key's action failed on a file; the caller's failure text says which
};

// What a key of a list screen's caller did.
enum class ListKeyResult : int {
  kDone = 0,     // the list goes on
  kRefused = 1,  // the key means nothing now: the error sound, and the list goes on
  kFailed = -2,  // a file operation failed: the list screen closes at once with kFailed
};

// What a key of a list screen's caller does to the highlighted item, which
// it may move.
using ListKeyAction = std::function<ListKeyResult(int32_t& item)>;

// One row of a caller's key table: a key, as KeyPressed gives it, and what
// it does. A key in no row, and none of the list screen's own, is refused.
struct ListKey {
  int key = 0;
  ListKeyAction action;
  // The mouse buttons are waited up after it even when it came by key, so
  // that one held click never runs it twice.
  bool releaseAfter = false;
};

// A button on row 25: Proceed and Quit close the list screen; the others
// press a key of the table, as if it were typed.
enum class ListAction { kProceed, kQuit, kPressKey };

struct ListButton {
  std::string label;
  int column = 0;  // starting column on row 25
  ListAction action = ListAction::kProceed;
  int key = 0;  // the key pressed, for kPressKey
};

enum class ListLayout {
  kNameColumns,   // several columns of base width 18
  kSingleColumn,  // one column of width 50
};

// What the caller of the list screen supplies. Item numbers count from 1.
struct ListScreenSpec {
  int32_t itemCount = 1;
  ListLayout layout = ListLayout::kNameColumns;
  // Writes item k's text into `text`, whose storage the list screen keeps
  // from one item to the next, so drawing a page allocates nothing.
  std::function<void(int32_t k, std::string& text)> itemText;
  std::function<bool(int32_t)> itemMarked;
  std::vector<ListButton> buttons;
  // The caller's keys (Del, Enter, the name list's F2 and F3). The list
  // screen's own (the arrows, paging, Esc, Alt+F5) cannot be taken.
  std::vector<ListKey> keys;
  // The first item whose text begins with the given text, compared as the
  // list is sorted, or 0 when none does. Empty: typed characters are refused.
  std::function<int32_t(const std::string&)> findItem;
  int openingSound = 0;                    // 0 = none
  int errorSound = 0;
};

// Runs until Proceed, Quit or a failed action; the highlighted item is left
// in `context.currentItem`.
ListResult RunListScreen(ScreenContext& context, const ListScreenSpec& list);

// --- Look-alike window ----------------------------------------------------

// A framed window over the list, titled, with one line per look-alike (at
// most 12), the first highlighted; arrows, PgUp, PgDn, Home, End and the
// mouse move in it. The chosen line's index (Enter or a double click), or
// -1 when it is closed (Esc, a click outside it). The screen under it is
// put back either way.
int RunLookAlikeWindow(ScreenContext& context, const std::string& title,
                       const std::vector<std::string>& lines, const std::vector<bool>& marked,
                       int errorSound);

// --- Line editor -------------------------------------------------------------

// Edits `text` in place at the cursor until Enter; trailing spaces removed.
void EditLine(ScreenContext& context, std::string& text, int maxLength);

// --- Change review -----------------------------------------------------------

// How the name list editor or the change review ended.
enum class EditorOutcome : int {
  // Go on; also when the list screen could not open, as after Proceed with
  // no changes.
  kProceed = 1,
  kQuit = -1,    // the user quit
  kFailed = -2,  // a file operation failed; `failure` says which
};

// The editor's or the review's outcome of its list screen.
constexpr EditorOutcome OutcomeOfList(ListResult result) {
  switch (result) {
    case ListResult::kQuit:
      return EditorOutcome::kQuit;
    case ListResult::kFailed:
      return EditorOutcome::kFailed;
    case ListResult::kNotOpened:
    case ListResult::kProceed:
      break;
  }
  return EditorOutcome::kProceed;
}

// Records 1..changeCount of the open `changeList`; the list stays open.
EditorOutcome RunChangeReview(ScreenContext& context, StoreSet& stores, int store, ChangeList& changeList,
                              int32_t& changeCount, std::string& failure);

// --- Name list editor --------------------------------------------------------

// The 18-character list line of a name.
std::string FormatNameLine(const NameRecord& record);
void FormatNameLine(const NameRecord& record, std::string& line);

// The store comes sorted by the name key: typed names are looked up by
// halving it. Records 1..`standing` of CHANGES.LST were written before the
// editor opened (names spelled alike, merged) and stand; the editor's own
// follow them, and changeCount counts both. The merges leave `changeList`
// open; when it is not, the editor creates it in `dataDirectory` (opens it
// when changes stand). It is left open for the review and the phases
// after. QUILLO.DCT is on disk when it returns. `beforeTextChange`, when
// given, is called before each change to a name's text.
EditorOutcome RunNameListEditor(ScreenContext& context, StoreSet& stores, int store,
                                const DataFileNames& dataDirectory, ChangeList& changeList,
                                int32_t& changeCount, std::string& failure, int32_t standing = 0,
                                const std::function<void()>& beforeTextChange = {});

}  // namespace quillo
