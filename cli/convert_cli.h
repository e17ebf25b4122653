// tovarel-convert: the conversion as a command, for scripts and batch work.
//
//   tovarel-convert --speed 3 tune.txt tune.a2t
//   tovarel-convert --song 2 --length 120 tune.sid tune.sng
//
// Writes the same bytes as the window's convert buttons with the same settings. Exit status:
// 0 done, 1 a file or dump failure, 2 a usage error; every failure is one line on `err`.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace tovarel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// `args` excludes the program name. `programDir` is where `siddump` is looked for.
int RunConvert(std::span<const std::string> args, const std::string& programDir, std::ostream& out,
               std::ostream& err);

}  // namespace tovarel::cli
