// The line editor: a one-line text typed or corrected in place at the
// cursor, keyboard only, until Enter. There is no cancel key.
#include <string>

#include "editing/editing.h"

namespace quillo {
namespace {

constexpr int kRefusalFrequency = 999;
constexpr int kRefusalTicks = 1;

class LineEditor {
 public:
  LineEditor(ScreenContext& context, std::string& text, int maxLength)
      : context_(context), text_(text), maxLength_(maxLength < 0 ? 0 : maxLength) {
    if (static_cast<int>(text_.size()) > maxLength_) text_.resize(static_cast<size_t>(maxLength_));
    row_ = CursorRow(context_);
    col_ = CursorCol(context_);
  }

  void Run() {
    for (;;) {
      Show();
      const int key = WaitKey(context_);
      if (key == kKeyEnter) break;
      Handle(key);
    }
    while (!text_.empty() && text_.back() == ' ') text_.pop_back();
  }

 private:
  int Length() const { return static_cast<int>(text_.size()); }
  // The position just after the last character counts as a non-space.
  bool SpaceAt(int p) const { return p < Length() && text_[static_cast<size_t>(p)] == ' '; }

  void Refuse() { PlayTone(context_, kRefusalFrequency, kRefusalTicks); }

  void Show() {
    const bool pointerShown = IsMouseShown(context_);
    HideMouse(context_);
    SetCursorVisible(context_, false);
    Locate(context_, row_, col_);
    PrintText(context_, text_);
    Locate(context_, row_, col_ + cursor_);
    if (insert_) SetCursorShape(context_, 6, 7);
    else SetCursorShape(context_, 1, 7);
    SetCursorVisible(context_, true);
    if (pointerShown) ShowMouse(context_);
  }

  // A deleted character's place is taken by a space at the end, so the
  // field never shrinks and the redraw covers the old characters.
  void RemoveAt(int p) {
    text_.erase(static_cast<size_t>(p), 1);
    text_.push_back(' ');
  }

  void Type(char c) {
    if (insert_) {
      text_.insert(static_cast<size_t>(cursor_), 1, c);
      if (Length() > maxLength_) text_.resize(static_cast<size_t>(maxLength_));
    } else if (cursor_ < Length()) {
      text_[static_cast<size_t>(cursor_)] = c;
    } else if (Length() < maxLength_) {
      text_.push_back(c);
    }
    if (cursor_ < maxLength_) ++cursor_;
    else Refuse();
  }

  void WordRight() {
    const int last = Length() - 1;
    if (cursor_ >= last) return;
    while (!SpaceAt(cursor_) && cursor_ < last) ++cursor_;
    while (SpaceAt(cursor_) && cursor_ < last) ++cursor_;
  }

  // From inside a word this goes to the start of the word before it.
  void WordLeft() {
    while (!SpaceAt(cursor_) && cursor_ > 0) --cursor_;
    while (SpaceAt(cursor_) && cursor_ > 0) --cursor_;
    while (!SpaceAt(cursor_) && cursor_ > 0) --cursor_;
    if (cursor_ > 0) ++cursor_;
  }

  void Handle(int key) {
    switch (key) {
      case kKeyIns:
        insert_ = !insert_;
        return;
      case kKeyBackspace:
        if (cursor_ > 0) {
          RemoveAt(cursor_ - 1);
          --cursor_;
        }
        return;
      case kKeyDel:
        if (cursor_ < Length()) RemoveAt(cursor_);
        return;
      case kKeyLeft:
        if (cursor_ > 0) --cursor_;
        return;
      case kKeyRight:
        if (cursor_ < Length() - 1) ++cursor_;
        return;
      case kKeyHome:
        cursor_ = 0;
        return;
      case kKeyEnd:
        cursor_ = Length() > 0 ? Length() - 1 : 0;
        return;
      case kKeyCtrlRight:
        WordRight();
        return;
      case kKeyCtrlLeft:
        WordLeft();
        return;
      default:
        break;
    }
    if (key >= 32 && key <= 255) Type(static_cast<char>(key));
    else Refuse();
  }

  ScreenContext& context_;
  std::string& text_;
  const int maxLength_;
  int row_ = 1;
  int col_ = 1;
  int cursor_ = 0;  // offset from the field origin
  bool insert_ = true;
};

}  // namespace

void EditLine(ScreenContext& context, std::string& text, int maxLength) {
  LineEditor(context, text, maxLength).Run();
}

}  // namespace quillo
