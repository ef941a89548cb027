/*
 * Exercises the text-mode drawing calls against a headless screen: context set-up, boxes and
 * shadows, saving and restoring rectangles, text at a fixed place and text at the cursor. A test
 * builds a UiFixture, sets the rectangle and attributes in its ScreenContext, makes the call, then
 * reads characters and attributes back cell by cell. Rows and columns count from 1 in the drawing
 * calls, while the ScreenBuffer methods count from 0, hence the many "- 1" adjustments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ui.h"
#include "ui_fixture.h"

namespace quillo {
namespace {

using test::UiFixture;

struct SchemeCase {
  bool monochrome;
  uint16_t segment;
  int16_t mode, frame, shadow, normal, highlight, marked;
};

// Both schemes share everything after markedAttr, so a case lists just the fields that differ.
// With a mouse present the rectangle starts out as the whole screen, 1,1 to 25,80.
TEST(InitScreenContext, FillsTheColourOrTheMonochromeScheme) {
  const SchemeCase cases[] = {
      {false, 0xB800, 3, 52, 8, 48, 79, 49},
      {true, 0xB000, 7, 7, 8, 7, 112, 15},
  };
  for (const SchemeCase& c : cases) {
    SCOPED_TRACE(c.monochrome ? "monochrome" : "colour");
    UiFixture ui("", 2, c.monochrome);
    const ScreenContext& s = ui.context;
    EXPECT_EQ(s.videoSegment, c.segment);
    EXPECT_EQ(s.videoMode, c.mode);
    EXPECT_EQ(s.frameAttr, c.frame);
    EXPECT_EQ(s.shadowAttr, c.shadow);
    EXPECT_EQ(s.normalAttr, c.normal);
    EXPECT_EQ(s.highlightAttr, c.highlight);
    EXPECT_EQ(s.markedAttr, c.marked);
    EXPECT_EQ(s.screenRows, 25);
    EXPECT_EQ(s.screenCols, 80);
    EXPECT_EQ(s.mouseButtons, 2);
    EXPECT_EQ(s.frameType, 1);
    EXPECT_EQ(s.shadowSide, 0);
    EXPECT_EQ(s.shadowWidth, 2);
    EXPECT_EQ(s.shadowHeight, 1);
    EXPECT_EQ(s.soundOff, 11);
    EXPECT_EQ(s.noSave, 0);
    EXPECT_EQ(s.wrapAround, 0);
    EXPECT_EQ(s.saveBuffer, 0);
    EXPECT_EQ(s.rectTop, 1);
    EXPECT_EQ(s.rectLeft, 1);
    EXPECT_EQ(s.rectBottom, 25);
    EXPECT_EQ(s.rectRight, 80);
    EXPECT_FALSE(IsMouseShown(s));
  }
}

// Without mouse buttons the rectangle fields stay 0, so a caller must set them before drawing.
TEST(InitScreenContext, WithoutAMouseLeavesTheRectangleEmpty) {
  UiFixture ui("", 0);
  EXPECT_EQ(ui.context.mouseButtons, 0);
  EXPECT_EQ(ui.context.rectTop, 0);
  EXPECT_EQ(ui.context.rectRight, 0);
}

// Background colour that differs from the frame (52), inside (48) and shadow (8) attributes, so a
// cell the call left alone can be told from a painted one.
constexpr uint8_t kBack = 0x1E;

void SetRect(ScreenContext& s, int top, int left, int bottom, int right) {
  s.rectTop = static_cast<int16_t>(top);
  s.rectLeft = static_cast<int16_t>(left);
  s.rectBottom = static_cast<int16_t>(bottom);
  s.rectRight = static_cast<int16_t>(right);
}

// The shadow is 2 columns wide and 1 row high. For this box the strip below would run over columns
// 3 to 82 and the one beside over 81 to 82, so both are dropped whole, although row 21 itself is
// free.
TEST(DrawBox, FullWidthBoxOfTwentyRowsHasNoShadowStrips) {
  UiFixture ui;
  ui.Fill('.', kBack);
  SetRect(ui.context, 1, 1, 20, 80);
  DrawBox(ui.context);

  EXPECT_EQ(ui.Text(1, 1, 80), "\xDA" + std::string(78, '\xC4') + "\xBF");
  EXPECT_EQ(ui.Text(20, 1, 80), "\xC0" + std::string(78, '\xC4') + "\xD9");
  for (int r = 2; r <= 19; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(ui.Text(r, 1, 80), "\xB3" + std::string(78, ' ') + "\xB3");
    EXPECT_EQ(AttrAt(ui.context, r, 1), 52);
    EXPECT_EQ(AttrAt(ui.context, r, 2), 48);
    EXPECT_EQ(AttrAt(ui.context, r, 79), 48);
    EXPECT_EQ(AttrAt(ui.context, r, 80), 52);
  }
  for (int r = 21; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(AttrAt(ui.context, r, c), kBack) << r << "," << c;
      ASSERT_EQ(CharAt(ui.context, r, c), '.') << r << "," << c;
    }
}

// Bounds are inclusive on all four sides, like the rectangle in ScreenContext.
struct Area {
  int top, left, bottom, right;
  bool Contains(int r, int c) const { return r >= top && r <= bottom && c >= left && c <= right; }
};

struct ShadowCase {
  const char* name;
  Area box;
  int side;
  int16_t shadowAttr;
  std::vector<Area> shaded;
};

// Sides 0 to 3 put the shadow lower right, lower left, upper right and upper left. For the box
// 5,10 to 8,20 and side 0, the strip below is row 9, columns 10+2 to 20+2, and the strip beside is
// columns 21 to 22, rows 6 to 9; they overlap in the corner. A strip that would cross the screen
// edge is left out, not clipped: a box ending at column 79 leaves even column 80 unshaded.
TEST(DrawBox, ShadowStripsChangeOnlyTheAttributesBesideTheBox) {
  const ShadowCase cases[] = {
      {"lower right", {5, 10, 8, 20}, 0, 8, {{9, 12, 9, 22}, {6, 21, 9, 22}}},
      {"lower left", {5, 10, 8, 20}, 1, 8, {{9, 8, 9, 18}, {6, 8, 9, 9}}},
      {"upper right", {5, 10, 8, 20}, 2, 8, {{4, 12, 4, 22}, {4, 21, 7, 22}}},
      {"upper left", {5, 10, 8, 20}, 3, 8, {{4, 8, 4, 18}, {4, 8, 7, 9}}},
      {"no shadow attribute", {5, 10, 8, 20}, 0, 0, {}},
      {"strips off the bottom are dropped", {22, 10, 25, 20}, 0, 8, {}},
      {"strips off the right are dropped", {5, 70, 8, 79}, 0, 8, {}},
      {"strips off the top are dropped", {1, 10, 4, 20}, 2, 8, {}},
      {"one column wide: no strip below", {5, 10, 8, 10}, 0, 8, {{6, 11, 9, 12}}},
      {"one row high: no strip beside", {5, 10, 5, 20}, 0, 8, {{6, 12, 6, 22}}},
  };
  for (const ShadowCase& c : cases) {
    SCOPED_TRACE(c.name);
    UiFixture ui;
    ui.Fill('.', kBack);
    SetRect(ui.context, c.box.top, c.box.left, c.box.bottom, c.box.right);
    ui.context.shadowSide = static_cast<int16_t>(c.side);
    ui.context.shadowAttr = c.shadowAttr;
    DrawBox(ui.context);
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) {
        if (c.box.Contains(r, col)) continue;
        bool shaded = false;
        for (const Area& a : c.shaded) shaded = shaded || a.Contains(r, col);
        // A literal 8 serves the case without a shadow attribute too, because its list of shaded
        // areas is empty and kBack is expected everywhere.
        ASSERT_EQ(AttrAt(ui.context, r, col), shaded ? 8 : kBack) << r << "," << col;
        ASSERT_EQ(CharAt(ui.context, r, col), '.') << r << "," << col;
      }
  }
}

struct FrameCase {
  int16_t frameType;
  std::string corners;  // top-left, top-right, bottom-left, bottom-right
  std::string edges;    // top, left, bottom, right
};

// Type 0 draws blanks, and 42 shows that a number outside the built-in sets is itself used as the
// character: 42 is '*' in ASCII. Types 5 and 6 have different characters on opposite edges, so a
// mix-up of top and bottom or left and right shows.
TEST(DrawBox, FrameTypesPickTheirCharacters) {
  const FrameCase cases[] = {
      {0, "    ", "    "},
      {1, "\xDA\xBF\xC0\xD9", "\xC4\xB3\xC4\xB3"},
      {2, "\xC9\xBB\xC8\xBC", "\xCD\xBA\xCD\xBA"},
      {5, "\xDB\xDB\xDB\xDB", "\xDF\xDD\xDC\xDE"},
      {6, "\xDC\xDC\xDF\xDF", "\xDC\xDD\xDF\xDE"},
      {42, "****", "****"},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.frameType);
    UiFixture ui;
    ui.Fill('.', kBack);
    SetRect(ui.context, 3, 5, 6, 9);
    ui.context.frameType = c.frameType;
    DrawBox(ui.context);
    const std::string corners = ui.Text(3, 5, 1) + ui.Text(3, 9, 1) + ui.Text(6, 5, 1) + ui.Text(6, 9, 1);
    const std::string edges = ui.Text(3, 6, 1) + ui.Text(4, 5, 1) + ui.Text(6, 6, 1) + ui.Text(4, 9, 1);
    EXPECT_EQ(corners, c.corners);
    EXPECT_EQ(edges, c.edges);
    EXPECT_EQ(AttrAt(ui.context, 3, 5), 52);
  }
}

// With top equal to bottom there is no room for a lower edge; the row beneath must keep its dots.
TEST(DrawBox, SingleRowDrawsOnlyTheTopLine) {
  UiFixture ui;
  ui.Fill('.', kBack);
  ui.context.shadowAttr = 0;
  SetRect(ui.context, 5, 10, 5, 20);
  DrawBox(ui.context);
  EXPECT_EQ(ui.Text(5, 9, 13), ".\xDA" + std::string(9, '\xC4') + "\xBF.");
  EXPECT_EQ(ui.Text(6, 9, 13), std::string(13, '.'));
}

// An inside attribute of 0 means "leave the colours": the inside is still blanked, but keeps
// kBack, while the frame gets its own attribute as usual.
TEST(DrawBox, InsideWithNormalAttrZeroKeepsTheColours) {
  UiFixture ui;
  ui.Fill('.', kBack);
  ui.context.normalAttr = 0;
  SetRect(ui.context, 5, 10, 8, 20);
  DrawBox(ui.context);
  EXPECT_EQ(ui.Text(6, 11, 9), std::string(9, ' '));
  EXPECT_EQ(AttrAt(ui.context, 6, 11), kBack);
  EXPECT_EQ(AttrAt(ui.context, 6, 10), 52);
}

// Every cell different, so a restore that puts a cell in the wrong place shows.
void FillPattern(UiFixture& ui) {
  // The attribute is the row number, which tells rows apart. Within a row the 80 columns stay
  // below the modulus of 90, so no character repeats; the characters run from 33 to 122.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      WriteAt(ui.context, r, c, std::string(1, static_cast<char>(33 + (r * 7 + c) % 90)), static_cast<uint8_t>(r));
}

struct SaveCase {
  const char* name;
  Area rect;
  int side;
  int16_t shadowAttr;
  Area saved;
};

// The saved area must cover what DrawBox will shade, so it grows by 2 columns and 1 row on the
// shadow's side. Each direction is decided by itself: the full-width box gains row 21 but no
// columns, and the box at column 1 with a shadow to the left gains row 9 only. At the bottom right
// corner neither fits.
TEST(SaveScreenRect, SavesTheRectangleWidenedByTheShadowWhereItFits) {
  const SaveCase cases[] = {
      {"full width, 21 x 80", {1, 1, 20, 80}, 0, 8, {1, 1, 21, 80}},
      {"lower right", {5, 10, 8, 20}, 0, 8, {5, 10, 9, 22}},
      {"upper left", {5, 10, 8, 20}, 3, 8, {4, 8, 8, 20}},
      {"lower left at the left edge", {5, 1, 8, 10}, 1, 8, {5, 1, 9, 10}},
      {"no shadow", {5, 10, 8, 20}, 0, 0, {5, 10, 8, 20}},
      {"bottom right corner", {25, 79, 25, 80}, 0, 8, {25, 79, 25, 80}},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    UiFixture ui;
    FillPattern(ui);
    // Row by row copy of the screen, so the cell at r, col is found at (r - 1) * 80 + col - 1.
    std::vector<Cell> before;
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) before.push_back(ui.platform->Screen().At(r - 1, col - 1));
    SetRect(ui.context, c.rect.top, c.rect.left, c.rect.bottom, c.rect.right);
    ui.context.shadowSide = static_cast<int16_t>(c.side);
    ui.context.shadowAttr = c.shadowAttr;
    const int handle = SaveScreenRect(ui.context);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(ui.context.saveBuffer, handle);
    // Attribute 0x70 is not among the pattern's 1 to 25, so a cell that was not restored cannot
    // pass for one that was.
    ui.Fill('z', 0x70);
    ASSERT_EQ(RestoreScreenRect(ui.context), 0);
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) {
        const Cell expected = c.saved.Contains(r, col) ? before[(r - 1) * 80 + col - 1] : Cell{'z', 0x70};
        ASSERT_EQ(ui.platform->Screen().At(r - 1, col - 1), expected) << r << "," << col;
      }
  }
}

// Covers a bound beyond each side of the screen and a top below its bottom. The 7 is a marker: a
// refused save must not overwrite the handle already in the context.
TEST(SaveScreenRect, RefusesARectangleOffTheScreen) {
  const Area cases[] = {{5, 0, 8, 20}, {0, 10, 8, 20}, {5, 10, 26, 20}, {5, 10, 8, 81}, {8, 10, 5, 20}};
  for (const Area& a : cases) {
    SCOPED_TRACE(std::to_string(a.top) + "," + std::to_string(a.left) + "," + std::to_string(a.bottom) + "," +
                 std::to_string(a.right));
    UiFixture ui;
    SetRect(ui.context, a.top, a.left, a.bottom, a.right);
    ui.context.saveBuffer = 7;
    EXPECT_EQ(SaveScreenRect(ui.context), -1);
    EXPECT_EQ(ui.context.saveBuffer, 7);
  }
}

TEST(RestoreScreenRect, RefusesAHandleThatHoldsNoSavedRectangle) {
  UiFixture ui;
  FillPattern(ui);
  const Cell corner = ui.platform->Screen().At(4, 9);
  for (int16_t handle : {0, 5, -3}) {
    ui.context.saveBuffer = handle;
    EXPECT_EQ(RestoreScreenRect(ui.context), -1) << handle;
  }
  EXPECT_EQ(ui.platform->Screen().At(4, 9), corner);

  // A buffer is released by its restore: a second restore finds nothing.
  SetRect(ui.context, 5, 10, 8, 20);
  const int handle = SaveScreenRect(ui.context);
  ASSERT_GT(handle, 0);
  ASSERT_EQ(RestoreScreenRect(ui.context), 0);
  // Puts the used handle back so that the second call surely asks for the same buffer, whatever
  // the first left in the field.
  ui.context.saveBuffer = static_cast<int16_t>(handle);
  EXPECT_EQ(RestoreScreenRect(ui.context), -1);
}

// Copies of a context hold their own rectangle and handle but work on the same screen and the same
// saved buffers. That is why ui.context can later restore what outer saved.
TEST(RestoreScreenRect, NestedSavesThroughCopiesRestoreEachTheirOwnCells) {
  UiFixture ui;
  ui.Fill('a', 0x07);
  ScreenContext outer = ui.context;
  SetRect(outer, 2, 2, 10, 40);
  const int outerHandle = SaveScreenRect(outer);
  DrawBox(outer);
  ScreenContext inner = outer;
  SetRect(inner, 5, 20, 15, 60);
  const int innerHandle = SaveScreenRect(inner);
  ASSERT_GT(outerHandle, 0);
  ASSERT_GT(innerHandle, 0);
  ASSERT_NE(outerHandle, innerHandle);
  DrawBox(inner);

  inner.saveBuffer = static_cast<int16_t>(innerHandle);
  // Restores go in the reverse order of the saves. The inner buffer holds part of the outer box,
  // so restoring it last would paint that part back onto the clean screen.
  ASSERT_EQ(RestoreScreenRect(inner), 0);
  EXPECT_EQ(CharAt(ui.context, 2, 2), 0xDA);  // the outer box is back in full
  EXPECT_EQ(CharAt(ui.context, 15, 60), 'a');
  // The original context restores the handle its copy saved.
  ui.context.saveBuffer = static_cast<int16_t>(outerHandle);
  ASSERT_EQ(RestoreScreenRect(ui.context), 0);
  for (int r = 1; r <= 25; ++r) ASSERT_EQ(ui.Text(r, 1, 80), std::string(80, 'a')) << r;
}

// Just the rectangle's top left corner counts here. From column 78 three letters fit, and the rest
// goes on at column 1 of the next row, not at the rectangle's left side.
TEST(WriteText, WritesAtTheRectangleCornerAndWrapsWithoutMovingTheCursor) {
  UiFixture ui;
  ui.Fill('.', kBack);
  Locate(ui.context, 10, 10);
  SetRect(ui.context, 3, 78, 25, 80);
  ui.context.normalAttr = 0x4F;
  WriteText("ABCDE", ui.context);
  EXPECT_EQ(ui.Text(3, 77, 4), ".ABC");
  EXPECT_EQ(ui.Text(4, 1, 3), "DE.");
  EXPECT_EQ(AttrAt(ui.context, 4, 2), 0x4F);
  EXPECT_EQ(CursorRow(ui.context), 10);
  EXPECT_EQ(CursorCol(ui.context), 10);

  // Past the last cell of the screen the rest is dropped.
  SetRect(ui.context, 25, 79, 25, 80);
  WriteText("XYZ", ui.context);
  EXPECT_EQ(ui.Text(25, 78, 3), ".XY");
}

// A text that starts off the screen shows only its cells on it, wrapping
// at column 80 as everywhere; and only the rows whose cells changed are
// marked for drawing.
TEST(WriteAt, OnlyTheCellsOnTheScreenAreWrittenAndOnlyChangedRowsAreMarked) {
  struct Row {
    int row;
    std::string first;  // its first six characters
    bool changed;
  };
  struct Case {
    int row, col;
    std::string text;
    std::vector<Row> rows;
  };
  // A row or column below 1 still takes up text. From 0,76 the letters a to e fall on row 0 and
  // "fg" lands on row 1; from 3,-2 the letters a to c fall left of the screen and "de" starts at
  // column 1. The 170 letters from row -1 use 80 on each of two hidden rows, leaving 10 for row 1.
  // In the last case b is dropped, without wrapping round to row 1.
  const std::vector<Case> cases = {
      {0, 76, "abcdefg", {{1, "fg....", true}, {2, "......", false}}},
      {3, -2, "abcde", {{2, "......", false}, {3, "de....", true}}},
      {5, 78, "xxx" + std::string(80, 'y') + "z",
       {{5, "......", true}, {6, "yyyyyy", true}, {7, "z.....", true}, {8, "......", false}}},
      {-1, 1, std::string(170, 'q'), {{1, "qqqqqq", true}, {2, "......", false}}},
      {25, 80, "ab", {{25, "......", true}, {1, "......", false}}},
  };
  for (const Case& c : cases) {
    UiFixture ui;
    ui.Fill('.', kBack);
    ScreenBuffer& screen = ui.platform->Screen();
    // Filling the screen has marked rows as well, so the marks are cleared to leave just those of
    // the call under test.
    for (int r = 0; r < kScreenRows; ++r) screen.MarkClean(r);
    WriteAt(ui.context, c.row, c.col, c.text, 0x1F);
    for (const Row& row : c.rows) {
      EXPECT_EQ(ui.Text(row.row, 1, 6), row.first) << c.row << "," << c.col << " row " << row.row;
      // A dot in the expected text stands for an untouched cell, which must keep its background
      // attribute too.
      for (int col = 1; col <= 6; ++col)
        EXPECT_EQ(AttrAt(ui.context, row.row, col), row.first[col - 1] == '.' ? kBack : 0x1F)
            << c.row << "," << c.col << " row " << row.row << " column " << col;
      EXPECT_EQ(screen.RowDirty(row.row - 1), row.changed) << c.row << "," << c.col << " row " << row.row;
    }
    // The same text again changes nothing.
    for (int r = 0; r < kScreenRows; ++r) screen.MarkClean(r);
    // Rows are marked by comparing cells, not by being written to, so a repeated write must leave
    // all of them clean.
    WriteAt(ui.context, c.row, c.col, c.text, 0x1F);
    for (int r = 0; r < kScreenRows; ++r) EXPECT_FALSE(screen.RowDirty(r)) << c.row << "," << c.col << " row " << r;
  }
}

TEST(WriteText, NormalAttrZeroChangesOnlyCharacters) {
  UiFixture ui;
  FillPattern(ui);
  SetRect(ui.context, 6, 5, 6, 5);
  ui.context.normalAttr = 0;
  WriteText("Hello", ui.context);
  EXPECT_EQ(ui.Text(6, 5, 5), "Hello");
  // FillPattern used the row number as attribute, so row 6 must still show 6.
  for (int c = 5; c < 10; ++c) EXPECT_EQ(AttrAt(ui.context, 6, c), 6);
}

// Attributes are background * 16 + foreground: 14 on 1 gives 0x1E. Colour 20 is 4 plus blinking,
// which sets the top bit and gives 0x84. The last part has no blank to break at, so it is split
// after column 80.
TEST(CursorOutput, PrintsInTheCurrentColoursAndAdvances) {
  UiFixture ui;
  SetColours(ui.context, 14, 1);
  Locate(ui.context, 3, 4);
  PrintText(ui.context, "Hi");
  EXPECT_EQ(ui.Text(3, 4, 2), "Hi");
  EXPECT_EQ(AttrAt(ui.context, 3, 4), 0x1E);
  EXPECT_EQ(CursorRow(ui.context), 3);
  EXPECT_EQ(CursorCol(ui.context), 6);

  SetColours(ui.context, 20, 0);  // 16..31 blink
  PrintLine(ui.context, "!");
  EXPECT_EQ(AttrAt(ui.context, 3, 6), 0x84);
  EXPECT_EQ(CursorRow(ui.context), 4);
  EXPECT_EQ(CursorCol(ui.context), 1);

  SetColours(ui.context, 7, 0);
  Locate(ui.context, 5, 76);
  PrintText(ui.context, "abcdefg");
  EXPECT_EQ(ui.Text(5, 76, 5), "abcde");
  EXPECT_EQ(ui.Text(6, 1, 2), "fg");
  EXPECT_EQ(CursorRow(ui.context), 6);
  EXPECT_EQ(CursorCol(ui.context), 3);
}

// After column 80 is filled, the move to the next row waits for more output. Otherwise the line
// break would come on top of the wrap and the cursor would end on row 7, and a character in the
// last cell would scroll the screen.
TEST(CursorOutput, AFullRowThenALineBreakLeavesNoEmptyRow) {
  UiFixture ui;
  Locate(ui.context, 5, 1);
  PrintLine(ui.context, std::string(80, 'x'));
  EXPECT_EQ(CursorRow(ui.context), 6);
  EXPECT_EQ(CursorCol(ui.context), 1);
  // Nor does the last cell of the screen scroll by itself.
  ui.Fill('.', 7);
  Locate(ui.context, 25, 80);
  PrintText(ui.context, "!");
  EXPECT_EQ(ui.Text(25, 80, 1), "!");
  EXPECT_EQ(ui.Text(1, 1, 1), ".");
}

// A message longer than its row goes on at the next row from its last
// blank that fits; only a word longer than a whole row is split.
TEST(CursorOutput, ALongLineBreaksAtABlank) {
  const std::string words = "The new files cannot be swapped in: two entries answer to the name of the spelling.";
  // In the first case 73 characters and a blank leave too little room for the 9 of "spelling.".
  // From column 41 there are 40 cells: the words up to "eight" take 38, "nine" does not fit, and
  // the text goes on at column 1, not at column 41.
  struct Case {
    const char* what;
    int col;           // where the line starts
    std::string text;
    std::vector<std::string> rows;  // from the start row, trailing blanks dropped
  } cases[] = {
      {"at the blank before the word that does not fit", 1, words,
       {"The new files cannot be swapped in: two entries answer to the name of the", "spelling."}},
      {"from the cursor's column", 41, "one two three four five six seven eight nine ten eleven",
       {std::string(40, ' ') + "one two three four five six seven eight", "nine ten eleven"}},
      {"blanks at the break dropped", 1, std::string(78, 'a') + "   b", {std::string(78, 'a'), "b"}},
      {"a word longer than the row", 1, std::string(85, 'w') + " end",
       {std::string(80, 'w'), std::string(5, 'w') + " end"}},
      {"exactly a row", 1, std::string(79, 'x') + "y", {std::string(79, 'x') + "y", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UiFixture ui;
    Locate(ui.context, 3, c.col);
    PrintLine(ui.context, c.text);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      std::string row = ui.Text(3 + static_cast<int>(i), 1, 80);
      // For a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole row is
      // erased as intended.
      row.erase(row.find_last_not_of(' ') + 1);
      EXPECT_EQ(row, c.rows[i]) << i;
    }
    // The cursor ends one row below the last row with text. For exactly 80 characters the second,
    // empty entry is that row, so it is not counted: 3 + 2 - 1 = 4.
    EXPECT_EQ(CursorRow(ui.context), 3 + static_cast<int>(c.rows.size()) - (c.rows.back().empty() ? 1 : 0));
    EXPECT_EQ(CursorCol(ui.context), 1);
  }
}

TEST(CursorOutput, ALineBreakOnTheLastRowScrollsTheScreenUp) {
  UiFixture ui;
  // Rows hold 'A' to 'Y', so after scrolling by one, row 1 shows 'B' and row 24 shows the former
  // last row with "end" over its first letters.
  for (int r = 1; r <= 25; ++r) WriteAt(ui.context, r, 1, std::string(80, static_cast<char>('A' + r - 1)), 7);
  SetColours(ui.context, 15, 1);
  Locate(ui.context, 25, 1);
  PrintLine(ui.context, "end");
  EXPECT_EQ(ui.Text(1, 1, 3), "BBB");
  EXPECT_EQ(ui.Text(24, 1, 5), "endYY");
  EXPECT_EQ(ui.Text(25, 1, 80), std::string(80, ' '));
  // The row that scrolls in takes the current colours, 15 on 1, not those of the old text.
  EXPECT_EQ(AttrAt(ui.context, 25, 1), 0x1F);
  EXPECT_EQ(CursorRow(ui.context), 25);
  EXPECT_EQ(CursorCol(ui.context), 1);
}

TEST(CursorOutput, ClearScreenFillsWithTheCurrentColoursAndHomesTheCursor) {
  UiFixture ui;
  ui.Fill('x', 7);
  SetColours(ui.context, 0, 7);
  Locate(ui.context, 9, 9);
  ClearScreen(ui.context);
  EXPECT_EQ(ui.Text(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(AttrAt(ui.context, 25, 80), 0x70);
  EXPECT_EQ(CursorRow(ui.context), 1);
  EXPECT_EQ(CursorCol(ui.context), 1);
}

}  // namespace
}  // namespace quillo
