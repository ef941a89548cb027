/*
 * Blocks or unblocks the termination signals through the signal mask; holds do not nest, so one
 * release ends them.
 */
#include <signal.h>

#include "platform/backends.h"

namespace quillo {

void HoldTerminationSignals(bool hold) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGQUIT);
  // Unblocking delivers whatever arrived meanwhile.
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace quillo
