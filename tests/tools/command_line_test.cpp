// Every program refuses an argument that starts with '-' and is none of
// its options, before it shows a screen or touches a directory: a usage
// line on standard error and status 2, so a mistyped option is never taken
// for the directory to work on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::RunProgram;
using test::TempDir;

TEST(CommandLine, AnUnknownOptionIsRefusedWithAUsageLineBeforeAnything) {
  const char* const programs[] = {"quillo", "quillo-keys", "quillo-check", "quillo-report", "quillo-restore",
                                  "paf-sample"};
  const std::vector<std::vector<std::string>> mistakes = {{"--bogus", "DIR"}, {"-x", "DIR"}, {"DIR", "--bogus"}};
  for (const char* program : programs) {
    for (const std::vector<std::string>& mistake : mistakes) {
      TempDir dir("quillo-options"), scratch("quillo-options-run");
      test::WriteDatabase(dir.Path().string(), {"NAME", "Adams"}, {{{2}}}, {});
      std::vector<std::string> args;
      for (const std::string& arg : mistake) args.push_back(arg == "DIR" ? dir.Path().string() : arg);
      SCOPED_TRACE(std::string(program) + " " + mistake[0] + " " + mistake[1]);
      test::WriteFileBytes(scratch.File("script"), "key F1\nkey 0\nkey Esc\n");
      // Were the program to start, headless, it would run on the directory.
      const ProcessResult result =
          RunProgram(program, args,
                     {{"QUILLO_DISPLAY", "headless"}, {"QUILLO_INPUT", scratch.File("script")},
                      {"QUILLO_SNAPSHOT", scratch.File("snaps")}});
      EXPECT_EQ(result.status, 2) << result.out << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find("usage: " + std::string(program)), std::string::npos) << result.err;
      EXPECT_FALSE(fs::exists(scratch.File("snaps"))) << "a screen was shown";
      EXPECT_FALSE(fs::exists(dir.Path() / "NAME2.OLD")) << "the directory was worked on";
    }
  }
}

}  // namespace
}  // namespace quillo
