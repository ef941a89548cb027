// The run driver (being connected to the phases).
#include <cstdio>
#include <cstring>

#include "run/run.h"

namespace quillo {
namespace {
constexpr const char* kVersion = "7.0";
}  // namespace

int RunQuillo(Platform& platform) {
  // The phases are being connected; until then the run ends at once.
  (void)platform;
  return kExitFailed;
}

int AnswerInfoOptions(int argc, char** argv, const char* program, const char* usage) {
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, kVersion);
    return 0;
  }
  return -1;
}

}  // namespace quillo
