// What the benchmark programs share: the stand-in's demo account, waiting on the main loop, the
// PSS of a process tree, the stand-in's first-paint reports and the median of the runs.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/MainLoopWait.h"
#include "support/ProcessTable.h"

namespace orlith::bench {

inline constexpr const char* kAccount = "demo@orlith.test";
inline constexpr const char* kPassword = "orlith-demo";

using testing::spinUntil;

// `root` and every process below it.
inline std::set<pid_t> processTree(pid_t root) {
  const std::vector<pid_t> below = testing::descendantsOf(root);
  std::set<pid_t> tree(below.begin(), below.end());
  tree.insert(root);
  return tree;
}

// The PSS of `root` and every process below it.
inline long treePssKilobytes(pid_t root) {
  long pss = 0;
  for (pid_t pid : processTree(root))
    pss += testing::pssKilobytesOf(pid);
  return pss;
}

// The first-paint reports the stand-in has appended to `log`, oldest first.
inline std::vector<long long> paintReports(const std::string& log) {
  std::vector<long long> reports;
  std::ifstream file(log);
  long long value = 0;
  while (file >> value)
    reports.push_back(value);
  return reports;
}

// The report after the first `before` ones, once the stand-in has appended it; nothing when none
// came within `timeout`.
inline std::optional<long long> nextPaintReport(const std::string& log, std::size_t before,
                                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::vector<long long> reports = paintReports(log);
    if (reports.size() > before)
      return reports[before];
    if (std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace orlith::bench
