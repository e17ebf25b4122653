// SPDX-License-Identifier: MIT
// Runs the dump program directly (no shell) with separate arguments. Its standard output is
// handed over piece by piece as it comes, its standard error is kept (up to 64 KiB), its
// standard input is /dev/null. A program that runs past the time limit is killed.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovarel::cli {

enum class DumpEnd { kNotStarted, kExited, kSignalled, kTimedOut };

struct DumpProcessResult {
  DumpEnd end = DumpEnd::kNotStarted;
  int exitStatus = -1;  // kExited
  int signal = 0;       // kSignalled
  int startError = 0;   // kNotStarted: the system's error number
  std::string errors;   // what the program wrote to standard error
};

DumpProcessResult RunDumpProcess(const std::string& program, const std::vector<std::string>& args,
                                 std::chrono::milliseconds timeLimit,
                                 const std::function<void(std::string_view)>& onOutput);

}  // namespace tovarel::cli
