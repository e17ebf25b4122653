#include "siddump/cpu/cpu6502.h"

#include <cstdio>

namespace siddump {

int Cpu6502::Step() {
  cpu_detail::Exec exec = Load();
  auto no_hook = [](std::uint16_t, std::uint8_t) { return true; };
  if (exec.Execute<true, false>(mem[pc], no_hook) == cpu_detail::Exec::Status::kJammed) {
    jammed_ = true;
    return 0;
  }
  Store(exec);
  return static_cast<int>(exec.cycles);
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
