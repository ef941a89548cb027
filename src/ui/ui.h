// The text-mode user interface: the screen context and screen primitives,
// keyboard, mouse and sound, framed windows and menus, and the scroll bar.
// Screen positions are 1-based here, rows 1..25 and columns 1..80.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quillo {

// What every copy of a context shares: the saved-rectangle buffers behind
// the handles in `saveBuffer`, and the current colours of the cursor-based
// output. Defined in screen.cpp.
struct ScreenMemory;

// The one record every screen, mouse and keyboard operation takes. The run
// driver owns the instance; operations that need other settings for a moment
// work on a copy.
struct ScreenContext {
  int16_t shiftState = 0;
  int16_t scanCode = 0;
  int16_t charCode = 0;
  int16_t leftButton = 0;
  int16_t rightButton = 0;
  uint16_t videoSegment = 0;
  int16_t screenRows = 0;
  int16_t screenCols = 0;
  int16_t videoMode = 0;
  int16_t mouseButtons = 0;
  int16_t noSave = 0;
  int16_t rectTop = 0;
  int16_t rectLeft = 0;
  int16_t rectBottom = 0;
  int16_t rectRight = 0;
  int16_t frameType = 0;
  int16_t frameAttr = 0;
  int16_t shadowAttr = 0;
  int16_t shadowSide = 0;
  int16_t normalAttr = 0;
  int16_t highlightAttr = 0;
  int16_t markedAttr = 0;
  int16_t hitLast = 0;
  int16_t wrapAround = 0;
  int16_t currentItem = 0;
  int16_t saveBuffer = 0;
  int16_t soundOff = 0;
  int16_t hitFirst = 0;
  int16_t shadowWidth = 0;
  int16_t shadowHeight = 0;
  int16_t snowCheck = 0;
  int16_t buttonBits = 0;

  // Not part of the DOS record: the platform behind the screen, and the
  // mouse state kept for the whole run (is the pointer shown).
  Platform* platform = nullptr;
  bool pointerShown = false;
  // Made by InitScreenContext (or on first use); copies of the context share
  // it, so a handle saved through a copy restores through the original.
  std::shared_ptr<ScreenMemory> memory;
};

// --- Screen context and primitives -------------------------------------

// Examines display and mouse and fills the context. Returns false when the
// system cannot be examined (the caller ends the program without a message).
bool InitScreenContext(ScreenContext& context, Platform& platform);
void DrawBox(ScreenContext& context);
int SaveScreenRect(ScreenContext& context);
int RestoreScreenRect(ScreenContext& context);
void WriteText(const std::string& text, ScreenContext& context);
uint8_t CharAt(const ScreenContext& context, int row, int col);
uint8_t AttrAt(const ScreenContext& context, int row, int col);

// The attribute byte of a colour pair: background * 16 + foreground, with a
// foreground of 16..31 meaning the colour of foreground - 16, blinking.
uint8_t ColourAttr(int foreground, int background);

// Cursor-based output, as the DOS program's ordinary text output: the
// "current colours", a cursor that advances, line breaks, clearing.
void SetColours(ScreenContext& context, int foreground, int background);
void ClearScreen(ScreenContext& context);   // whole screen in the current colours, cursor home
void Locate(ScreenContext& context, int row, int col);
void PrintText(ScreenContext& context, const std::string& text);  // at the cursor, advances it
// Then a line break; a text longer than the row goes on at the next row
// from a blank, not inside a word.
void PrintLine(ScreenContext& context, const std::string& text);
int CursorRow(const ScreenContext& context);
int CursorCol(const ScreenContext& context);
void SetCursorVisible(ScreenContext& context, bool visible);
void SetCursorShape(ScreenContext& context, int startLine, int endLine);
// Writes text at a position in an attribute without touching the cursor.
void WriteAt(ScreenContext& context, int row, int col, const std::string& text, uint8_t attr);

// --- Keyboard, mouse and sound -----------------------------------------

// The keys the screens know by name, as WaitKey and PollKey give them and
// KeyPressed gives the key GetKeyOrMouse read: a typed character is its
// code, any other key its BIOS scan code times 256. Screens above this layer
// name keys only by these.
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyDeleteChar = 127;  // the DEL character, typed as a key
constexpr int kKeyF1 = 59 * 256;
constexpr int kKeyF2 = 60 * 256;
constexpr int kKeyF3 = 61 * 256;
constexpr int kKeyHome = 71 * 256;
constexpr int kKeyUp = 72 * 256;
constexpr int kKeyPgUp = 73 * 256;
constexpr int kKeyLeft = 75 * 256;
constexpr int kKeyRight = 77 * 256;
constexpr int kKeyEnd = 79 * 256;
constexpr int kKeyDown = 80 * 256;
constexpr int kKeyPgDn = 81 * 256;
constexpr int kKeyIns = 82 * 256;
constexpr int kKeyDel = 83 * 256;
constexpr int kKeyShiftF3 = 86 * 256;
constexpr int kKeyAltF5 = 108 * 256;
constexpr int kKeyCtrlLeft = 115 * 256;
constexpr int kKeyCtrlRight = 116 * 256;

// The shift state of the Alt key held alone.
constexpr int kShiftAltOnly = 8;

int WaitKey(ScreenContext& context);
int PollKey(ScreenContext& context);
void GetKeyOrMouse(ScreenContext& context, std::string& keyString);
// The key GetKeyOrMouse last read, coded as above; 0 when it read none.
int KeyPressed(const ScreenContext& context);
void ShowMouse(ScreenContext& context);
void HideMouse(ScreenContext& context);
bool IsMouseShown(const ScreenContext& context);
int ReadMouse(ScreenContext& context);
void WaitMouseRelease(ScreenContext& context);
void ConfineMouse(ScreenContext& context);

// A screen region for MouseHitTest, 1-based and inclusive. A region whose
// top row is 0 ends the list.
struct MouseRegion {
  int16_t top = 0;
  int16_t bottom = 0;
  int16_t left = 0;
  int16_t right = 0;
};
int MouseHitTest(const std::vector<MouseRegion>& regions, ScreenContext& context);

// The 18.2-per-second clock of the PC: ticks since the program started.
// Differences are right across a wrap of the count.
uint32_t ClockTicks(ScreenContext& context);
constexpr double kTicksPerSecond = 18.2;

void PlaySound(ScreenContext& context, int soundId);
void PlayTone(ScreenContext& context, int frequency, int ticks);

// --- Windows and menus -------------------------------------------------

struct WindowSpec {
  int16_t kind = 0;
  int16_t edge = 0;
  int16_t top = 0;
  int16_t left = 0;
  int16_t edgeFg = 0;
  int16_t edgeBg = 0;
  int16_t textFg = 0;
  int16_t textBg = 0;
  int16_t selectFg = 0;
  int16_t selectBg = 0;
  int16_t titleFg = 0;
  int16_t titleBg = 0;
  int16_t promptFg = 0;
  int16_t promptBg = 0;
  int16_t choice = 0;
};

// Draws the window and, by its kind, returns, waits for a key or runs the
// menu; the result is left in window.choice. A window used wrongly ends the
// program with its "Error: Windows - " message.
void RunWindow(WindowSpec& window, const std::vector<std::string>& lines,
               const std::string& title, const std::string& prompt,
               ScreenContext& context);

// --- Scroll bar --------------------------------------------------------

void RunScrollBar(ScreenContext& context, int16_t side, int32_t& total, int32_t& position);
// The same; while the thumb is dragged along the track, `onDrag` is called
// with each new position, so the caller can redraw its list as the pointer
// moves (it must hide and show the pointer around its own writes).
void RunScrollBar(ScreenContext& context, int16_t side, int32_t& total, int32_t& position,
                  const std::function<void(int32_t)>& onDrag);

}  // namespace quillo
