#include <algorithm>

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

void ScreenBuffer::PutRun(int row, int col, const char* text, int count, uint8_t attr, bool keepAttr) {
  if (row < 0 || row >= kScreenRows) return;
  int from = 0;
  if (col < 0) from = -col;
  const int to = std::min(count, kScreenCols - col);
  if (from >= to) return;
  Cell* cells = cells_[row];
  bool changed = false;
  for (int i = from; i < to; ++i) {
    Cell& target = cells[col + i];
    const Cell cell{static_cast<uint8_t>(text[i]), keepAttr ? target.attr : attr};
    changed |= !(target == cell);
    target = cell;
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
