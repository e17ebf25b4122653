// SPDX-License-Identifier: MIT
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
// Without a host, memory reads return what was last written; a host (RunToReturn, RunUntil)
// puts I/O behind addresses of its choice, and Interrupt takes an IRQ or NMI.
#ifndef SIDDUMP_CPU_CPU6502_H_
#define SIDDUMP_CPU_CPU6502_H_

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

#include "siddump/cpu/execute.h"
#include "siddump/cpu/opcodes.h"

// The run loops jump from instruction to instruction through a table of label addresses where
// the compiler has that extension (gcc, clang), else through the switch of Exec.
#if defined(__GNUC__)
#define SIDDUMP_CPU_THREADED 1
#else
#define SIDDUMP_CPU_THREADED 0
#endif

namespace siddump {

// "opcode $02 at $1234": where a JAM stopped the CPU, as every error line about one says it.
std::string OpcodeAt(std::uint8_t opcode, std::uint16_t pc);

class Cpu6502 {
 public:
  // The status flags are siddump::kFlagC and so on (opcodes.h).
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
  // `limit` of them, and calls after_each() after every instruction (after_each(left) where it
  // takes the count of instructions the run has left, this one's included). Stops early on a JAM
  // opcode (jammed() then true, pc on the opcode). Adds the cycles of the instructions run to
  // `cycles` and returns how many ran. The result is that of the same loop over Step(), but the
  // registers stay in host registers for the whole run: the hooks get pc and sp as arguments,
  // and the register members are brought up to date only when Run returns. The hooks may read
  // and write mem.
  template <typename KeepGoing, typename AfterEach>
  std::uint32_t Run(std::uint32_t limit, std::uint64_t& cycles, KeepGoing&& keep_going,
                    AfterEach&& after_each) {
    cpu_detail::FlatMemory flat{mem.data()};
    const RunCount run = ThreadedLoop<true, kNoPage, false>(flat, limit, keep_going, after_each);
    cycles += run.cycles;
    return limit - run.left;
  }

  // Run for a keep_going that can only say stop before BRK, RTI or RTS, or at an address in
  // page kWatchPage ($00-$FF): it is asked before those instructions alone, a check the others
  // do not pay for. kWatchPage = kNoPage watches the three opcodes only.
  // Reads and writes other than opcodes, operands, zero-page pointers and the stack go through
  // `host` (see cpu_detail::CpuHost for what a host provides).
  template <std::uint32_t kWatchPage, cpu_detail::CpuHost Host, typename KeepGoing,
            typename AfterEach>
  SIDDUMP_CPU_INLINE std::uint32_t RunToReturn(Host& host, const std::uint32_t& limit,
                                               std::uint64_t& cycles, KeepGoing&& keep_going,
                                               AfterEach&& after_each) {
    const RunCount run =
        ThreadedLoop<false, kWatchPage, false>(host, limit, keep_going, after_each);
    cycles += run.cycles;
    return limit - run.left;
  }
  static constexpr std::uint32_t kNoPage = 0x100;

  // One instruction through the loop of the runs above, for Step.
  template <cpu_detail::CpuHost Host>
  SIDDUMP_CPU_INLINE std::uint32_t RunOne(Host& host, std::uint64_t& cycles) {
    constexpr std::uint32_t kOne = 1;
    auto always = [](std::uint16_t, std::uint8_t) { return true; };
    auto nothing = [] {};
    return Loop<false, kNoPage>(host, kOne, cycles, always, nothing);
  }

  // Runs while the cycle count, which starts at `now`, is below host.deadline (read again
  // before every instruction, so a host may lower it from within a read or write to stop the
  // run after the current instruction), and while pc is outside page host.trap_page or
  // host.trap(pc) returns false. Reads and writes go through host as in RunToReturn. Stops on a
  // JAM opcode (jammed() then true). Returns the cycle count it stopped at.
  template <cpu_detail::TimedCpuHost Host>
  std::uint64_t RunUntil(Host& host, std::uint64_t now) {
#if SIDDUMP_CPU_THREADED
    // The trap page is the watched page of the threaded loop: the one comparison that sends
    // the top of memory off the common path sends it there too.
    auto untrapped = [&host](std::uint16_t pc, std::uint8_t) { return !host.trap(pc); };
    auto nothing = [] {};
    return ThreadedLoop<false, Host::trap_page, true>(host, 1, untrapped, nothing, now).cycles;
#else
    cpu_detail::Exec<Host> exec = Load(host);
    exec.cycles = now;
    auto ask = [](std::uint16_t, std::uint8_t) { return true; };
    while (exec.cycles < host.deadline) {
      if ((exec.pc >> 8) == host.trap_page && host.trap(static_cast<std::uint16_t>(exec.pc))) break;
      const unsigned op = mem[exec.pc];
      Status status;
      if (exec.pc >= 0xFFFD) [[unlikely]] {
        status = exec.template Execute<true, false>(op, ask);
      } else {
        status = exec.template Execute<false, false>(op, ask);
      }
      if (status == Status::kJammed) [[unlikely]] {
        jammed_ = true;
        break;
      }
    }
    Store(exec);
    return exec.cycles;
#endif
  }

  // The stack in page 1, for a host that calls or returns on the program's behalf.
  void Push(std::uint8_t value) {
    mem[0x100 | sp] = value;
    --sp;
  }
  std::uint8_t Pull() {
    ++sp;
    return mem[0x100 | sp];
  }

  // The interrupt sequence between two instructions: pc and P (with B clear) pushed, I set, pc
  // loaded from the vector through `host`. 7 cycles.
  template <cpu_detail::CpuHost Host>
  std::uint64_t Interrupt(Host& host, std::uint16_t vector, std::uint64_t now) {
    Push(static_cast<std::uint8_t>(pc >> 8));
    Push(static_cast<std::uint8_t>(pc));
    Push(static_cast<std::uint8_t>((p & ~kFlagB) | kFlagU));
    p |= kFlagI;
    now += 7;
    pc = static_cast<std::uint16_t>(host.read(vector, now) | host.read(vector + 1, now) << 8);
    return now;
  }

 private:
  using Status = cpu_detail::Status;

  // kEvery: keep_going before every instruction. Otherwise before BRK, RTI and RTS, whose rows
  // in Exec ask it, and before every other instruction in page kWatchPage, which this loop
  // asks. One comparison sends both that page and the opcodes near the top of memory, whose
  // operand and next pc can wrap around, off the common path.
  // `limit` is taken by reference so that it is read again at the end rather than held in a
  // host register for the whole run.
  template <bool kEvery, std::uint32_t kWatchPage, typename Host, typename KeepGoing,
            typename AfterEach>
  SIDDUMP_CPU_INLINE std::uint32_t Loop(Host& host, const std::uint32_t& limit,
                                        std::uint64_t& cycles, KeepGoing& keep_going,
                                        AfterEach& after_each) {
    constexpr std::size_t kNearEnd = 0xFFFD;
    constexpr std::size_t kWatchFrom = std::size_t{kWatchPage} << 8;
    constexpr std::size_t kSlowFrom = kWatchFrom < kNearEnd ? kWatchFrom : kNearEnd;
    constexpr bool kAskReturns = !kEvery;
    cpu_detail::Exec<Host> exec = Load(host);
    std::uint32_t left = limit;
    for (; left != 0; --left) {
      if constexpr (kEvery) {
        if (!keep_going(static_cast<std::uint16_t>(exec.pc), exec.sp)) break;
      }
      if (exec.pc >= kSlowFrom) [[unlikely]] {
        // Code that runs above the watched page (a tune at $F000) passes here on every
        // instruction, so this is one comparison; inside the page BRK, RTI and RTS are asked
        // twice, which gives the same answer.
        if constexpr (!kEvery && kWatchPage != kNoPage) {
          if (exec.pc - kWatchFrom < 0x100) [[unlikely]] {
            if (!keep_going(static_cast<std::uint16_t>(exec.pc), exec.sp)) break;
          }
        }
      }
      Status status;
      if (exec.pc >= kNearEnd) [[unlikely]] {
        status = exec.template Execute<true, kAskReturns>(mem[exec.pc], keep_going);
      } else {
        status = exec.template Execute<false, kAskReturns>(mem[exec.pc], keep_going);
      }
      if (status != Status::kRan) [[unlikely]] {
        if (status == Status::kJammed) jammed_ = true;
        break;
      }
      AfterEachOne(after_each, left);
    }
    Store(exec);
    cycles += exec.cycles;
    return limit - left;
  }

  // A hook that takes the instructions left gets them as a value: a host that derives its state
  // from the count keeps nothing of its own in memory on every instruction.
  template <typename AfterEach>
  static SIDDUMP_CPU_INLINE void AfterEachOne(AfterEach& after_each, std::uint32_t left) {
    if constexpr (std::is_invocable_v<AfterEach&, std::uint32_t>) {
      after_each(left);
    } else {
      after_each();
    }
  }

  // What a run did: how many of the instructions it was allowed it left unrun, and the cycles
  // of those it ran. Returned by value, so that the run loop holds neither the caller's
  // counters, nor their addresses, nor the limit in host registers.
  struct RunCount {
    std::uint32_t left = 0;
    std::uint64_t cycles = 0;
  };

#if SIDDUMP_CPU_THREADED
  // Loop's work with the dispatch copied into every instruction: each instruction ends with
  // a jump of its own to the next one, which the host's branch predictor learns per opcode
  // (what tends to follow a LDA abs,X) where one shared jump would guess from the target it
  // took last; on the shared tunes that jump missed most of the time. The jump goes through
  // a table of label addresses (a GNU extension), which keeps this function from being
  // inlined: a run costs one call.
  // kTimed: RunUntil's run, with no count of instructions (`limit` is not looked at) and the
  // cycle count starting at `start`: it stops before an instruction once the count has reached
  // host.deadline, and keep_going is asked in the watched page only.
  template <bool kEvery, std::uint32_t kWatchPage, bool kTimed, typename Host, typename KeepGoing,
            typename AfterEach>
  RunCount ThreadedLoop(Host& host, std::uint32_t limit, KeepGoing& keep_going,
                        AfterEach& after_each, std::uint64_t start = 0) {
    constexpr std::size_t kNearEnd = 0xFFFD;
    constexpr std::size_t kWatchFrom = std::size_t{kWatchPage} << 8;
    constexpr std::size_t kSlowFrom = kWatchFrom < kNearEnd ? kWatchFrom : kNearEnd;
    constexpr bool kAskReturns = !kEvery && !kTimed;
    static_assert(!(kEvery && kTimed));
    cpu_detail::Exec<Host> exec = Load(host);
    exec.cycles = start;
    std::uint32_t left = limit;
    Status status = Status::kRan;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wgnu-label-as-value"
#endif
// clang-format off
#define SIDDUMP_CPU_LABEL(h, l) &&op_##h##l,
#define SIDDUMP_CPU_LABELS(h)                                                      \
  SIDDUMP_CPU_LABEL(h, 0) SIDDUMP_CPU_LABEL(h, 1) SIDDUMP_CPU_LABEL(h, 2) SIDDUMP_CPU_LABEL(h, 3) \
  SIDDUMP_CPU_LABEL(h, 4) SIDDUMP_CPU_LABEL(h, 5) SIDDUMP_CPU_LABEL(h, 6) SIDDUMP_CPU_LABEL(h, 7) \
  SIDDUMP_CPU_LABEL(h, 8) SIDDUMP_CPU_LABEL(h, 9) SIDDUMP_CPU_LABEL(h, A) SIDDUMP_CPU_LABEL(h, B) \
  SIDDUMP_CPU_LABEL(h, C) SIDDUMP_CPU_LABEL(h, D) SIDDUMP_CPU_LABEL(h, E) SIDDUMP_CPU_LABEL(h, F)
    static const void* const kLabels[256] = {
        SIDDUMP_CPU_LABELS(0) SIDDUMP_CPU_LABELS(1) SIDDUMP_CPU_LABELS(2) SIDDUMP_CPU_LABELS(3)
        SIDDUMP_CPU_LABELS(4) SIDDUMP_CPU_LABELS(5) SIDDUMP_CPU_LABELS(6) SIDDUMP_CPU_LABELS(7)
        SIDDUMP_CPU_LABELS(8) SIDDUMP_CPU_LABELS(9) SIDDUMP_CPU_LABELS(A) SIDDUMP_CPU_LABELS(B)
        SIDDUMP_CPU_LABELS(C) SIDDUMP_CPU_LABELS(D) SIDDUMP_CPU_LABELS(E) SIDDUMP_CPU_LABELS(F)};
// clang-format on
#undef SIDDUMP_CPU_LABELS
#undef SIDDUMP_CPU_LABEL
    // Before the instruction at pc, with left > 0: keep_going where asked for every
    // instruction or in the watched page, the top of memory off to its own path, else the
    // jump. All of it is copied into every instruction, so that a tune that runs above the
    // watched page (at $F000) still jumps from each instruction on its own.
#define SIDDUMP_CPU_DISPATCH()                                                    \
  if constexpr (kEvery) {                                                         \
    if (!keep_going(static_cast<std::uint16_t>(exec.pc), exec.sp)) goto done;     \
  }                                                                               \
  if constexpr (kTimed) {                                                         \
    if (exec.cycles >= host.deadline) goto done;                                  \
  }                                                                               \
  if (exec.pc >= kSlowFrom) [[unlikely]] {                                        \
    if constexpr (!kEvery && kWatchPage != kNoPage) {                             \
      if (exec.pc - kWatchFrom < 0x100) {                                         \
        if (!keep_going(static_cast<std::uint16_t>(exec.pc), exec.sp)) goto done; \
      }                                                                           \
    }                                                                             \
    if (exec.pc >= kNearEnd) goto near_end;                                       \
  }                                                                               \
  exec.template fetch_operand<false>();                                           \
  goto* kLabels[mem[exec.pc]];
    // After an instruction that ran.
#define SIDDUMP_CPU_NEXT()        \
  AfterEachOne(after_each, left); \
  if constexpr (!kTimed) {        \
    if (--left == 0) [[unlikely]] \
      goto done;                  \
  }                               \
  SIDDUMP_CPU_DISPATCH()
#define SIDDUMP_CPU_OP(h, l)                                               \
  op_##h##l : {                                                            \
    status = exec.template Instruction<0x##h##l, kAskReturns>(keep_going); \
    if (status != Status::kRan) goto stopped;                              \
    SIDDUMP_CPU_NEXT()                                                     \
  }
// clang-format off
#define SIDDUMP_CPU_OPS(h)                                                            \
  SIDDUMP_CPU_OP(h, 0) SIDDUMP_CPU_OP(h, 1) SIDDUMP_CPU_OP(h, 2) SIDDUMP_CPU_OP(h, 3) \
  SIDDUMP_CPU_OP(h, 4) SIDDUMP_CPU_OP(h, 5) SIDDUMP_CPU_OP(h, 6) SIDDUMP_CPU_OP(h, 7) \
  SIDDUMP_CPU_OP(h, 8) SIDDUMP_CPU_OP(h, 9) SIDDUMP_CPU_OP(h, A) SIDDUMP_CPU_OP(h, B) \
  SIDDUMP_CPU_OP(h, C) SIDDUMP_CPU_OP(h, D) SIDDUMP_CPU_OP(h, E) SIDDUMP_CPU_OP(h, F)
    // clang-format on
    if (!kTimed && left == 0) goto done;
    SIDDUMP_CPU_DISPATCH()
    SIDDUMP_CPU_OPS(0)
    SIDDUMP_CPU_OPS(1)
    SIDDUMP_CPU_OPS(2)
    SIDDUMP_CPU_OPS(3)
    SIDDUMP_CPU_OPS(4)
    SIDDUMP_CPU_OPS(5)
    SIDDUMP_CPU_OPS(6)
    SIDDUMP_CPU_OPS(7)
    SIDDUMP_CPU_OPS(8)
    SIDDUMP_CPU_OPS(9)
    SIDDUMP_CPU_OPS(A)
    SIDDUMP_CPU_OPS(B)
    SIDDUMP_CPU_OPS(C)
    SIDDUMP_CPU_OPS(D)
    SIDDUMP_CPU_OPS(E)
    SIDDUMP_CPU_OPS(F)
  near_end:
    // An opcode at $FFFD or above, whose operand and next pc wrap around to address 0.
    status = exec.template Execute<true, kAskReturns>(mem[exec.pc], keep_going);
    if (status != Status::kRan) goto stopped;
    SIDDUMP_CPU_NEXT()
#undef SIDDUMP_CPU_OPS
#undef SIDDUMP_CPU_OP
#undef SIDDUMP_CPU_NEXT
#undef SIDDUMP_CPU_DISPATCH
#pragma GCC diagnostic pop
  stopped:
    if (status == Status::kJammed) jammed_ = true;
  done:
    Store(exec);
    return {left, exec.cycles};
  }
#else
  template <bool kEvery, std::uint32_t kWatchPage, bool kTimed, typename Host, typename KeepGoing,
            typename AfterEach>
  SIDDUMP_CPU_INLINE RunCount ThreadedLoop(Host& host, std::uint32_t limit, KeepGoing& keep_going,
                                           AfterEach& after_each) {
    static_assert(!kTimed, "RunUntil has its own loop without the threaded dispatch");
    RunCount run;
    run.left = limit - Loop<kEvery, kWatchPage>(host, limit, run.cycles, keep_going, after_each);
    return run;
  }
#endif

  // x and sp, and V, C and the I/D bits in v_, c_ and id_, are used in place (see Exec).
  template <typename Host>
  cpu_detail::Exec<Host> Load(Host& host) {
    cpu_detail::Exec<Host> exec{mem.data(), host, x, sp, v_, id_, c_};
    exec.pc = pc;
    exec.a = a;
    exec.y = y;
    exec.set_p(p);
    return exec;
  }
  template <typename Host>
  void Store(const cpu_detail::Exec<Host>& exec) {
    pc = static_cast<std::uint16_t>(exec.pc);
    a = static_cast<std::uint8_t>(exec.a);
    y = static_cast<std::uint8_t>(exec.y);
    p = exec.p();
  }

  bool jammed_ = false;
  std::uint8_t v_ = 0, id_ = 0, c_ = 0;  // parts of p while an Exec runs
};

}  // namespace siddump

#endif  // SIDDUMP_CPU_CPU6502_H_
