#include "siddump/cpu/cpu6502.h"

#include <cstdio>

namespace siddump {

int Cpu6502::Step() {
  cpu_detail::FlatMemory flat{mem.data()};
  cpu_detail::Exec<cpu_detail::FlatMemory> exec = Load(flat);
  auto no_hook = [](std::uint16_t, std::uint8_t) { return true; };
  // The variant for the top of memory only where an operand or the next pc can wrap.
  const auto status = pc < 0xFFFD ? exec.Execute<false, false>(mem[pc], no_hook)
                                  : exec.Execute<true, false>(mem[pc], no_hook);
  if (status == cpu_detail::Status::kJammed) {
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
