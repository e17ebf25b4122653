// SPDX-License-Identifier: MIT
// Counting gate-ons in a dump table as `siddump` prints it, to compare our dump with what a
// full C64 emulation plays.
#ifndef TESTS_SIDDUMP_GATE_COUNT_H_
#define TESTS_SIDDUMP_GATE_COUNT_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace siddump::test {

struct GateOns {
  std::array<int, 3> voice{};
  int Total() const { return voice[0] + voice[1] + voice[2]; }
};

// Counts, per voice, the table lines whose control byte has a waveform (>= $10) and the gate
// bit set while the line before had the gate clear or a control byte below $10 (the state
// before the first line is all zero), the table's own reset rule. `..` stands for the byte of
// the line before. Everything up to and including the two heading lines is skipped, and so are
// separator lines. Without -l every frame has a line, so this counts per frame.
// Returns nothing, with `error` saying why, when a line is not a table line.
std::optional<GateOns> CountGateOns(std::string_view table, std::string* error = nullptr);

// The same gate-ons one by one: the table line's frame, counted from 0 at the first line, and
// the voice, 0-2.
struct GateOnAt {
  int frame = 0;
  int voice = 0;
};
std::optional<std::vector<GateOnAt>> GateOnFrames(std::string_view table,
                                                  std::string* error = nullptr);

}  // namespace siddump::test

#endif  // TESTS_SIDDUMP_GATE_COUNT_H_
