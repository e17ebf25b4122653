#include "siddump/options.h"

#include <limits>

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

std::optional<Options> ParseOptions(std::span<const std::string_view> args) {
  Options o;
  bool have_file = false;
  for (const std::string_view arg : args) {
    if (arg.empty() || arg[0] != '-') {
      if (!have_file) {
        o.sid_path = std::string(arg);
        have_file = true;
      }
      continue;
    }
    if (arg.size() < 2) continue;  // a bare '-' is ignored
    const std::string_view value = arg.substr(2);
    const auto set = [&value](std::uint32_t& field) {
      if (const auto v = ScanDecimal(value)) field = *v;
    };
    const char letter = (arg[1] >= 'A' && arg[1] <= 'Z') ? static_cast<char>(arg[1] + 32) : arg[1];
    switch (letter) {
      case 'a':
        set(o.subtune);
        break;
      case 'c':
        if (const auto v = ScanHex(value)) o.calib_freq = *v;
        break;
      case 'd':
        if (const auto v = ScanHex(value)) o.calib_note = *v;
        break;
      case 'f':
        set(o.first_frame);
        break;
      case 'g':
        o.gate_ons_in_frame = true;
        break;
      case 'l':
        o.low_res = true;
        break;
      case 'n': {
        // Without a value, no separators; "-n6" means 6 and 6, "-n6,4" alternates 6 and 4.
        std::size_t used = 0;
        const auto first = ScanDecimal(value, &used);
        o.spacing[0] = o.spacing[1] = first.value_or(0);
        if (first && used < value.size() && value[used] == ',') {
          if (const auto second = ScanDecimal(value.substr(used + 1))) o.spacing[1] = *second;
        }
        break;
      }
      case 'o':
        set(o.old_note_factor);
        if (o.old_note_factor < 1) o.old_note_factor = 1;
        break;
      case 'p':
        set(o.pattern_spacing);
        break;
      case 'r': {
        std::uint32_t model = 2;
        set(model);
        if (model == 0) o.run_model = RunModel::kPerFrame;
        if (model == 1) o.run_model = RunModel::kRealTime;
        break;
      }
      case 's':
        o.time_column = true;
        break;
      case 't':
        set(o.seconds);
        break;
      case 'z':
        o.cycles_column = true;
        break;
      case '?':
        return std::nullopt;
      default:
        break;  // unknown letters are ignored
    }
  }
  if (!have_file) return std::nullopt;
  return o;
}

}  // namespace siddump
