// The mouse driver's polled state, built from reports of presses, releases
// and moves (the terminal's mouse reports, the console's mouse events).
#pragma once

#include <cstdint>
#include <deque>

#include "platform/platform.h"

namespace quillo {

// Mouse buttons as the mouse driver numbers them in its button bits.
constexpr uint8_t kMouseLeft = 1;
constexpr uint8_t kMouseRight = 2;
constexpr uint8_t kMouseMiddle = 4;

// One mouse report, 0-based cell position.
struct MouseReport {
  int col = 0;
  int row = 0;
  uint8_t pressed = 0;   // buttons that went down
  uint8_t released = 0;  // buttons that went up; kReleaseAll when unknown
  bool operator==(const MouseReport&) const = default;
};
constexpr uint8_t kReleaseAll = 0x80;

// The mouse driver's polled state built from the reports.
// Presses and releases that arrive together are kept apart, so a quick
// click is still seen with the button down by one read, at the place it
// happened; moves that follow one another merge.
class MouseTracker {
 public:
  // Queues the change for the reads to come; `afterKey` tells how many keys
  // had arrived before it, for DropBefore.
  void Apply(const MouseReport& report, uint64_t afterKey = 0);
  // The change as the state of now, with nothing queued: for a report that
  // came while nobody read the mouse, which a later read must not replay.
  void ApplyNow(const MouseReport& report);
  // Makes the last change the state of now, dropping the changes between.
  void Settle();
  // Drops the queued changes that came before key number `key` arrived.
  void DropBefore(uint64_t key);
  // The state the next read sees; after a read the next queued change
  // (if any) becomes current.
  MouseState Read();
  bool HasUnreadChange() const { return !queue_.empty(); }
  // The buttons down as the last read saw them.
  int ReadButtons() const { return current_.buttonBits; }

 private:
  struct Change {
    MouseState state;
    bool move;  // position only; the buttons stayed
    uint64_t afterKey;
  };
  MouseState Next(const MouseReport& report, bool& move) const;
  MouseState current_;
  std::deque<Change> queue_;  // changes not read yet, oldest first
};

}  // namespace quillo
