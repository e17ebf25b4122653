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

#include <chrono>
#include <ostream>
#include <span>
#include <string>

namespace tovarel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A dump of at most 900 seconds takes our siddump a few seconds at most; a dump program
// that is still running after this long is ended and its dump counts as failed.
inline constexpr std::chrono::seconds kDumpTimeLimit{120};

// What the command takes from its surroundings, so that tests can set it.
struct CliEnvironment {
  std::string programDir;  // where `siddump` is looked for
  std::string tempDir;     // for the tune handed to the dump program
  std::string hvscBase;    // the HVSC's folder, for --length auto; may be empty
  std::chrono::milliseconds dumpTimeLimit = kDumpTimeLimit;
  bool errIsTerminal = false;  // a progress bar instead of plain lines in batch runs
};

// The environment of this process: TMPDIR (else /tmp), HVSC_BASE, whether standard error is
// a terminal.
CliEnvironment ProcessEnvironment(const std::string& programDir);

// `args` excludes the program name.
int RunConvert(std::span<const std::string> args, const CliEnvironment& env, std::ostream& out,
               std::ostream& err);

}  // namespace tovarel::cli
