// Keys by name, as the keyboard BIOS reports them: scan code, character and
// shift flags. Shared by both backends (the terminal's decoder and the
// headless script).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace quillo {

constexpr uint8_t kShiftRight = 1;
constexpr uint8_t kShiftLeft = 2;
constexpr uint8_t kShiftCtrl = 4;
constexpr uint8_t kShiftAlt = 8;

struct NamedKey {
  KeyEvent key;
  uint8_t shift = 0;
};

// A key name of the headless script: a single printable character, or
// Enter, Esc, Tab, Backspace, Space, F1..F12, Up, Down, Left, Right, Home,
// End, PgUp, PgDn, Ins, Del, KpEnter, optionally prefixed by Alt+, Ctrl+ or
// Shift+ (Alt+F5, Ctrl+Left, Alt+3). Nothing for an unknown name.
std::optional<NamedKey> KeyByName(const std::string& name);

// A character key (CP437 code 1..255) with the scan code of its key on a US
// keyboard (0 for characters that have no key of their own).
NamedKey CharacterKey(uint8_t ch);

}  // namespace quillo
