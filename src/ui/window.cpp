// Framed windows: status and progress windows, messages that wait for one
// key, and numbered menus with hot characters, arrows and the mouse.
#include <algorithm>

#include "base/ascii.h"
#include "ui/ui.h"

namespace quillo {
namespace {

// Checks and draws a framed window, then returns at once, waits for a key or runs a menu, and
// leaves the result in window.choice. RunWindow works out one Geometry from the texts, and both
// the drawing and RunMenu place their rows and columns by it. RunMenu turns keys, hot characters
// and clicks into an item number counted from 1. The screen under the window is not saved here, so
// the window stays visible after the call.
struct FrameChars {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal;
};
// Indexed by window.edge, which RunWindow checks to be 0 to 2 first; entry 0 is a frame of blanks.
constexpr FrameChars kEdges[3] = {
    {32, 32, 32, 32, 32, 32},
    {218, 191, 192, 217, 179, 196},
    {201, 187, 200, 188, 186, 205},
};

// A window used wrongly is a fault of the program, not of the user: say so
// where the cursor stands and end at once.
[[noreturn]] void Fail(ScreenContext& context, const char* what) {
  PrintLine(context, std::string("Error: Windows - ") + what);
  EndProgram(*context.platform, 2);
}

// Fills with blanks, or cuts, to exactly width, so that a highlighted line is coloured over its
// full length.
std::string Padded(const std::string& line, int width) {
  std::string text = line;
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

// One character per line, in line order: the first character of the line
// (leading spaces dropped, upper-cased) that no earlier line has taken.
std::string HotCharacters(ScreenContext& context, const std::vector<std::string>& lines) {
  std::string hot;
  // The lines "Open", "Options" and "Print" give "OPR": the second finds O taken and the third
  // finds P taken. The place in the result is the item number less one, which RunMenu relies on.
  for (const std::string& line : lines) {
    // A blank or empty line starts at its own end, so the loop finds nothing and the program ends
    // through Fail.
    const size_t start = std::min(line.find_first_not_of(' '), line.size());
    bool found = false;
    for (size_t i = start; i < line.size(); ++i) {
      const char c = AsciiUpper(line[i]);
      if (hot.find(c) == std::string::npos) {
        hot.push_back(c);
        found = true;
        break;
      }
    }
    if (!found) Fail(context, "No unique character");
  }
  return hot;
}

struct Geometry {
  int top, left, bottom, right, width, n;
};

int RunMenu(const WindowSpec& window, const std::vector<std::string>& lines, const Geometry& g,
            ScreenContext& context) {
  const std::string hot = HotCharacters(context, lines);
  const uint8_t textAttr = ColourAttr(window.textFg, window.textBg);
  const uint8_t selectAttr = ColourAttr(window.selectFg, window.selectBg);
  auto drawItem = [&](int item, uint8_t attr) {
    // The pointer is shown again only if it was visible before, so drawing an item does not change
    // its state.
    const bool shown = IsMouseShown(context);
    HideMouse(context);
    WriteAt(context, g.top + item, g.left + 2, Padded(lines[item - 1], g.width), attr);
    if (shown) ShowMouse(context);
  };

  // A choice within the list is the item highlighted at the start; any other value starts at the
  // first.
  int current = window.choice >= 1 && window.choice <= g.n ? window.choice : 1;
  context.rectTop = static_cast<int16_t>(g.top + 1);
  context.rectBottom = static_cast<int16_t>(g.top + g.n);
  context.rectLeft = static_cast<int16_t>(g.left + 1);
  context.rectRight = static_cast<int16_t>(g.left + g.width);
  ConfineMouse(context);
  ShowMouse(context);
  drawItem(current, selectAttr);

  std::string key;
  for (;;) {
    GetKeyOrMouse(context, key);
    const int previous = current;
    bool chosen = false;
    // An empty string means no key was read, so the mouse is looked at; a leading zero character
    // marks a key without a typed character, such as an arrow.
    if (key.empty()) {
      if (!context.leftButton) continue;  // nothing, or the right button alone
      const int row = context.charCode, col = context.scanCode;
      if (row < g.top + 1 || row > g.top + g.n || col < g.left + 1 || col > g.left + g.width) continue;
      // The first item is on the row below the top border, so with top 5 a click on row 7 chooses
      // item 2.
      current = row - g.top;
      chosen = true;
    } else if (key[0] == '\0') {
      const int pressed = KeyPressed(context);
      if (pressed == kKeyUp && current > 1) --current;
      if (pressed == kKeyDown && current < g.n) ++current;
    } else {
      const char c = AsciiUpper(key[0]);
      // Leaves with -1, which no item number can equal; RunWindow passes it on as the choice.
      if (c == kKeyEsc) return -1;
      if (c == kKeyEnter) {
        chosen = true;
      } else {
        const size_t at = hot.find(c);
        if (at != std::string::npos) {
          current = static_cast<int>(at) + 1;
          chosen = true;
        }
      }
    }
    // Done before the return below, so an item picked by click or hot character is seen
    // highlighted.
    if (current != previous) {
      drawItem(previous, textAttr);
      drawItem(current, selectAttr);
    }
    if (chosen) return current;
  }
}

}  // namespace

void RunWindow(WindowSpec& window, const std::vector<std::string>& lines, const std::string& title,
               const std::string& prompt, ScreenContext& context) {
  const int cursorRow = CursorRow(context), cursorCol = CursorCol(context);

  if (lines.empty()) Fail(context, "text array dimensioned incorrectly");
  Geometry g{};
  g.n = static_cast<int>(lines.size());
  size_t width = std::max(title.size(), prompt.size());
  for (const std::string& line : lines) width = std::max(width, line.size());
  // The cap keeps the sums below small; a width of 1000 still fails the screen check.
  g.width = static_cast<int>(std::min<size_t>(width, 1000));
  g.top = window.top;
  g.left = window.left;
  // Across, the frame adds a border and a blank on each side. Top 5, left 10, four lines and width
  // 20 give bottom 10 and right 33, with the text in columns 12 to 31.
  g.bottom = g.top + g.n + 1;
  g.right = g.left + g.width + 3;
  if (g.top < 1 || g.left < 1 || g.bottom > kScreenRows || g.right > kScreenCols)
    Fail(context, "part of window is off screen");
  if (window.edge < 0 || window.edge > 2) Fail(context, "Edge line type incorrect");

  SetCursorVisible(context, false);
  HideMouse(context);
  const FrameChars& f = kEdges[window.edge];
  const uint8_t edgeAttr = ColourAttr(window.edgeFg, window.edgeBg);
  const uint8_t textAttr = ColourAttr(window.textFg, window.textBg);
  const std::string horizontal(static_cast<size_t>(g.width + 2), static_cast<char>(f.horizontal));
  WriteAt(context, g.top, g.left,
          std::string(1, static_cast<char>(f.topLeft)) + horizontal + static_cast<char>(f.topRight), edgeAttr);
  for (int i = 1; i <= g.n; ++i) {
    const int row = g.top + i;
    WriteAt(context, row, g.left, std::string(1, static_cast<char>(f.vertical)), edgeAttr);
    WriteAt(context, row, g.left + 1, " " + Padded(lines[i - 1], g.width) + " ", textAttr);
    WriteAt(context, row, g.right, std::string(1, static_cast<char>(f.vertical)), edgeAttr);
  }
  WriteAt(context, g.bottom, g.left,
          std::string(1, static_cast<char>(f.bottomLeft)) + horizontal + static_cast<char>(f.bottomRight),
          edgeAttr);
  // Centres a text over the border: left 10 and right 33 give 44, so a title of 6 characters
  // starts at column 19 and ends at 24. An odd remainder leans to the left.
  const int span = g.left + g.right + 1;
  if (!title.empty())
    WriteAt(context, g.top, (span - static_cast<int>(title.size())) / 2, title,
            ColourAttr(window.titleFg, window.titleBg));
  if (!prompt.empty())
    WriteAt(context, g.bottom, (span - static_cast<int>(prompt.size())) / 2, prompt,
            ColourAttr(window.promptFg, window.promptBg));

  // Kind 1 stores the code of the key, and kind 2 the item or -1. Any other kind returns without
  // waiting, as a status window needs.
  if (window.kind == 1) {
    int code = 0;
    while ((code = PollKey(context)) == 0) {
    }
    window.choice = static_cast<int16_t>(code);
  } else if (window.kind == 2) {
    window.choice = static_cast<int16_t>(RunMenu(window, lines, g, context));
  } else {
    window.choice = 0;
  }

  Locate(context, cursorRow, cursorCol);
  // Gives the mouse the whole screen again after RunMenu confined it. The caller's own rectangle
  // is not kept, for any kind of window.
  context.rectTop = 1;
  context.rectLeft = 1;
  context.rectBottom = kScreenRows;
  context.rectRight = kScreenCols;
  ConfineMouse(context);
  // Reads the mouse only: a key typed ahead stays for the next screen.
  WaitMouseRelease(context);
  HideMouse(context);
}

}  // namespace quillo
