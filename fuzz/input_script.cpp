// The headless input script: the input is the script's text. A script that
// is refused must say which line is wrong; one that is taken is played to
// its end by a program that looks at keys, takes them, reads the mouse, the
// shift flags and the clock, and now and then confines the pointer, once
// with a two-button mouse and once with none.
//
// Beyond not crashing: the script ends (it never feeds a program for ever),
// the pointer stays on the screen whatever confinement the program asks for
// (a report is never moved into it), and without a mouse the mouse reads as
// still.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/backends.h"
#include "platform/platform.h"

namespace {

using namespace quillo;
using quillo::fuzz::Fail;

constexpr int kRightmostX = (kScreenCols - 1) * 8;
constexpr int kLowestY = (kScreenRows - 1) * 8;

void Play(const std::string& script, int mouseButtons) {
  HeadlessOptions options;
  options.script = script;
  options.mouseButtons = mouseButtons;
  options.snapshotPath = "/dev/null";
  options.onScriptEnd = [] { throw fuzz::ScriptUsedUp{}; };
  std::string error;
  std::unique_ptr<Platform> platform = CreateHeadlessPlatform(options, error);
  if (!platform) {
    if (error.rfind("input script line ", 0) != 0) Fail("a refused script without its line: " + error);
    return;
  }

  // Every event takes a few looks and the end of the script a few thousand;
  // far more than that means the script never ends.
  const uint64_t limit = 100000 + 1000 * static_cast<uint64_t>(script.size());
  try {
    for (uint64_t step = 0;; ++step) {
      if (step > limit) Fail("the script never ends");
      if (step % 5 == 0) {
        const MouseState mouse = platform->ReadMouse();
        if (mouseButtons == 0 && (mouse.x != 0 || mouse.y != 0 || mouse.buttonBits != 0)) {
          Fail("a mouse moved where there is none");
        }
        if (mouseButtons != 0 && (mouse.x < 0 || mouse.x > kRightmostX || mouse.y < 0 || mouse.y > kLowestY)) {
          Fail("the pointer left the screen");
        }
      } else {
        KeyEvent key;
        if (platform->PeekKey(key)) {
          platform->ShiftFlags();
          platform->TakeKey();
        }
      }
      if (step % 11 == 0) platform->Ticks();
      if (step % 17 == 0) platform->SecondsOfDay();
      if (step % 97 == 0) {
        // Alternately a window of the screen and the whole screen again.
        if (step % 194 == 0)
          platform->ConfinePointer(80, 400, 16, 120);
        else
          platform->ConfinePointer(0, kRightmostX, 0, kLowestY);
      }
    }
  } catch (const fuzz::ScriptUsedUp&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  Play(script, 2);
  Play(script, 0);
  return 0;
}
