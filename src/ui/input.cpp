// Keyboard, mouse and sound: the program's only way to the keys, the
// pointer and the speaker. Everything is polled; before every look for input
// the screen is brought up to date, so the user sees what the program shows
// while it waits (the platform blocks briefly when nothing arrives).
#include <algorithm>

#include "ui/ui.h"

namespace quillo {
namespace {

constexpr uint8_t kEnhancedPrefix = 224;
constexpr int kBreakScan = 70;
constexpr int kKeypadEnterScan = 224;
constexpr int kMainEnterScan = 28;
constexpr int kAltDigitFirst = 120;  // Alt+1
constexpr int kAltDigitLast = 129;   // Alt+0
constexpr int kDigitScanFirst = 2;   // the 1 key

bool HasMouse(const ScreenContext& context) {
  return context.platform && context.mouseButtons > 0;
}

// A gray key of the enhanced keyboard comes with character 224 and its scan
// code; character 224 with scan code 0 is a typed alpha (CP437 224).
bool IsExtended(const KeyEvent& key) {
  return key.ch == 0 || (key.ch == kEnhancedPrefix && key.scan != 0);
}

int KeyCode(const KeyEvent& key) {
  if (key.ch == 0 && key.scan == 0) return kBreakScan * 256;
  return IsExtended(key) ? key.scan * 256 : key.ch;
}

bool Look(ScreenContext& context, KeyEvent& key) {
  context.platform->Present(true);
  return context.platform->PeekKey(key);
}

MouseState LookAtMouse(ScreenContext& context) {
  context.platform->Present(true);
  return context.platform->ReadMouse();
}

// Sound effects by id: frequency in hertz and length in 18.2 Hz ticks;
// 32000 Hz is above hearing and serves as a rest.
const std::vector<std::vector<Note>>& SoundTable() {
  static const std::vector<std::vector<Note>> table = {
      {},
      {{300, 3}, {250, 1}, {200, 3}, {300, 5}},
      {{50, 7}, {32000, 2}, {70, 4}, {110, 4}, {50, 8}},
      {{136, 10}},
      {{500, 4}, {32000, 1}, {400, 6}},
      {{680, 1}, {530, 1}, {680, 1}, {580, 1}},
      {{150, 6}},
      {{350, 6}},
      {{550, 6}},
      {{750, 6}},
      {{850, 6}},
      {{884, 1}, {702, 1}},
  };
  return table;
}

// The speaker's timer cannot be programmed below 19 Hz (the divisor would
// not fit in 16 bits), so such notes are skipped.
constexpr int kLowestFrequency = 19;

}  // namespace

int WaitKey(ScreenContext& context) {
  if (!context.platform) return 0;
  KeyEvent key;
  while (!Look(context, key)) {
  }
  context.platform->TakeKey();
  return KeyCode(key);
}

int PollKey(ScreenContext& context) {
  if (!context.platform) return 0;
  KeyEvent key;
  if (!Look(context, key)) return 0;
  context.platform->TakeKey();
  return KeyCode(key);
}

void GetKeyOrMouse(ScreenContext& context, std::string& keyString) {
  context.shiftState = 0;
  context.scanCode = 0;
  context.charCode = 0;
  context.leftButton = 0;
  context.rightButton = 0;
  keyString.clear();
  if (!context.platform) return;

  KeyEvent key;
  if (Look(context, key)) {
    context.scanCode = key.scan == 0 && key.ch == 0 ? kBreakScan : key.scan;
    context.charCode = IsExtended(key) ? 0 : key.ch;
    context.shiftState = context.platform->ShiftFlags();
  } else if (HasMouse(context)) {
    ReadMouse(context);
    if (!context.leftButton && !context.rightButton) {
      context.scanCode = 0;
      context.charCode = 0;
    }
  }

  if (!context.leftButton && !context.rightButton && (context.scanCode > 0 || context.charCode > 0)) {
    context.platform->TakeKey();
    if (context.charCode == 0) {
      keyString.push_back('\0');
      keyString.push_back(static_cast<char>(context.scanCode));
    } else {
      keyString.push_back(static_cast<char>(context.charCode));
    }
  }

  context.shiftState &= 0x0F;
  if (keyString.empty()) return;
  if (context.scanCode == kKeypadEnterScan && context.charCode == 13) context.scanCode = kMainEnterScan;
  if (context.charCode == 0 && context.scanCode >= kAltDigitFirst && context.scanCode <= kAltDigitLast) {
    context.scanCode = static_cast<int16_t>(context.scanCode - kAltDigitFirst + kDigitScanFirst);
    keyString = std::string(1, '\0') + static_cast<char>(context.scanCode);
  }
}

int KeyPressed(const ScreenContext& context) {
  if (context.leftButton != 0 || context.rightButton != 0) return 0;  // the fields hold the pointer
  return context.charCode != 0 ? context.charCode : context.scanCode * 256;
}

void ShowMouse(ScreenContext& context) {
  if (!HasMouse(context) || context.pointerShown) return;
  context.platform->SetPointerVisible(true);
  context.pointerShown = true;
}

void HideMouse(ScreenContext& context) {
  if (!HasMouse(context)) return;
  // Told to the platform even when this context believes the pointer hidden:
  // a copy of the context may have shown it.
  context.platform->SetPointerVisible(false);
  context.pointerShown = false;
}

bool IsMouseShown(const ScreenContext& context) { return HasMouse(context) && context.pointerShown; }

int ReadMouse(ScreenContext& context) {
  if (!HasMouse(context)) {
    context.scanCode = 0;
    context.charCode = 0;
    context.leftButton = 0;
    context.rightButton = 0;
    context.buttonBits = 0;
    return 0;
  }
  const MouseState mouse = LookAtMouse(context);
  context.scanCode = static_cast<int16_t>(mouse.x / 8 + 1);
  context.charCode = static_cast<int16_t>(mouse.y / 8 + 1);
  context.leftButton = (mouse.buttonBits & 1) ? 1 : 0;
  context.rightButton = (mouse.buttonBits & 2) ? 1 : 0;
  context.buttonBits = static_cast<int16_t>(mouse.buttonBits);
  return mouse.buttonBits;
}

void WaitMouseRelease(ScreenContext& context) {
  if (!HasMouse(context)) return;
  context.platform->Present(true);
  while (context.platform->ReadMouseButtons().buttonBits & 7) {
  }
}

void ConfineMouse(ScreenContext& context) {
  if (!HasMouse(context)) return;
  context.platform->ConfinePointer((context.rectLeft - 1) * 8, (context.rectRight - 1) * 8,
                                   (context.rectTop - 1) * 8, (context.rectBottom - 1) * 8);
}

int MouseHitTest(const std::vector<MouseRegion>& regions, ScreenContext& context) {
  if (!HasMouse(context)) return -1;
  const int first = std::max<int>(context.hitFirst, 1);
  const int last = std::min<int>(context.hitLast, static_cast<int>(regions.size()));
  const int row = context.charCode, col = context.scanCode;
  for (int i = first; i <= last; ++i) {
    const MouseRegion& region = regions[i - 1];
    if (region.top == 0) return 0;
    if (row >= region.top && row <= region.bottom && col >= region.left && col <= region.right) return i;
  }
  return 0;
}

uint32_t ClockTicks(ScreenContext& context) { return context.platform ? context.platform->Ticks() : 0; }

void PlaySound(ScreenContext& context, int soundId) {
  const auto& table = SoundTable();
  if (!context.platform || soundId < 1 || soundId >= static_cast<int>(table.size())) return;
  std::vector<Note> notes;
  for (const Note& note : table[soundId])
    if (note.frequency >= kLowestFrequency) notes.push_back(note);
  if (!notes.empty()) context.platform->Sound(notes);
}

void PlayTone(ScreenContext& context, int frequency, int ticks) {
  if (!context.platform || frequency < kLowestFrequency || ticks <= 0) return;
  context.platform->Sound({Note{frequency, ticks}});
}

}  // namespace quillo
