// The window of a name's look-alikes over the name list: a short list to
// choose from by keys or mouse, closed by Esc.
#include <algorithm>
#include <string>
#include <vector>

#include "editing/editing.h"

namespace quillo {
namespace {

// Shows a framed window of up to twelve lines over the current screen and returns the index of the
// line chosen, or -1 when none is. The area beneath is saved before anything is drawn and put back
// before returning. In between, a loop waits for a key or click and passes it to one handler,
// whose result either keeps the loop going or ends it. Both handlers move the same highlight, and
// only the two lines affected are redrawn.
constexpr int kWindowTop = 3;
constexpr int kWindowLeft = 24;
constexpr int kWindowWidth = 34;  // frame included
constexpr int kMostLines = 12;
constexpr int kDoubleFrame = 2;
// Two presses on one line this close together (half a second) choose it.
constexpr uint32_t kDoubleClickTicks = 9;


class LookAlikeWindow {
 public:
  LookAlikeWindow(ScreenContext& context, const std::string& title, const std::vector<std::string>& lines,
                  const std::vector<bool>& marked, int errorSound)
      : context_(context), title_(title), lines_(lines), marked_(marked), errorSound_(errorSound) {
    // Lines past the twelfth are not shown and cannot be chosen, so a returned index is valid in
    // the caller's vector too.
    count_ = std::min<int>(static_cast<int>(lines_.size()), kMostLines);
    // The rectangle, frame and shadow are set in a copy, so the caller's context keeps its own.
    // Input, colours and the pointer still go through context_.
    window_ = context;
    window_.rectTop = kWindowTop;
    window_.rectLeft = kWindowLeft;
    // One row per line plus the two frame rows: with 5 lines the frame runs from row 3 to row 9.
    window_.rectBottom = static_cast<int16_t>(kWindowTop + count_ + 1);
    window_.rectRight = kWindowLeft + kWindowWidth - 1;
    window_.frameType = kDoubleFrame;
    window_.shadowAttr = 0;
  }

  int Run() {
    if (count_ == 0) return -1;
    const bool pointerWasShown = IsMouseShown(context_);
    HideMouse(context_);
    const int saved = SaveScreenRect(window_);
    if (saved < 0) {
      Refuse();
      if (pointerWasShown) ShowMouse(context_);
      return -1;
    }
    Draw();
    // The handlers return -2 to go on, -1 to close without a choice, and 0 or more for the chosen
    // line.
    int result = -2;
    while (result == -2) {
      ShowMouse(context_);
      std::string keyString;
      do {
        GetKeyOrMouse(context_, keyString);
        // Checked on every poll, even one that brings no event, so that a release is noticed and
        // the next press counts as new.
        if (context_.leftButton == 0) held_ = false;
      } while (context_.scanCode == 0 && context_.charCode == 0);
      if (context_.leftButton != 0) result = HandleClick();
      else if (context_.rightButton == 0) result = HandleKey();
    }
    // The button that chose stays down a moment; the list must not take it.
    WaitMouseRelease(context_);
    HideMouse(context_);
    window_.saveBuffer = static_cast<int16_t>(saved);
    RestoreScreenRect(window_);
    if (pointerWasShown) ShowMouse(context_);
    return result;
  }

 private:
  int LineRow(int line) const { return kWindowTop + 1 + line; }

  void Refuse() {
    if (context_.soundOff == 0) PlaySound(context_, errorSound_);
  }

  void DrawLine(int line) {
    std::string text = " " + lines_[static_cast<size_t>(line)];
    // Padding to the 32 columns inside the frame carries the highlight across the full width;
    // longer text is cut before it reaches the frame.
    text.resize(kWindowWidth - 2, ' ');
    // A line beyond the end of marked_ counts as unmarked.
    const bool marked = marked_.size() > static_cast<size_t>(line) && marked_[static_cast<size_t>(line)];
    const uint8_t attr = ListItemAttr(context_, line == current_, marked);
    WriteAt(context_, LineRow(line), kWindowLeft + 1, text, attr);
  }

  void Draw() {
    HideMouse(context_);
    DrawBox(window_);
    const std::string title = " " + title_ + " ";
    // A title of 20 characters with its blanks starts at column 24 + 7 = 31; one wider than the
    // window starts at the left corner and is cut to 32.
    const int col = kWindowLeft + std::max(0, (kWindowWidth - static_cast<int>(title.size())) / 2);
    WriteAt(context_, kWindowTop, col, title.substr(0, kWindowWidth - 2), static_cast<uint8_t>(context_.frameAttr));
    for (int line = 0; line < count_; ++line) DrawLine(line);
    ShowMouse(context_);
  }

  void MoveTo(int line) {
    if (line == current_) return;
    const int before = current_;
    // Set before the redraw, because DrawLine takes the highlight from current_.
    current_ = line;
    HideMouse(context_);
    DrawLine(before);
    DrawLine(current_);
    ShowMouse(context_);
  }

  int HandleKey() {
    switch (KeyPressed(context_)) {
      case kKeyEnter:
        return current_;
      case kKeyEsc:
        return -1;
      case kKeyUp:
        if (current_ > 0) MoveTo(current_ - 1);
        else Refuse();
        break;
      case kKeyDown:
        if (current_ < count_ - 1) MoveTo(current_ + 1);
        else Refuse();
        break;
      case kKeyHome:
      case kKeyPgUp:
        MoveTo(0);
        break;
      case kKeyEnd:
      case kKeyPgDn:
        MoveTo(count_ - 1);
        break;
      default:
        Refuse();
        break;
    }
    return -2;
  }

  int HandleClick() {
    if (held_) return -2;  // the same press, reported again while held
    held_ = true;
    // For a mouse event these two fields hold the row and column of the pointer, not a key.
    const int row = context_.charCode;
    const int col = context_.scanCode;
    const bool inside = row >= window_.rectTop && row <= window_.rectBottom && col >= window_.rectLeft &&
                        col <= window_.rectRight;
    if (!inside) return -1;
    const int line = row - LineRow(0);
    if (line < 0 || line >= count_ || col == window_.rectLeft || col == window_.rectRight) return -2;
    const uint32_t now = ClockTicks(context_);
    // A press at tick 100 followed by one on the same line at 109 chooses it; at 110 it only
    // starts a new pair.
    const bool second = line == lastPressLine_ && now - lastPressTicks_ <= kDoubleClickTicks;
    lastPressLine_ = second ? -1 : line;
    lastPressTicks_ = now;
    MoveTo(line);
    return second ? line : -2;
  }

  ScreenContext& context_;
  ScreenContext window_;
  // The title, lines and marks are references, so the caller's objects must outlive the window.
  const std::string& title_;
  const std::vector<std::string>& lines_;
  const std::vector<bool>& marked_;
  int errorSound_;
  int count_ = 0;
  int current_ = 0;
  bool held_ = false;
  int lastPressLine_ = -1;
  uint32_t lastPressTicks_ = 0;
};

}  // namespace

int RunLookAlikeWindow(ScreenContext& context, const std::string& title, const std::vector<std::string>& lines,
                       const std::vector<bool>& marked, int errorSound) {
  LookAlikeWindow window(context, title, lines, marked, errorSound);
  return window.Run();
}

}  // namespace quillo
