// SPDX-License-Identifier: MIT
#include "siddump/options.h"

#include <cstdio>
#include <limits>

#include "siddump/messages.h"

namespace siddump {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c, int base) {
  int v = 99;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// strtoul's rules: blanks, a sign, for base 16 an optional 0x, then digits. Out-of-range
// values saturate at the 64-bit maximum (as strtoul does on this platform) before the caller
// keeps the low 32 bits; a minus sign negates modulo 2^64.
std::optional<std::uint32_t> Scan(std::string_view text, int base, std::size_t* used) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] | 0x20) == 'x' &&
      DigitValue(text[i + 2], 16) >= 0) {
    i += 2;
  }
  std::uint64_t value = 0;
  bool overflow = false;
  const std::size_t first_digit = i;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) break;
    if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) /
                    static_cast<unsigned>(base)) {
      overflow = true;
    }
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  if (i == first_digit) return std::nullopt;
  if (used != nullptr) *used = i;
  if (overflow) value = std::numeric_limits<std::uint64_t>::max();
  if (negative) value = ~value + 1;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::uint32_t> ScanDecimal(std::string_view text, std::size_t* used) {
  return Scan(text, 10, used);
}

std::optional<std::uint32_t> ScanHex(std::string_view text) { return Scan(text, 16, nullptr); }

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// All of `text` as a number of the base: digits only (hex may start with 0x or $), at most
// 32 bits. Nothing otherwise.
std::optional<std::uint32_t> Strict(std::string_view text, int base) {
  if (base == 16) {
    if (text.size() > 2 && text[0] == '0' && Lower(text[1]) == 'x') {
      text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
      text.remove_prefix(1);
    }
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int d = DigitValue(c, base);
    if (d < 0) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFu) value = 0x100000000u;  // too large either way; stop growing
  }
  if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;  // reported as out of range by any bound
  return static_cast<std::uint32_t>(value);
}

std::string Range(std::uint32_t lo, std::uint32_t hi, int base) {
  char text[48];
  if (base == 16) {
    std::snprintf(text, sizeof text, "$%X to $%X", lo, hi);
  } else {
    std::snprintf(text, sizeof text, "%u to %u", lo, hi);
  }
  return text;
}

struct Parser {
  CommandLine result;
  bool check_ranges = true;

  bool Fail(std::string_view arg, std::string_view problem) {
    result.action = Action::kError;
    result.error = std::string(arg) + ": " + std::string(problem);
    return false;
  }

  // Reads the value of `arg` (after its letter) into `field`.
  bool Number(std::string_view arg, std::uint32_t& field, std::uint32_t lo, std::uint32_t hi,
              int base = 10) {
    const std::string_view value = arg.substr(2);
    if (value.empty()) {
      return Fail(arg, std::string(msg::kNeedsValue) + " (" + Range(lo, hi, base) + ")");
    }
    const auto v = Strict(value, base);
    if (!v) return Fail(arg, std::string(msg::kNotANumber) + " (" + Range(lo, hi, base) + ")");
    if (check_ranges && (*v < lo || *v > hi)) {
      return Fail(arg, std::string(msg::kOutOfRange) + " (" + Range(lo, hi, base) + ")");
    }
    field = *v;
    return true;
  }

  bool Option(std::string_view arg) {
    Options& o = result.options;
    const char letter = Lower(arg[1]);
    const bool flag = letter == 'g' || letter == 'l' || letter == 's' || letter == 'z' ||
                      letter == 'h' || letter == '?';
    if (flag && arg.size() != 2) return Fail(arg, msg::kUnknownOption);
    switch (letter) {
      case 'a':
        return Number(arg, o.subtune, 0, kMaxSubtune);
      case 'c':
        return Number(arg, o.calib_freq, 0, kMaxCalibFreq, 16);
      case 'd':
        return Number(arg, o.calib_note, kMinCalibNote, kMaxCalibNote, 16);
      case 'f':
        return Number(arg, o.first_frame, 0, kMaxFrames - 1);
      case 'g':
        o.gate_ons_in_frame = true;
        return true;
      case 'l':
        o.low_res = true;
        return true;
      case 'n': {
        // Without a value, no separators; "-n6" means 6 and 6, "-n6,4" alternates 6 and 4.
        std::string_view value = arg.substr(2);
        if (value.empty()) {
          o.spacing[0] = o.spacing[1] = 0;
          return true;
        }
        const auto comma = value.find(',');
        const std::string first = "-n" + std::string(value.substr(0, comma));
        if (!Number(first, o.spacing[0], 0, kMaxFrames)) return Fail(arg, ErrorProblem());
        o.spacing[1] = o.spacing[0];
        if (comma == std::string_view::npos) return true;
        const std::string second = "-n" + std::string(value.substr(comma + 1));
        return Number(second, o.spacing[1], 0, kMaxFrames) || Fail(arg, ErrorProblem());
      }
      case 'o':
        return Number(arg, o.old_note_factor, 1, kMaxOldNoteFactor);
      case 'p':
        return Number(arg, o.pattern_spacing, 0, kMaxPatternSpacing);
      case 'r': {
        std::uint32_t model = 0;
        if (!Number(arg, model, 0, 1)) return false;
        if (model > 1) return Fail(arg, std::string(msg::kOutOfRange) + " (0 to 1)");
        o.run_model = model == 0 ? RunModel::kPerFrame : RunModel::kRealTime;
        return true;
      }
      case 's':
        o.time_column = true;
        return true;
      case 't':
        return Number(arg, o.seconds, 1, kMaxSeconds);
      case 'k':
        return Number(arg, o.chip, 1, kMaxChip);
      case 'z':
        o.cycles_column = true;
        return true;
      case 'h':
      case '?':
        result.action = Action::kHelp;
        return false;
      default:
        return Fail(arg, msg::kUnknownOption);
    }
  }

  // The problem part of the error just set, to report it under the whole argument.
  std::string ErrorProblem() const {
    const auto colon = result.error.find(": ");
    return colon == std::string::npos ? result.error : result.error.substr(colon + 2);
  }

  void Parse(std::span<const std::string_view> args) {
    if (args.empty()) return;  // kUsage
    bool have_file = false;
    bool options_ended = false;  // after "--" every argument is a file name
    for (const std::string_view arg : args) {
      if (!options_ended && arg == "--") {
        options_ended = true;
        continue;
      }
      if (options_ended || (!arg.empty() && arg[0] != '-')) {
        if (have_file) {
          Fail(arg, msg::kSecondFile);
          return;
        }
        result.options.sid_path = std::string(arg);
        have_file = true;
        continue;
      }
      if (arg == "--help") {
        result.action = Action::kHelp;
        return;
      }
      if (arg == "--version") {
        result.action = Action::kVersion;
        return;
      }
      if (arg.size() < 2 || arg.rfind("--", 0) == 0) {
        Fail(arg.empty() ? std::string_view("\"\"") : arg, msg::kUnknownOption);
        return;
      }
      if (!Option(arg)) return;
    }
    const Options& o = result.options;
    // Low resolution shows every n-th frame of the -n spacing; without one it has no n.
    if (o.low_res && o.spacing[0] == 0) {
      Fail("-l", msg::kLowResNeedsSpacing);
      return;
    }
    if (check_ranges && std::uint64_t{o.first_frame} + o.frames() > kMaxFrames) {
      Fail("-f" + std::to_string(o.first_frame), std::string(msg::kOutOfRange) + " (0 to " +
                                                     std::to_string(kMaxFrames - o.frames()) +
                                                     " with -t" + std::to_string(o.seconds) + ")");
      return;
    }
    result.action = have_file ? Action::kDump : Action::kUsage;
  }
};

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> args) {
  Parser p;
  p.Parse(args);
  return p.result;
}

std::optional<Options> ParseOptions(std::span<const std::string_view> args) {
  Parser p;
  p.check_ranges = false;
  p.Parse(args);
  if (p.result.action != Action::kDump) return std::nullopt;
  return p.result.options;
}

}  // namespace siddump
