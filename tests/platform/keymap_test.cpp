/*
 * Checks KeyByName both ways: a table of names that must give an exact scan code, character and
 * shift state, and a list of strings that must give no key.
 */
#include <gtest/gtest.h>

#include "platform/keymap.h"

namespace quillo {
namespace {

TEST(KeyByName, GivesTheBiosScanCodeCharacterAndShiftFlags) {
  struct Case {
    const char* name;
    int scan;
    // Zero where no character goes with the key, as for F1 or Alt+x; plain Up or Del has 224 here,
    // while KpEnter has 224 as its scan code.
    int ch;
    // A bare A or ! already implies kShiftLeft, so it equals Shift+a or Shift+1.
    int shift;
  } cases[] = {
      {"Alt+F5", 108, 0, kShiftAlt},
      {"Ctrl+Left", 115, 0, kShiftCtrl},
      {"Ctrl+Right", 116, 0, kShiftCtrl},
      {"Alt+3", 122, 0, kShiftAlt},
      {"Alt+0", 129, 0, kShiftAlt},
      {"KpEnter", 224, 13, 0},
      {"Enter", 28, 13, 0},
      {"Esc", 1, 27, 0},
      {"Backspace", 14, 8, 0},
      {"Tab", 15, 9, 0},
      {"Space", 57, 32, 0},
      {"F1", 59, 0, 0},
      {"F2", 60, 0, 0},
      {"F3", 61, 0, 0},
      {"Shift+F3", 86, 0, kShiftLeft},
      {"F10", 68, 0, 0},
      {"F12", 134, 0, 0},
      {"Shift+F1", 84, 0, kShiftLeft},
      {"Up", 72, 224, 0},
      {"PgDn", 81, 224, 0},
      {"Ins", 82, 224, 0},
      {"Del", 83, 224, 0},
      {"a", 30, 'a', 0},
      {"A", 30, 'A', kShiftLeft},
      {"!", 2, '!', kShiftLeft},
      {"Ctrl+a", 30, 1, kShiftCtrl},
      {"Alt+x", 45, 0, kShiftAlt},
      {"Alt+-", 130, 0, kShiftAlt},
      {"Alt+Up", 152, 0, kShiftAlt},
      {"Alt+KpEnter", 166, 0, kShiftAlt},
      {"Ctrl+Up", 141, 0, kShiftCtrl},
      {"Ctrl+Del", 147, 0, kShiftCtrl},
      {"Ctrl+Enter", 28, 10, kShiftCtrl},
      {"Shift+Tab", 15, 0, kShiftLeft},
      {"Shift+a", 30, 'A', kShiftLeft},
      {"Shift+1", 2, '!', kShiftLeft},
  };
  for (const Case& c : cases) {
    auto key = KeyByName(c.name);
    // Ends the test at an unknown name, because the checks below dereference the result.
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(key->key.scan, c.scan) << c.name;
    EXPECT_EQ(key->key.ch, c.ch) << c.name;
    EXPECT_EQ(key->shift, c.shift) << c.name;
  }
}

TEST(KeyByName, RefusesWhatIsNoKey) {
  // Near misses: F0 and F13 lie just outside F1 to F12, and "enter" differs from the accepted
  // "Enter" only in case.
  for (const char* name : {"", "Foo", "F0", "F13", "F1x", "Alt+", "enter", "ab", "\x7F"})
    EXPECT_FALSE(KeyByName(name)) << name;
}

}  // namespace
}  // namespace quillo
