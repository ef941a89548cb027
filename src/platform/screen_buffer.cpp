#include <algorithm>

#include "base/bytes.h"
#include "platform/platform.h"

namespace quillo {

ScreenBuffer::ScreenBuffer() {
  // A new screen has never been shown, so every row needs drawing.
  MarkAllDirty();
}

void ScreenBuffer::Put(int row, int col, Cell cell) {
  if (row < 0 || row >= kScreenRows || col < 0 || col >= kScreenCols) return;
  Cell& target = cells_[row][col];
  if (target == cell) return;
  target = cell;
  dirty_[row] = true;
}

namespace {

static_assert(sizeof(Cell) == 2, "a row of cells is character, colours, character, colours, ...");

// Four cells as the eight bytes they take in a row: character, colours, ...
uint64_t FourCells(const char* chars, uint64_t attrs) {
  uint64_t spread = ReadLittle32(reinterpret_cast<const uint8_t*>(chars));
  spread = (spread | spread << 16) & 0x0000FFFF0000FFFFull;
  spread = (spread | spread << 8) & 0x00FF00FF00FF00FFull;
  return spread | attrs;
}

}  // namespace

void ScreenBuffer::PutRun(int row, int col, const char* text, int count, uint8_t attr, bool keepAttr) {
  if (row < 0 || row >= kScreenRows) return;
  int from = 0;
  if (col < 0) from = -col;
  const int to = std::min(count, kScreenCols - col);
  if (from >= to) return;
  Cell* cells = cells_[row] + (col + from);
  const char* chars = text + from;
  const int n = to - from;
  // A list screen writes hundreds of thousands of cells in a long edit: four
  // cells at a time, in the colours given, as one word.
  uint64_t changed = 0;
  int i = 0;
  if (!keepAttr) {
    const uint64_t attrs = uint64_t{attr} * 0x0100010001000100ull;
    for (; i + 4 <= n; i += 4) {
      const uint64_t four = FourCells(chars + i, attrs);
      changed |= ReadLittle64(reinterpret_cast<const uint8_t*>(cells + i)) ^ four;
      WriteLittle64(four, reinterpret_cast<uint8_t*>(cells + i));
    }
  }
  for (; i < n; ++i) {
    const Cell cell{static_cast<uint8_t>(chars[i]), keepAttr ? cells[i].attr : attr};
    changed |= !(cells[i] == cell);
    cells[i] = cell;
  }
  if (changed) dirty_[row] = true;
}

void ScreenBuffer::Clear(uint8_t attr) {
  const Cell blank{' ', attr};
  for (int row = 0; row < kScreenRows; ++row)
    for (int col = 0; col < kScreenCols; ++col) Put(row, col, blank);
}

void ScreenBuffer::MarkAllDirty() {
  for (bool& dirty : dirty_) dirty = true;
}

}  // namespace quillo
