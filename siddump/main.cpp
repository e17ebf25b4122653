// SPDX-License-Identifier: MIT
// siddump: prints the SID registers of a C64 tune, frame by frame, as a text table.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "siddump/messages.h"
#include "siddump/options.h"
#include "siddump/output.h"
#include "siddump/run.h"

namespace {

// A whole text to a stdio stream; false when it did not all get there.
bool Print(std::FILE* file, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const siddump::CommandLine command = siddump::ParseCommandLine(args);
    switch (command.action) {
      case siddump::Action::kHelp:
        return Print(stdout, siddump::msg::kUsage) ? 0 : 1;
      case siddump::Action::kVersion:
        return Print(stdout, siddump::msg::kVersion) ? 0 : 1;
      case siddump::Action::kUsage:
        Print(stderr, siddump::msg::kUsage);
        return 1;
      case siddump::Action::kError:
        Print(stderr, std::string(siddump::msg::kErrorPrefix) + command.error + '\n');
        return 1;
      case siddump::Action::kDump:
        break;
    }
    siddump::FileOutput out(stdout);
    siddump::FileOutput err(stderr);
    return siddump::Run(command.options, out, err);
  } catch (const std::exception& e) {
    Print(stderr, std::string(siddump::msg::kErrorPrefix) + e.what() + '\n');
    return 1;
  }
}
