// The one place that chooses the backend, at start-up, from the environment.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/backends.h"

namespace quillo {
namespace {

// An unset variable and an empty one both give "", so QUILLO_DISPLAY set to nothing still picks
// the terminal.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the input script " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  // An empty script sets the fail bit of `content`, not the bad bit of `in`, so it passes as an
  // empty text.
  if (in.bad()) {
    error = "cannot read the input script " + path;
    return false;
  }
  text = content.str();
  return true;
}

}  // namespace

std::unique_ptr<Platform> CreatePlatform(int argc, char** argv, std::string& error) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    // No blank goes before the first argument: "a" and "b" give "a b", and no arguments give an
    // empty tail.
    if (i > 1) tail += ' ';
    tail += argv[i];
  }

  std::string display = Env("QUILLO_DISPLAY");
  if (display.empty() || display == "terminal") return CreateTerminalPlatform(tail, error);
  if (display != "headless") {
    error = "QUILLO_DISPLAY must be \"headless\" or \"terminal\", not \"" + display + "\"";
    return nullptr;
  }

  HeadlessOptions options;
  options.commandTail = tail;
  std::string input = Env("QUILLO_INPUT");
  if (input.empty()) {
    error = "QUILLO_DISPLAY=headless needs QUILLO_INPUT, the file of the input script";
    return nullptr;
  }
  if (!ReadWholeFile(input, options.script, error)) return nullptr;
  options.snapshotPath = Env("QUILLO_SNAPSHOT");
  options.soundLogPath = Env("QUILLO_SOUND_LOG");
  std::string mouse = Env("QUILLO_MOUSE");
  // Other values, or none, keep the default of HeadlessOptions, 2 buttons; "3" gives '3' - '0' =
  // 3.
  if (mouse == "0") options.mouseButtons = 0;
  else if (mouse == "1" || mouse == "3") options.mouseButtons = mouse[0] - '0';
  // Whatever non-empty value NO_COLOR has counts, even "0".
  options.monochrome = !Env("NO_COLOR").empty();
  return CreateHeadlessPlatform(options, error);
}

void EndProgram(Platform& platform, int status) {
  // std::exit does not destroy the callers' local objects, so a destructor there cannot be relied
  // on to restore the terminal.
  platform.Shutdown();
  std::exit(status);
}

}  // namespace quillo
