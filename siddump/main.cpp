// SPDX-License-Identifier: MIT
// siddump: prints the SID registers of a C64 tune, frame by frame, as a text table.
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "siddump/messages.h"
#include "siddump/options.h"
#include "siddump/run.h"

int main(int argc, char** argv) {
  try {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const siddump::CommandLine command = siddump::ParseCommandLine(args);
    switch (command.action) {
      case siddump::Action::kHelp:
        std::cout << siddump::msg::kUsage << std::flush;
        return std::cout ? 0 : 1;
      case siddump::Action::kVersion:
        std::cout << siddump::msg::kVersion << std::flush;
        return std::cout ? 0 : 1;
      case siddump::Action::kUsage:
        std::cerr << siddump::msg::kUsage;
        return 1;
      case siddump::Action::kError:
        std::cerr << siddump::msg::kErrorPrefix << command.error << '\n';
        return 1;
      case siddump::Action::kDump:
        break;
    }
    return siddump::Run(command.options, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << siddump::msg::kErrorPrefix << e.what() << '\n';
    return 1;
  }
}
