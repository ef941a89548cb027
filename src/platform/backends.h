// Internal to the platform layer: the pieces the two backends share and the
// terminal backend's constructor, for the one factory that chooses.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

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

// The BIOS clock's rate, ticks a second.
inline constexpr double kBiosTicksPerSecond = 1193182.0 / 65536.0;

// What the terminal and the Windows console backends have alike: the host's
// files and memory, the display kind, the switch for sound and the PC clock.
// A backend sets monochrome_ and soundOn_ as it starts, active_ while it owns
// the screen, and calls StartClock once its screen is up.
class InteractiveBackend : public Platform {
 public:
  VideoInfo Video() const override {
    VideoInfo info;
    if (monochrome_) {
      info.mode = 7;
      info.segment = 0xB000;
    }
    return info;
  }
  // A tone would hold the program for its length, and neither a terminal
  // nor a console has one to time: one bell, and no waiting.
  void Sound(const std::vector<Note>& notes) override {
    if (active_ && soundOn_ && !notes.empty()) Bell();
  }
  // BIOS clock ticks since the start.
  uint32_t Ticks() override { return static_cast<uint32_t>(Elapsed() * kBiosTicksPerSecond); }
  double SecondsOfDay() override { return dayStartSeconds_ + Elapsed(); }
  DosFiles& Files() override { return *files_; }
  Memory& Mem() override { return *memory_; }

 protected:
  using Clock = std::chrono::steady_clock;
  virtual void Bell() = 0;
  // `secondsOfDay`: the local time of day, in seconds, as the clock starts.
  void StartClock(double secondsOfDay) {
    dayStartSeconds_ = secondsOfDay;
    start_ = Clock::now();
  }
  double Elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  std::unique_ptr<DosFiles> files_ = CreateHostFiles();
  std::unique_ptr<Memory> memory_ = CreateBudgetMemory();
  bool active_ = false;
  bool monochrome_ = false;
  bool soundOn_ = true;

 private:
  Clock::time_point start_ = Clock::now();
  double dayStartSeconds_ = 0;
};

// Blocks (true) or unblocks SIGINT, SIGTERM, SIGHUP and SIGQUIT for HoldSignals;
// signals that arrived meanwhile are delivered on unblocking.
void HoldTerminationSignals(bool hold);

}  // namespace quillo
