// quillo-keys: shows what the program receives from the keyboard and the
// mouse, one line per report of GetKeyOrMouse, for a user whose terminal
// sends odd keys. Esc twice in a row ends it.
#include <cstdio>
#include <deque>
#include <string>

#include "platform/platform.h"
#include "run/run.h"
#include "ui/ui.h"

namespace {

constexpr const char* kUsage =
    "usage: quillo-keys\n"
    "Shows what Quillomatic receives from the keyboard and the mouse, one line per\n"
    "key or mouse report: \"key scan S char C shift F\" or\n"
    "\"mouse row Y col X left L right B\". Press Esc twice in a row to end.\n";

// Rows 1 and 2 hold the title bar and the rule that DrawFrame writes, so the log starts below
// them.
constexpr int kFirstLogRow = 3;
constexpr uint8_t kTitleAttr = quillo::ColourAttr(15, 1);  // its own title bar: white on blue
constexpr uint8_t kLogAttr = quillo::ColourAttr(quillo::kPlainColours);

// Cuts as well as pads: a short line blanks what its row showed before, and a long one stops at
// the screen's width.
std::string Padded(std::string text) {
  text.resize(quillo::kScreenCols, ' ');
  return text;
}

class KeyLog {
 public:
  explicit KeyLog(quillo::ScreenContext& context) : context_(context) {}

  // Comes before the first Add, which writes only from kFirstLogRow down and never restores the
  // frame.
  void DrawFrame() {
    quillo::SetColours(context_, quillo::kPlainColours);
    quillo::ClearScreen(context_);
    quillo::SetCursorVisible(context_, false);
    quillo::WriteAt(context_, 1, 1, Padded(" quillo-keys: press keys or use the mouse; Esc twice in a row ends."), kTitleAttr);
    quillo::WriteAt(context_, 2, 1, std::string(quillo::kScreenCols, '\xC4'), kLogAttr);
  }

  void Add(const std::string& line) {
    lines_.push_back(line);
    // Keeps as many lines as there are rows left: on a 25-row screen 25 - 3 + 1 = 23, filling rows
    // 3 to 25.
    if (static_cast<int>(lines_.size()) > quillo::kScreenRows - kFirstLogRow + 1) lines_.pop_front();
    int row = kFirstLogRow;
    // The whole log is written again because dropping the oldest line moves the others up one row.
    for (const auto& l : lines_) quillo::WriteAt(context_, row++, 1, Padded(l), kLogAttr);
  }

 private:
  quillo::ScreenContext& context_;
  std::deque<std::string> lines_;
};

int RunKeys(quillo::Platform& platform) {
  quillo::ScreenContext context;
  if (!quillo::InitScreenContext(context, platform)) return 2;
  KeyLog log(context);
  log.DrawFrame();
  quillo::ShowMouse(context);

  std::string keyString;
  bool lastWasEsc = false;
  std::string lastMouse;  // a held button is reported again and again
  for (;;) {
    quillo::GetKeyOrMouse(context, keyString);
    // An empty keyString means no key came; scanCode and charCode then hold the mouse column and
    // row.
    if (!keyString.empty()) {
      log.Add("key scan " + std::to_string(context.scanCode) + " char " + std::to_string(context.charCode) +
              " shift " + std::to_string(context.shiftState));
      // A button still held after a key is logged afresh, and that new line also resets
      // lastWasEsc.
      lastMouse.clear();
      const bool esc = quillo::KeyPressed(context) == quillo::kKeyEsc;
      // Tested after log.Add, so the second Esc still gets its line.
      if (esc && lastWasEsc) break;
      lastWasEsc = esc;
    } else if (context.leftButton || context.rightButton) {
      std::string line = "mouse row " + std::to_string(context.charCode) + " col " +
                         std::to_string(context.scanCode) + " left " + std::to_string(context.leftButton) +
                         " right " + std::to_string(context.rightButton);
      if (line != lastMouse) {
        log.Add(line);
        lastMouse = line;
        lastWasEsc = false;
      }
    } else {
      // With no button down the last line is forgotten, so a second click on the same cell is
      // logged again. lastWasEsc stays as it is: such a report between two Escs does not part
      // them.
      lastMouse.clear();
    }
  }
  quillo::HideMouse(context);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  quillo::UseExactStandardOutput();
  int answered = quillo::AnswerInfoOptions(argc, argv, "quillo-keys", kUsage);
  if (answered >= 0) return answered;
  const int refused = quillo::RefuseOptions(argc, argv, "quillo-keys", kUsage);
  if (refused >= 0) return refused;
  std::string error;
  auto platform = quillo::CreatePlatform(argc, argv, error);
  if (!platform) {
    std::fprintf(stderr, "quillo-keys: %s\n", error.c_str());
    return 2;
  }
  // The status is held so that Shutdown runs whether RunKeys failed with 2 or ended with 0.
  int status = RunKeys(*platform);
  platform->Shutdown();
  return status;
}
