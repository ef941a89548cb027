#include "platform/terminal_input.h"

#include <curses.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/cp437.h"

namespace quillo {
namespace {

constexpr uint32_t kEsc = 27;
// More items than any key sequence or mouse report has: a start that has
// grown this long without ending is decided on what is there.
constexpr size_t kLongestEvent = 64;
// How long the rest of an event that came in pieces may take.
constexpr int kSequenceGraceMs = 2;
// What a look made while the program waits for a release reads even when
// the keys fill their room.
constexpr size_t kReadWhileHeld = 64;

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
std::string ModifierPrefix(int parameter) {
  if (parameter < 2 || parameter > 16) return "";
  int bits = parameter - 1;
  std::string prefix;
  if (bits & 4) prefix += "Ctrl+";
  if (bits & 2) prefix += "Alt+";
  if (bits & 1) prefix += "Shift+";
  return prefix;
}

std::optional<std::string> TildeKey(int number) {
  switch (number) {
    case 1: case 7: return "Home";
    case 2: return "Ins";
    case 3: return "Del";
    case 4: case 8: return "End";
    case 5: return "PgUp";
    case 6: return "PgDn";
    case 11: return "F1";
    case 12: return "F2";
    case 13: return "F3";
    case 14: return "F4";
    case 15: return "F5";
    case 17: return "F6";
    case 18: return "F7";
    case 19: return "F8";
    case 20: return "F9";
    case 21: return "F10";
    case 23: return "F11";
    case 24: return "F12";
    default: return std::nullopt;
  }
}

std::optional<std::string> CursorFinal(char final) {
  switch (final) {
    case 'A': return "Up";
    case 'B': return "Down";
    case 'C': return "Right";
    case 'D': return "Left";
    case 'H': return "Home";
    case 'F': return "End";
    case 'P': return "F1";
    case 'Q': return "F2";
    case 'R': return "F3";
    case 'S': return "F4";
    default: return std::nullopt;
  }
}

// Keypad keys in application mode (SS3 p..y and friends).
std::optional<std::string> KeypadFinal(char final) {
  if (final >= 'p' && final <= 'y') return std::string("Kp") + static_cast<char>('0' + final - 'p');
  switch (final) {
    case 'M': return "KpEnter";
    case 'j': return "Kp*";
    case 'k': return "Kp+";
    case 'm': return "Kp-";
    case 'n': return "Kp.";
    case 'o': return "Kp/";
    default: return std::nullopt;
  }
}

std::vector<int> SplitParameters(const std::string& text) {
  std::vector<int> out;
  std::string cur;
  for (char c : text) {
    if (c == ';') {
      out.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
  return out;
}

// Keypad keys by BIOS scan code, as with Num Lock on.
struct KeypadKey {
  const char* name;
  uint8_t scan;
  uint8_t ch;
};
constexpr KeypadKey kKeypad[] = {
    {"Kp0", 82, '0'}, {"Kp1", 79, '1'}, {"Kp2", 80, '2'}, {"Kp3", 81, '3'}, {"Kp4", 75, '4'},
    {"Kp5", 76, '5'}, {"Kp6", 77, '6'}, {"Kp7", 71, '7'}, {"Kp8", 72, '8'}, {"Kp9", 73, '9'},
    {"Kp.", 83, '.'}, {"Kp+", 78, '+'}, {"Kp-", 74, '-'}, {"Kp*", 55, '*'}, {"Kp/", 224, '/'},
    {"Center", 76, 0},
};

// Key names of KeyByName plus the keypad names above; modifiers on keypad
// keys are dropped, as the BIOS gives those keys no codes of their own.
std::optional<NamedKey> ResolveKeyName(const std::string& name) {
  std::string base = name;
  for (;;) {
    size_t plus = base.find('+');
    if (plus == std::string::npos || plus + 1 >= base.size()) break;
    std::string head = base.substr(0, plus);
    if (head != "Alt" && head != "Ctrl" && head != "Shift") break;
    base = base.substr(plus + 1);
  }
  for (const auto& k : kKeypad)
    if (base == k.name) return NamedKey{{k.scan, k.ch}, 0};
  return KeyByName(name);
}

std::string WithAlt(const std::string& name) {
  if (name.find("Alt+") != std::string::npos) return name;
  return "Alt+" + name;
}

DecodedInput KeyResult(const std::optional<NamedKey>& key, size_t consumed) {
  DecodedInput out;
  out.consumed = consumed;
  if (key) {
    out.kind = DecodedInput::kKey;
    out.key = *key;
  }
  return out;
}

DecodedInput NamedResult(const std::optional<std::string>& name, size_t consumed) {
  return KeyResult(name ? ResolveKeyName(*name) : std::nullopt, consumed);
}

// A plain character from get_wch: ASCII controls by their BIOS keys,
// everything else through code page 437.
std::optional<NamedKey> CharacterInput(uint32_t c) {
  switch (c) {
    case 13: case 10: return KeyByName("Enter");
    case 9: return KeyByName("Tab");
    case 8: case 127: return KeyByName("Backspace");
    case 27: return KeyByName("Esc");
    case 0: return NamedKey{{3, 0}, kShiftCtrl};
    case 28: return NamedKey{{43, 28}, kShiftCtrl};
    case 29: return NamedKey{{27, 29}, kShiftCtrl};
    case 30: return NamedKey{{7, 30}, kShiftCtrl};
    case 31: return NamedKey{{12, 31}, kShiftCtrl};
    default: break;
  }
  if (c < 127) return CharacterKey(static_cast<uint8_t>(c));
  int code = UnicodeToCp437(static_cast<char32_t>(c));
  if (code <= 0) return std::nullopt;
  if (code < 128 && code >= 32 && code != 127) return CharacterKey(static_cast<uint8_t>(code));
  // Glyphs of the control codes and the upper half come as from Alt+keypad
  // entry: no scan code.
  return NamedKey{{0, static_cast<uint8_t>(code)}, 0};
}

// ESC followed at once by a character: that character with Alt.
std::optional<std::string> AltCharacterName(uint32_t c) {
  switch (c) {
    case 13: case 10: return "Alt+Enter";
    case 8: case 127: return "Alt+Backspace";
    case 9: return "Alt+Tab";
    case ' ': return "Alt+Space";
    default: break;
  }
  if (c > 32 && c < 127) return "Alt+" + std::string(1, static_cast<char>(c));
  if (c >= 1 && c <= 26) return "Alt+" + std::string(1, static_cast<char>('a' + c - 1));
  return std::nullopt;
}

bool IsPlainByte(const InputItem& item) { return item.kind == InputItem::kChar && item.value < 128; }

// The mouse reports a terminal sends when ncurses does not parse them
// itself (no kmous in terminfo): X10 "ESC [ M b x y" and SGR
// "ESC [ < b ; x ; y M|m".
MouseReport X10Report(uint32_t b, uint32_t x, uint32_t y) {
  MouseReport r;
  int cb = static_cast<int>(b) - 32;
  r.col = std::max(0, static_cast<int>(x) - 33);
  r.row = std::max(0, static_cast<int>(y) - 33);
  if (cb & 64) return r;  // wheel: position only
  if (cb & 32) return r;  // motion; buttons are tracked from presses
  static constexpr uint8_t kButton[] = {kMouseLeft, kMouseMiddle, kMouseRight};
  if ((cb & 3) == 3)
    r.released = kReleaseAll;
  else
    r.pressed = kButton[cb & 3];
  return r;
}

std::optional<MouseReport> SgrReport(const std::string& params, char final) {
  std::vector<int> p = SplitParameters(params);
  if (p.size() != 3) return std::nullopt;
  MouseReport r;
  r.col = std::max(0, p[1] - 1);
  r.row = std::max(0, p[2] - 1);
  int cb = p[0];
  if ((cb & 64) || (cb & 32)) return r;
  static constexpr uint8_t kButton[] = {kMouseLeft, kMouseMiddle, kMouseRight, kReleaseAll};
  uint8_t button = kButton[cb & 3];
  if (final == 'm' || button == kReleaseAll)
    r.released = button;
  else
    r.pressed = button;
  return r;
}

// An escape sequence starting at items[start] (ESC, then '[' or 'O'):
// CSI parameters, intermediates and a final byte; SS3 with optional
// parameters and a final byte; the X10 mouse report; the Linux console's
// "ESC [ [ letter".
struct Collected {
  std::string seq;
  size_t end = 0;  // index after the last item taken
  bool complete = false;
  bool x10 = false;
};

Collected CollectSequence(std::span<const InputItem> items, size_t start) {
  Collected c;
  c.seq = "\x1b";
  c.seq += static_cast<char>(items[start + 1].value);
  std::string& seq = c.seq;
  size_t i = start + 2;
  while (i < items.size() && IsPlainByte(items[i])) {
    char ch = static_cast<char>(items[i].value);
    if (!c.x10 && ch < 0x20) break;  // a control byte ends a broken sequence
    seq += ch;
    ++i;
    if (seq.size() == 3 && seq[1] == '[' && ch == 'M') {
      c.x10 = true;
      continue;
    }
    if (c.x10) {
      if (seq.size() == 6) {
        c.complete = true;
        break;
      }
      continue;
    }
    if (seq.size() == 3 && seq[1] == '[' && ch == '[') continue;
    if ((seq.size() == 4 && seq[2] == '[' && seq[1] == '[') || (ch >= 0x40 && ch <= 0x7E)) {
      c.complete = true;
      break;
    }
  }
  if (c.x10 && !c.complete) {
    // Report bytes above 127 (columns past 94) come as characters of their own.
    while (i < items.size() && items[i].kind == InputItem::kChar && seq.size() < 6) {
      seq += static_cast<char>(items[i].value & 0xFF);
      ++i;
    }
    c.complete = seq.size() == 6;
  }
  c.end = i;
  return c;
}

}  // namespace

std::optional<std::string> KeyNameForSequence(const std::string& seq) {
  if (seq.size() < 2 || seq[0] != '\x1b') return std::nullopt;
  if (seq[1] == '\x1b') {
    auto inner = KeyNameForSequence(seq.substr(1));
    if (inner) return WithAlt(*inner);
    return std::nullopt;
  }
  if (seq.size() == 2) return AltCharacterName(static_cast<unsigned char>(seq[1]));
  char final = seq.back();
  if (seq[1] == '[') {
    if (seq.size() == 4 && seq[2] == '[') {
      // Linux console F1..F5.
      if (final >= 'A' && final <= 'E') return "F" + std::string(1, static_cast<char>('1' + final - 'A'));
      return std::nullopt;
    }
    std::string params = seq.substr(2, seq.size() - 3);
    if (params.find_first_not_of("0123456789;") != std::string::npos) return std::nullopt;
    std::vector<int> p = SplitParameters(params);
    int modifier = p.size() >= 2 ? p[1] : 1;
    if (final == '~' || final == '^' || final == '@') {
      auto key = TildeKey(p[0]);
      if (!key) return std::nullopt;
      // rxvt marks Ctrl with ^ and Ctrl+Shift with @ instead of a parameter.
      if (final == '^') return "Ctrl+" + *key;
      if (final == '@') return "Ctrl+Shift+" + *key;
      return ModifierPrefix(modifier) + *key;
    }
    if (final == 'Z' && params.empty()) return "Shift+Tab";
    if (final >= 'a' && final <= 'd' && params.empty()) {
      static const char* kShifted[] = {"Shift+Up", "Shift+Down", "Shift+Right", "Shift+Left"};
      return kShifted[final - 'a'];
    }
    auto key = CursorFinal(final);
    if (!key) return std::nullopt;
    // F1..F4 exist only in their modified form here ("ESC [ P" is not one).
    if (final >= 'P' && final <= 'S' && p.size() < 2) return std::nullopt;
    return ModifierPrefix(modifier) + *key;
  }
  if (seq[1] == 'O') {
    std::string params = seq.substr(2, seq.size() - 3);
    if (params.find_first_not_of("0123456789;") != std::string::npos) return std::nullopt;
    std::vector<int> p = SplitParameters(params);
    int modifier = p.back() > 0 ? p.back() : 1;
    if (final >= 'a' && final <= 'd' && params.empty()) {
      static const char* kCtrl[] = {"Ctrl+Up", "Ctrl+Down", "Ctrl+Right", "Ctrl+Left"};
      return kCtrl[final - 'a'];
    }
    if (auto keypad = KeypadFinal(final); keypad && params.empty()) return keypad;
    auto key = CursorFinal(final);
    if (!key) return std::nullopt;
    return ModifierPrefix(modifier) + *key;
  }
  return std::nullopt;
}

std::optional<std::string> KeyNameForCursesCode(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    int n = code - KEY_F(0);
    static const char* kGroups[] = {"", "Shift+", "Ctrl+", "Ctrl+Shift+", "Alt+", "Alt+Shift+"};
    return std::string(kGroups[(n - 1) / 12]) + "F" + std::to_string((n - 1) % 12 + 1);
  }
  switch (code) {
    case KEY_UP: return "Up";
    case KEY_DOWN: return "Down";
    case KEY_LEFT: return "Left";
    case KEY_RIGHT: return "Right";
    case KEY_HOME: case KEY_A1: case KEY_FIND: return "Home";
    case KEY_END: case KEY_C1: case KEY_SELECT: return "End";
    case KEY_PPAGE: case KEY_A3: return "PgUp";
    case KEY_NPAGE: case KEY_C3: return "PgDn";
    case KEY_B2: return "Center";
    case KEY_IC: return "Ins";
    case KEY_DC: return "Del";
    case KEY_BACKSPACE: return "Backspace";
    case KEY_ENTER: return "KpEnter";
    case KEY_BTAB: return "Shift+Tab";
    case KEY_SLEFT: return "Shift+Left";
    case KEY_SRIGHT: return "Shift+Right";
    case KEY_SR: return "Shift+Up";
    case KEY_SF: return "Shift+Down";
    case KEY_SHOME: return "Shift+Home";
    case KEY_SEND: return "Shift+End";
    case KEY_SIC: return "Shift+Ins";
    case KEY_SDC: return "Shift+Del";
    case KEY_SPREVIOUS: return "Shift+PgUp";
    case KEY_SNEXT: return "Shift+PgDn";
    default: return std::nullopt;
  }
}

std::vector<std::pair<std::string, std::string>> ExtraKeySequences() {
  std::vector<std::string> sequences;
  const std::string csi = "\x1b[", ss3 = "\x1bO";
  for (const char* f : {"A", "B", "C", "D", "H", "F"}) {
    sequences.push_back(csi + f);
    sequences.push_back(ss3 + f);
  }
  for (const char* f : {"P", "Q", "R", "S"}) sequences.push_back(ss3 + f);
  static constexpr int kTilde[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int n : kTilde) sequences.push_back(csi + std::to_string(n) + "~");
  for (int m = 2; m <= 8; ++m) {
    std::string mod = std::to_string(m);
    for (const char* f : {"A", "B", "C", "D", "H", "F", "P", "Q", "R", "S"})
      sequences.push_back(csi + "1;" + mod + f);
    for (int n : kTilde) sequences.push_back(csi + std::to_string(n) + ";" + mod + "~");
  }
  for (const char* f : {"a", "b", "c", "d"}) {
    sequences.push_back(ss3 + f);  // rxvt Ctrl+arrows
    sequences.push_back(csi + f);  // rxvt Shift+arrows
  }
  for (const char* f : {"M", "j", "k", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y"})
    sequences.push_back(ss3 + f);
  sequences.push_back(csi + "Z");
  for (const char* f : {"A", "B", "C", "D", "E"}) sequences.push_back(csi + "[" + f);
  // rxvt sends Alt+key as ESC before the key's sequence.
  for (const char* n : {"15", "2", "3", "5", "6"}) sequences.push_back("\x1b" + csi + n + "~");
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& s : sequences)
    if (auto name = KeyNameForSequence(s)) out.emplace_back(s, *name);
  return out;
}

DecodedInput DecodeInput(std::span<const InputItem> items, const KeyCodeNames& extraCodes, bool final) {
  DecodedInput out;
  if (items.empty()) return out;
  const InputItem& first = items[0];
  auto codeName = [&](uint32_t code) -> std::optional<std::string> {
    auto it = extraCodes.find(static_cast<int>(code));
    if (it != extraCodes.end()) return it->second;
    return KeyNameForCursesCode(static_cast<int>(code));
  };
  switch (first.kind) {
    case InputItem::kResize:
      out.kind = DecodedInput::kResize;
      out.consumed = 1;
      return out;
    case InputItem::kKeyCode:
      return NamedResult(codeName(first.value), 1);
    case InputItem::kChar:
      break;
  }
  if (first.value != kEsc) return KeyResult(CharacterInput(first.value), 1);

  // ESC: a plain Esc, Alt with the next key or character, or the start of
  // a sequence that ncurses did not know.
  if (items.size() == 1) {
    if (!final) {
      out.kind = DecodedInput::kIncomplete;
      return out;
    }
    return KeyResult(KeyByName("Esc"), 1);
  }
  const InputItem& next = items[1];
  if (next.kind == InputItem::kChar && next.value == kEsc && items.size() == 2 && !final) {
    // rxvt's Alt before a key sequence whose rest is still coming.
    out.kind = DecodedInput::kIncomplete;
    return out;
  }
  if (next.kind == InputItem::kKeyCode) {
    auto name = codeName(next.value);
    return NamedResult(name ? std::optional<std::string>(WithAlt(*name)) : std::nullopt, 2);
  }
  if (next.kind == InputItem::kChar && next.value == kEsc && items.size() > 2 && IsPlainByte(items[2]) &&
      (items[2].value == '[' || items[2].value == 'O')) {
    // rxvt's Alt: ESC before a whole key sequence.
    Collected c = CollectSequence(items, 1);
    if (!c.complete && c.end == items.size() && !final) {
      out.kind = DecodedInput::kIncomplete;
      return out;
    }
    if (c.complete && !c.x10) {
      if (auto name = KeyNameForSequence(c.seq)) return NamedResult(WithAlt(*name), c.end);
    }
  }
  if (next.kind != InputItem::kChar || next.value == kEsc || next.value >= 128)
    return KeyResult(KeyByName("Esc"), 1);
  if (next.value != '[' && next.value != 'O') return NamedResult(AltCharacterName(next.value), 2);

  Collected c = CollectSequence(items, 0);
  const std::string& seq = c.seq;
  size_t i = c.end;
  bool complete = c.complete, x10 = c.x10;
  if (!complete) {
    bool moreMayCome = i == items.size();
    if (moreMayCome && !final) {
      out.kind = DecodedInput::kIncomplete;
      return out;
    }
    if (seq.size() == 2) return NamedResult(AltCharacterName(next.value), 2);
    return KeyResult(std::nullopt, i);  // a broken sequence is dropped whole
  }
  if (x10) {
    out.kind = DecodedInput::kMouse;
    out.consumed = i;
    out.mouse = X10Report(static_cast<unsigned char>(seq[3]), static_cast<unsigned char>(seq[4]),
                          static_cast<unsigned char>(seq[5]));
    return out;
  }
  if (seq.size() > 3 && seq[1] == '[' && seq[2] == '<') {
    char f = seq.back();
    auto report = (f == 'M' || f == 'm') ? SgrReport(seq.substr(3, seq.size() - 4), f) : std::nullopt;
    if (!report) return KeyResult(std::nullopt, i);
    out.kind = DecodedInput::kMouse;
    out.consumed = i;
    out.mouse = *report;
    return out;
  }
  return NamedResult(KeyNameForSequence(seq), i);
}

size_t InputIntake::Room() const {
  size_t room = keys_.size() < keyLimit_ ? keyLimit_ - keys_.size() : 0;
  if (waitingForRelease_) room = std::max(room, kReadWhileHeld);
  return room;
}

// Reads up to the room there is; true when it stopped there, with more
// perhaps still in the terminal.
bool InputIntake::Read(int waitMs) {
  const size_t room = Room();
  for (size_t n = 0; n < room; ++n) {
    std::optional<InputItem> item = source_(n == 0 ? waitMs : 0);
    if (!item) return false;
    pending_.push_back(*item);
  }
  return true;
}

void InputIntake::DecodePending(bool final) {
  size_t at = 0;
  while (at < pending_.size()) {
    auto rest = std::span<const InputItem>(pending_).subspan(at);
    DecodedInput d = DecodeInput(rest, extraCodes_, final);
    if (d.kind == DecodedInput::kIncomplete) break;
    switch (d.kind) {
      case DecodedInput::kKey:
        keys_.push_back(d.key);
        arrived_ = true;
        break;
      case DecodedInput::kMouse:
        if (mouseOn_ && mouseWatched_) mouse_.Apply(d.mouse, keysTaken_ + keys_.size());
        else if (mouseOn_) mouse_.ApplyNow(d.mouse);
        arrived_ = true;
        break;
      case DecodedInput::kResize:
        resized_ = true;
        arrived_ = true;
        break;
      default:
        break;
    }
    at += std::max<size_t>(d.consumed, 1);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(at));
}

void InputIntake::TakeIn(int waitMs) {
  bool cut = Read(waitMs);
  DecodePending(false);
  if (pending_.empty()) return;
  // What is left is the start of one event. When the read stopped at the
  // room, its rest is still in the terminal: the next look completes it.
  if (cut && pending_.size() < kLongestEvent) return;
  if (!cut) {
    // ncurses gives a bare Esc only once its own wait for more has run
    // out, so the rest of an unknown sequence is in already; a little
    // grace for one that came in pieces.
    cut = Read(kSequenceGraceMs);
    DecodePending(false);
    if (pending_.empty() || (cut && pending_.size() < kLongestEvent)) return;
  }
  DecodePending(true);
}

void InputIntake::Look(bool mayWait, int idleWaitMs, bool forMouse) {
  arrived_ = false;
  if (forMouse) {
    mouseWatched_ = true;
    lookedSinceMouseRead_ = false;
  } else if (std::exchange(lookedSinceMouseRead_, true)) {
    // A second look for keys with no mouse read between: the program reads
    // only the keyboard, and what came meanwhile is not a click for later.
    mouseWatched_ = false;
    mouse_.Settle();
  }
  // A program that waits for a held button to go up takes no keys meanwhile;
  // its release may lie behind more keys than there is room for.
  waitingForRelease_ = forMouse && mouseOn_ && mouse_.ReadButtons() != 0 && !mouse_.HasUnreadChange();
  TakeIn(0);
  // Nothing there: the program is polling. Sleep in the terminal read
  // instead of spinning; input ends the wait at once.
  if (!arrived_ && mayWait) TakeIn(idleWaitMs);
  waitingForRelease_ = false;
}

void InputIntake::Pump(bool mayWait, int idleWaitMs) { Look(mayWait, idleWaitMs, false); }

void InputIntake::TakeKey() {
  if (keys_.empty()) return;
  ++keysTaken_;
  // Taken without a mouse read since the last key: the clicks that came
  // before this key came while only the keyboard was read.
  if (!mouseWatched_) mouse_.DropBefore(keysTaken_);
  keys_.pop_front();
  // Until the program reads the mouse again, a click is not for it; the
  // look that follows the key may still be the key half of a loop that
  // reads the mouse next, so only a second one settles what came before.
  mouseWatched_ = false;
  lookedSinceMouseRead_ = false;
}

MouseState InputIntake::ReadMouse(int idleWaitMs) {
  Look(!mouse_.HasUnreadChange(), idleWaitMs, true);
  return mouse_.Read();
}

MouseState InputIntake::ReadButtons(int idleWaitMs) {
  // Still takes in what is there, so a release that has arrived is seen.
  Look(!mouse_.HasUnreadChange() && mouse_.ReadButtons() != 0, idleWaitMs, true);
  return mouse_.Read();
}

}  // namespace quillo
