// A headless platform with an initialised screen context, and small readers
// of the screen for the user-interface tests.
#pragma once

#include <memory>
#include <string>

#include "support/test_support.h"
#include "ui/ui.h"

namespace quillo::test {

struct UiFixture {
  explicit UiFixture(const std::string& script = "", int mouseButtons = 2, bool monochrome = false)
      : platform(MakeHeadless(script, mouseButtons, monochrome)) {
    InitScreenContext(context, *platform);
  }

  // The characters of a row from a column, as bytes.
  std::string Text(int row, int col, int length) const {
    std::string text;
    for (int c = col; c < col + length; ++c) text.push_back(static_cast<char>(CharAt(context, row, c)));
    return text;
  }

  void Fill(uint8_t ch, uint8_t attr) {
    for (int r = 1; r <= kScreenRows; ++r) WriteAt(context, r, 1, std::string(kScreenCols, static_cast<char>(ch)), attr);
  }

  std::unique_ptr<Platform> platform;
  ScreenContext context;
};

}  // namespace quillo::test
