/*
 * Answers the information options and refuses the others before a platform is created, then runs
 * the program on that platform and returns its status, or the failure status when no platform
 * could be made.
 */
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "run/run.h"

namespace {
constexpr const char* kUsage =
    "usage: quillo [DIRECTORY]\n"
    "Cleans up the name table of the PAF 2 database in DIRECTORY (the directory of\n"
    "NAME2.DAT, INDIV2.DAT and MARR2.DAT); without one, a menu asks for it.\n"
    "Work on a copy of your data, or make a backup first.\n";
}

int main(int argc, char** argv) {
  quillo::UseExactStandardOutput();
  int answered = quillo::AnswerInfoOptions(argc, argv, "quillo", kUsage);
  // Zero is an answer too; only a negative result means that the start goes on.
  if (answered >= 0) return answered;
  const int refused = quillo::RefuseOptions(argc, argv, "quillo", kUsage);
  if (refused >= 0) return refused;
  std::string error;
  auto platform = quillo::CreatePlatform(argc, argv, error);
  if (!platform) {
    std::fprintf(stderr, "quillo: %s\n", error.c_str());
    return quillo::kExitFailed;
  }
  int status = quillo::RunQuillo(*platform);
  platform->Shutdown();
  return status;
}
