/*
 * Checks the platform core from four sides: which screen rows need redrawing, how memory budgets
 * are charged and given back, how termination signals are held, and how CreatePlatform turns
 * arguments and environment variables into a platform. The budgets and the platform choice are
 * read from the environment, so those tests set their variables through an EnvGuard before
 * creating the object under test. The guard puts the old values back when it goes out of scope,
 * which keeps one test's settings from reaching the next.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/backends.h"
#include "support/test_support.h"

namespace quillo {
namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  // Passing nullopt removes the variable, while an empty string sets it to nothing; the tests
  // treat these as different inputs. The old value is saved at the first Set of a name only, so a
  // second Set in the same test cannot replace what the destructor will restore.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      // The value is copied because a later setenv or unsetenv may invalidate the pointer getenv
      // returned.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  // Runs even when a failed ASSERT leaves the test early. A variable that was not set before is
  // removed again, not left empty.
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(ScreenBuffer, OnlyChangedRowsBecomeDirty) {
  ScreenBuffer screen;
  for (int row = 0; row < kScreenRows; ++row) {
    EXPECT_TRUE(screen.RowDirty(row));  // never shown yet
    screen.MarkClean(row);
  }
  screen.Put(3, 79, Cell{'A', 0x1F});
  screen.Put(5, 0, Cell{' ', 7});  // what was there already
  screen.Put(25, 0, Cell{'X', 7});  // off the screen: ignored
  screen.Put(0, -1, Cell{'X', 7});
  for (int row = 0; row < kScreenRows; ++row) EXPECT_EQ(screen.RowDirty(row), row == 3) << row;
  EXPECT_EQ(screen.At(3, 79), (Cell{'A', 0x1F}));

  screen.MarkClean(3);
  // The new attribute differs from that of every cell, so all rows turn dirty, row 3 included
  // although it was just marked clean.
  screen.Clear(0x30);
  EXPECT_EQ(screen.At(3, 79), (Cell{' ', 0x30}));
  for (int row = 0; row < kScreenRows; ++row) EXPECT_TRUE(screen.RowDirty(row));
}

TEST(BudgetMemory, EachPlacementHasItsOwnBudget) {
  EnvGuard env;
  // Two kilobytes are 2048 bytes: after 1500 are taken, 600 more would make 2100 and must fail,
  // while 548 fills the budget exactly.
  env.Set("QUILLO_CONV_KB", "2");
  env.Set("QUILLO_EMS_KB", "0");
  auto memory = CreateBudgetMemory();
  EXPECT_EQ(memory->Allocate(Placement::kExpanded, 1), nullptr);
  uint8_t* a = memory->Allocate(Placement::kConventional, 1500);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], 0);
  // Dirties the last byte, so the zero check on the block taken again would notice old contents.
  a[1499] = 1;
  EXPECT_EQ(memory->Allocate(Placement::kConventional, 600), nullptr);
  uint8_t* b = memory->Allocate(Placement::kConventional, 548);
  ASSERT_NE(b, nullptr);
  memory->Release(Placement::kConventional, a, 1500);
  // A block taken again comes zeroed too: stores rely on it.
  uint8_t* again = memory->Allocate(Placement::kConventional, 1500);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[1499], 0);
  // Releasing what was never handed out gives nothing back.
  uint8_t stray[4];
  // The budget is full here, so even a single byte crediting this release would let the next
  // Allocate succeed.
  memory->Release(Placement::kConventional, stray, 4);
  EXPECT_EQ(memory->Allocate(Placement::kConventional, 1), nullptr);
}

// Blocks as large as a big name store are mapped on their own: each must be
// zeroed and usable to its last byte, given back whole, and taken again
// zeroed, at sizes around the two-megabyte pages they are mapped in.
TEST(BudgetMemory, LargeBlocksAreZeroedUsableAndGivenBack) {
  EnvGuard env;
  env.Set("QUILLO_EMS_KB", "8192");
  auto memory = CreateBudgetMemory();
  for (size_t bytes : {size_t{2} << 20, (size_t{2} << 20) + 1, size_t{2490330}, (size_t{4} << 20) - 7}) {
    // The second round follows a release of a block filled with 0xA5, so contents left from the
    // first would show.
    for (int round = 0; round < 2; ++round) {
      uint8_t* block = memory->Allocate(Placement::kExpanded, bytes);
      ASSERT_NE(block, nullptr) << bytes;
      size_t nonZero = 0;
      // A stride just below 4096 touches each 4 KB page without reading the same offset in all of
      // them; the last byte is checked separately below.
      for (size_t i = 0; i < bytes; i += 4093) nonZero += block[i] != 0;
      EXPECT_EQ(nonZero + block[bytes - 1], 0u) << bytes;
      std::memset(block, 0xA5, bytes);
      // The budget counts the block while it is held.
      EXPECT_EQ(memory->Allocate(Placement::kExpanded, (size_t{8} << 20) - bytes + 1), nullptr) << bytes;
      memory->Release(Placement::kExpanded, block, bytes);
    }
  }
  // The whole budget fits in one block only if each release above gave back its full size.
  EXPECT_NE(memory->Allocate(Placement::kExpanded, size_t{8} << 20), nullptr);
}

TEST(BudgetMemory, DefaultsHoldForMissingOrBadSettings) {
  // A number with trailing text such as "12x" must be rejected whole, not read as 12. The one-byte
  // requests that follow show the defaults are exactly 320 KB and 16384 KB, not merely at least
  // that.
  for (const char* value : {"", "abc", "-5", "12x"}) {
    EnvGuard env;
    env.Set("QUILLO_CONV_KB", std::string(value));
    env.Set("QUILLO_EMS_KB", std::nullopt);
    auto memory = CreateBudgetMemory();
    EXPECT_NE(memory->Allocate(Placement::kConventional, 320 * 1024), nullptr) << value;
    EXPECT_EQ(memory->Allocate(Placement::kConventional, 1), nullptr) << value;
    EXPECT_NE(memory->Allocate(Placement::kExpanded, 16384 * 1024), nullptr) << value;
    EXPECT_EQ(memory->Allocate(Placement::kExpanded, 1), nullptr) << value;
  }
}

// A volatile sig_atomic_t is a type that a signal handler may write while the code it interrupts
// reads it.
volatile std::sig_atomic_t gSignalsSeen = 0;
void CountSignal(int) { gSignalsSeen = gSignalsSeen + 1; }

TEST(HoldSignals, TerminationSignalsWaitUntilReleased) {
  auto p = test::MakeHeadless("");
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    gSignalsSeen = 0;
    auto old = std::signal(signal, CountSignal);
    // The handler is installed before the raise, since the default action of these signals would
    // end the test process. A held signal stays pending, and must be delivered by the time
    // HoldSignals(false) returns.
    p->HoldSignals(true);
    std::raise(signal);
    EXPECT_EQ(gSignalsSeen, 0) << signal;
    p->HoldSignals(false);
    EXPECT_EQ(gSignalsSeen, 1) << signal;
    std::signal(signal, old);
  }
}

class CreatePlatformTest : public testing::Test {
 protected:
  // Clears settings of the shell that runs the tests, so each test sees just the variables it sets
  // itself.
  void SetUp() override {
    for (const char* name : {"QUILLO_DISPLAY", "QUILLO_INPUT", "QUILLO_SNAPSHOT", "QUILLO_SOUND_LOG", "QUILLO_MOUSE",
                             "NO_COLOR"})
      env.Set(name, std::nullopt);
  }
  // Builds argv as main receives it, with a closing null pointer that argc does not count. The
  // strings and the pointers to them live only until this call returns.
  std::unique_ptr<Platform> Create(std::vector<std::string> args, std::string& error) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return CreatePlatform(static_cast<int>(args.size()), argv.data(), error);
  }
  EnvGuard env;
  test::TempDir dir;
};

TEST_F(CreatePlatformTest, HeadlessFromTheEnvironment) {
  test::WriteFileBytes(dir.File("script"), "key a\n");
  env.Set("QUILLO_DISPLAY", "headless");
  env.Set("QUILLO_INPUT", dir.File("script"));
  env.Set("QUILLO_SNAPSHOT", dir.File("snaps"));
  env.Set("QUILLO_MOUSE", "0");
  env.Set("NO_COLOR", "1");
  std::string error;
  auto p = Create({"quillo", "C:\\PAF\\", "extra"}, error);
  ASSERT_TRUE(p) << error;
  // The tail leaves out the program name and joins the remaining arguments with one space.
  EXPECT_EQ(p->CommandTail(), "C:\\PAF\\ extra");
  EXPECT_EQ(p->MouseButtons(), 0);
  EXPECT_EQ(p->Video().mode, 7);
  KeyEvent key;
  EXPECT_TRUE(p->PeekKey(key));
  EXPECT_EQ(key.ch, 'a');
  // The snapshot file is read only after Shutdown, when it must hold one snapshot.
  p->Shutdown();
  EXPECT_EQ(test::ParseSnapshots(test::ReadFileBytes(dir.File("snaps"))).size(), 1u);
}

TEST_F(CreatePlatformTest, EmptyNoColorMeansColourAndNoArgumentsAnEmptyTail) {
  test::WriteFileBytes(dir.File("script"), "");
  env.Set("QUILLO_DISPLAY", "headless");
  env.Set("QUILLO_INPUT", dir.File("script"));
  env.Set("NO_COLOR", "");
  std::string error;
  auto p = Create({"quillo"}, error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->CommandTail(), "");
  EXPECT_EQ(p->Video().mode, 3);
  EXPECT_EQ(p->MouseButtons(), 2);
}

TEST_F(CreatePlatformTest, ProblemsWithTheScriptAreErrors) {
  test::WriteFileBytes(dir.File("bad"), "key a\nkey Nope\n");
  struct Case {
    std::optional<std::string> display;
    std::optional<std::string> input;
    const char* says;
  } cases[] = {
      {"headless", std::nullopt, "QUILLO_INPUT"},
      {"headless", dir.File("missing"), "missing"},
      {"headless", dir.File("bad"), "line 2"},
      {"sideways", dir.File("bad"), "QUILLO_DISPLAY"},
  };
  for (const Case& c : cases) {
    env.Set("QUILLO_DISPLAY", c.display);
    env.Set("QUILLO_INPUT", c.input);
    // A fresh string for each case, so a message from an earlier one cannot satisfy the search.
    std::string error;
    EXPECT_EQ(Create({"quillo"}, error), nullptr) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace quillo
