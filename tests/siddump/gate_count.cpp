// SPDX-License-Identifier: MIT
#include "gate_count.h"

#include <cstddef>

#include "common/table_layout.h"

namespace siddump::test {
namespace {

// Table line lengths without and with the -z column.
constexpr std::size_t kLine = tovarel::table_layout::kLineWidth;
constexpr std::size_t kLineWithCycles = tovarel::table_layout::kLineWithCycles;
// Voice 1's control byte, and one block per voice.
constexpr std::size_t kControl =
    tovarel::table_layout::VoiceField(0, tovarel::table_layout::kControl);
constexpr std::size_t kVoiceBlock = tovarel::table_layout::kVoiceWidth;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Sounding(int control) { return control >= 0x10 && (control & 1) != 0; }

void Fail(std::string* error, std::size_t line, std::string_view why) {
  if (error) *error = "line " + std::to_string(line) + ": " + std::string(why);
}

}  // namespace

std::optional<std::vector<GateOnAt>> GateOnFrames(std::string_view table, std::string* error) {
  std::vector<GateOnAt> found;
  int frame = -1;
  std::array<int, 3> before{};
  int headings = 0;
  std::size_t number = 0;
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    std::string_view line = table.substr(0, end);
    table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (headings < 2) {
      if (line.starts_with("| Frame")) {
        headings = 1;
      } else if (headings == 1) {
        headings = 2;
      }
      continue;
    }
    if (line.starts_with("+")) continue;  // a separator line
    if (!line.starts_with("| ") || (line.size() != kLine && line.size() != kLineWithCycles)) {
      Fail(error, number, "not a table line");
      return std::nullopt;
    }
    ++frame;
    for (std::size_t v = 0; v < 3; ++v) {
      const std::string_view field = line.substr(kControl + kVoiceBlock * v, 2);
      int now = before[v];
      if (field != "..") {
        const int high = HexDigit(field[0]);
        const int low = HexDigit(field[1]);
        if (high < 0 || low < 0) {
          Fail(error, number, "control byte of voice " + std::to_string(v + 1) + " is not hex");
          return std::nullopt;
        }
        now = high * 16 + low;
      }
      if (Sounding(now) && !Sounding(before[v])) found.push_back({frame, static_cast<int>(v)});
      before[v] = now;
    }
  }
  if (headings < 2) {
    Fail(error, number, "no heading lines");
    return std::nullopt;
  }
  return found;
}

std::optional<GateOns> CountGateOns(std::string_view table, std::string* error) {
  const auto found = GateOnFrames(table, error);
  if (!found) return std::nullopt;
  GateOns count;
  for (const GateOnAt& g : *found) ++count.voice[static_cast<std::size_t>(g.voice)];
  return count;
}

}  // namespace siddump::test
