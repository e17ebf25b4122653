// SPDX-License-Identifier: MIT
// The SID registers that the table shows, read from the chip's 25 registers after a play
// call. The run models read them; the table printer shows them.
//
//   siddump::SidRegisters regs = siddump::ReadSidRegisters(&mem[0xD400]);
#ifndef SIDDUMP_SID_REGISTERS_H_
#define SIDDUMP_SID_REGISTERS_H_

#include <array>
#include <cstdint>

namespace siddump {

// The SID registers that the table shows, as read from memory after a play call.
struct SidRegisters {
  struct Voice {
    std::uint16_t freq = 0;    // $D400/$D401
    std::uint16_t pulse = 0;   // $D402/$D403, 12 bits
    std::uint8_t control = 0;  // $D404: waveform bits 4-7, gate bit 0
    std::uint16_t adsr = 0;    // $D405 (attack/decay) in the high byte, $D406 in the low
  };
  std::array<Voice, 3> voice{};  // 7 registers apart
  std::uint16_t cutoff = 0;      // $D416 * 256 + ($D415 AND 7) * 32
  std::uint8_t resonance = 0;    // $D417: resonance and routing
  std::uint8_t mode = 0;         // $D418: filter type bits 4-6, volume bits 0-3
};

SidRegisters ReadSid(const std::array<std::uint8_t, 65536>& mem);
// The same from the 25 registers $D400-$D418.
SidRegisters ReadSidRegisters(const std::uint8_t* regs);

}  // namespace siddump

#endif  // SIDDUMP_SID_REGISTERS_H_
