// The screens the phases share, drawn in the test process.
#include <gtest/gtest.h>

#include "phase/phase.h"
#include "support/test_support.h"

namespace quillo::test {
namespace {

// Row and col count from 1 as on the screen, while At counts from 0, so row 24, column 1 is read
// from cell (23, 0). Narrowing each cell to char lets codes above 127 compare equal to escapes
// such as '\xDF'.
std::string Row(Platform& platform, int row, int col, int length) {
  std::string text;
  for (int c = col; c < col + length; ++c) text += static_cast<char>(platform.Screen().At(row - 1, c - 1).ch);
  return text;
}

TEST(ProgressRows, ThreeRecordsShowThirdsOfTheBar) {
  auto platform = MakeHeadless("");
  RunState run(*platform);
  ASSERT_TRUE(InitScreenContext(run.screen, *platform));
  ShowProgressScale(run);
  EXPECT_EQ(Row(*platform, 24, 1, 56), "   %  1                       50                     100");
  // Both figures round down: record 2 of 3 is 66.7 percent and 33.3 of 50 blocks, so 66 and 33 are
  // wanted.
  const struct {
    int i, percent, blocks;
  } cases[] = {{1, 33, 16}, {2, 66, 33}, {3, 100, 50}};
  for (const auto& c : cases) {
    ShowProgress(run, c.i, 3);
    char number[8];
    // The number field takes six characters, so the bar starts at index 6 and the cell at 6 +
    // blocks is the first one past it.
    std::snprintf(number, sizeof number, "%5d ", c.percent);
    std::string expected = std::string(number) + std::string(c.blocks, '\xDF');
    EXPECT_EQ(Row(*platform, 25, 1, static_cast<int>(expected.size())), expected) << c.i;
    EXPECT_EQ(platform->Screen().At(24, 6 + c.blocks).ch, ' ') << "bar ends after " << c.blocks;
  }
}

TEST(ProgressRows, TheLastRecordEndsUnderTheHundred) {
  auto platform = MakeHeadless("");
  RunState run(*platform);
  ASSERT_TRUE(InitScreenContext(run.screen, *platform));
  ShowProgressScale(run);
  // 40000 does not fit a signed 16-bit integer, and neither does its product with 100.
  ShowProgress(run, 40000, 40000);
  EXPECT_EQ(platform->Screen().At(23, 55).ch, '0');   // last digit of "100" in column 56
  EXPECT_EQ(platform->Screen().At(24, 55).ch, 0xDF);  // the 50th block in column 56
  ShowProgress(run, 20000, 40000);
  EXPECT_EQ(Row(*platform, 25, 1, 6), "   50 ");
}

TEST(PhaseWindow, StandsCentredOnRowsTwentyOneToTwentyThree) {
  auto platform = MakeHeadless("");
  RunState run(*platform);
  ASSERT_TRUE(InitScreenContext(run.screen, *platform));
  FillWindowSpecs(run);
  BeginPhase(run, "Gathering information");  // 21 characters: left = 38 - 10
  // Index 27 is column 28, the left border; the text starts two columns further right, in column
  // 30.
  EXPECT_EQ(platform->Screen().At(20, 27).ch, 218);
  EXPECT_EQ(Row(*platform, 22, 30, 21), "Gathering information");
  EXPECT_EQ(platform->Screen().At(22, 27).ch, 192);
  EXPECT_EQ(platform->Screen().At(0, 0).ch, 178) << "over a fresh title screen";
}

}  // namespace
}  // namespace quillo::test
