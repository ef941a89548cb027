/*
 * Turns mouse reports into a queue of states that a reader takes one at a time. Each new state
 * builds on the newest queued one, or on the current state when none waits, so quick presses and
 * releases stay separate steps.
 */
#include "platform/mouse_tracker.h"

#include <algorithm>

namespace quillo {

MouseState MouseTracker::Next(const MouseReport& report, bool& move) const {
  MouseState last = queue_.empty() ? current_ : queue_.back().state;
  MouseState next = last;
  int col = std::clamp(report.col, 0, kScreenCols - 1);
  int row = std::clamp(report.row, 0, kScreenRows - 1);
  next.x = col * 8;
  next.y = row * 8;
  next.buttonBits |= report.pressed & (kMouseLeft | kMouseRight | kMouseMiddle);
  // Releases are applied after presses, so a button named in both ends up released.
  if (report.released & kReleaseAll)
    next.buttonBits = 0;
  else
    next.buttonBits &= ~report.released;
  move = next.buttonBits == last.buttonBits;
  return next;
}

void MouseTracker::Apply(const MouseReport& report, uint64_t afterKey) {
  bool move = false;
  MouseState last = queue_.empty() ? current_ : queue_.back().state;
  MouseState next = Next(report, move);
  if (move && next.x == last.x && next.y == last.y) return;
  // Successive moves collapse into the newest, but a button change gets its own entry.
  if (move && !queue_.empty() && queue_.back().move)
    queue_.back() = {next, move, afterKey};
  else
    queue_.push_back({next, move, afterKey});
}

void MouseTracker::ApplyNow(const MouseReport& report) {
  bool move = false;
  // Next must run before the queue is cleared, as it starts from the last entry.
  current_ = Next(report, move);
  queue_.clear();
}

void MouseTracker::Settle() {
  if (queue_.empty()) return;
  current_ = queue_.back().state;
  queue_.clear();
}

void MouseTracker::DropBefore(uint64_t key) {
  while (!queue_.empty() && queue_.front().afterKey < key) {
    current_ = queue_.front().state;
    queue_.pop_front();
  }
}

MouseState MouseTracker::Read() {
  if (!queue_.empty()) {
    current_ = queue_.front().state;
    queue_.pop_front();
  }
  return current_;
}

}  // namespace quillo
