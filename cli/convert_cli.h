// SPDX-License-Identifier: MIT
// tovarel-convert: the conversion as a command, for scripts and batch work.
//
//   tovarel-convert tune.txt tune.a2t                 # speed and skip chosen from the table
//   tovarel-convert --speed 3 --skip 0 tune.txt tune.a2t
//   tovarel-convert --song 2 --length 120 tune.sid tune.sng
//   tovarel-convert --format a2t --all-songs --length auto -o out/ *.sid
//
// With the same speed and skip it writes the same bytes as the window's convert buttons.
// Exit status: 0 every output written, 1 a file or dump failure, 2 a usage error. Failures,
// warnings and status lines go to `err`, one line each; `out` gets only the module (OUTPUT
// -), the report, the usage text and the version.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "cli/options.h"

namespace tovarel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The environment of this process: TMPDIR (else /tmp), HVSC_BASE, whether standard error is
// a terminal.
CliEnvironment ProcessEnvironment(const std::string& programDir);

// Converts what `options` names (from ParseCommandLine, with its environment filled in).
int Run(const ConvertOptions& options, std::ostream& out, std::ostream& err);

// The whole command as the program's main runs it: the command line parsed, the usage text,
// the version or a usage error, else Run in `env`. `args` excludes the program name.
int RunConvert(std::span<const std::string> args, const CliEnvironment& env, std::ostream& out,
               std::ostream& err);

}  // namespace tovarel::cli
