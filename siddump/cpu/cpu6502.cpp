// SPDX-License-Identifier: MIT
#include "siddump/cpu/cpu6502.h"

#include <cstdio>

namespace siddump {

int Cpu6502::Step() {
  cpu_detail::FlatMemory flat{mem.data()};
  std::uint64_t cycles = 0;
  // A run of one instruction: the run loop's code, which the compiler arranges better than a
  // copy of the dispatch of its own. A JAM opcode sets jammed() and adds no cycles.
  RunOne(flat, cycles);
  return static_cast<int>(cycles);
}

std::string OpcodeAt(std::uint8_t opcode, std::uint16_t pc) {
  char text[32];
  std::snprintf(text, sizeof text, "opcode $%02X at $%04X", unsigned{opcode}, unsigned{pc});
  return text;
}

std::string Cpu6502::JamMessage() const { return "JAM " + OpcodeAt(mem[pc], pc); }

void Cpu6502::Reset() {
  pc = 0;
  a = x = y = 0;
  sp = 0xFF;
  p = 0;
  jammed_ = false;
}

}  // namespace siddump
