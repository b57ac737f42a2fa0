// SPDX-License-Identifier: MIT
#pragma once

// This process's resident set, for tests that check memory stays flat or goes back.

#include <unistd.h>

#include <fstream>

namespace docseek::test {

inline long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace docseek::test
