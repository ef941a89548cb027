// Input decoding of the terminal backend: what ncurses hands over (wide
// characters, KEY_* codes, mouse events) becomes BIOS keys and mouse
// driver states. Everything here is pure, so tables of cases can test it
// without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/keymap.h"
#include "platform/mouse_tracker.h"
#include "platform/platform.h"

namespace quillo {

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

// What was read from the terminal and decoded but not yet taken by the
// program. Keys typed ahead are never dropped: a look reads no more items
// than there is room for keys (each item gives at most one key), so a
// paste larger than that waits in the terminal, not here.
class InputIntake {
 public:
  // Reads one item, waiting up to `waitMs` for it (0: only what is there
  // already); nothing when none came.
  using Source = std::function<std::optional<InputItem>(int waitMs)>;
  InputIntake(Source source, size_t keyLimit) : source_(std::move(source)), keyLimit_(keyLimit) {}

  void SetExtraCodes(KeyCodeNames codes) { extraCodes_ = std::move(codes); }
  // Mouse reports are decoded either way; without the mouse they change nothing.
  void EnableMouse(bool on) { mouseOn_ = on; }

  // One look for input: takes in what is there and, when `mayWait` and no
  // event came, waits up to `idleWaitMs` for one, so a polling loop sleeps.
  void Pump(bool mayWait, int idleWaitMs);
  // The mouse state a polling read sees; waits as Pump does.
  MouseState ReadMouse(int idleWaitMs);
  // A read made only to wait for the buttons to go up. It waits only while
  // a button is held: with the buttons up it is a quick look on the way out
  // of a window, often in the middle of long work, and must not sleep.
  MouseState ReadButtons(int idleWaitMs);

  std::deque<NamedKey>& Keys() { return keys_; }
  // Takes the first key. The mouse is polled: a click made while the
  // program reads only the keyboard (two looks for keys, or two keys taken,
  // with no mouse read between) is dropped, never replayed to a later
  // mouse read; while it reads the mouse, a quick click's press and release
  // both count.
  void TakeKey();
  MouseTracker& Mouse() { return mouse_; }
  // True once after one or more resizes arrived.
  bool TakeResize() { return std::exchange(resized_, false); }

 private:
  void Look(bool mayWait, int idleWaitMs, bool forMouse);
  size_t Room() const;
  bool Read(int waitMs);
  void DecodePending(bool final);
  void TakeIn(int waitMs);

  Source source_;
  size_t keyLimit_;
  KeyCodeNames extraCodes_;
  bool mouseOn_ = false;
  std::vector<InputItem> pending_;  // read, not decoded yet: the start of one event
  std::deque<NamedKey> keys_;
  MouseTracker mouse_;
  bool resized_ = false;
  bool arrived_ = false;  // an event came in the current look
  bool waitingForRelease_ = false;  // the current look is the program's wait for a release
  bool mouseWatched_ = true;        // the program reads the mouse as well as the keys
  bool lookedSinceMouseRead_ = false;
  uint64_t keysTaken_ = 0;
};

}  // namespace quillo
