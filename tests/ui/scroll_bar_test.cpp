/*
 * Checks RunScrollBar, which draws a bar on one border of the context's rectangle, places the
 * thumb for a position within a total, and lets the mouse change that position. Total and position
 * are passed by reference and can come back corrected or moved. Mouse input comes from the script
 * given to the UiFixture, with rows and columns counted from 1; fixtures with no mouse buttons
 * check the drawing alone. Most tests use one bar of 20 track cells, so positions and cells are
 * easy to convert.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/ui.h"
#include "ui_fixture.h"

namespace quillo {
namespace {

using test::UiFixture;

// Light and dark shade characters of code page 437.
constexpr uint8_t kTrack = 176, kThumb = 178;
// The same numbers as highlightAttr and markedAttr in the default colour scheme.
constexpr uint8_t kBarAttr = 79, kThumbAttr = 49;

void Frame(ScreenContext& s, int top, int left, int bottom, int right) {
  s.rectTop = static_cast<int16_t>(top);
  s.rectLeft = static_cast<int16_t>(left);
  s.rectBottom = static_cast<int16_t>(bottom);
  s.rectRight = static_cast<int16_t>(right);
}

struct Cellpos {
  int row, col;
};

// Sides 0 to 3 are top, bottom, left and right. The characters 27 and 26 are left and right
// arrows, 24 and 25 up and down arrows, in code page 437.
struct SideCase {
  int16_t side;
  Cellpos firstArrow, firstTrack, lastTrack, secondArrow;
  uint8_t firstChar, secondChar;
};

TEST(RunScrollBar, LiesOnTheBorderOfItsSide) {
  // Frame rows 3..20, columns 10..60.
  const SideCase cases[] = {
      {0, {3, 11}, {3, 12}, {3, 58}, {3, 59}, 27, 26},
      {1, {20, 11}, {20, 12}, {20, 58}, {20, 59}, 27, 26},
      {2, {4, 10}, {5, 10}, {18, 10}, {19, 10}, 24, 25},
      {3, {4, 60}, {5, 60}, {18, 60}, {19, 60}, 24, 25},
  };
  for (const SideCase& c : cases) {
    SCOPED_TRACE(c.side);
    UiFixture ui("", 0);
    ui.Fill('.', 7);
    Frame(ui.context, 3, 10, 20, 60);
    int32_t total = 100, position = 1;
    RunScrollBar(ui.context, c.side, total, position);
    EXPECT_EQ(CharAt(ui.context, c.firstArrow.row, c.firstArrow.col), c.firstChar);
    EXPECT_EQ(CharAt(ui.context, c.secondArrow.row, c.secondArrow.col), c.secondChar);
    EXPECT_EQ(AttrAt(ui.context, c.firstArrow.row, c.firstArrow.col), kBarAttr);
    EXPECT_EQ(AttrAt(ui.context, c.secondArrow.row, c.secondArrow.col), kBarAttr);
    const bool horizontal = c.side < 2;
    int cells = 0;
    // Walks along the track in one direction while the other coordinate stays fixed. At position 1
    // the thumb is the first cell, and the rest must be plain track.
    for (int r = c.firstTrack.row, col = c.firstTrack.col; r <= c.lastTrack.row && col <= c.lastTrack.col;
         horizontal ? ++col : ++r, ++cells) {
      const uint8_t expected = cells == 0 ? kThumb : kTrack;
      ASSERT_EQ(CharAt(ui.context, r, col), expected) << r << "," << col;
      ASSERT_EQ(AttrAt(ui.context, r, col), cells == 0 ? kThumbAttr : kBarAttr) << r << "," << col;
    }
    // The two corners and two arrows are not track: 51 columns leave 47 cells and 18 rows leave
    // 14.
    EXPECT_EQ(cells, horizontal ? 47 : 14);
    // Nothing beyond the arrows.
    const int beforeRow = horizontal ? c.firstArrow.row : c.firstArrow.row - 1;
    // The neighbours of the arrows are the frame's corners, which the bar must leave alone.
    const int beforeCol = horizontal ? c.firstArrow.col - 1 : c.firstArrow.col;
    const int afterRow = horizontal ? c.secondArrow.row : c.secondArrow.row + 1;
    const int afterCol = horizontal ? c.secondArrow.col + 1 : c.secondArrow.col;
    EXPECT_EQ(CharAt(ui.context, beforeRow, beforeCol), '.');
    EXPECT_EQ(CharAt(ui.context, afterRow, afterCol), '.');
    EXPECT_EQ(total, 100);
    EXPECT_EQ(position, 1);
  }
}

// A bar of 20 track cells: frame columns 1..24, bar on the bottom row 20;
// track cell k is at column 2 + k, the arrows at columns 2 and 23.
constexpr int kBarRow = 20;
int TrackCol(int cell) { return 2 + cell; }

// Returns 0 when no thumb is on the track, and records a failure if there is more than one. It
// reads the 20-cell bar on the bottom row, so the frame must be 1,1 to 20,24.
int ThumbCell(const UiFixture& ui) {
  int found = 0;
  for (int k = 1; k <= 20; ++k)
    if (CharAt(ui.context, kBarRow, TrackCol(k)) == kThumb) {
      EXPECT_EQ(found, 0) << "two thumbs";
      found = k;
    }
  return found;
}

struct ScaleCase {
  int32_t total, position;
  int cell;
  int32_t totalAfter, positionAfter;
};

// The cell is |position| * 20 / total, with halves rounded to the even number and the result kept
// within 1 to 20. Position 1 always stands at cell 1: with total 1 the scale alone would give 20.
// A negative position asks for display only and is returned unchanged, even at -45, whereas a
// positive one above the total is cut back to it.
TEST(RunScrollBar, ThumbShowsThePositionToScale) {
  const ScaleCase cases[] = {
      {40, 1, 1, 40, 1},     {40, 5, 2, 40, 5},     // 2.5 rounds to 2
      {40, 7, 4, 40, 7},                            // 3.5 rounds to 4
      {40, 40, 20, 40, 40},  {40, -7, 4, 40, -7},   // display only
      {40, -45, 20, 40, -45},                       // beyond total: the last cell
      {40, 41, 20, 40, 40},  {0, 1, 1, 1, 1},       // total raised to 1
      {10, 3, 6, 10, 3},     {10, 2, 4, 10, 2},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.position));
    UiFixture ui("", 0);
    Frame(ui.context, 1, 1, kBarRow, 24);
    int32_t total = c.total, position = c.position;
    RunScrollBar(ui.context, 1, total, position);
    EXPECT_EQ(ThumbCell(ui), c.cell);
    EXPECT_EQ(total, c.totalAfter);
    EXPECT_EQ(position, c.positionAfter);
  }
}

TEST(RunScrollBar, DisplayOnlyDoesNotReadTheMouse) {
  // Column 10 is track cell 8, so a call that read this press would move the position to 16.
  UiFixture ui("press 20 10\n");
  Frame(ui.context, 1, 1, kBarRow, 24);
  int32_t total = 40, position = -7;
  RunScrollBar(ui.context, 1, total, position);
  EXPECT_EQ(position, -7);
  EXPECT_EQ(ThumbCell(ui), 4);
  EXPECT_FALSE(IsMouseShown(ui.context));
  // The press is still there for the caller to read.
  EXPECT_EQ(ReadMouse(ui.context), 1);
}

struct ClickCase {
  const char* name;
  int32_t position;
  const char* script;
  int32_t expected;
};

// A press on track cell k gives k * 40 / 20: column 7 is cell 5 and gives 10. Cell 1 gives 1, not
// 2, so the start can be reached. Row 4 in the band case shows that the column alone decides on a
// horizontal bar. Arrows move by one and stop at 1 and 40.
TEST(RunScrollBar, PressesOnTrackAndArrowsMoveThePosition) {
  const ClickCase cases[] = {
      {"track cell 5", 20, "click 20 7\n", 10},
      {"track cell 20", 20, "click 20 22\n", 40},
      {"track cell 1", 20, "click 20 3\n", 1},
      {"track cell 7", 20, "click 20 9\n", 14},
      {"track band off the bar row", 20, "click 4 14\n", 24},
      {"second arrow", 5, "click 20 23\n", 6},
      {"second arrow at the end", 40, "click 20 23\n", 40},
      {"first arrow", 5, "click 20 2\n", 4},
      {"first arrow at the start", 1, "click 20 2\n", 1},
      {"right button ends at once", 5, "rclick 20 23\n", 5},
      {"right button on the track", 5, "rclick 20 22\n", 5},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    UiFixture ui(c.script);
    Frame(ui.context, 1, 1, kBarRow, 24);
    int32_t total = 40, position = c.position;
    RunScrollBar(ui.context, 1, total, position);
    EXPECT_EQ(position, c.expected);
    EXPECT_EQ(total, 40);
    // Repeats the scale of 40 positions on 20 cells; lrint rounds halves to even by default, as
    // the bar does. Position 1 needs its own branch because 0.5 would round to 0.
    int expectedCell = c.expected == 1 ? 1 : static_cast<int>(std::lrint(c.expected / 2.0));
    EXPECT_EQ(ThumbCell(ui), expectedCell);
    EXPECT_FALSE(IsMouseShown(ui.context));
  }
}

// Columns 5, 7 and 12 are cells 3, 5 and 10, giving 6, 10 and 20. The pointer may leave the bar's
// row while the button is down, and the release reports nothing further.
TEST(RunScrollBar, DraggingTheThumbMovesThePositionAsThePointerMoves) {
  UiFixture ui("press 20 5\ndrag 20 7\ndrag 5 12\nrelease\n");
  Frame(ui.context, 1, 1, kBarRow, 24);
  int32_t total = 40, position = 1;
  std::vector<int32_t> seen;
  std::vector<int> thumbs;
  RunScrollBar(ui.context, 1, total, position, [&](int32_t p) {
    seen.push_back(p);
    // Looks at the screen from inside the callback: the thumb must have been moved before the
    // caller is told.
    thumbs.push_back(ThumbCell(ui));
  });
  EXPECT_EQ(seen, (std::vector<int32_t>{6, 10, 20}));
  EXPECT_EQ(thumbs, (std::vector<int>{3, 5, 10}));
  EXPECT_EQ(position, 20);
  EXPECT_EQ(ThumbCell(ui), 10);
}

// The button is never released in this script, yet the arrow steps just once and the call ends.
// The key that follows must remain for the caller.
TEST(RunScrollBar, AHeldArrowStepsOnceAndLeavesTypedKeys) {
  UiFixture ui("press 20 23\nkey A\n");
  Frame(ui.context, 1, 1, kBarRow, 24);
  int32_t total = 40, position = 5;
  RunScrollBar(ui.context, 1, total, position);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(PollKey(ui.context), 'A');
}

TEST(RunScrollBar, ASecondCallOnlyMovesTheThumb) {
  UiFixture ui("", 0);
  Frame(ui.context, 1, 1, kBarRow, 24);
  int32_t total = 40, position = 1;
  RunScrollBar(ui.context, 1, total, position);
  // Mark the arrows and a track cell with another colour: a redraw would
  // paint them over.
  WriteAt(ui.context, kBarRow, 2, "\x1B", 0x07);
  WriteAt(ui.context, kBarRow, 23, "\x1A", 0x07);
  // The characters are the ones the bar itself draws there; just the colour differs, so the bar
  // still looks complete while any repaint can be noticed.
  WriteAt(ui.context, kBarRow, TrackCol(10), "\xB0", 0x07);
  // The thumb goes from cell 1 to cell 20, so exactly these two cells may change: cell 1 becomes
  // track again.
  position = 40;
  RunScrollBar(ui.context, 1, total, position);
  EXPECT_EQ(ThumbCell(ui), 20);
  EXPECT_EQ(AttrAt(ui.context, kBarRow, TrackCol(20)), kThumbAttr);
  EXPECT_EQ(CharAt(ui.context, kBarRow, TrackCol(1)), kTrack);
  EXPECT_EQ(AttrAt(ui.context, kBarRow, TrackCol(1)), kBarAttr);
  EXPECT_EQ(AttrAt(ui.context, kBarRow, 2), 0x07);
  EXPECT_EQ(AttrAt(ui.context, kBarRow, 23), 0x07);
  EXPECT_EQ(AttrAt(ui.context, kBarRow, TrackCol(10)), 0x07);
}

// Span is right minus left. With 3 there is room for the two arrows between the corners, and a
// click on the second one must leave the position at 5.
TEST(RunScrollBar, ShortBarsHaveArrowsOnlyOrNothing) {
  UiFixture ui("click 20 12\n");
  ui.Fill('.', 7);
  Frame(ui.context, 1, 10, kBarRow, 13);  // span 3: two arrows, no track
  int32_t total = 10, position = 5;
  RunScrollBar(ui.context, 1, total, position);
  EXPECT_EQ(ui.Text(kBarRow, 10, 4), ".\x1B\x1A.");
  EXPECT_EQ(position, 5);

  UiFixture tiny("", 0);
  tiny.Fill('.', 7);
  Frame(tiny.context, 1, 10, kBarRow, 12);  // span 2: no bar at all
  RunScrollBar(tiny.context, 1, total, position);
  EXPECT_EQ(tiny.Text(kBarRow, 10, 3), "...");
}

}  // namespace
}  // namespace quillo
