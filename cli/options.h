// SPDX-License-Identifier: MIT
// tovarel-convert's command line: options and files in any order, `--` ends the options.
// Long options take their value as the next argument or after `=`; `-o` also as `-oDIR`.
// The last of a repeated option wins. Every value is checked here, before anything is read
// or written; what depends on the surroundings (HVSC_BASE for --length auto) is checked by Run.
//
//   const CommandLine c = ParseCommandLine(args);  // args without the program name
//   if (c.action == Action::kConvert) status = Run(c.options, out, err);
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "dump/dump_program.h"

namespace tovarel::cli {

// A dump of at most 900 seconds takes our siddump a few seconds at most; a dump program
// that is still running after this long is ended and its dump counts as failed.
inline constexpr std::chrono::milliseconds kDumpTimeLimit{kDumpTimeLimitMs};

// What the command takes from its surroundings, so that tests can set it.
struct CliEnvironment {
  std::string programDir;  // where `siddump` is looked for
  std::string tempDir;     // for the tune handed to the dump program
  std::string hvscBase;    // the HVSC's folder, for --length auto; may be empty
  std::chrono::milliseconds dumpTimeLimit = kDumpTimeLimit;
  bool errIsTerminal = false;  // a progress bar instead of plain lines in batch runs
  int cores = 1;               // the processors this process may run on: --jobs' default
};

// The most songs converted side by side (--jobs).
inline constexpr int kMaxJobs = 64;

enum class ReportFormat { kNone, kText, kJson };

// How siddump runs the tune: its own choice, or -r0 / -r1.
enum class DumpModel { kAuto, kFrame, kRealTime };

struct ConvertOptions {
  std::optional<OutputFormat> format;  // --format; else OUTPUT's extension, or A2T with -o
  std::optional<std::uint8_t> speed;   // --speed N
  bool speedAuto = false;              // --speed auto
  std::optional<std::uint8_t> skip;    // --skip N
  bool skipAuto = false;               // --skip auto
  std::optional<int> song;             // --song, 1..256 as the window shows it
  std::optional<int> length;           // --length N, seconds
  bool lengthAuto = false;             // --length auto
  bool allSongs = false;
  bool split = false;        // --split: A2T modules of at most 64 patterns, NAME-1, NAME-2, ...
  bool gateOns = false;      // --gate-ons: siddump -g
  bool instruments = false;  // --instruments: A2T instruments from the voices' sounds
  bool noteOffs = false;     // --note-offs: A2T key-offs where a voice's gate closes
  bool effects = false;      // --effects: A2T pitch effects and the tune's tuning
  bool drums = false;        // --drums: A2T notes of noise instruments for gate-ons on noise
  // --playable: all four above, empty channels 0, the song looping after its music, and for
  // a tune the dump's in-frame gate-ons (-g)
  bool playable = false;
  std::optional<DumpModel> model;
  std::optional<int> chips;  // --chips 1..3: the SID chips dumped; default every declared one
  std::optional<std::string> songLengths;  // --songlengths FILE
  std::optional<std::string> outputDir;    // -o, --output-dir
  ReportFormat report = ReportFormat::kNone;
  std::optional<int> jobs;  // -j, --jobs 1..64: songs converted side by side; else the cores
  // Single mode: INPUT and OUTPUT; with -o: the INPUTs.
  std::vector<std::string> files;
  // Filled by the program's main (or a test), never by the parser.
  CliEnvironment environment;

  // The first option given that only a SID tune takes, or nothing.
  std::optional<std::string> TuneOnlyGiven() const;
  // The grid values the user fixed; the others are chosen from the table.
  std::optional<std::uint8_t> FixedSpeed() const;
  std::optional<std::uint8_t> FixedSkip() const;
  // The songs converted side by side: --jobs, else the processors this process may use.
  int Jobs() const;
};

enum class Action {
  kConvert,  // `options` says what to do
  kHelp,     // -h, --help: the usage text on standard output
  kVersion,  // --version
  kError,    // `error` says what is wrong, in one line; exit status 2
};

struct CommandLine {
  Action action = Action::kError;
  ConvertOptions options;
  std::string error;
};

CommandLine ParseCommandLine(std::span<const std::string> args);

}  // namespace tovarel::cli
