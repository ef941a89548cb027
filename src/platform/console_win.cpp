// The Windows console backend: the 80x25 screen in a console screen buffer
// of its own, keys and mouse from ReadConsoleInput, and the user's buffer,
// modes and Quick Edit given back on every way out.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "platform/console_keys.h"
#include "platform/cp437.h"
#include "platform/signals_win.h"
#include "platform/terminal_output.h"

namespace quillo {
namespace {

using Clock = std::chrono::steady_clock;

// A look that finds nothing waits this long on the input handle, so that a
// polling loop sleeps instead of spinning; input ends the wait at once.
constexpr DWORD kIdleWaitMs = 15;
constexpr auto kPresentInterval = std::chrono::milliseconds(30);
// How often a look also asks for the window's size: not every console
// reports a resize of the window as an event.
constexpr auto kSizeCheckInterval = std::chrono::milliseconds(250);
// Keys read ahead of the program; what does not fit waits in the console.
constexpr size_t kKeyBufferSize = 4096;
constexpr DWORD kEventsPerRead = 128;
constexpr DWORD kTooSmallWaitMs = 200;

// Console input modes of our own.
constexpr DWORD kInputMode = ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
constexpr DWORD kInputModeNoMouse = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

const char* const kTooSmallMessage =
    "The screen needs at least 80 columns and 25 rows; make the window larger, or press Esc to quit.";

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A console's colour cell attribute is the PC attribute byte: foreground in
// the low nibble, background in the high one, and the blink bit shown as a
// bright background, as a full-screen DOS box shows it. Without colours the
// attribute becomes the monochrome adapter's look.
WORD CellAttribute(uint8_t attr, bool monochrome) {
  if (!monochrome) return attr;
  CellStyle style = StyleForAttribute(attr, ColourDepth::kMono);
  WORD shown = style.reverse ? 0x70 : 0x07;
  if (style.bold) shown |= FOREGROUND_INTENSITY;
  if (style.underline) shown |= COMMON_LVB_UNDERSCORE;
  return shown;
}

std::wstring Widen(const std::string& utf8) {
  std::wstring wide;
  for (char32_t code : DecodeUtf8(utf8)) {
    if (code >= 0x10000) {
      code -= 0x10000;
      wide += static_cast<wchar_t>(0xD800 + (code >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(code);
    }
  }
  return wide;
}

class ConsolePlatform;
ConsolePlatform* gActive = nullptr;  // for the control handler and atexit
void RestoreActive();

class ConsolePlatform final : public InteractiveBackend {
 public:
  explicit ConsolePlatform(const std::string& commandTail) { commandTail_ = commandTail; }
  ~ConsolePlatform() override { Shutdown(); }

  bool Start(std::string& error);

  void Present(bool force) override;
  bool PeekKey(KeyEvent& key) override {
    if (keys_.empty()) Pump(true, false);
    if (keys_.empty()) return false;
    key = keys_.front().key;
    return true;
  }
  void TakeKey() override {
    if (!keys_.empty()) keys_.pop_front();
  }
  uint8_t ShiftFlags() override { return keys_.empty() ? 0 : keys_.front().shift; }

  int MouseButtons() override { return mouseButtons_; }
  MouseState ReadMouse() override {
    if (mouseButtons_ == 0) return MouseState{};
    Pump(!mouse_.HasUnreadChange(), true);
    return mouse_.Read();
  }
  MouseState ReadMouseButtons() override {
    if (mouseButtons_ == 0) return MouseState{};
    // Waits only while a button is held: with the buttons up this is a
    // quick look on the way out of a window, often in long work.
    Pump(!mouse_.HasUnreadChange() && mouse_.ReadButtons() != 0, true);
    return mouse_.Read();
  }
  // The pointer is the console's own: it draws it, always, and a click
  // outside the limits is reported where it was made.
  void SetPointerVisible(bool) override {}
  void ConfinePointer(int, int, int, int) override {}

  void HoldSignals(bool hold) override { HoldTerminationSignals(hold); }
  void Shutdown() override;
  // The part of Shutdown that a control event's thread may do at once.
  void RestoreConsole();

 private:
  // Beep() would hold the program for the tone's length; the console
  // sounds its bell on its own.
  void Bell() override {
    DWORD written = 0;
    WriteConsoleW(buffer_, L"\a", 1, &written, nullptr);
  }
  bool OpenHandles(std::string& error);
  // Makes the buffer as large as the window, and at least 80x25; true when
  // the window shows the whole screen.
  bool FitBuffer();
  void CheckSize();
  void ShowTooSmall();
  void WaitWhileTooSmall();
  void WriteRows(int first, int last);
  void ShowCursor();
  // One look for input: takes in what is there and, when `mayWait` and
  // nothing came, waits a little on the input handle for more.
  void Pump(bool mayWait, bool forMouse);
  bool TakeIn(bool forMouse);
  void TakeEvent(const INPUT_RECORD& record);
  void ShowFinalScreen();

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE userBuffer_ = INVALID_HANDLE_VALUE;  // the buffer the user had
  HANDLE buffer_ = INVALID_HANDLE_VALUE;      // ours
  bool ownInput_ = false, ownUserBuffer_ = false;
  DWORD savedInputMode_ = 0;
  CONSOLE_CURSOR_INFO savedCursor_{};
  bool tooSmall_ = false;
  bool resized_ = false;
  int mouseButtons_ = 0;
  DWORD buttonsDown_ = 0;
  std::deque<NamedKey> keys_;
  MouseTracker mouse_;
  int shownRow_ = -1, shownCol_ = -1, shownVisible_ = -1, shownThin_ = -1;
  Clock::time_point lastPresent_{};
  Clock::time_point lastSizeCheck_{};
  double dayStartSeconds_ = 0;
};

void RestoreActive() {
  if (gActive) gActive->RestoreConsole();
}

void ShutdownAtExit() {
  if (gActive) gActive->Shutdown();
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RestoreActive();
  return EXCEPTION_CONTINUE_SEARCH;
}

bool ConsolePlatform::OpenHandles(std::string& error) {
  DWORD mode = 0;
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  if (input_ == INVALID_HANDLE_VALUE || input_ == nullptr || !GetConsoleMode(input_, &mode)) {
    // Input redirected: the keys still come from the console.
    input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    ownInput_ = input_ != INVALID_HANDLE_VALUE;
    if (!ownInput_ || !GetConsoleMode(input_, &mode)) {
      error = "no console to show the screen in; set QUILLO_DISPLAY=headless to run without one";
      return false;
    }
  }
  savedInputMode_ = mode;
  CONSOLE_SCREEN_BUFFER_INFO info;
  userBuffer_ = GetStdHandle(STD_OUTPUT_HANDLE);
  if (userBuffer_ == INVALID_HANDLE_VALUE || userBuffer_ == nullptr || !GetConsoleScreenBufferInfo(userBuffer_, &info)) {
    userBuffer_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ownUserBuffer_ = userBuffer_ != INVALID_HANDLE_VALUE;
    if (!ownUserBuffer_ || !GetConsoleScreenBufferInfo(userBuffer_, &info)) {
      error = "no console to show the screen in; set QUILLO_DISPLAY=headless to run without one";
      return false;
    }
  }
  GetConsoleCursorInfo(userBuffer_, &savedCursor_);
  buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer_ == INVALID_HANDLE_VALUE) {
    error = "the console gave no screen buffer of its own";
    return false;
  }
  return true;
}

bool ConsolePlatform::Start(std::string& error) {
  if (!OpenHandles(error)) {
    RestoreConsole();
    return false;
  }
  monochrome_ = !EnvText("NO_COLOR").empty();
  soundOn_ = EnvText("QUILLO_SOUND") != "off";
  std::string mouseSetting = EnvText("QUILLO_MOUSE");
  if (mouseSetting != "0") mouseButtons_ = (mouseSetting == "1" || mouseSetting == "3") ? mouseSetting[0] - '0' : 2;

  // Quick Edit would take the mouse for selecting text; it is off while the
  // program runs and comes back with the user's mode. Ctrl+C is a key here,
  // as in the terminal's raw mode.
  SetConsoleMode(input_, mouseButtons_ ? kInputMode : kInputModeNoMouse);
  SetConsoleMode(buffer_, ENABLE_PROCESSED_OUTPUT);
  SetConsoleActiveScreenBuffer(buffer_);
  active_ = true;
  gActive = this;
  SetConsoleRestore(RestoreActive);
  SetUnhandledExceptionFilter(OnCrash);
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(ShutdownAtExit);
    atExitRegistered = true;
  }

  SYSTEMTIME now;
  GetLocalTime(&now);
  StartClock(now.wHour * 3600 + now.wMinute * 60 + now.wSecond);

  screen_.MarkAllDirty();
  CheckSize();
  if (tooSmall_) WaitWhileTooSmall();
  return true;
}

bool ConsolePlatform::FitBuffer() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(buffer_, &info)) return true;
  SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  COORD wanted{std::max<SHORT>(width, kScreenCols), std::max<SHORT>(height, kScreenRows)};
  if (wanted.X != info.dwSize.X || wanted.Y != info.dwSize.Y) SetConsoleScreenBufferSize(buffer_, wanted);
  // The window over the buffer's top left corner, where the screen is.
  if (info.srWindow.Left != 0 || info.srWindow.Top != 0) {
    SMALL_RECT window{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
    SetConsoleWindowInfo(buffer_, TRUE, &window);
  }
  return width >= kScreenCols && height >= kScreenRows;
}

void ConsolePlatform::ShowTooSmall() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(buffer_, &info)) return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  FillConsoleOutputCharacterW(buffer_, L' ', cells, COORD{0, 0}, &done);
  FillConsoleOutputAttribute(buffer_, 0x07, cells, COORD{0, 0}, &done);
  std::wstring message = Widen(kTooSmallMessage);
  int width = info.srWindow.Right - info.srWindow.Left + 1;
  if (static_cast<int>(message.size()) > width) message.resize(width > 0 ? static_cast<size_t>(width) : 0);
  WriteConsoleOutputCharacterW(buffer_, message.data(), static_cast<DWORD>(message.size()), COORD{0, 0}, &done);
  CONSOLE_CURSOR_INFO hidden{25, FALSE};
  SetConsoleCursorInfo(buffer_, &hidden);
  shownVisible_ = 0;
}

void ConsolePlatform::CheckSize() {
  lastSizeCheck_ = Clock::now();
  bool wasSmall = tooSmall_;
  tooSmall_ = !FitBuffer();
  if (tooSmall_) {
    ShowTooSmall();
  } else if (wasSmall || resized_) {
    // Everything again: the console may have cut or moved what it showed.
    screen_.MarkAllDirty();
    shownRow_ = shownCol_ = shownVisible_ = shownThin_ = -1;
  }
  resized_ = false;
}

void ConsolePlatform::WaitWhileTooSmall() {
  // Nothing typed or clicked at the message reaches the program, apart from
  // the Esc that ends it; keys typed before it still do.
  const size_t keptKeys = keys_.size();
  const MouseTracker keptMouse = mouse_;
  while (tooSmall_ && active_) {
    WaitForSingleObject(input_, kTooSmallWaitMs);
    TakeIn(true);
    for (size_t i = keptKeys; i < keys_.size(); ++i) {
      if (keys_[i].key.scan == 1 && keys_[i].key.ch == 27) {
        Shutdown();
        std::fprintf(stderr, "%s\n", "The screen was smaller than 80 columns and 25 rows.");
        std::exit(1);
      }
    }
    keys_.resize(std::min(keys_.size(), keptKeys));
    mouse_ = keptMouse;
    CheckSize();
  }
  if (!tooSmall_) Present(true);
}

void ConsolePlatform::WriteRows(int first, int last) {
  CHAR_INFO cells[kScreenRows * kScreenCols];
  int count = 0;
  for (int row = first; row <= last; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const Cell& cell = screen_.At(row, col);
      CHAR_INFO& out = cells[count++];
      out.Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(cell.ch));
      out.Attributes = CellAttribute(cell.attr, monochrome_);
    }
    screen_.MarkClean(row);
  }
  SMALL_RECT region{0, static_cast<SHORT>(first), kScreenCols - 1, static_cast<SHORT>(last)};
  WriteConsoleOutputW(buffer_, cells, COORD{kScreenCols, static_cast<SHORT>(last - first + 1)}, COORD{0, 0}, &region);
}

void ConsolePlatform::ShowCursor() {
  const ScreenBuffer& s = screen_;
  int row = std::clamp(s.cursorRow, 0, kScreenRows - 1);
  int col = std::clamp(s.cursorCol, 0, kScreenCols - 1);
  int visible = s.cursorVisible ? 1 : 0;
  int thin = s.cursorStart >= 4 ? 1 : 0;
  if (visible != shownVisible_ || (visible && thin != shownThin_)) {
    CONSOLE_CURSOR_INFO shape{static_cast<DWORD>(thin ? 25 : 100), visible ? TRUE : FALSE};
    SetConsoleCursorInfo(buffer_, &shape);
    shownVisible_ = visible;
    shownThin_ = thin;
  }
  if (row != shownRow_ || col != shownCol_) {
    SetConsoleCursorPosition(buffer_, COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)});
    shownRow_ = row;
    shownCol_ = col;
  }
}

void ConsolePlatform::Present(bool force) {
  if (!active_ || tooSmall_) return;
  Clock::time_point now = Clock::now();
  if (!force && now - lastPresent_ < kPresentInterval) return;
  // Runs of changed rows go out in one call each.
  for (int row = 0; row < kScreenRows; ++row) {
    if (!screen_.RowDirty(row)) continue;
    int last = row;
    while (last + 1 < kScreenRows && screen_.RowDirty(last + 1)) ++last;
    WriteRows(row, last);
    row = last;
  }
  ShowCursor();
  lastPresent_ = now;
}

void ConsolePlatform::TakeEvent(const INPUT_RECORD& record) {
  switch (record.EventType) {
    case KEY_EVENT: {
      const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
      ConsoleKeyEvent event{k.bKeyDown != FALSE, k.wVirtualKeyCode, static_cast<char16_t>(k.uChar.UnicodeChar),
                            k.dwControlKeyState};
      if (auto key = ConsoleKey(event))
        for (WORD n = 0; n < std::max<WORD>(k.wRepeatCount, 1); ++n) keys_.push_back(*key);
      break;
    }
    case MOUSE_EVENT: {
      const MOUSE_EVENT_RECORD& m = record.Event.MouseEvent;
      ConsoleMouseEvent event{m.dwMousePosition.X, m.dwMousePosition.Y, m.dwButtonState, m.dwEventFlags};
      auto report = ConsoleMouse(event, buttonsDown_);
      if (!report) break;
      buttonsDown_ = m.dwButtonState;
      if (mouseButtons_) mouse_.Apply(*report);
      break;
    }
    case WINDOW_BUFFER_SIZE_EVENT:
      resized_ = true;
      break;
    default:
      break;
  }
}

// Reads what is waiting, as far as there is room for keys; true when
// anything came.
bool ConsolePlatform::TakeIn(bool forMouse) {
  bool any = false;
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) break;
    // A program that waits for a held button to go up takes no keys
    // meanwhile; its release may lie behind a full buffer of them.
    size_t room = keys_.size() < kKeyBufferSize ? kKeyBufferSize - keys_.size() : 0;
    if (room == 0 && !(forMouse && mouse_.ReadButtons() != 0)) break;
    INPUT_RECORD records[kEventsPerRead];
    DWORD wanted = std::min<DWORD>({waiting, kEventsPerRead, static_cast<DWORD>(std::max<size_t>(room, 1))});
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, records, wanted, &got) || got == 0) break;
    for (DWORD i = 0; i < got; ++i) TakeEvent(records[i]);
    any = true;
  }
  return any;
}

void ConsolePlatform::Pump(bool mayWait, bool forMouse) {
  if (!active_) return;
  if (tooSmall_) WaitWhileTooSmall();
  bool any = TakeIn(forMouse);
  if (!any && mayWait && WaitForSingleObject(input_, kIdleWaitMs) == WAIT_OBJECT_0) TakeIn(forMouse);
  if (resized_ || Clock::now() - lastSizeCheck_ >= kSizeCheckInterval) {
    CheckSize();
    if (tooSmall_) WaitWhileTooSmall();
    else Present(true);
  }
}

void ConsolePlatform::RestoreConsole() {
  if (userBuffer_ != INVALID_HANDLE_VALUE) SetConsoleActiveScreenBuffer(userBuffer_);
  if (input_ != INVALID_HANDLE_VALUE && savedInputMode_) {
    // The extended flag makes the console take the Quick Edit bit as given.
    SetConsoleMode(input_, savedInputMode_ | ENABLE_EXTENDED_FLAGS);
    SetConsoleMode(input_, savedInputMode_);
  }
}

void ConsolePlatform::ShowFinalScreen() {
  // The screen buffer is gone with the program's last words on it: say them
  // again in the user's buffer (or into the redirected output).
  std::vector<std::string> rows;
  for (int row = 0; row < kScreenRows; ++row) {
    std::string text;
    for (int col = 0; col < kScreenCols; ++col) text += static_cast<char>(screen_.At(row, col).ch);
    rows.push_back(text);
  }
  std::string text = ScreenText(rows, true);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0, written = 0;
  if (out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode)) {
    std::wstring wide = Widen(text);
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

void ConsolePlatform::Shutdown() {
  if (!active_) return;
  active_ = false;
  SetConsoleRestore(nullptr);
  gActive = nullptr;
  RestoreConsole();
  if (userBuffer_ != INVALID_HANDLE_VALUE) SetConsoleCursorInfo(userBuffer_, &savedCursor_);
  CloseHandle(buffer_);
  buffer_ = INVALID_HANDLE_VALUE;
  ShowFinalScreen();
  if (ownInput_) CloseHandle(input_);
  if (ownUserBuffer_) CloseHandle(userBuffer_);
  input_ = userBuffer_ = INVALID_HANDLE_VALUE;
}

}  // namespace

std::unique_ptr<Platform> CreateTerminalPlatform(const std::string& commandTail, std::string& error) {
  auto platform = std::make_unique<ConsolePlatform>(commandTail);
  if (!platform->Start(error)) return nullptr;
  return platform;
}

}  // namespace quillo
