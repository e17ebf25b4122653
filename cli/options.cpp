// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>

#include "cli/message_text.h"
#include "cli/texts.h"
#include "dump/dump_program.h"

namespace tovarel::cli {

namespace {

namespace fs = std::filesystem;

struct UsageError {
  std::string text;
};

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

int ParseNumber(const std::string& option, const std::string& value, int lo, int hi) {
  int n = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, n);
  if (value.empty() || (ec != std::errc() && ec != std::errc::result_out_of_range) || ptr != end) {
    throw UsageError{option + " " + Shown(value) + ": " + std::string(texts::kCliNotANumber)};
  }
  if (ec == std::errc::result_out_of_range || n < lo || n > hi) {
    throw UsageError{option + " " + Shown(value) + ": " + std::string(texts::kCliOutOfRange) +
                     " (" + std::to_string(lo) + ".." + std::to_string(hi) + ")"};
  }
  return n;
}

// Reads the arguments into `o`; returns the action that --help or --version asks for.
Action Parse(std::span<const std::string> args, ConvertOptions& o) {
  bool optionsEnded = false;
  bool help = false, version = false;
  static const std::set<std::string> kWithValue = {
      "--format",      "--speed",      "--skip", "--song",  "--length", "--model",
      "--songlengths", "--output-dir", "-o",     "--chips", "--jobs",   "-j"};
  static const std::set<std::string> kFlags = {
      "--all-songs", "--gate-ons",    "--help",      "-h",        "--version", "--report",
      "--split",     "--instruments", "--note-offs", "--effects", "--drums",   "--playable"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    } else if (arg.size() > 2 && (arg.rfind("-o", 0) == 0 || arg.rfind("-j", 0) == 0)) {
      value = arg.substr(2);  // -oDIR, -jN
      arg = arg.substr(0, 2);
      hasValue = true;
    }
    if (arg == "--report") {
      if (!hasValue) {
        o.report = ReportFormat::kText;
      } else if (Lower(value) == "json") {
        o.report = ReportFormat::kJson;
      } else if (Lower(value) == "text") {
        o.report = ReportFormat::kText;
      } else {
        throw UsageError{"--report=" + Shown(value) + ": " +
                         std::string(texts::kCliUnknownReportFormat)};
      }
      continue;
    }
    if (kFlags.count(arg) != 0) {
      if (hasValue) throw UsageError{arg + " " + std::string(texts::kCliNoValue)};
      if (arg == "--all-songs") o.allSongs = true;
      if (arg == "--split") o.split = true;
      if (arg == "--gate-ons") o.gateOns = true;
      if (arg == "--instruments") o.instruments = true;
      if (arg == "--note-offs") o.noteOffs = true;
      if (arg == "--effects") o.effects = true;
      if (arg == "--drums") o.drums = true;
      if (arg == "--playable") {
        o.playable = true;
        o.instruments = o.noteOffs = o.effects = o.drums = true;
      }
      if (arg == "--help" || arg == "-h") help = true;
      if (arg == "--version") version = true;
      continue;
    }
    if (kWithValue.count(arg) == 0) {
      throw UsageError{Shown(arg) + ": " + std::string(texts::kCliUnknownOption)};
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) throw UsageError{arg + " " + std::string(texts::kCliMissingValue)};
      value = args[++i];
    }
    const std::string lower = Lower(value);
    if (arg == "--format") {
      if (lower == "a2t") {
        o.format = OutputFormat::kA2t;
      } else if (lower == "sng") {
        o.format = OutputFormat::kSng;
      } else {
        throw UsageError{"--format " + Shown(value) + ": " + std::string(texts::kCliUnknownFormat)};
      }
    } else if (arg == "--speed") {
      o.speedAuto = lower == "auto";
      o.speed.reset();
      if (!o.speedAuto)
        o.speed = static_cast<std::uint8_t>(ParseNumber(arg, value, kMinSpeed, kMaxSpeed));
    } else if (arg == "--skip") {
      o.skipAuto = lower == "auto";
      o.skip.reset();
      if (!o.skipAuto) o.skip = static_cast<std::uint8_t>(ParseNumber(arg, value, 0, 255));
    } else if (arg == "--song") {
      o.song = ParseNumber(arg, value, 1, 256);
    } else if (arg == "--length") {
      o.lengthAuto = lower == "auto";
      o.length.reset();
      if (!o.lengthAuto) o.length = ParseNumber(arg, value, kMinSongSeconds, kMaxSongSeconds);
    } else if (arg == "--model") {
      if (lower == "auto") {
        o.model = DumpModel::kAuto;
      } else if (lower == "frame") {
        o.model = DumpModel::kFrame;
      } else if (lower == "realtime") {
        o.model = DumpModel::kRealTime;
      } else {
        throw UsageError{"--model " + Shown(value) + ": " + std::string(texts::kCliUnknownModel)};
      }
    } else if (arg == "--chips") {
      o.chips = ParseNumber(arg, value, 1, 3);
    } else if (arg == "--jobs" || arg == "-j") {
      o.jobs = ParseNumber(arg, value, 1, kMaxJobs);
    } else if (arg == "--songlengths") {
      if (value.empty()) throw UsageError{"--songlengths " + std::string(texts::kCliEmptyValue)};
      o.songLengths = value;
    } else {
      if (value.empty()) throw UsageError{arg + " " + std::string(texts::kCliEmptyValue)};
      o.outputDir = value;
    }
  }
  if (help) return Action::kHelp;
  if (version) return Action::kVersion;
  if (o.outputDir) {
    if (o.files.empty()) throw UsageError{std::string(texts::kCliNoInputs)};
    // A2T is the format that the window converts to first and that plays everywhere.
    if (!o.format) o.format = OutputFormat::kA2t;
  } else {
    if (o.allSongs) throw UsageError{std::string(texts::kCliAllSongsNeedsDir)};
    if (o.files.size() != 2) throw UsageError{std::string(texts::kCliWrongArgumentCount)};
    if (o.files[0].empty()) throw UsageError{"INPUT " + std::string(texts::kCliEmptyValue)};
    if (o.files[1].empty()) throw UsageError{"OUTPUT " + std::string(texts::kCliEmptyValue)};
    if (!o.format) {
      const std::string ext = Lower(fs::path(o.files[1]).extension().string());
      if (ext == ".a2t") o.format = OutputFormat::kA2t;
      if (ext == ".sng") o.format = OutputFormat::kSng;
      if (!o.format) throw UsageError{std::string(texts::kCliFormatUnknown)};
    }
    if (o.report != ReportFormat::kNone && o.files[1] == "-") {
      throw UsageError{std::string(texts::kCliReportToStdout)};
    }
  }
  for (const std::string& f : o.files) {
    if (f.empty()) throw UsageError{"INPUT " + std::string(texts::kCliEmptyValue)};
  }
  if (o.song && o.allSongs) throw UsageError{std::string(texts::kCliSongAndAllSongs)};
  if (o.split && o.format != OutputFormat::kA2t) {
    throw UsageError{std::string(texts::kCliSplitA2tOnly)};
  }
  if (o.split && !o.outputDir && o.files[1] == "-") {
    throw UsageError{std::string(texts::kCliSplitToStdout)};
  }
  if (*o.format != OutputFormat::kA2t) {
    for (const auto& [given, name] :
         {std::pair{o.playable, "--playable "}, std::pair{o.instruments, "--instruments "},
          std::pair{o.noteOffs, "--note-offs "}, std::pair{o.effects, "--effects "},
          std::pair{o.drums, "--drums "}}) {
      if (given) throw UsageError{std::string(name) + std::string(texts::kCliA2tOnly)};
    }
  }
  return Action::kConvert;
}

}  // namespace

std::optional<std::string> ConvertOptions::TuneOnlyGiven() const {
  if (song) return "--song";
  if (length || lengthAuto) return "--length";
  if (allSongs) return "--all-songs";
  if (gateOns) return "--gate-ons";
  if (model) return "--model";
  if (chips) return "--chips";
  if (songLengths) return "--songlengths";
  return std::nullopt;
}

int ConvertOptions::Jobs() const {
  return jobs.value_or(std::clamp(environment.cores, 1, kMaxJobs));
}

std::optional<std::uint8_t> ConvertOptions::FixedSpeed() const {
  if (speed) return speed;
  if (speedAuto || (!skip && !skipAuto)) return std::nullopt;  // auto, or neither given
  return std::uint8_t{6};
}

std::optional<std::uint8_t> ConvertOptions::FixedSkip() const {
  if (skip) return skip;
  if (skipAuto || !speed) return std::nullopt;  // --speed auto alone chooses both
  return std::uint8_t{0};
}

CommandLine ParseCommandLine(std::span<const std::string> args) {
  CommandLine c;
  try {
    c.action = Parse(args, c.options);
  } catch (const UsageError& e) {
    c.action = Action::kError;
    c.error = OneLine(e.text);
  }
  return c;
}

}  // namespace tovarel::cli
