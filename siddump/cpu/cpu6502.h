// An NMOS 6502 (the C64's 6510 without its port) over one flat 64 KB RAM. Usage, one
// instruction at a time:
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
// or the same loop in one call, which runs about four times as fast:
//
//   auto running = [&](std::uint16_t pc, std::uint8_t sp) {
//     return !(cpu.mem[pc] == 0x60 && sp == 0xFF);
//   };
//   cpu.Run(kInstructionLimit, cycles, running, [] {});
//   if (cpu.jammed()) throw std::runtime_error(cpu.JamMessage());
//
// Every opcode runs, the undocumented ones included; only the twelve JAM opcodes stop the CPU.
// There are no interrupt inputs and no I/O: memory reads return what was last written.
#ifndef SIDDUMP_CPU_CPU6502_H_
#define SIDDUMP_CPU_CPU6502_H_

#include <array>
#include <cstdint>
#include <string>

#include "siddump/cpu/execute.h"
#include "siddump/cpu/opcodes.h"

namespace siddump {

class Cpu6502 {
 public:
  // Status register bits.
  static constexpr std::uint8_t kFlagC = cpu_detail::kFlagC;
  static constexpr std::uint8_t kFlagZ = cpu_detail::kFlagZ;
  static constexpr std::uint8_t kFlagI = cpu_detail::kFlagI;
  static constexpr std::uint8_t kFlagD = cpu_detail::kFlagD;
  static constexpr std::uint8_t kFlagB = cpu_detail::kFlagB;  // only in pushed copies of P
  static constexpr std::uint8_t kFlagU = cpu_detail::kFlagU;  // unused bit, pushed as 1
  static constexpr std::uint8_t kFlagV = cpu_detail::kFlagV;
  static constexpr std::uint8_t kFlagN = cpu_detail::kFlagN;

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

  // Runs instructions as long as keep_going(pc, sp) returns true before each one, at most
  // `limit` of them, and calls after_each() after every instruction. Stops early on a JAM
  // opcode (jammed() then true, pc on the opcode). Adds the cycles of the instructions run to
  // `cycles` and returns how many ran. The result is that of the same loop over Step(), but the
  // registers stay in host registers for the whole run: the hooks get pc and sp as arguments,
  // and the register members are brought up to date only when Run returns. The hooks may read
  // and write mem.
  template <typename KeepGoing, typename AfterEach>
  std::uint32_t Run(std::uint32_t limit, std::uint64_t& cycles, KeepGoing&& keep_going,
                    AfterEach&& after_each) {
    return Loop<true, kNoPage>(limit, cycles, keep_going, after_each);
  }

  // Run for a keep_going that can only say stop before BRK, RTI or RTS, or at an address in
  // page kWatchPage ($00-$FF): it is asked before those instructions alone, a check the others
  // do not pay for. kWatchPage = kNoPage watches the three opcodes only.
  template <std::uint32_t kWatchPage, typename KeepGoing, typename AfterEach>
  SIDDUMP_CPU_INLINE std::uint32_t RunToReturn(std::uint32_t limit, std::uint64_t& cycles,
                                               KeepGoing&& keep_going, AfterEach&& after_each) {
    return Loop<false, kWatchPage>(limit, cycles, keep_going, after_each);
  }
  static constexpr std::uint32_t kNoPage = 0x100;

 private:
  using Status = cpu_detail::Exec::Status;

  // kEvery: keep_going before every instruction. Otherwise before BRK, RTI and RTS, whose rows
  // in Exec ask it, and before every other instruction in page kWatchPage, which this loop
  // asks. One comparison sends both that page and the opcodes near the top of memory, whose
  // operand and next pc can wrap around, off the common path.
  template <bool kEvery, std::uint32_t kWatchPage, typename KeepGoing, typename AfterEach>
  SIDDUMP_CPU_INLINE std::uint32_t Loop(std::uint32_t limit, std::uint64_t& cycles,
                                        KeepGoing& keep_going, AfterEach& after_each) {
    constexpr std::size_t kNearEnd = 0xFFFD;
    constexpr std::size_t kWatchFrom = std::size_t{kWatchPage} << 8;
    constexpr std::size_t kSlowFrom = kWatchFrom < kNearEnd ? kWatchFrom : kNearEnd;
    constexpr bool kAskReturns = !kEvery;
    cpu_detail::Exec exec = Load();
    std::uint32_t left = limit;
    for (; left != 0; --left) {
      if constexpr (kEvery) {
        if (!keep_going(static_cast<std::uint16_t>(exec.pc), exec.sp)) break;
      }
      // Read after keep_going, which may write memory.
      const unsigned op = mem[exec.pc];
      if (exec.pc >= kSlowFrom) [[unlikely]] {
        if (!kEvery && (exec.pc >> 8) == kWatchPage && !IsReturn(op)) {
          if (!keep_going(static_cast<std::uint16_t>(exec.pc), exec.sp)) break;
        }
      }
      Status status;
      if (exec.pc >= kNearEnd) [[unlikely]] {
        status = exec.Execute<true, kAskReturns>(mem[exec.pc], keep_going);
      } else {
        status = exec.Execute<false, kAskReturns>(mem[exec.pc], keep_going);
      }
      if (status != Status::kRan) [[unlikely]] {
        if (status == Status::kJammed) jammed_ = true;
        break;
      }
      after_each();
    }
    Store(exec);
    cycles += exec.cycles;
    return limit - left;
  }

  static constexpr bool IsReturn(unsigned op) { return op == 0x00 || op == 0x40 || op == 0x60; }

  // sp, and V and the I/D bits in v_ and id_, are used in place (see Exec).
  cpu_detail::Exec Load() {
    cpu_detail::Exec exec{mem.data(), sp, v_, id_};
    exec.pc = pc;
    exec.a = a;
    exec.x = x;
    exec.y = y;
    exec.set_p(p);
    return exec;
  }
  void Store(const cpu_detail::Exec& exec) {
    pc = static_cast<std::uint16_t>(exec.pc);
    a = static_cast<std::uint8_t>(exec.a);
    x = static_cast<std::uint8_t>(exec.x);
    y = static_cast<std::uint8_t>(exec.y);
    p = exec.p();
  }

  bool jammed_ = false;
  std::uint8_t v_ = 0, id_ = 0;  // parts of p while an Exec runs
};

}  // namespace siddump

#endif  // SIDDUMP_CPU_CPU6502_H_
