// SPDX-License-Identifier: MIT
// tovarel-convert: converts dump tables or SID tunes into A2T modules or SNG songs.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cleanup.h"
#include "cli/convert_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Temporary files and a running dump program go when a signal ends the program.
  tovarel::cli::InstallSignalCleanup();
  // The dump program sits beside this program.
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv[0], ec);
  return tovarel::cli::RunConvert(
      args, tovarel::cli::ProcessEnvironment(self.parent_path().string()), std::cout, std::cerr);
}
