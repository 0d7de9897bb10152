#pragma once
// CPU time used so far, for load measurements: Who is RUSAGE_THREAD (the calling thread) or
// RUSAGE_SELF (the whole process).

#include <sys/resource.h>

inline double CpuSeconds(int Who) {
  rusage Usage{};
  getrusage(Who, &Usage);
  const auto Seconds = [](const timeval& T) {
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6;
  };
  return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}
