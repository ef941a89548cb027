// The scroll bar on one border of a list window: arrows that step one item,
// a track that jumps to the matching part of the list, and a thumb that
// shows where the current item lies.
#include <cmath>
#include <cstdlib>

#include "ui/ui.h"

namespace quillo {
namespace {

// Draws a scroll bar, or finds the one already on screen, then follows one press of the mouse and
// changes the caller's total and position in place. Run is the path through it: DrawOrFind settles
// what is on screen, PlaceThumb shows the position, and HitTest turns the pointer into a region
// and acts on it. The object lives for one call, so the screen itself carries the thumb's place
// from one call to the next.
constexpr uint8_t kTrackChar = 176;
constexpr uint8_t kThumbChar = 178;
constexpr uint8_t kArrowLeft = 27, kArrowRight = 26, kArrowUp = 24, kArrowDown = 25;

// The values are the 1-based places of the entries in regions_, so both must keep the same order.
enum Region { kNoRegion = 0, kTrack = 1, kFirstArrow = 2, kSecondArrow = 3 };

// How long a held arrow waits before its step is taken; the caller's next
// call takes the next step, so this paces the repeat.
constexpr double kRepeatPause = 0.02;

class ScrollBar {
 public:
  ScrollBar(ScreenContext& context, int16_t side, int32_t& total, int32_t& position,
            const std::function<void(int32_t)>& onDrag)
      : context_(context), total_(total), position_(position), onDrag_(onDrag) {
    horizontal_ = side == 0 || side == 1;
    top_ = context.rectTop;
    left_ = context.rectLeft;
    bottom_ = context.rectBottom;
    right_ = context.rectRight;
    line_ = side == 0 ? top_ : side == 1 ? bottom_ : side == 2 ? left_ : right_;
    span_ = horizontal_ ? right_ - left_ : bottom_ - top_;
    // Two corners and two arrows take four of the span_ + 1 cells. With left 1 and right 80, span_
    // is 79 and the 76 track cells are columns 3 to 78.
    trackCells_ = span_ - 3;
  }

  void Run() {
    ShowMouse(context_);
    if (span_ - 1 < 2) {
      HideMouse(context_);
      return;
    }
    if (trackCells_ > 0) {
      // Written through to the caller: an empty list counts as one item, which keeps ratio_ above
      // zero for the division in CellOf.
      if (total_ < 1) total_ = 1;
      ratio_ = static_cast<float>(total_) / static_cast<float>(trackCells_);
      if (ratio_ == 0.0f) ratio_ = 1.0f;
      // The track region spans the whole screen across the bar's direction, so a drag goes on when
      // the pointer strays off the line.
      regions_ = {
          horizontal_ ? MouseRegion{1, context_.screenRows, Int16(left_ + 2), Int16(right_ - 2)}
                      : MouseRegion{Int16(top_ + 2), Int16(bottom_ - 2), 1, context_.screenCols},
          CellRegion(FirstArrowRow(), FirstArrowCol()),
          CellRegion(SecondArrowRow(), SecondArrowCol()),
      };
    }
    DrawOrFind();
    PlaceThumb(0);
    // With a negative position or no mouse the call only displays; CellOf uses the absolute value,
    // so the thumb still has a place.
    if (position_ < 0 || context_.mouseButtons == 0) {
      HideMouse(context_);
      return;
    }

    // Reads the mouse only, so a key typed while the button is held stays
    // in the keyboard buffer for the list.
    bool pressed = false;
    do {
      ReadMouse(context_);
      if (context_.rightButton && !context_.leftButton) {
        HideMouse(context_);
        return;
      }
      if (context_.leftButton) {
        pressed = true;
        HitTest();
      }
    } while (context_.leftButton || context_.rightButton);

    // The pointer is read once more, and the region it is in now decides. The arrow step is taken
    // here, after the loop, so one call moves by one item at most.
    if (pressed) {
      ReadMouse(context_);
      HitTest();
      if (lastRegion_ == kFirstArrow && position_ > 1) --position_;
      if (lastRegion_ == kSecondArrow && position_ < total_) ++position_;
      // Left out for the track, where HitTest has placed the thumb and a second pass would derive
      // the position from the cell again.
      if (lastRegion_ != kTrack) PlaceThumb(0);
    }
    HideMouse(context_);
  }

 private:
  static int16_t Int16(int v) { return static_cast<int16_t>(v); }
  static MouseRegion CellRegion(int row, int col) { return {Int16(row), Int16(row), Int16(col), Int16(col)}; }

  int FirstArrowRow() const { return horizontal_ ? line_ : top_ + 1; }
  int FirstArrowCol() const { return horizontal_ ? left_ + 1 : line_; }
  int SecondArrowRow() const { return horizontal_ ? line_ : bottom_ - 1; }
  int SecondArrowCol() const { return horizontal_ ? right_ - 1 : line_; }
  int TrackRow(int k) const { return horizontal_ ? line_ : top_ + 1 + k; }
  int TrackCol(int k) const { return horizontal_ ? left_ + 1 + k : line_; }

  void Put(int row, int col, uint8_t ch, int16_t attr) {
    // The copy takes the cell and attribute for WriteText, so the caller's rectangle and colours
    // stay as they were.
    ScreenContext at = context_;
    at.rectTop = Int16(row);
    at.rectLeft = Int16(col);
    at.normalAttr = attr;
    HideMouse(context_);
    WriteText(std::string(1, static_cast<char>(ch)), at);
    ShowMouse(context_);
  }

  void DrawOrFind() {
    const uint8_t first = horizontal_ ? kArrowLeft : kArrowUp;
    // The first arrow's character means the bar was drawn before, so only its thumb is looked for;
    // shownCell_ stays 0 if there is none.
    if (CharAt(context_, FirstArrowRow(), FirstArrowCol()) == first) {
      for (int k = 1; k <= trackCells_ && shownCell_ == 0; ++k)
        if (CharAt(context_, TrackRow(k), TrackCol(k)) == kThumbChar) shownCell_ = k;
      return;
    }
    Put(FirstArrowRow(), FirstArrowCol(), first, context_.highlightAttr);
    for (int k = 1; k <= trackCells_; ++k) Put(TrackRow(k), TrackCol(k), kTrackChar, context_.highlightAttr);
    Put(SecondArrowRow(), SecondArrowCol(), horizontal_ ? kArrowRight : kArrowDown, context_.highlightAttr);
  }

  // Rounds to the nearest integer, halves to the even neighbour.
  static int32_t RoundEven(float value) { return static_cast<int32_t>(std::lrintf(value)); }

  // Divides by the items per cell: 100 items on 40 cells make ratio_ 2.5, so position 8 gives 3.2
  // and cell 3. A result past the track is left for PlaceThumb to limit.
  int CellOf(int32_t position) const {
    if (position == 1) return 1;
    const int cell = RoundEven(static_cast<float>(std::labs(position)) / ratio_);
    return cell == 0 ? 1 : cell;
  }

  // Both ends are pinned so that a drag reaches the first and last items. With ratio_ 2.5, cell 5
  // gives 12.5, which rounds to 12.
  int32_t PositionOf(int cell) const {
    if (cell == 1) return 1;
    if (cell == trackCells_) return total_;
    return RoundEven(static_cast<float>(cell) * ratio_);
  }

  // pointerCell 0: the cell follows the position.
  void PlaceThumb(int pointerCell) {
    if (trackCells_ <= 0) return;
    int cell = pointerCell > 0 ? pointerCell : CellOf(position_);
    if (position_ > total_) position_ = total_;
    // Must come before the return for an unmoved thumb: with 100 items on 10 cells, position 13
    // lies in cell 1, and a click on that cell still has to set position 1.
    if (lastRegion_ == kTrack) position_ = PositionOf(cell);
    // A position beyond total, shown for display only, sits on the last cell.
    if (cell > trackCells_) cell = trackCells_;
    if (cell < 1) cell = 1;
    if (cell == shownCell_) return;
    if (shownCell_ > 0) Put(TrackRow(shownCell_), TrackCol(shownCell_), kTrackChar, context_.highlightAttr);
    Put(TrackRow(cell), TrackCol(cell), kThumbChar, context_.markedAttr);
    shownCell_ = cell;
  }

  void HitTest() {
    context_.hitFirst = 1;
    context_.hitLast = 3;
    lastRegion_ = MouseHitTest(regions_, context_);
    if (lastRegion_ == kTrack) {
      const int32_t before = position_;
      PlaceThumb(horizontal_ ? context_.scanCode - (left_ + 1) : context_.charCode - (top_ + 1));
      if (position_ != before && onDrag_) onDrag_(position_);
    } else if (lastRegion_ == kFirstArrow || lastRegion_ == kSecondArrow) {
      PaceArrow();
    }
  }

  // Waits until the pause is over, the button is up or the pointer leaves the cell. The first two
  // clear the button flags, which ends the loop in Run; after a move they stay set, so the loop
  // tests the new place.
  void PaceArrow() {
    Platform& platform = *context_.platform;
    const double deadline = platform.SecondsOfDay() + kRepeatPause;
    const int row = context_.charCode, col = context_.scanCode;
    bool ended = false;
    for (;;) {
      if (platform.SecondsOfDay() >= deadline) {
        ended = true;
        break;
      }
      ReadMouse(context_);
      if (!context_.leftButton) {
        ended = true;
        break;
      }
      if (context_.charCode != row || context_.scanCode != col) break;
    }
    if (ended) {
      context_.leftButton = 0;
      context_.rightButton = 0;
    }
  }

  ScreenContext& context_;
  int32_t& total_;
  int32_t& position_;
  // Held by reference, so the function must outlive this object; the empty one from the shorter
  // RunScrollBar lasts until its call returns.
  const std::function<void(int32_t)>& onDrag_;
  bool horizontal_ = true;
  int top_ = 0, left_ = 0, bottom_ = 0, right_ = 0;
  int line_ = 0;
  int span_ = 0;
  int trackCells_ = 0;
  float ratio_ = 1.0f;
  std::vector<MouseRegion> regions_;
  int shownCell_ = 0;
  int lastRegion_ = kNoRegion;
};

}  // namespace

void RunScrollBar(ScreenContext& context, int16_t side, int32_t& total, int32_t& position,
                  const std::function<void(int32_t)>& onDrag) {
  if (side < 0 || side > 3 || !context.platform) return;
  ScrollBar(context, side, total, position, onDrag).Run();
}

void RunScrollBar(ScreenContext& context, int16_t side, int32_t& total, int32_t& position) {
  RunScrollBar(context, side, total, position, {});
}

}  // namespace quillo
