#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/backends.h"
#include "platform/signals_win.h"

namespace quillo {
namespace {

// What a console program killed by Ctrl+C or Ctrl+Break ends with.
constexpr UINT kControlExitCode = 0xC000013A;
// Windows ends a process a few seconds after the window is closed, held or
// not; the hold gives way a little before that, so the console is still
// given back.
constexpr auto kCloseGrace = std::chrono::milliseconds(4000);

std::mutex gMutex;
std::condition_variable gReleased;
bool gHeld = false;
bool gInstalled = false;
void (*gRestore)() = nullptr;

BOOL WINAPI OnControl(DWORD type) {
  {
    std::unique_lock<std::mutex> lock(gMutex);
    auto released = [] { return !gHeld; };
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT)
      gReleased.wait(lock, released);
    else
      gReleased.wait_for(lock, kCloseGrace, released);
  }
  if (gRestore) gRestore();
  ExitProcess(kControlExitCode);
  return TRUE;
}

void InstallLocked() {
  if (gInstalled) return;
  SetConsoleCtrlHandler(OnControl, TRUE);
  gInstalled = true;
}

}  // namespace

void SetConsoleRestore(void (*restore)()) {
  std::lock_guard<std::mutex> lock(gMutex);
  InstallLocked();
  gRestore = restore;
}

void HoldTerminationSignals(bool hold) {
  std::lock_guard<std::mutex> lock(gMutex);
  InstallLocked();
  gHeld = hold;
  // An event that came meanwhile waits in its handler and goes on now.
  if (!hold) gReleased.notify_all();
}

}  // namespace quillo
