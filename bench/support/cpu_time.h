// CPU time, user and system together, as the benchmarks count it.
#pragma once

#include <sys/resource.h>

// Seconds of a rusage time.
inline double RusageSeconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// CPU seconds of this process so far.
inline double OwnCpu() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return RusageSeconds(usage.ru_utime) + RusageSeconds(usage.ru_stime);
}

// CPU seconds of the children this process has reaped so far.
inline double ChildrenCpu() {
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return RusageSeconds(usage.ru_utime) + RusageSeconds(usage.ru_stime);
}
