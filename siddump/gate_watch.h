// Gate-ons between two samples of the SID registers. A hard restart or a fast arpeggio can
// switch a voice's gate off and on again within one frame; the registers at the frame's end
// then look as if nothing happened. Every write to a control register ($D404, $D40B, $D412) is
// passed here, and a gate-on by the table's own rule (gate set on a waveform of $10 or more,
// after the gate was clear or the waveform below $10) is remembered until Take().
#ifndef SIDDUMP_GATE_WATCH_H_
#define SIDDUMP_GATE_WATCH_H_

#include <array>
#include <cstdint>

namespace siddump {

class GateWatch {
 public:
  // Any write to the SID; addresses other than the three control registers are ignored.
  void Write(std::uint16_t addr, std::uint8_t value) {
    const unsigned offset = static_cast<unsigned>(addr) - 0xD404u;
    if (offset > 14 || offset % 7 != 0) return;
    WriteControl(offset / 7, value);
  }
  void WriteControl(unsigned voice, std::uint8_t value) {
    const std::uint8_t before = control_[voice];
    if (value >= 0x10 && (value & 1) && (!(before & 1) || before < 0x10)) seen_ |= 1u << voice;
    control_[voice] = value;
  }
  // Bit v set: voice v had a gate-on since the last call.
  unsigned Take() {
    const unsigned seen = seen_;
    seen_ = 0;
    return seen;
  }

 private:
  std::array<std::uint8_t, 3> control_{};
  unsigned seen_ = 0;
};

}  // namespace siddump

#endif  // SIDDUMP_GATE_WATCH_H_
