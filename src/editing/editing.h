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

enum class ListAction { kProceed, kDelete, kEdit, kQuit };

struct ListButton {
  std::string label;
  int column = 0;  // starting column on row 25
  ListAction action = ListAction::kProceed;
};

enum class ListLayout {
  kNameColumns,   // several columns of base width 18
  kSingleColumn,  // one column of width 50
};

// What the caller of the list screen supplies. Item numbers count from 1.
// An action returns 0 to go on, or a negative code that closes the list
// screen at once with that code as its result (a file operation failed).
struct ListScreenSpec {
  int32_t itemCount = 1;
  ListLayout layout = ListLayout::kNameColumns;
  std::function<std::string(int32_t)> itemText;
  std::function<bool(int32_t)> itemMarked;
  std::vector<ListButton> buttons;
  std::function<int(int32_t)> deleteAction;
  std::function<int(int32_t)> editAction;  // empty: there is none
  // The first item whose text begins with the given text, compared as the
  // list is sorted, or 0 when none does. Empty: typed characters are refused.
  std::function<int32_t(const std::string&)> findItem;
  int openingSound = 0;                    // 0 = none
  int errorSound = 0;
  // Extended keys the list screen gives no meaning (the name list's F2 and
  // F3): called with the key's scan code, the shift state and the
  // highlighted item, which it may move. 0 = done, 1 = no key of the
  // caller's either (the error sound), negative = close the list screen
  // with that code. Empty: such keys are refused.
  std::function<int(int scan, int shift, int32_t& item)> otherKey;
};

// 1 = proceed, -1 = quit, 0 = the screen under the window could not be
// saved (nothing was drawn), or an action's negative code.
int RunListScreen(ScreenContext& context, const ListScreenSpec& list);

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

// Results of the editor and the review: -1 the user quit, 1 go on, 0 the
// list screen could not open (go on as after Proceed with no changes),
// kEditingFailed a file operation failed and `failure` says which.
constexpr int kEditingFailed = -2;

int RunChangeReview(ScreenContext& context, StoreSet& stores, int store,
                    const DataFileNames& dataDirectory, int32_t& changeCount, std::string& failure);

// --- Name list editor --------------------------------------------------------

// The 18-character list line of a name.
std::string FormatNameLine(const NameRecord& record);

// The store comes sorted by the name key: typed names are looked up by
// halving it. Records 1..`standing` of CHANGES.LST were written before the
// editor opened (names spelled alike, merged) and stand; the editor's own
// follow them, and changeCount counts both. QUILLO.DCT is on disk when it
// returns.
int RunNameListEditor(ScreenContext& context, StoreSet& stores, int store,
                      const DataFileNames& dataDirectory, int32_t& changeCount, std::string& failure,
                      int32_t standing = 0);

}  // namespace quillo
