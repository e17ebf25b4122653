#include "siddump/cpu/cpu6502.h"

#include <cstdio>

namespace siddump {

int Cpu6502::Step() {
  // Placeholder until the instruction set lands: everything behaves as a JAM.
  jammed_ = true;
  return 0;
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
