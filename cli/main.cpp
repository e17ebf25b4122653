// tovarel-convert: converts a dump table or a SID tune into an A2T module or an SNG song.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/convert_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The dump program sits beside this program.
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv[0], ec);
  return tovarel::cli::RunConvert(args, self.parent_path().string(), std::cout, std::cerr);
}
