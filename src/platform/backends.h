// Internal to the platform layer: the pieces the two backends share and the
// terminal backend's constructor, for the one factory that chooses.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace quillo {

std::unique_ptr<DosFiles> CreateHostFiles();
// Budgets from QUILLO_EMS_KB and QUILLO_CONV_KB.
std::unique_ptr<Memory> CreateBudgetMemory();
// nullptr and `error` set when no usable terminal is there.
std::unique_ptr<Platform> CreateTerminalPlatform(const std::string& commandTail, std::string& error);

}  // namespace quillo
