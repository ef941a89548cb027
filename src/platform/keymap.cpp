/*
 * Turns key names and single characters into the scan code, character and shift flags of a key
 * press. KeyByName strips modifier prefixes into flags, then tries function keys, the table of
 * special keys and single characters, in that order. Single characters get their scan code from
 * CharacterKey, which searches the US layout table, and the modifiers then decide which codes are
 * reported. The tables are constant and nothing is kept between calls, so the result depends on
 * the argument alone.
 */
#include "platform/keymap.h"

#include <cctype>
#include <cstring>

namespace quillo {
namespace {

// Scan codes of the US keyboard's main block, by unshifted and shifted
// character.
struct CharScan {
  char plain;
  char shifted;
  uint8_t scan;
};
// For each row the plain character is tested before the shifted one, so space, which is the same
// in both columns, comes out without a shift flag.
constexpr CharScan kCharScans[] = {
    {'1', '!', 2},  {'2', '@', 3},  {'3', '#', 4},   {'4', '$', 5},  {'5', '%', 6},
    {'6', '^', 7},  {'7', '&', 8},  {'8', '*', 9},   {'9', '(', 10}, {'0', ')', 11},
    {'-', '_', 12}, {'=', '+', 13}, {'q', 'Q', 16},  {'w', 'W', 17}, {'e', 'E', 18},
    {'r', 'R', 19}, {'t', 'T', 20}, {'y', 'Y', 21},  {'u', 'U', 22}, {'i', 'I', 23},
    {'o', 'O', 24}, {'p', 'P', 25}, {'[', '{', 26},  {']', '}', 27}, {'a', 'A', 30},
    {'s', 'S', 31}, {'d', 'D', 32}, {'f', 'F', 33},  {'g', 'G', 34}, {'h', 'H', 35},
    {'j', 'J', 36}, {'k', 'K', 37}, {'l', 'L', 38},  {';', ':', 39}, {'\'', '"', 40},
    {'`', '~', 41}, {'\\', '|', 43}, {'z', 'Z', 44}, {'x', 'X', 45}, {'c', 'C', 46},
    {'v', 'V', 47}, {'b', 'B', 48}, {'n', 'N', 49},  {'m', 'M', 50}, {',', '<', 51},
    {'.', '>', 52}, {'/', '?', 53}, {' ', ' ', 57},
};

struct Special {
  const char* name;
  uint8_t scan;
  uint8_t ch;
};
// Gray keys of the enhanced keyboard come with character 224.
constexpr Special kSpecials[] = {
    {"Enter", 28, 13},  {"Esc", 1, 27},     {"Tab", 15, 9},     {"Backspace", 14, 8},
    {"Space", 57, 32},  {"Up", 72, 224},    {"Down", 80, 224},  {"Left", 75, 224},
    {"Right", 77, 224}, {"Home", 71, 224},  {"End", 79, 224},   {"PgUp", 73, 224},
    {"PgDn", 81, 224},  {"Ins", 82, 224},   {"Del", 83, 224},   {"KpEnter", 224, 13},
};

// Each modifier has its own run of scan codes; with several held, Alt wins over Ctrl and Ctrl over
// Shift. Alt+F5 gives 104 + 5 - 1 = 108. The character is 0, so the scan code alone tells the key.
std::optional<KeyEvent> FunctionKey(int n, uint8_t shift) {
  if (n < 1 || n > 12) return std::nullopt;
  uint8_t scan;
  if (n <= 10) {
    int base = (shift & kShiftAlt) ? 104 : (shift & kShiftCtrl) ? 94 : (shift & (kShiftLeft | kShiftRight)) ? 84 : 59;
    scan = static_cast<uint8_t>(base + n - 1);
  } else {
    // F11 and F12 do not continue the runs of F1 to F10 but have a pair of codes for each
    // modifier, so the offset counts from 11: Ctrl+F12 gives 137 + 12 - 11 = 138.
    int base = (shift & kShiftAlt) ? 139 : (shift & kShiftCtrl) ? 137 : (shift & (kShiftLeft | kShiftRight)) ? 135 : 133;
    scan = static_cast<uint8_t>(base + n - 11);
  }
  return KeyEvent{scan, 0};
}

// Ctrl and Alt forms of the keys that have their own BIOS codes.
std::optional<KeyEvent> ModifiedSpecial(const Special& s, uint8_t shift) {
  std::string name = s.name;
  // Ctrl is tested before Alt here, unlike in FunctionKey. With both held, a key without a Ctrl
  // form, such as Esc, goes on to the Alt tests.
  if (shift & kShiftCtrl) {
    if (name == "Left") return KeyEvent{115, 0};
    if (name == "Right") return KeyEvent{116, 0};
    if (name == "Home") return KeyEvent{119, 0};
    if (name == "End") return KeyEvent{117, 0};
    if (name == "PgUp") return KeyEvent{132, 0};
    if (name == "PgDn") return KeyEvent{118, 0};
    if (name == "Up") return KeyEvent{141, 0};
    if (name == "Down") return KeyEvent{145, 0};
    if (name == "Ins") return KeyEvent{146, 0};
    if (name == "Del") return KeyEvent{147, 0};
    if (name == "Tab") return KeyEvent{148, 0};
    if (name == "Enter" || name == "KpEnter") return KeyEvent{s.scan, 10};
    if (name == "Backspace") return KeyEvent{14, 127};
  }
  if (shift & kShiftAlt) {
    if (name == "Enter") return KeyEvent{28, 0};
    if (name == "Backspace") return KeyEvent{14, 0};
    if (name == "Esc") return KeyEvent{1, 0};
    if (name == "Tab") return KeyEvent{165, 0};
    if (name == "KpEnter") return KeyEvent{166, 0};
    // Alt+Up becomes 72 + 80 = 152. The highest scan code among these keys is 83, so the sum
    // reaches 163 at most and fits the byte.
    if (s.ch == 224) return KeyEvent{static_cast<uint8_t>(s.scan + 80), 0};
  }
  if ((shift & (kShiftLeft | kShiftRight)) && name == "Tab") return KeyEvent{15, 0};
  return KeyEvent{s.scan, s.ch};
}

}  // namespace

NamedKey CharacterKey(uint8_t ch) {
  for (const auto& cs : kCharScans) {
    if (static_cast<uint8_t>(cs.plain) == ch) return {{cs.scan, ch}, 0};
    if (static_cast<uint8_t>(cs.shifted) == ch) return {{cs.scan, ch}, kShiftLeft};
  }
  if (ch >= 1 && ch <= 26) {
    // Ctrl+letter gives the control character with the letter's scan code.
    for (const auto& cs : kCharScans)
      if (cs.plain == 'a' + ch - 1) return {{cs.scan, ch}, kShiftCtrl};
  }
  if (ch == 13) return {{28, 13}, 0};
  if (ch == 27) return {{1, 27}, 0};
  if (ch == 9) return {{15, 9}, 0};
  if (ch == 8) return {{14, 8}, 0};
  // Characters above 127 come from Alt+keypad entry or a national keyboard.
  return {{0, ch}, 0};
}

std::optional<NamedKey> KeyByName(const std::string& fullName) {
  std::string name = fullName;
  uint8_t shift = 0;
  // Prefixes may come in any order and may repeat. The length tests leave a bare prefix such as
  // "Alt+" whole, so it ends as an unknown name, while "Alt++" still means Alt with the plus key.
  for (;;) {
    if (name.rfind("Alt+", 0) == 0 && name.size() > 4) {
      shift |= kShiftAlt;
      name = name.substr(4);
    } else if (name.rfind("Ctrl+", 0) == 0 && name.size() > 5) {
      shift |= kShiftCtrl;
      name = name.substr(5);
    } else if (name.rfind("Shift+", 0) == 0 && name.size() > 6) {
      shift |= kShiftLeft;
      name = name.substr(6);
    } else {
      break;
    }
  }
  if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    int n = std::atoi(name.c_str() + 1);
    // Rebuilding the name from the number refuses spellings such as "F05" or "F1x", which atoi
    // reads as 5 and 1. A lone "F" is too short to get here and counts as a letter.
    if (name == "F" + std::to_string(n)) {
      auto key = FunctionKey(n, shift);
      if (key) return NamedKey{*key, shift};
    }
    return std::nullopt;
  }
  for (const auto& s : kSpecials) {
    if (name == s.name) {
      // ModifiedSpecial ends in a plain return of the table's codes, so the result holds a value
      // for every entry and can be dereferenced unchecked.
      auto key = ModifiedSpecial(s, shift);
      return NamedKey{*key, shift};
    }
  }
  if (name.size() == 1) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (c < 32 || c > 126) return std::nullopt;
    NamedKey k = CharacterKey(c);
    if (shift & kShiftAlt) {
      // Alt+digit has the scan codes 120..129; Alt+letter the letter's scan code.
      if (c >= '1' && c <= '9') return NamedKey{{static_cast<uint8_t>(120 + c - '1'), 0}, shift};
      if (c == '0') return NamedKey{{129, 0}, shift};
      if (c == '-') return NamedKey{{130, 0}, shift};
      if (c == '=') return NamedKey{{131, 0}, shift};
      return NamedKey{{k.key.scan, 0}, shift};
    }
    if (shift & kShiftCtrl) {
      // Upper and lower case give the same control character: Ctrl+c and Ctrl+C both yield 3.
      char lower = static_cast<char>(std::tolower(c));
      if (lower >= 'a' && lower <= 'z')
        return NamedKey{{k.key.scan, static_cast<uint8_t>(lower - 'a' + 1)}, shift};
      return NamedKey{{k.key.scan, 0}, shift};
    }
    if (shift & (kShiftLeft | kShiftRight)) {
      // Shift+a types A, as the key itself would.
      for (const auto& cs : kCharScans)
        if (static_cast<unsigned char>(cs.plain) == c) return NamedKey{{cs.scan, static_cast<uint8_t>(cs.shifted)}, shift};
    }
    // The character may need Shift by itself: "A" without a prefix still reports kShiftLeft.
    return NamedKey{k.key, static_cast<uint8_t>(shift | k.shift)};
  }
  return std::nullopt;
}

}  // namespace quillo
