// SPDX-License-Identifier: MIT
// The dump program as both front-ends run it: its file name, and its command line. The window
// and tovarel-convert start it in their own ways (a detached child that the window looks at
// once, a child read through pipes), but they name it and call it alike.
//
//   std::vector<std::string> args = tovarel::DumpArguments(0, 60, "tune.sid");
//   // {"-a0", "-t60", "tune.sid"}; run `<folder>/` + tovarel::kDumpProgramName with them
//   tovarel::DumpArguments(0, 60, "-t5.sid");  // {"-a0", "-t60", "./-t5.sid"}
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovarel {

#if defined(_WIN32)
inline constexpr std::string_view kDumpProgramName = "siddump.exe";
#else
inline constexpr std::string_view kDumpProgramName = "siddump";
#endif

// Seconds of a tune to dump: the range both programs offer and their default. The store holds
// 45,001 lines, a 900-second table at 50 frames a second; the dump program itself accepts
// longer dumps.
inline constexpr unsigned kMinSongSeconds = 1;
inline constexpr unsigned kMaxSongSeconds = 900;
inline constexpr unsigned kDefaultSongSeconds = 60;

// How long a front end lets the dump program run, and how much of its error output it keeps.
// Ours needs well under a second of CPU for 900 s of music; one still running after this is
// stopped, and its table is never used.
inline constexpr int kDumpTimeLimitMs = 120'000;
inline constexpr std::size_t kDumpErrorBytes = 64 * 1024;

// "-a<songIndex>", "-t<seconds>", then `options` as they are, then the tune's path as one
// argument (never through a shell, whatever the path holds). A path that starts with a dash
// would read as an option ("-t5.sid"); it is relative, so "./" before it names the same file
// and no dump program takes it for one.
inline std::vector<std::string> DumpArguments(unsigned songIndex, unsigned seconds,
                                              const std::string& sidPath,
                                              std::span<const std::string> options = {}) {
  std::vector<std::string> args = {"-a" + std::to_string(songIndex),
                                   "-t" + std::to_string(seconds)};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(sidPath.starts_with('-') ? "./" + sidPath : sidPath);
  return args;
}

}  // namespace tovarel
