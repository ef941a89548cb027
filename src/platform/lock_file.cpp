// The text of QUILLO.LCK; how the file is held is in the host file calls.
#include "platform/lock_file.h"

namespace quillo {

std::string LockFileText(const std::string& computer, long process) {
  std::string name;
  for (char c : computer) name += (c >= 0x20 && c < 0x7F) ? c : '?';
  return "Quillomatic lock 1\r\nheld by process " + std::to_string(process) + " on " + name + "\r\n";
}

}  // namespace quillo
