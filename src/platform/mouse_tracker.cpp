#include "platform/mouse_tracker.h"

#include <algorithm>

namespace quillo {

void MouseTracker::Apply(const MouseReport& report) {
  MouseState last = queue_.empty() ? current_ : queue_.back().state;
  MouseState next = last;
  int col = std::clamp(report.col, 0, kScreenCols - 1);
  int row = std::clamp(report.row, 0, kScreenRows - 1);
  next.x = col * 8;
  next.y = row * 8;
  next.buttonBits |= report.pressed & (kMouseLeft | kMouseRight | kMouseMiddle);
  if (report.released & kReleaseAll)
    next.buttonBits = 0;
  else
    next.buttonBits &= ~report.released;
  bool move = next.buttonBits == last.buttonBits;
  if (move && next.x == last.x && next.y == last.y) return;
  if (move && !queue_.empty() && queue_.back().move)
    queue_.back().state = next;
  else
    queue_.push_back({next, move});
}

MouseState MouseTracker::Read() {
  if (!queue_.empty()) {
    current_ = queue_.front().state;
    queue_.pop_front();
  }
  return current_;
}

}  // namespace quillo
