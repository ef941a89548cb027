// The full-screen list shared by the name list editor and the change review:
// items in columns inside a framed window, one highlighted, paged by keys and
// mouse, with buttons on row 25 and a scroll bar when the items do not fit.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editing/editing.h"

namespace quillo {
namespace {

constexpr int kButtonRow = 25;
constexpr uint8_t kButtonAttr = ColourAttr(kListButtonColours);
constexpr int kBaseCellWidth = 18;
constexpr int kSingleCellWidth = 50;

// Typing finds an item: the text typed so far shows on this row, and a
// pause this long ends it.
constexpr int kSearchRow = 24;
constexpr const char* kSearchLabel = "Find: ";
constexpr size_t kSearchLength = 16;  // a name field
constexpr uint32_t kSearchPauseTicks = 37;  // two seconds of 18.2 ticks

enum class LastMove { kOther, kUp, kDown };

// What one key or click did: nothing while the list goes on, else how the
// list screen ends.
using Step = std::optional<ListResult>;

class ListScreen {
 public:
  ListScreen(ScreenContext& context, const ListScreenSpec& list) : context_(context), spec_(list) {}

  ListResult Run();

  // The list screen's own keys.
  Step MoveUp();
  Step MoveDown();
  Step MoveLeft();
  Step MoveRight();
  Step MoveHome();
  Step MoveEnd();
  Step MovePageUp();
  Step MovePageDown();
  Step Leave();
  Step QuitByKey();

 private:
  void WorkOutLayout();
  int CellRow(int cell) const;
  int CellCol(int cell) const;
  uint8_t ItemAttr(int32_t item, bool highlighted) const;
  void DrawItem(int32_t item, bool highlighted);
  void LayOutPage();
  void DrawButtons();
  void ShowHighlight();
  void ShowScrollBarThumb();
  Step HandleKey();
  Step HandleClick();
  Step RunAction(ListAction action, int key, bool byMouse);
  Step RunKey(int key, bool byMouse);
  void RefuseInput();
  // Typing to find: true when the key belonged to the search.
  bool HandleSearchKey(int ch);
  void ShowSearch();
  void EndSearch();
  int16_t HitRegion();

  ScreenContext& context_;
  const ListScreenSpec& spec_;

  int32_t count_ = 1;     // items in the list
  int columns_ = 1;       // columns of the window
  int cellWidth_ = 1;
  int rows_ = 1;          // rows of the window
  int32_t cells_ = 1;     // cells shown at once: rows times columns, at most count_
  bool hasBar_ = false;
  int16_t barSide_ = 1;
  std::vector<MouseRegion> regions_;
  int16_t barRegion_ = 0;     // 0 without a scroll bar
  int16_t windowRegion_ = 0;

  int32_t current_ = 1;       // the highlighted item
  std::string itemText_;      // the text of the item being drawn, its storage kept
  int32_t pageFirst_ = 0;
  int32_t pageLast_ = 0;
  int32_t drawnHighlight_ = 0;
  bool actionRan_ = false;
  LastMove lastMove_ = LastMove::kOther;
  // A press that began on the scroll bar keeps going to it, wherever the
  // pointer wanders, until the left button comes up: that is a drag.
  bool barHeld_ = false;
  // The text typed to find an item, empty when no search is under way; the
  // clock at its last key; the colours of the row it shows on.
  std::string search_;
  uint32_t searchTicks_ = 0;
  uint8_t searchAttr_ = 0;
};

void ListScreen::WorkOutLayout() {
  count_ = std::max<int32_t>(spec_.itemCount, 1);
  const int width = context_.rectRight - context_.rectLeft - 3;
  if (spec_.layout == ListLayout::kSingleColumn) {
    columns_ = 1;
    cellWidth_ = kSingleCellWidth;
  } else {
    columns_ = width / kBaseCellWidth;
    if (columns_ <= 0) {
      columns_ = 1;
      cellWidth_ = std::max(width, 1);
    } else {
      cellWidth_ = kBaseCellWidth + (width % kBaseCellWidth) / columns_;
    }
  }
  rows_ = std::max(context_.rectBottom - context_.rectTop - 1, 1);
  cells_ = std::min<int32_t>(static_cast<int32_t>(rows_) * columns_, count_);
  hasBar_ = count_ > cells_;

  regions_.clear();
  for (int cell = 1; cell <= cells_; ++cell) {
    const int16_t row = static_cast<int16_t>(CellRow(cell));
    const int16_t col = static_cast<int16_t>(CellCol(cell));
    regions_.push_back({row, row, col, static_cast<int16_t>(col + cellWidth_ - 1)});
  }
  barRegion_ = 0;
  if (hasBar_) {
    if (columns_ > 1) {
      barSide_ = 1;
      regions_.push_back({context_.rectBottom, context_.rectBottom,
                          static_cast<int16_t>(context_.rectLeft + 1),
                          static_cast<int16_t>(context_.rectRight - 1)});
    } else {
      barSide_ = 3;
      regions_.push_back({static_cast<int16_t>(context_.rectTop + 1),
                          static_cast<int16_t>(context_.rectBottom - 1), context_.rectRight,
                          context_.rectRight});
    }
    barRegion_ = static_cast<int16_t>(regions_.size());
  }
  regions_.push_back({context_.rectTop, context_.rectBottom, context_.rectLeft,
                      static_cast<int16_t>(context_.rectRight - 1)});
  windowRegion_ = static_cast<int16_t>(regions_.size());
  regions_.push_back({});  // ends the list
}

int ListScreen::CellRow(int cell) const {
  const int rest = cell % rows_;
  return rest == 0 ? context_.rectBottom - 1 : context_.rectTop + rest;
}

int ListScreen::CellCol(int cell) const {
  const int column = (cell + rows_ - 1) / rows_;
  return context_.rectLeft + 2 + (column - 1) * cellWidth_;
}

uint8_t ListScreen::ItemAttr(int32_t item, bool highlighted) const {
  return ListItemAttr(context_, highlighted, spec_.itemMarked && spec_.itemMarked(item));
}

// Writes one item into its cell of the current page; the pointer is hidden
// by the caller.
void ListScreen::DrawItem(int32_t item, bool highlighted) {
  if (item < pageFirst_ || item > pageLast_) return;
  itemText_.clear();
  if (spec_.itemText) spec_.itemText(item, itemText_);
  itemText_.resize(static_cast<size_t>(cellWidth_), ' ');
  const int cell = static_cast<int>(item - pageFirst_ + 1);
  WriteAt(context_, CellRow(cell), CellCol(cell), itemText_, ItemAttr(item, highlighted));
}

void ListScreen::DrawButtons() {
  for (const ListButton& button : spec_.buttons)
    WriteAt(context_, kButtonRow, button.column, button.label, kButtonAttr);
}

// Brings the highlighted item back onto a page after it has left it: arrow
// steps scroll one item, everything else whole columns.
void ListScreen::LayOutPage() {
  current_ = std::clamp<int32_t>(current_, 1, count_);
  while (current_ < pageFirst_) pageFirst_ -= lastMove_ == LastMove::kUp ? 1 : rows_;
  if (pageFirst_ < 1) pageFirst_ = 1;
  pageLast_ = pageFirst_ + cells_ - 1;
  while (current_ > pageFirst_ + cells_ - 1) {
    const int32_t step = lastMove_ == LastMove::kDown ? 1 : rows_;
    pageFirst_ += step;
    pageLast_ += step;
  }
  if (pageLast_ > count_) pageLast_ = count_;

  HideMouse(context_);
  // Only the items on the page are read: the list may hold 65535 names.
  for (int32_t item = pageFirst_; item <= pageLast_; ++item) DrawItem(item, item == current_);
  const std::string blank(static_cast<size_t>(cellWidth_), ' ');
  for (int cell = static_cast<int>(pageLast_ - pageFirst_ + 2); cell <= cells_; ++cell)
    WriteAt(context_, CellRow(cell), CellCol(cell), blank, static_cast<uint8_t>(context_.normalAttr));
  DrawButtons();
  ShowMouse(context_);
  drawnHighlight_ = current_;
}

void ListScreen::ShowHighlight() {
  if (current_ < pageFirst_ || current_ > pageLast_) {
    LayOutPage();
  } else if (current_ != drawnHighlight_ || actionRan_) {
    // Two cells, not the page.
    HideMouse(context_);
    if (drawnHighlight_ != current_) DrawItem(drawnHighlight_, false);
    DrawItem(current_, true);
    ShowMouse(context_);
    drawnHighlight_ = current_;
  }
  actionRan_ = false;
}

// Display only: the negated position makes the bar draw its thumb without
// reading input, so no key typed ahead is taken out of the buffer here.
void ListScreen::ShowScrollBarThumb() {
  if (!hasBar_) return;
  int32_t total = count_;
  int32_t position = -current_;
  RunScrollBar(context_, barSide_, total, position);
}

void ListScreen::RefuseInput() {
  if (context_.soundOff == 0) PlaySound(context_, spec_.errorSound);
}

int16_t ListScreen::HitRegion() {
  context_.hitFirst = 1;
  context_.hitLast = static_cast<int16_t>(cells_ + 2);
  return static_cast<int16_t>(MouseHitTest(regions_, context_));
}

Step ListScreen::RunAction(ListAction action, int key, bool byMouse) {
  if (action == ListAction::kPressKey) return RunKey(key, byMouse);
  // The button still held would reach the next screen (the review has its
  // Proceed and Quit in the same places) and choose there too.
  if (byMouse) WaitMouseRelease(context_);
  return action == ListAction::kProceed ? ListResult::kProceed : ListResult::kQuit;
}

// A key of the caller's table, typed or pressed by its button.
Step ListScreen::RunKey(int key, bool byMouse) {
  const auto row = std::find_if(spec_.keys.begin(), spec_.keys.end(),
                                [key](const ListKey& listKey) { return listKey.key == key; });
  if (row == spec_.keys.end() || !row->action) {
    RefuseInput();
    return {};
  }
  int32_t item = current_;
  const ListKeyResult done = row->action(item);
  // The action may have changed the items (a deletion, a merge).
  actionRan_ = true;
  if (done == ListKeyResult::kFailed) return ListResult::kFailed;
  if (done == ListKeyResult::kRefused) RefuseInput();
  current_ = std::clamp<int32_t>(item, 1, count_);
  // A button held through the action would run it a second time. Only the
  // mouse is read: a key typed in the meantime stays in the buffer.
  if (byMouse || row->releaseAfter) WaitMouseRelease(context_);
  return {};
}

void ListScreen::ShowSearch() {
  std::string row = kSearchLabel + search_;
  row.resize(std::char_traits<char>::length(kSearchLabel) + kSearchLength, ' ');
  const bool shown = IsMouseShown(context_);
  HideMouse(context_);
  WriteAt(context_, kSearchRow, 1, row, searchAttr_);
  if (shown) ShowMouse(context_);
}

void ListScreen::EndSearch() {
  if (search_.empty()) return;
  search_.clear();
  const std::string blank(std::char_traits<char>::length(kSearchLabel) + kSearchLength, ' ');
  const bool shown = IsMouseShown(context_);
  HideMouse(context_);
  WriteAt(context_, kSearchRow, 1, blank, searchAttr_);
  if (shown) ShowMouse(context_);
}

bool ListScreen::HandleSearchKey(int ch) {
  if (!spec_.findItem) return false;
  if (ch == kKeyBackspace) {
    if (search_.empty()) return false;
    searchTicks_ = ClockTicks(context_);
    if (search_.size() == 1) {
      EndSearch();
      return true;
    }
    search_.pop_back();
    // What a longer text found, a shorter one finds too.
    if (const int32_t item = spec_.findItem(search_); item > 0) current_ = item;
    ShowSearch();
    return true;
  }
  if (ch < ' ' || ch == kKeyDeleteChar) return false;
  if (search_.empty()) searchAttr_ = AttrAt(context_, kSearchRow, 1);
  searchTicks_ = ClockTicks(context_);
  const std::string wanted = search_ + static_cast<char>(ch);
  const int32_t item = wanted.size() <= kSearchLength ? spec_.findItem(wanted) : 0;
  if (item < 1) {
    RefuseInput();  // the highlight and the text stay
    return true;
  }
  search_ = wanted;
  current_ = item;
  ShowSearch();
  return true;
}

// The list screen's own keys, one row each.
struct OwnKey {
  int key;
  Step (ListScreen::*action)();
};
constexpr OwnKey kOwnKeys[] = {
    {kKeyEsc, &ListScreen::Leave},          {kKeyUp, &ListScreen::MoveUp},
    {kKeyDown, &ListScreen::MoveDown},      {kKeyLeft, &ListScreen::MoveLeft},
    {kKeyRight, &ListScreen::MoveRight},    {kKeyHome, &ListScreen::MoveHome},
    {kKeyEnd, &ListScreen::MoveEnd},        {kKeyPgUp, &ListScreen::MovePageUp},
    {kKeyPgDn, &ListScreen::MovePageDown},  {kKeyAltF5, &ListScreen::QuitByKey},
};

Step ListScreen::HandleKey() {
  const int ch = context_.charCode;
  lastMove_ = LastMove::kOther;
  if (ch != 0 && HandleSearchKey(ch)) return {};
  // Every other key ends the search, then does what it always does.
  EndSearch();
  const int key = KeyPressed(context_);
  for (const OwnKey& own : kOwnKeys)
    if (own.key == key) return (this->*own.action)();
  return RunKey(key, false);
}

Step ListScreen::MoveUp() {
  if (current_ > 1) {
    --current_;
    lastMove_ = LastMove::kUp;
  } else if (context_.wrapAround != 0) {
    current_ = count_;
  } else {
    RefuseInput();
  }
  return {};
}

Step ListScreen::MoveDown() {
  if (current_ < count_) {
    ++current_;
    lastMove_ = LastMove::kDown;
  } else if (context_.wrapAround != 0) {
    current_ = 1;
  } else {
    RefuseInput();
  }
  return {};
}

Step ListScreen::MoveLeft() {
  current_ = current_ == 1 && context_.wrapAround != 0 ? count_ : std::max<int32_t>(current_ - rows_, 1);
  return {};
}

Step ListScreen::MoveRight() {
  current_ = current_ == count_ && context_.wrapAround != 0 ? 1 : std::min<int32_t>(current_ + rows_, count_);
  return {};
}

Step ListScreen::MoveHome() {
  current_ = 1;
  return {};
}

Step ListScreen::MoveEnd() {
  current_ = count_;
  return {};
}

Step ListScreen::MovePageUp() {
  if (current_ != pageFirst_) current_ = pageFirst_;
  else if (current_ > 1) current_ = pageFirst_ - cells_;  // the page layout keeps it in range
  return {};
}

Step ListScreen::MovePageDown() {
  if (current_ != pageLast_) current_ = pageLast_;
  else if (current_ < count_) current_ = pageLast_ + cells_;
  return {};
}

Step ListScreen::Leave() { return ListResult::kProceed; }

// Alt+F5 quits only with Alt alone held.
Step ListScreen::QuitByKey() {
  if (context_.shiftState == kShiftAltOnly) return ListResult::kQuit;
  RefuseInput();
  return {};
}

Step ListScreen::HandleClick() {
  lastMove_ = LastMove::kOther;
  if (barHeld_) {
    int32_t total = count_;
    int32_t position = current_;
    // The list follows the thumb while it is dragged, not only on release.
    RunScrollBar(context_, barSide_, total, position, [this](int32_t dragged) {
      current_ = std::clamp<int32_t>(dragged, 1, count_);
      ShowHighlight();
    });
    current_ = std::clamp<int32_t>(position, 1, count_);
    return {};
  }
  const int row = context_.charCode;
  const int col = context_.scanCode;
  const int16_t region = HitRegion();
  if (region >= 1 && region <= cells_) {
    const int32_t item = pageFirst_ + region - 1;
    if (item <= pageLast_) current_ = item;
    return {};
  }
  if (barRegion_ != 0 && region == barRegion_) {
    barHeld_ = true;
    return HandleClick();
  }
  if (region == windowRegion_) return {};  // the frame
  if (row != kButtonRow) return {};
  for (const ListButton& button : spec_.buttons) {
    const int last = button.column + static_cast<int>(button.label.size()) - 1;
    if (col >= button.column && col <= last) return RunAction(button.action, button.key, true);
  }
  return {};
}

ListResult ListScreen::Run() {
  const bool pointerWasShown = IsMouseShown(context_);
  HideMouse(context_);
  int saved = 0;
  if (context_.noSave == 0) {
    saved = SaveScreenRect(context_);
    if (saved < 0) {
      RefuseInput();
      if (pointerWasShown) ShowMouse(context_);
      return ListResult::kNotOpened;
    }
  }
  WorkOutLayout();
  if (context_.frameType != 0) DrawBox(context_);
  // The field is 16 bits wide; read it unsigned so that items above 32767
  // of a 65535-name list survive the round trip.
  current_ = std::clamp<int32_t>(static_cast<uint16_t>(context_.currentItem), 1, count_);
  pageFirst_ = pageLast_ = 0;
  ShowMouse(context_);
  if (spec_.openingSound != 0) PlaySound(context_, spec_.openingSound);

  Step result;
  while (!result) {
    ShowHighlight();
    ShowScrollBarThumb();
    ShowMouse(context_);
    std::string keyString;
    for (;;) {
      GetKeyOrMouse(context_, keyString);
      if (context_.leftButton == 0) barHeld_ = false;
      if (context_.scanCode != 0 || context_.charCode != 0) break;
      if (!search_.empty() && ClockTicks(context_) - searchTicks_ >= kSearchPauseTicks) EndSearch();
    }
    if (context_.leftButton != 0) {
      EndSearch();
      result = HandleClick();
    } else if (context_.rightButton != 0) {
      continue;  // the right button means nothing here
    } else {
      result = HandleKey();
    }
  }

  EndSearch();
  context_.currentItem = static_cast<int16_t>(static_cast<uint16_t>(current_));
  HideMouse(context_);
  if (context_.noSave == 0) {
    // An action may have saved a rectangle of its own in the meantime.
    context_.saveBuffer = static_cast<int16_t>(saved);
    RestoreScreenRect(context_);
  }
  if (pointerWasShown) ShowMouse(context_);
  return *result;
}

}  // namespace

ListResult RunListScreen(ScreenContext& context, const ListScreenSpec& list) {
  ListScreen screen(context, list);
  return screen.Run();
}

}  // namespace quillo
