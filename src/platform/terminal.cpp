// Placeholder until the terminal backend lands.
#include "platform/backends.h"

namespace quillo {

std::unique_ptr<Platform> CreateTerminalPlatform(const std::string&, std::string& error) {
  error = "the terminal display is not built yet; set QUILLO_DISPLAY=headless";
  return nullptr;
}

}  // namespace quillo
