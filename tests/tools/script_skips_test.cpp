// A script test that cannot run on this machine (no tmux, no clang) ends
// with the status ctest is told means "skipped", so a test reported passed
// is always one that ran.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/test_support.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::TempDir;

constexpr int kSkipStatus = 77;

TEST(ScriptTests, ThatCannotRunEndWithTheSkipStatusCtestKnows) {
  // A PATH with only what the scripts use before they look for their tools.
  TempDir bare("quillo-bare-path");
  for (const char* tool : {"bash", "dirname", "mktemp", "rm", "cat"}) {
    for (const char* dir : {"/usr/bin", "/bin"}) {
      const fs::path found = fs::path(dir) / tool;
      if (fs::exists(found)) {
        fs::create_symlink(found, bare.Path() / tool);
        break;
      }
    }
  }
  const std::string ctestFile = test::ReadFileBytes(test::BinaryDir() + "/CTestTestfile.cmake");
  for (const char* script : {"fuzz/fuzz_seeds_test", "platform/terminal_keys_test", "platform/terminal_screen_test",
                             "platform/terminal_signals_test", "run/terminal_run_test"}) {
    SCOPED_TRACE(script);
    const ProcessResult run =
        test::RunProgram(bare.File("bash"), {test::SourceDir() + "/tests/" + script + ".sh", test::BinaryDir()},
                         {{"PATH", bare.Path().string()}});
    EXPECT_EQ(run.status, kSkipStatus) << run.out << run.err;
    EXPECT_NE(run.out.find("skipped"), std::string::npos) << run.out;
    const std::string name = fs::path(script).filename().string();
    EXPECT_TRUE(std::regex_search(ctestFile, std::regex("set_tests_properties\\(\\[=\\[" + name +
                                                        "\\]=\\] PROPERTIES .*SKIP_RETURN_CODE \"" +
                                                        std::to_string(kSkipStatus) + "\"")))
        << "ctest does not know " << name << "'s skip status";
  }
}

}  // namespace
}  // namespace quillo
