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

// The headless backend; a bad script gives nullptr and `error` names the
// line ("input script line 3: unknown key name \"Alt+Foo\"").
std::unique_ptr<Platform> CreateHeadlessPlatform(const HeadlessOptions& options, std::string& error);

// Blocks (true) or unblocks SIGINT, SIGTERM, SIGHUP and SIGQUIT for HoldSignals;
// signals that arrived meanwhile are delivered on unblocking.
void HoldTerminationSignals(bool hold);

}  // namespace quillo
