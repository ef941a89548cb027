// Windows has no file size limit to set: the calls fail, and the tests that
// need one are left out of the Windows runs.
#pragma once

#include <errno.h>

#define RLIMIT_FSIZE 1
typedef unsigned long long rlim_t;
struct rlimit {
  rlim_t rlim_cur;
  rlim_t rlim_max;
};
inline int getrlimit(int, struct rlimit* limit) {
  limit->rlim_cur = limit->rlim_max = ~0ull;
  errno = ENOSYS;
  return -1;
}
inline int setrlimit(int, const struct rlimit*) {
  errno = ENOSYS;
  return -1;
}
