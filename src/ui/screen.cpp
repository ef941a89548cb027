// The screen context and the screen primitives: boxes with frames and
// shadows, saved rectangles, direct text writes, and the cursor-based output
// the rest of the program prints with.
#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "ui/ui.h"

namespace quillo {

// Reached through a shared pointer, so copies of a context made once it exists use the same
// handles, print colour and pending line break.
struct ScreenMemory {
  // Saved rectangles by handle - 1; an empty vector is a released handle.
  std::vector<std::vector<uint8_t>> savedRects;
  uint8_t textAttr = ColourAttr(kPlainColours);
  // The cursor stands on column 80 after a character was printed there; the
  // line break waits for the next character, so a full row does not leave an
  // empty one behind it and the last cell of the screen does not scroll.
  bool wrapPending = false;
};

namespace {

constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kGraphicsSegment = 0xA000;

// The first bytes of every saved-rectangle buffer.
constexpr std::array<uint8_t, 4> kSaveMark = {'Q', 'S', 'R', 0x1A};
// The mark fills bytes 0 to 3, then top, left, height and width follow as 16-bit words at 4, 6, 8
// and 10; the cells start at byte 30.
constexpr size_t kSaveHeader = 30;
// Handles are 16-bit and positive.
constexpr size_t kMaxSavedRects = 32767;

struct Scheme {
  int16_t frameAttr, shadowAttr, normalAttr, highlightAttr, markedAttr;
};
constexpr Scheme kColourScheme = {52, 8, 48, 79, 49};
constexpr Scheme kMonoScheme = {7, 8, 7, 112, 15};

// top-left, top-right, bottom-left, bottom-right, top, left, bottom, right
constexpr uint8_t kFrameSets[7][8] = {
    {218, 191, 192, 217, 196, 179, 196, 179}, {201, 187, 200, 188, 205, 186, 205, 186},
    {213, 184, 212, 190, 205, 179, 205, 179}, {214, 183, 211, 189, 196, 186, 196, 186},
    {219, 219, 219, 219, 223, 221, 220, 222}, {220, 220, 223, 223, 220, 221, 223, 222},
    {219, 219, 219, 219, 223, 219, 220, 219},
};

// Creates the memory on first use, so a context that never went through InitScreenContext can
// print too. A copy taken before that moment ends up with a memory of its own.
ScreenMemory& SharedOf(ScreenContext& context) {
  if (!context.memory) context.memory = std::make_shared<ScreenMemory>();
  return *context.memory;
}

// The screen the context draws on, as far as both it and the buffer reach.
int Rows(const ScreenContext& context) { return std::min<int>(context.screenRows, kScreenRows); }
int Cols(const ScreenContext& context) { return std::min<int>(context.screenCols, kScreenCols); }

// Tests against the fixed buffer, not against the rows and columns stored in the context; Rows and
// Cols take both into account.
bool OnScreen(int row, int col) {
  return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols;
}

// 1-based cell writes that never leave the buffer.
void PutCell(ScreenContext& context, int row, int col, uint8_t ch, uint8_t attr) {
  if (!context.platform || !OnScreen(row, col)) return;
  context.platform->Screen().Put(row - 1, col - 1, Cell{ch, attr});
}

void PutChar(ScreenContext& context, int row, int col, uint8_t ch) {
  if (!context.platform || !OnScreen(row, col)) return;
  ScreenBuffer& screen = context.platform->Screen();
  Cell cell = screen.At(row - 1, col - 1);
  cell.ch = ch;
  screen.Put(row - 1, col - 1, cell);
}

// Keeps the character and changes only its colours, which is why text under a box's shadow stays
// readable.
void PutAttr(ScreenContext& context, int row, int col, uint8_t attr) {
  if (!context.platform || !OnScreen(row, col)) return;
  ScreenBuffer& screen = context.platform->Screen();
  Cell cell = screen.At(row - 1, col - 1);
  cell.attr = attr;
  screen.Put(row - 1, col - 1, cell);
}

// Writes from (row, col) on, continuing on the next row at column 1; attr 0
// with `keepAttr` leaves the colours on the screen. One row's part at a time.
void WriteRun(ScreenContext& context, int row, int col, const std::string& text, uint8_t attr,
              bool keepAttr) {
  if (!context.platform) return;
  ScreenBuffer& screen = context.platform->Screen();
  const int64_t count = static_cast<int64_t>(text.size());
  for (int64_t at = 0; at < count;) {
    if (col > kScreenCols) {
      col = 1;
      ++row;
    }
    // Text past the last row is dropped; direct writes do not scroll, unlike PrintText.
    if (row > kScreenRows) return;
    // Ten characters from column 78 give a first part of 80 - 78 + 1 = 3; the column becomes 81,
    // and the other seven go to column 1 of the next row.
    const int part = static_cast<int>(std::min<int64_t>(count - at, int64_t{kScreenCols} - col + 1));
    // Cells left of column 1 or above row 1 are left out, as PutCell leaves them.
    if (row >= 1) screen.PutRun(row - 1, col - 1, text.data() + at, part, attr, keepAttr);
    at += part;
    col += part;
  }
}

void PutWord(std::vector<uint8_t>& buffer, size_t offset, int value) {
  WriteLittle16(static_cast<uint16_t>(value), buffer.data() + offset);
}

// The cast back to a signed 16-bit value lets a negative number come out negative, so the range
// checks in RestoreScreenRect can refuse it.
int GetWord(const std::vector<uint8_t>& buffer, size_t offset) {
  return static_cast<int16_t>(ReadLittle16(buffer.data() + offset));
}

// A shadow strip of DrawBox; top > bottom or left > right is an empty one.
struct Strip {
  int top, bottom, left, right;
};

// The whole strip has to fit: one that sticks out by a single column is left undrawn rather than
// clipped.
bool StripOnScreen(const ScreenContext& context, const Strip& s) {
  return s.top >= 1 && s.left >= 1 && s.bottom <= Rows(context) && s.right <= Cols(context);
}

void ShadeStrip(ScreenContext& context, const Strip& s, uint8_t attr) {
  if (s.top > s.bottom || s.left > s.right || !StripOnScreen(context, s)) return;
  for (int r = s.top; r <= s.bottom; ++r)
    for (int c = s.left; c <= s.right; ++c) PutAttr(context, r, c, attr);
}

void ScrollUp(ScreenBuffer& screen, uint8_t attr) {
  // Works from the top down, so each row is read before it is overwritten.
  for (int r = 0; r + 1 < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) screen.Put(r, c, screen.At(r + 1, c));
  for (int c = 0; c < kScreenCols; ++c) screen.Put(kScreenRows - 1, c, Cell{' ', attr});
}

// Moves the cursor to the start of the next row, scrolling at the bottom.
void LineBreak(ScreenContext& context) {
  // Uses the platform unchecked; PrintText and PrintLine test it before they come here.
  ScreenBuffer& screen = context.platform->Screen();
  SharedOf(context).wrapPending = false;
  screen.cursorCol = 0;
  if (screen.cursorRow + 1 >= kScreenRows) {
    ScrollUp(screen, SharedOf(context).textAttr);
    screen.cursorRow = kScreenRows - 1;
  } else {
    ++screen.cursorRow;
  }
}

}  // namespace

// The highlight wins over the mark: an item that is both keeps the highlight colours and shows its
// mark by the blink bit.
uint8_t ListItemAttr(const ScreenContext& context, bool highlighted, bool marked) {
  if (highlighted) return static_cast<uint8_t>(context.highlightAttr | (marked ? kBlinkBit : 0));
  return static_cast<uint8_t>(marked ? context.markedAttr : context.normalAttr);
}

// Throws away everything the context held, including its link to earlier saved rectangles. After a
// false return the platform and an empty memory are set, but the colours, the screen size and the
// mouse fields are not.
bool InitScreenContext(ScreenContext& context, Platform& platform) {
  context = ScreenContext{};
  context.platform = &platform;
  context.memory = std::make_shared<ScreenMemory>();

  const VideoInfo video = platform.Video();
  // The screen buffer is 25 x 80; a display the program cannot fill is a
  // system it cannot work on.
  if (video.rows != kScreenRows || video.columns != kScreenCols || video.mode < 0) return false;
  context.videoMode = static_cast<int16_t>(video.mode);
  context.videoSegment = video.mode <= 6 ? kColourSegment : video.mode == 7 ? kMonoSegment : kGraphicsSegment;
  context.screenRows = static_cast<int16_t>(video.rows);
  context.screenCols = static_cast<int16_t>(video.columns);
  context.snowCheck = video.snow ? 1 : 0;
  const int buttons = platform.MouseButtons();
  context.mouseButtons = static_cast<int16_t>(buttons > 0 ? buttons : 0);
  // The driver's reset leaves the pointer hidden.
  if (context.mouseButtons > 0) platform.SetPointerVisible(false);
  context.pointerShown = false;

  // Mode 7 is recognised by its segment. Mode 2 shares the colour segment but shows shades of
  // gray, so it has to be named separately.
  const bool mono = context.videoSegment == kMonoSegment || context.videoMode == 2;
  const Scheme& scheme = mono ? kMonoScheme : kColourScheme;
  context.noSave = 0;
  context.frameType = 1;
  context.frameAttr = scheme.frameAttr;
  context.shadowAttr = scheme.shadowAttr;
  context.shadowSide = 0;
  context.normalAttr = scheme.normalAttr;
  context.highlightAttr = scheme.highlightAttr;
  context.markedAttr = scheme.markedAttr;
  context.wrapAround = 0;
  context.saveBuffer = 0;
  context.soundOff = 11;
  context.shadowWidth = 2;
  context.shadowHeight = 1;

  // ConfineMouse takes its limits from the rectangle fields and does nothing until the button
  // count is set. For 80 columns the right limit is (80 - 1) * 8 = 632, which ReadMouse turns back
  // into column 80. The rectangle stays at full screen afterwards.
  if (context.mouseButtons > 0) {
    context.rectTop = 1;
    context.rectLeft = 1;
    context.rectBottom = context.screenRows;
    context.rectRight = context.screenCols;
    ConfineMouse(context);
  }
  return true;
}

// Draws the frame, the inside and then the shadow from the rectangle fields. It saves nothing
// underneath, so a caller that wants the old screen back calls SaveScreenRect first, with the same
// rectangle and shadow settings.
void DrawBox(ScreenContext& context) {
  const int top = context.rectTop, left = context.rectLeft;
  const int bottom = context.rectBottom, right = context.rectRight;
  std::array<uint8_t, 8> frame{};
  // Types 1 to 7 pick a frame set, a larger number is itself the character for all eight parts,
  // and zero or less gives a frame of blanks.
  if (context.frameType >= 1 && context.frameType <= 7)
    std::copy(std::begin(kFrameSets[context.frameType - 1]), std::end(kFrameSets[context.frameType - 1]),
              frame.begin());
  else
    frame.fill(context.frameType > 7 ? static_cast<uint8_t>(context.frameType) : ' ');
  const uint8_t frameAttr = static_cast<uint8_t>(context.frameAttr);
  const uint8_t fillAttr = static_cast<uint8_t>(context.normalAttr);

  auto edgeRow = [&](int row, uint8_t leftCorner, uint8_t edge, uint8_t rightCorner) {
    PutCell(context, row, left, leftCorner, frameAttr);
    // A box one column wide has only its left side; without this the right corner would overwrite
    // the left one.
    if (right <= left) return;
    for (int c = left + 1; c < right; ++c) PutCell(context, row, c, edge, frameAttr);
    PutCell(context, row, right, rightCorner, frameAttr);
  };
  edgeRow(top, frame[0], frame[4], frame[1]);
  for (int r = top + 1; r < bottom; ++r) {
    PutCell(context, r, left, frame[5], frameAttr);
    if (right <= left) continue;
    for (int c = left + 1; c < right; ++c) {
      // Fill attribute 0 means that the inside is blanked but keeps the colours already on the
      // screen; WriteText reads normalAttr the same way.
      if (fillAttr == 0)
        PutChar(context, r, c, ' ');
      else
        PutCell(context, r, c, ' ', fillAttr);
    }
    PutCell(context, r, right, frame[7], frameAttr);
  }
  // A box of one row consists of its top edge alone.
  if (bottom > top) edgeRow(bottom, frame[2], frame[6], frame[3]);

  const int w = context.shadowWidth, h = context.shadowHeight;
  if (context.shadowAttr == 0 || (w == 0 && h == 0) || context.shadowSide < 0 || context.shadowSide > 3)
    return;
  const bool toLeft = context.shadowSide == 1 || context.shadowSide == 3;
  const bool above = context.shadowSide == 2 || context.shadowSide == 3;
  // The shadow is the box moved by (dy, dx), less the part the box covers. For rows 5 to 10 and
  // columns 10 to 30, width 2, height 1 and side 0, the lower strip is row 11, columns 12 to 32,
  // and the side strip is rows 6 to 11, columns 31 to 32. The shared corner is shaded twice with
  // the same result.
  const int dx = toLeft ? -w : w, dy = above ? -h : h;
  const uint8_t shade = static_cast<uint8_t>(context.shadowAttr);
  if (right - left + 1 >= 2) {
    Strip s = above ? Strip{top - h, top - 1, left + dx, right + dx}
                    : Strip{bottom + 1, bottom + h, left + dx, right + dx};
    ShadeStrip(context, s, shade);
  }
  if (bottom - top + 1 >= 2) {
    Strip s = toLeft ? Strip{top + dy, bottom + dy, left - w, left - 1}
                     : Strip{top + dy, bottom + dy, right + 1, right + w};
    ShadeStrip(context, s, shade);
  }
}

// Copies the rectangle, widened by the shadow DrawBox would add, and returns a handle from 1 up,
// or -1 with saveBuffer unchanged. The rectangle fields themselves are not altered, so DrawBox can
// follow directly.
int SaveScreenRect(ScreenContext& context) {
  int top = context.rectTop, left = context.rectLeft;
  int bottom = context.rectBottom, right = context.rectRight;
  const int rows = Rows(context), cols = Cols(context);
  if (context.shadowAttr != 0 && context.shadowSide >= 0 && context.shadowSide <= 3) {
    const bool toLeft = context.shadowSide == 1 || context.shadowSide == 3;
    const bool above = context.shadowSide == 2 || context.shadowSide == 3;
    // Each direction grows only if the shadow fits there: with width 2, a right edge at column 79
    // would reach 81, so it stays at 79 and the save still succeeds.
    if (toLeft) {
      if (left - context.shadowWidth >= 1) left -= context.shadowWidth;
    } else if (right + context.shadowWidth <= cols) {
      right += context.shadowWidth;
    }
    if (above) {
      if (top - context.shadowHeight >= 1) top -= context.shadowHeight;
    } else if (bottom + context.shadowHeight <= rows) {
      bottom += context.shadowHeight;
    }
  }
  if (!context.platform || top < 1 || left < 1 || bottom > rows || right > cols || top > bottom ||
      left > right)
    return -1;

  ScreenMemory& memory = SharedOf(context);
  // The first released slot is used again; with none free, slot equals the size of the list and a
  // new entry is appended below.
  size_t slot = 0;
  while (slot < memory.savedRects.size() && !memory.savedRects[slot].empty()) ++slot;
  if (slot >= kMaxSavedRects) return -1;

  const int height = bottom - top + 1, width = right - left + 1;
  // Rounds up to a multiple of 16: 3 rows by 10 columns need 30 + 60 = 90 bytes and get 96, the
  // spare ones zero.
  const size_t size = (kSaveHeader + 2 * static_cast<size_t>(height * width) + 15) / 16 * 16;
  std::vector<uint8_t> buffer(size, 0);
  std::copy(kSaveMark.begin(), kSaveMark.end(), buffer.begin());
  PutWord(buffer, 4, top);
  PutWord(buffer, 6, left);
  PutWord(buffer, 8, height);
  PutWord(buffer, 10, width);
  const ScreenBuffer& screen = context.platform->Screen();
  size_t at = kSaveHeader;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      const Cell& cell = screen.At(r - 1, c - 1);
      buffer[at++] = cell.ch;
      buffer[at++] = cell.attr;
    }
  if (slot == memory.savedRects.size())
    memory.savedRects.push_back(std::move(buffer));
  else
    memory.savedRects[slot] = std::move(buffer);
  // The next save overwrites this field, so a caller that nests saves keeps the returned handle
  // and puts it back here before restoring.
  context.saveBuffer = static_cast<int16_t>(slot + 1);
  return context.saveBuffer;
}

// Puts back the rectangle named by saveBuffer and releases it, so a handle restores once. It
// returns -1 when there is no such saved rectangle and -2 when it does not fit the screen; in both
// cases buffer and handle are kept.
int RestoreScreenRect(ScreenContext& context) {
  if (!context.memory || !context.platform || context.saveBuffer < 1 ||
      static_cast<size_t>(context.saveBuffer) > context.memory->savedRects.size())
    return -1;
  std::vector<uint8_t>& buffer = context.memory->savedRects[context.saveBuffer - 1];
  // A released handle has an empty buffer and fails the size test, which must come before the mark
  // is read.
  if (buffer.size() < kSaveHeader || !std::equal(kSaveMark.begin(), kSaveMark.end(), buffer.begin()))
    return -1;
  const int top = GetWord(buffer, 4), left = GetWord(buffer, 6);
  const int height = GetWord(buffer, 8), width = GetWord(buffer, 10);
  if (top < 1 || left < 1 || height < 1 || width < 1 || top + height - 1 > Rows(context) ||
      left + width - 1 > Cols(context))
    return -2;
  size_t at = kSaveHeader;
  for (int r = top; r < top + height; ++r)
    for (int c = left; c < left + width; ++c) {
      PutCell(context, r, c, buffer[at], buffer[at + 1]);
      at += 2;
    }
  // Being empty is what marks the slot as free for SaveScreenRect; shrinking asks for the storage
  // to be given back as well.
  buffer.clear();
  buffer.shrink_to_fit();
  context.saveBuffer = 0;
  return 0;
}

// Starts at the rectangle's top left corner but is not bounded by its right edge: long text runs
// on to column 80 and then to column 1 of the next row. The cursor does not move.
void WriteText(const std::string& text, ScreenContext& context) {
  WriteRun(context, context.rectTop, context.rectLeft, text, static_cast<uint8_t>(context.normalAttr),
           context.normalAttr == 0);
}

// Gives 0 off the screen, which a caller cannot tell from a cell that holds character 0.
uint8_t CharAt(const ScreenContext& context, int row, int col) {
  if (!context.platform || !OnScreen(row, col)) return 0;
  return context.platform->Screen().At(row - 1, col - 1).ch;
}

uint8_t AttrAt(const ScreenContext& context, int row, int col) {
  if (!context.platform || !OnScreen(row, col)) return 0;
  return context.platform->Screen().At(row - 1, col - 1).attr;
}

// Sets the colours for PrintText, ClearScreen and the row that scrolling uncovers; boxes and
// WriteText use the context's own attributes.
void SetColours(ScreenContext& context, int foreground, int background) {
  SharedOf(context).textAttr = ColourAttr(foreground, background);
}

void SetColours(ScreenContext& context, Colours colours) {
  SetColours(context, colours.foreground, colours.background);
}

void ClearScreen(ScreenContext& context) {
  if (!context.platform) return;
  ScreenBuffer& screen = context.platform->Screen();
  screen.Clear(SharedOf(context).textAttr);
  screen.cursorRow = 0;
  screen.cursorCol = 0;
  // A break still pending from before would send the next character to the second row.
  SharedOf(context).wrapPending = false;
}

void Locate(ScreenContext& context, int row, int col) {
  if (!context.platform) return;
  ScreenBuffer& screen = context.platform->Screen();
  // Positions outside the screen move to the nearest edge, so row 0 becomes row 1.
  screen.cursorRow = std::clamp(row, 1, kScreenRows) - 1;
  screen.cursorCol = std::clamp(col, 1, kScreenCols) - 1;
  SharedOf(context).wrapPending = false;
}

// Every byte becomes a cell, control characters included, so a newline in the text does not break
// the line; PrintLine does that. After 80 characters from column 1 the cursor still stands on
// column 80, and the 81st breaks the line first.
void PrintText(ScreenContext& context, const std::string& text) {
  if (!context.platform) return;
  ScreenBuffer& screen = context.platform->Screen();
  ScreenMemory& memory = SharedOf(context);
  for (char c : text) {
    if (memory.wrapPending) LineBreak(context);
    screen.Put(screen.cursorRow, screen.cursorCol, Cell{static_cast<uint8_t>(c), memory.textAttr});
    if (screen.cursorCol + 1 >= kScreenCols)
      memory.wrapPending = true;
    else
      ++screen.cursorCol;
  }
}

void PrintLine(ScreenContext& context, const std::string& text) {
  if (!context.platform) return;
  // A line longer than the row goes on at the next row from its last blank
  // that fits, so no word is split; a word longer than a row is split.
  const ScreenBuffer& screen = context.platform->Screen();
  std::string rest = text;
  for (;;) {
    const size_t room = SharedOf(context).wrapPending ? 0 : static_cast<size_t>(kScreenCols - screen.cursorCol);
    if (rest.size() <= room) break;
    // The search includes position room itself, because a blank just past the last cell means that
    // the text before it fits exactly. With room for 10, "hello world" is cut at 5: "hello" is
    // printed and "world" starts the next row.
    const size_t cut = rest.rfind(' ', room);
    // Without a blank, or with only indentation before it, a cut would gain nothing and could
    // leave an empty row; PrintText then splits the text at the row's end.
    if (cut == std::string::npos || rest.find_first_not_of(' ') >= cut) break;
    PrintText(context, rest.substr(0, cut));
    LineBreak(context);
    // The blanks at the cut are dropped, so the next row begins with a word.
    rest.erase(0, rest.find_first_not_of(' ', cut));
  }
  PrintText(context, rest);
  // If the text ended exactly in column 80, this takes the place of the pending break, so the
  // cursor moves down one row and not two.
  LineBreak(context);
}

int CursorRow(const ScreenContext& context) {
  return context.platform ? context.platform->Screen().cursorRow + 1 : 1;
}

// Gives 80 both before and after a character is printed in the last column; the pending break does
// not show, and going back with Locate drops it.
int CursorCol(const ScreenContext& context) {
  return context.platform ? context.platform->Screen().cursorCol + 1 : 1;
}

void SetCursorVisible(ScreenContext& context, bool visible) {
  if (context.platform) context.platform->Screen().cursorVisible = visible;
}

void SetCursorShape(ScreenContext& context, int startLine, int endLine) {
  if (!context.platform) return;
  context.platform->Screen().cursorStart = startLine;
  context.platform->Screen().cursorEnd = endLine;
}

// Attribute 0 is written as it is here, whereas WriteText takes it to mean that the colours stay.
// Neither the cursor nor the print colour is touched.
void WriteAt(ScreenContext& context, int row, int col, const std::string& text, uint8_t attr) {
  WriteRun(context, row, col, text, attr, false);
}

}  // namespace quillo
