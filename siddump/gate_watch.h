// SPDX-License-Identifier: MIT
// Gate-ons between two samples of the SID registers. A hard restart or a fast arpeggio can
// switch a voice's gate off and on again within one frame; the registers at the frame's end
// then look as if nothing happened. Every write to a control register of the watched chip
// ($D404, $D40B, $D412 for the chip at $D400) is passed here, and a gate-on by the table's own rule
// (gate set on a waveform of $10 or more, after the gate was clear or the waveform below $10) is
// remembered until Take().
#ifndef SIDDUMP_GATE_WATCH_H_
#define SIDDUMP_GATE_WATCH_H_

#include <array>
#include <cstdint>

namespace siddump {

// The table's gate-on rule: a control byte `now` with the gate set on a waveform of $10 or
// more, after `before` had the gate clear or no waveform.
constexpr bool IsGateOn(std::uint8_t before, std::uint8_t now) {
  return now >= 0x10 && (now & 1) && (!(before & 1) || before < 0x10);
}

class GateWatch {
 public:
  // `base`: the address of the watched chip's first register.
  explicit GateWatch(std::uint16_t base = 0xD400) : control0_(base + 4u) {}

  // Any write to memory; addresses other than the chip's three control registers are ignored.
  void Write(std::uint16_t addr, std::uint8_t value) {
    const unsigned offset = static_cast<unsigned>(addr) - control0_;
    if (offset > 14 || offset % 7 != 0) return;
    WriteControl(offset / 7, value);
  }
  void WriteControl(unsigned voice, std::uint8_t value) {
    const std::uint8_t before = control_[voice];
    if (IsGateOn(before, value)) seen_ |= 1u << voice;
    control_[voice] = value;
  }
  // Bit v set: voice v had a gate-on since the last call.
  unsigned Take() {
    const unsigned seen = seen_;
    seen_ = 0;
    return seen;
  }

 private:
  unsigned control0_;  // the first voice's control register
  std::array<std::uint8_t, 3> control_{};
  unsigned seen_ = 0;
};

}  // namespace siddump

#endif  // SIDDUMP_GATE_WATCH_H_
