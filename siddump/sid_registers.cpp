// SPDX-License-Identifier: MIT
#include "siddump/sid_registers.h"

#include <cstddef>

namespace siddump {

SidRegisters ReadSid(const std::array<std::uint8_t, 65536>& mem) {
  return ReadSidRegisters(&mem[0xD400]);
}

SidRegisters ReadSidRegisters(const std::uint8_t* regs) {
  SidRegisters r;
  for (std::size_t v = 0; v < 3; ++v) {
    const std::uint8_t* s = &regs[7 * v];
    r.voice[v].freq = static_cast<std::uint16_t>(s[0] | (s[1] << 8));
    r.voice[v].pulse = static_cast<std::uint16_t>((s[2] | (s[3] << 8)) & 0xFFF);
    r.voice[v].control = s[4];
    r.voice[v].adsr = static_cast<std::uint16_t>((s[5] << 8) | s[6]);
  }
  // $D415 has only three bits (the cutoff's lowest); the rest of the byte does not exist.
  r.cutoff = static_cast<std::uint16_t>((regs[0x16] << 8) | ((regs[0x15] & 7) << 5));
  r.resonance = regs[0x17];
  r.mode = regs[0x18];
  return r;
}

}  // namespace siddump
