#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/console_keys.h"

namespace quillo {
namespace {

constexpr uint32_t kLeftAlt = kConsoleLeftAlt;
constexpr uint32_t kCtrl = kConsoleLeftCtrl;
constexpr uint32_t kShift = kConsoleShift;
constexpr uint32_t kEnhanced = kConsoleEnhancedKey;
constexpr uint32_t kAltGr = kConsoleRightAlt | kConsoleLeftCtrl;

std::string Describe(const std::optional<NamedKey>& key) {
  if (!key) return "nothing";
  return "scan " + std::to_string(key->key.scan) + " char " + std::to_string(key->key.ch) + " shift " +
         std::to_string(key->shift);
}

// Console key events as Windows delivers them must give the key of the
// BIOS table that the terminal and the headless script give for the same
// key, so every screen sees one keyboard whatever backend runs.
TEST(ConsoleKey, GivesTheBiosKeyOfTheSameNameAsTheOtherBackends) {
  struct Case {
    uint16_t virtualKey;
    char16_t character;
    uint32_t state;
    const char* name;  // KeyByName of the key wanted
  } cases[] = {
      {0x74, 0, kLeftAlt, "Alt+F5"},
      {0x70, 0, 0, "F1"},
      {0x7B, 0, 0, "F12"},
      {0x70, 0, kShift, "Shift+F1"},
      {0x71, 0, 0, "F2"},
      {0x72, 0, 0, "F3"},
      {0x72, 0, kShift, "Shift+F3"},
      {0x73, 0, kCtrl, "Ctrl+F4"},
      {0x25, 0, kCtrl | kEnhanced, "Ctrl+Left"},
      {0x27, 0, kCtrl | kEnhanced, "Ctrl+Right"},
      {0x26, 0, kEnhanced, "Up"},
      {0x22, 0, kEnhanced, "PgDn"},
      {0x24, 0, 0, "Home"},
      {0x2E, 0, kEnhanced, "Del"},
      {0x2D, 0, kEnhanced, "Ins"},
      {0x0D, u'\r', 0, "Enter"},
      {0x0D, u'\r', kEnhanced, "KpEnter"},
      {0x0D, u'\n', kCtrl, "Ctrl+Enter"},
      {0x1B, 0x1B, 0, "Esc"},
      {0x08, 0x08, 0, "Backspace"},
      {0x09, u'\t', 0, "Tab"},
      {0x09, u'\t', kShift, "Shift+Tab"},
      {0x33, u'3', kLeftAlt, "Alt+3"},
      {0x30, u'0', kLeftAlt, "Alt+0"},
      {0x58, u'x', kLeftAlt, "Alt+x"},
      {0xBD, u'-', kLeftAlt, "Alt+-"},
      {0x41, u'a', 0, "a"},
      {0x41, u'A', kShift, "A"},
      {0x31, u'!', kShift, "!"},
      {0x41, 0x01, kCtrl, "Ctrl+a"},
      // A layout that gives no character for Ctrl+letter still has the key.
      {0x5A, 0, kCtrl, "Ctrl+z"},
      {0x20, u' ', 0, "Space"},
  };
  for (const Case& c : cases) {
    ConsoleKeyEvent event{true, c.virtualKey, c.character, c.state};
    EXPECT_EQ(Describe(ConsoleKey(event)), Describe(KeyByName(c.name))) << c.name;
  }
}

TEST(ConsoleKey, TypedCharactersComeByTheirCp437CodeAndOthersAreRefused) {
  struct Case {
    ConsoleKeyEvent event;
    std::optional<int> ch;  // nothing: no key at all
  } cases[] = {
      {{true, 0xDE, u'ä', 0}, 132},
      {{true, 0xDB, u'ß', 0}, 225},
      {{true, 0x42, u'β', 0}, 225},  // beta typed for sharp s
      // AltGr types a plain character of the layout, not an Alt key.
      {{true, 0x51, u'@', kAltGr}, '@'},
      {{true, 0x45, u'€', kAltGr}, std::nullopt},
      {{true, 0x45, 0xD83D, 0}, std::nullopt},  // half of a surrogate pair
      {{false, 0x41, u'a', 0}, std::nullopt},   // releases are no keys
      {{true, 0x10, 0, kShift}, std::nullopt},  // a shift key alone
      // Alt+keypad digits give the character when Alt goes up.
      {{false, 0x12, u'é', 0}, 130},
      {{false, 0x12, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<NamedKey> key = ConsoleKey(c.event);
    ASSERT_EQ(key.has_value(), c.ch.has_value()) << "virtual key " << c.event.virtualKey;
    if (key) {
      EXPECT_EQ(key->key.ch, *c.ch) << "virtual key " << c.event.virtualKey;
    }
  }
}

// The console reports the buttons down after each event; the mouse driver
// wants what went down and up, so a quick click is not lost.
TEST(ConsoleMouse, TurnsButtonStatesIntoPressesAndReleases) {
  struct Case {
    ConsoleMouseEvent event;
    uint32_t before;
    std::optional<MouseReport> report;
  } cases[] = {
      {{10, 5, 1, 0}, 0, MouseReport{10, 5, kMouseLeft, 0}},
      {{14, 5, 1, 1}, 1, MouseReport{14, 5, 0, 0}},  // a drag
      {{14, 5, 0, 0}, 1, MouseReport{14, 5, 0, kMouseLeft}},
      {{20, 7, 2, 0}, 0, MouseReport{20, 7, kMouseRight, 0}},
      {{20, 7, 4, 0}, 2, MouseReport{20, 7, kMouseMiddle, kMouseRight}},
      {{3, 3, 0x00780000, kConsoleMouseWheeled}, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleMouse(c.event, c.before), c.report) << c.event.col;
}

TEST(ConsoleMouse, AClickWithinOneReadIsStillSeenDown) {
  MouseTracker tracker;
  uint32_t buttons = 0;
  for (ConsoleMouseEvent event : {ConsoleMouseEvent{10, 5, 1, 0}, ConsoleMouseEvent{10, 5, 0, 0}}) {
    tracker.Apply(*ConsoleMouse(event, buttons));
    buttons = event.buttonState;
  }
  MouseState down = tracker.Read();
  EXPECT_EQ(down.buttonBits, 1);
  EXPECT_EQ(down.x, 80);
  EXPECT_EQ(down.y, 40);
  EXPECT_EQ(tracker.Read().buttonBits, 0);
}

}  // namespace
}  // namespace quillo
