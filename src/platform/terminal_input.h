// Input decoding of the terminal backend: what ncurses hands over (wide
// characters, KEY_* codes, mouse events) becomes BIOS keys and mouse
// driver states. Everything here is pure, so tables of cases can test it
// without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/keymap.h"
#include "platform/platform.h"

namespace quillo {

// Mouse buttons as the mouse driver numbers them in its button bits.
constexpr uint8_t kMouseLeft = 1;
constexpr uint8_t kMouseRight = 2;
constexpr uint8_t kMouseMiddle = 4;

// One mouse report from the terminal, 0-based cell position.
struct MouseReport {
  int col = 0;
  int row = 0;
  uint8_t pressed = 0;   // buttons that went down
  uint8_t released = 0;  // buttons that went up; kReleaseAll when unknown
  bool operator==(const MouseReport&) const = default;
};
constexpr uint8_t kReleaseAll = 0x80;

// One item as ncurses' get_wch delivered it.
struct InputItem {
  enum Kind : uint8_t { kChar, kKeyCode, kResize };
  Kind kind = kChar;
  uint32_t value = 0;  // the character or the KEY_* code
};

// KEY_* codes that ncurses gives to sequences found or defined at start-up
// (their numbers change with TERM), with the key name each stands for.
using KeyCodeNames = std::map<int, std::string>;

struct DecodedInput {
  enum Kind { kNothing, kKey, kMouse, kResize, kIncomplete };
  Kind kind = kNothing;  // kNothing: the items were consumed and refused
  size_t consumed = 0;
  NamedKey key;
  MouseReport mouse;
};

// Decodes the first event at the front of `items` (which must not be
// empty). With `final` false a sequence that may still be growing (an Esc
// with nothing after it yet, a partial CSI sequence) gives kIncomplete and
// consumes nothing; with `final` true it is decided on what is there.
DecodedInput DecodeInput(std::span<const InputItem> items, const KeyCodeNames& extraCodes, bool final);

// The key name of a standard ncurses KEY_* code ("F5", "Alt+F5",
// "Ctrl+Left", "KpEnter"), or nothing for a code this program has no use for.
std::optional<std::string> KeyNameForCursesCode(int code);

// The escape sequences (xterm modifier forms, rxvt forms, keypad in
// application mode) that terminfo may lack, each with the key name it
// stands for. Registered with ncurses at start-up.
std::vector<std::pair<std::string, std::string>> ExtraKeySequences();

// The key a complete escape sequence (starting with ESC) stands for, by
// the xterm, rxvt and Linux console conventions; nothing when unknown.
std::optional<std::string> KeyNameForSequence(const std::string& sequence);

// The mouse driver's polled state built from the terminal's reports.
// Presses and releases that arrive together are kept apart, so a quick
// click is still seen with the button down by one read, at the place it
// happened; moves that follow one another merge.
class MouseTracker {
 public:
  void Apply(const MouseReport& report);
  // The state the next read sees; after a read the next queued change
  // (if any) becomes current.
  MouseState Read();
  bool HasUnreadChange() const { return !queue_.empty(); }
  // Positions are clamped to this rectangle of pixels.
  void Confine(int xMin, int xMax, int yMin, int yMax);

 private:
  MouseState Clamp(MouseState state) const;
  struct Change {
    MouseState state;
    bool move;  // position only; the buttons stayed
  };
  MouseState current_;
  std::deque<Change> queue_;  // changes not read yet, oldest first
  int xMin_ = 0, xMax_ = (kScreenCols - 1) * 8, yMin_ = 0, yMax_ = (kScreenRows - 1) * 8;
};

}  // namespace quillo
