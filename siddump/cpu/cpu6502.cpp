#include "siddump/cpu/cpu6502.h"

#include <cstdio>

namespace siddump {

int Cpu6502::Step() {
  // Straight on the members: copying them in and out around one instruction costs more than
  // it saves.
  cpu_detail::Exec<Cpu6502> exec{*this, mem.data()};
  const int cycles = exec.Execute();
  if (cycles == 0) jammed_ = true;
  return cycles;
}

std::string Cpu6502::JamMessage() const {
  char text[32];
  std::snprintf(text, sizeof text, "JAM opcode $%02X at $%04X", mem[pc], pc);
  return text;
}

void Cpu6502::Reset() {
  pc = 0;
  a = x = y = 0;
  sp = 0xFF;
  p = 0;
  jammed_ = false;
}

}  // namespace siddump
