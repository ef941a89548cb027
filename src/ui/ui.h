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
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t ColourAttr(int foreground, int background) {
  const int blink = foreground >= 16 && foreground <= 31 ? kBlinkBit : 0;
  return static_cast<uint8_t>(blink | ((background & 7) << 4) | (foreground & 15));
}

// --- Colour roles ----------------------------------------------------------

// A foreground and background colour, named below by what it is for: each
// colour the screens use is defined once here.
struct Colours {
  int foreground = 7;
  int background = 0;
};
constexpr uint8_t ColourAttr(Colours colours) { return ColourAttr(colours.foreground, colours.background); }
// The same colours, blinking.
constexpr Colours Blinking(Colours colours) { return {colours.foreground + 16, colours.background}; }

// Ordinary text: messages, the status rows, the typed path, the closing screens.
constexpr Colours kPlainColours{7, 0};
// The program's title on the banner and the phase titles.
constexpr Colours kTitleColours{14, 0};
// The opening warning screen; its warning blinks in the same colours.
constexpr Colours kWarningColours{14, 4};
// Its Proceed and Quit buttons. Background 14 does not exist on the text
// screen; its low three bits (brown) are what a PC shows without blinking.
constexpr Colours kWarningButtonColours{12, 14};
// The buttons on the bottom row of the list screens.
constexpr Colours kListButtonColours{0, 7};
// The screen behind the change review.
constexpr Colours kReviewBackdropColours{7, 1};
// A menu window: frame, title and prompt; its lines; the chosen line.
constexpr Colours kMenuFrameColours{14, 7};
constexpr Colours kMenuTextColours{0, 7};
constexpr Colours kMenuSelectColours{15, 0};
// The window that names the running phase: frame, title and prompt; text.
constexpr Colours kPhaseFrameColours{14, 1};
constexpr Colours kPhaseTextColours{15, 1};

// An item of a list in the context's colours: highlighted, marked (a name
// merged or deleted, a change withdrawn) or neither; a marked item blinks
// under the highlight.
uint8_t ListItemAttr(const ScreenContext& context, bool highlighted, bool marked);

// Cursor-based output, as the DOS program's ordinary text output: the
// "current colours", a cursor that advances, line breaks, clearing.
void SetColours(ScreenContext& context, int foreground, int background);
void SetColours(ScreenContext& context, Colours colours);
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
