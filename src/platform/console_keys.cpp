#include "platform/console_keys.h"

#include <string>

#include "platform/cp437.h"

namespace quillo {
namespace {

// Windows virtual-key codes of the keys that have names in the BIOS table.
struct NamedVirtualKey {
  uint16_t virtualKey;
  const char* name;
};
constexpr NamedVirtualKey kNamedKeys[] = {
    {0x08, "Backspace"}, {0x09, "Tab"},   {0x0D, "Enter"}, {0x1B, "Esc"},  {0x21, "PgUp"},
    {0x22, "PgDn"},      {0x23, "End"},   {0x24, "Home"},  {0x25, "Left"}, {0x26, "Up"},
    {0x27, "Right"},     {0x28, "Down"},  {0x2D, "Ins"},   {0x2E, "Del"},
};
constexpr uint16_t kVirtualKeyF1 = 0x70;
constexpr uint16_t kVirtualKeyF12 = 0x7B;
constexpr uint16_t kVirtualKeyAlt = 0x12;
constexpr uint16_t kVirtualKeyMinus = 0xBD;
constexpr uint16_t kVirtualKeyEquals = 0xBB;

bool AltHeld(uint32_t state) { return (state & (kConsoleLeftAlt | kConsoleRightAlt)) != 0; }
bool CtrlHeld(uint32_t state) { return (state & (kConsoleLeftCtrl | kConsoleRightCtrl)) != 0; }

// AltGr reaches the console as right Alt with left Ctrl; what it types is
// a plain character of the national layout.
bool AltGr(uint32_t state) { return (state & kConsoleRightAlt) && (state & kConsoleLeftCtrl); }

std::string ModifierPrefix(uint32_t state) {
  std::string prefix;
  if (AltHeld(state)) prefix += "Alt+";
  if (CtrlHeld(state)) prefix += "Ctrl+";
  if (state & kConsoleShift) prefix += "Shift+";
  return prefix;
}

const char* SpecialName(uint16_t virtualKey) {
  for (const auto& named : kNamedKeys)
    if (named.virtualKey == virtualKey) return named.name;
  return nullptr;
}

// The unshifted character of a main-block key that Alt combines with.
std::optional<char> AltComboCharacter(uint16_t virtualKey) {
  if (virtualKey >= '0' && virtualKey <= '9') return static_cast<char>(virtualKey);
  if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<char>(virtualKey - 'A' + 'a');
  if (virtualKey == kVirtualKeyMinus) return '-';
  if (virtualKey == kVirtualKeyEquals) return '=';
  return std::nullopt;
}

std::optional<NamedKey> TypedCharacter(char16_t character) {
  // Ctrl+letter types the control character, as on the PC.
  if (character >= 1 && character < 0x20) return CharacterKey(static_cast<uint8_t>(character));
  // Half of a surrogate pair is never a CP437 character.
  if (character >= 0xD800 && character <= 0xDFFF) return std::nullopt;
  int byte = UnicodeToCp437(character);
  if (byte <= 0) return std::nullopt;
  return CharacterKey(static_cast<uint8_t>(byte));
}

}  // namespace

std::optional<NamedKey> ConsoleKey(const ConsoleKeyEvent& event) {
  const uint32_t state = event.controlState;
  if (!event.down) {
    // A character typed as Alt+keypad digits arrives when Alt goes up.
    if (event.virtualKey == kVirtualKeyAlt && event.character != 0) return TypedCharacter(event.character);
    return std::nullopt;
  }
  if (event.virtualKey >= kVirtualKeyF1 && event.virtualKey <= kVirtualKeyF12)
    return KeyByName(ModifierPrefix(state) + "F" + std::to_string(event.virtualKey - kVirtualKeyF1 + 1));
  if (const char* name = SpecialName(event.virtualKey)) {
    std::string full = name;
    if (full == "Enter" && (state & kConsoleEnhancedKey)) full = "KpEnter";
    return KeyByName(ModifierPrefix(state) + full);
  }
  if (AltHeld(state) && !AltGr(state)) {
    if (auto plain = AltComboCharacter(event.virtualKey)) return KeyByName(std::string("Alt+") + *plain);
    return std::nullopt;
  }
  if (event.character == 0) {
    // Some layouts give no character for Ctrl+letter; the key still has one.
    if (CtrlHeld(state) && event.virtualKey >= 'A' && event.virtualKey <= 'Z')
      return CharacterKey(static_cast<uint8_t>(event.virtualKey - 'A' + 1));
    return std::nullopt;
  }
  return TypedCharacter(event.character);
}

std::optional<MouseReport> ConsoleMouse(const ConsoleMouseEvent& event, uint32_t buttonsBefore) {
  if (event.eventFlags & (kConsoleMouseWheeled | kConsoleMouseHWheeled)) return std::nullopt;
  constexpr uint32_t kButtons = kMouseLeft | kMouseRight | kMouseMiddle;
  const uint32_t now = event.buttonState & kButtons;
  const uint32_t before = buttonsBefore & kButtons;
  MouseReport report;
  report.col = event.col;
  report.row = event.row;
  report.pressed = static_cast<uint8_t>(now & ~before);
  report.released = static_cast<uint8_t>(before & ~now);
  return report;
}

}  // namespace quillo
