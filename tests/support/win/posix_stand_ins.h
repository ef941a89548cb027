// Stand-ins for the few POSIX calls the tests make that the Windows C
// library spells otherwise; included before each test source of the
// Windows build.
#pragma once

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

// Signals and pipes that Windows lacks: the numbers exist so the tests
// build; the cases that send them or make a pipe are left out of the
// Windows runs.
#include <signal.h>
#include <errno.h>
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGQUIT
#define SIGQUIT 3
#endif
#ifndef SIGXFSZ
#define SIGXFSZ 25
#endif
inline int mkfifo(const char*, int) {
  errno = ENOSYS;
  return -1;
}
