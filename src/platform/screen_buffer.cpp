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

void ScreenBuffer::Clear(uint8_t attr) {
  const Cell blank{' ', attr};
  for (int row = 0; row < kScreenRows; ++row)
    for (int col = 0; col < kScreenCols; ++col) Put(row, col, blank);
}

void ScreenBuffer::MarkAllDirty() {
  for (bool& dirty : dirty_) dirty = true;
}

}  // namespace quillo
