// Runs the dump program directly (no shell) with separate arguments, its standard output
// into one file and its standard error into another, and waits for it.
#pragma once

#include <string>
#include <vector>

namespace tovarel::cli {

struct DumpProcessResult {
  bool started = false;
  int exitStatus = -1;  // the program's exit status, or -1 when it did not exit normally
};

DumpProcessResult RunDumpProcess(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& stdoutPath, const std::string& stderrPath);

}  // namespace tovarel::cli
