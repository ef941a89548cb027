// Input decoding of the Windows console backend: key and mouse events as
// ReadConsoleInput delivers them become BIOS keys and mouse reports. The
// events are described here by plain values, without the Windows headers,
// so tables of cases can test the decoding on any system.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keymap.h"
#include "platform/mouse_tracker.h"

namespace quillo {

// The fields of a console key event that matter here.
struct ConsoleKeyEvent {
  bool down = true;
  uint16_t virtualKey = 0;
  char16_t character = 0;  // UTF-16 code unit the key typed, 0 for none
  uint32_t controlState = 0;
};

// Bits of the console's control key state.
constexpr uint32_t kConsoleRightAlt = 0x0001;
constexpr uint32_t kConsoleLeftAlt = 0x0002;
constexpr uint32_t kConsoleRightCtrl = 0x0004;
constexpr uint32_t kConsoleLeftCtrl = 0x0008;
constexpr uint32_t kConsoleShift = 0x0010;
constexpr uint32_t kConsoleEnhancedKey = 0x0100;

// The BIOS key an event stands for: function, cursor and editing keys by
// the keyboard BIOS table with their shift states (Alt+F5 scan 108, Ctrl+Left
// 115, keypad Enter scan 28 char 13 via KeyByName), typed characters by their
// CP437 code. Nothing for key releases, lone shift keys and characters that
// CP437 lacks, which are refused as the terminal refuses them.
std::optional<NamedKey> ConsoleKey(const ConsoleKeyEvent& event);

// A console mouse event: the cell, the buttons down after it (bit 0 left,
// bit 1 right, bit 2 middle, as the console numbers them) and its flags.
struct ConsoleMouseEvent {
  int col = 0;
  int row = 0;
  uint32_t buttonState = 0;
  uint32_t eventFlags = 0;
};
constexpr uint32_t kConsoleMouseWheeled = 0x0004;
constexpr uint32_t kConsoleMouseHWheeled = 0x0008;

// The report for a mouse event, given the buttons that were down before it;
// nothing for the wheel, which the mouse driver did not know.
std::optional<MouseReport> ConsoleMouse(const ConsoleMouseEvent& event, uint32_t buttonsBefore);

}  // namespace quillo
