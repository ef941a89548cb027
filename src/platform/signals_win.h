// Console control events on Windows (Ctrl+C, Ctrl+Break, the window closed,
// logoff, shutdown): they end the program as the termination signals do on
// Unix, after the hold of HoldSignals, and give the console back first.
#pragma once

namespace quillo {

// Called on the control event's own thread before the process ends; the
// console backend gives the user's screen buffer and modes back here.
// nullptr removes it.
void SetConsoleRestore(void (*restore)());

}  // namespace quillo
