#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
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
