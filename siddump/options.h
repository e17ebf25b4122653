// SPDX-License-Identifier: MIT
// The dump program's command line: `siddump <sidfile> [options]`, options and file in any
// order. An option is a dash and one letter (either case); its value is the rest of the same
// argument (`-t30`, `-c0x1168`), all of it digits: decimal, hexadecimal for -c and -d. The last
// one wins. "--" ends the options: the argument after it is the file, even where it starts with
// a dash. Anything else (an unknown option, a value that is not a number or is out of range,
// a second file name) is an error, reported before anything runs.
#ifndef SIDDUMP_OPTIONS_H_
#define SIDDUMP_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace siddump {

// Which machine runs the tune.
enum class RunModel : std::uint8_t {
  kAuto,      // real time for RSID, CIA-timed songs and play address 0; per frame otherwise
  kPerFrame,  // init, then the play routine called directly once a frame
  kRealTime,  // a PAL C64 in real time: CIA and VIC interrupts drive the tune
};

struct Options {
  std::string sid_path;                  // first argument not starting with '-', or after --
  std::uint32_t subtune = 0;             // -a, as given; the init call gets its low 8 bits
  std::uint32_t calib_freq = 0;          // -c, SID frequency of the calibration note; 0 = built-in
  std::uint32_t calib_note = 0xB0;       // -d, absolute note byte of the calibration note (C-4)
  std::uint32_t first_frame = 0;         // -f, frames played before the first shown one
  bool low_res = false;                  // -l, show only every spacing-th frame
  std::uint32_t spacing[2] = {0, 0};     // -n a,b: separator after a, then b, then a... frames
  std::uint32_t old_note_factor = 1;     // -o, >= 1
  std::uint32_t pattern_spacing = 0;     // -p, every p-th separator drawn with '='
  bool time_column = false;              // -s, M:SS.FF instead of the frame number
  std::uint32_t seconds = 60;            // -t, 50 frames each
  bool cycles_column = false;            // -z
  bool gate_ons_in_frame = false;        // -g, gate-ons between two frame ends count as well
  RunModel run_model = RunModel::kAuto;  // -r0 per frame, -r1 real time
  std::uint32_t chip = 0;                // -k, the SID chip shown, 1-3; 0 = not asked (chip 1)

  std::uint64_t frames() const { return std::uint64_t{seconds} * 50; }
};

// The ranges that the command line accepts.
inline constexpr std::uint32_t kMaxSubtune = 255;
// An hour (180,000 frames, a table of about 20 MB), on purpose above the 900 seconds that the
// window and tovarel-convert offer: those hold a table in 45,001 lines, while siddump's own
// users may dump a whole long tune to a file.
inline constexpr std::uint32_t kMaxSeconds = 3600;
inline constexpr std::uint32_t kMaxFrames = kMaxSeconds * 50;
inline constexpr std::uint32_t kMaxCalibFreq = 0xFFFF;
inline constexpr std::uint32_t kMinCalibNote = 0x80;
inline constexpr std::uint32_t kMaxCalibNote = 0xDF;
inline constexpr std::uint32_t kMaxOldNoteFactor = 255;
inline constexpr std::uint32_t kMaxPatternSpacing = 65535;
inline constexpr std::uint32_t kMaxChip = 3;

enum class Action : std::uint8_t {
  kDump,     // options.sid_path names the tune
  kHelp,     // -h, --help, -?: the usage text on standard output, success
  kVersion,  // --version
  kUsage,    // no SID file named: the usage text on standard error, failure
  kError,    // `error` says what is wrong, in one line
};

struct CommandLine {
  Action action = Action::kUsage;
  Options options;
  std::string error;
};

// Reads the arguments after the program name and checks every value's range.
CommandLine ParseCommandLine(std::span<const std::string_view> args);

// The same syntax without the range checks, for running the dump on values that the command
// line refuses (tests of the run's own edges). Nothing unless the action is kDump.
std::optional<Options> ParseOptions(std::span<const std::string_view> args);

// C's unsigned decimal and hexadecimal scans ("%u", "%x": a hex value may start with 0x).
// The result keeps the low 32 bits, as an unsigned int would; no digits give nothing.
std::optional<std::uint32_t> ScanDecimal(std::string_view text, std::size_t* used = nullptr);
std::optional<std::uint32_t> ScanHex(std::string_view text);

}  // namespace siddump

#endif  // SIDDUMP_OPTIONS_H_
