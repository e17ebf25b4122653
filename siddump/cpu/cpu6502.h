// An NMOS 6502 (the C64's 6510 without its port) over one flat 64 KB RAM, one instruction per
// call. Usage:
//
//   siddump::Cpu6502 cpu;
//   std::copy(tune.begin(), tune.end(), cpu.mem.begin() + load_address);
//   cpu.pc = init_address;
//   cpu.a = subtune;
//   std::uint64_t cycles = 0;
//   while (!(cpu.mem[cpu.pc] == 0x60 && cpu.sp == 0xFF)) {  // stop before the final RTS
//     cycles += cpu.Step();
//     if (cpu.jammed()) throw std::runtime_error(cpu.JamMessage());
//   }
//
// Every opcode runs, the undocumented ones included; only the twelve JAM opcodes stop the CPU.
// There are no interrupt inputs and no I/O: memory reads return what was last written.
#ifndef SIDDUMP_CPU_CPU6502_H_
#define SIDDUMP_CPU_CPU6502_H_

#include <array>
#include <cstdint>
#include <string>

#include "siddump/cpu/opcodes.h"

namespace siddump {

class Cpu6502 {
 public:
  // Status register bits.
  static constexpr std::uint8_t kFlagC = 0x01;
  static constexpr std::uint8_t kFlagZ = 0x02;
  static constexpr std::uint8_t kFlagI = 0x04;
  static constexpr std::uint8_t kFlagD = 0x08;
  static constexpr std::uint8_t kFlagB = 0x10;  // exists only in pushed copies of P
  static constexpr std::uint8_t kFlagU = 0x20;  // unused bit, pushed as 1
  static constexpr std::uint8_t kFlagV = 0x40;
  static constexpr std::uint8_t kFlagN = 0x80;

  std::array<std::uint8_t, 65536> mem{};  // flat RAM: no ROM, no I/O; reads give what was written
  std::uint16_t pc = 0;
  std::uint8_t a = 0, x = 0, y = 0, sp = 0xFF;
  // Status N V - B D I Z C (bit 7..0) as last set. Bits 4 and 5 have no storage in the chip:
  // PHP and BRK push them as 1, and PLP and RTI leave them in p as they were.
  std::uint8_t p = 0;

  // Executes one instruction and returns its cycle count: base cycles, +1 when an indexed
  // read crosses a page, +1 for a taken branch and +1 more when it lands in another page.
  // On a JAM opcode nothing is executed, pc stays at the opcode, jammed() becomes true and
  // the result is 0 (again on every further call).
  int Step();

  bool jammed() const { return jammed_; }

  // "JAM opcode $02 at $1234": the opcode at pc and pc itself, for the error line.
  std::string JamMessage() const;

  // Registers to the values above (pc 0, sp $FF, the rest 0) and clears jammed(); memory is
  // kept.
  void Reset();

 private:
  bool jammed_ = false;
};

}  // namespace siddump

#endif  // SIDDUMP_CPU_CPU6502_H_
