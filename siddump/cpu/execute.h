// SPDX-License-Identifier: MIT
// The instruction set behind Cpu6502::Step and Cpu6502::Run; not for use on its own.
//
// Exec holds the registers the way the interpreter wants them rather than the way the chip
// does: the status register is kept as separate flags, each updated with a single move, and
// packed into a byte only where a program can see it (PHP, BRK, and when a run ends). Run keeps
// one Exec as a local, so the compiler can hold all of it in host registers from one
// instruction to the next.
#ifndef SIDDUMP_CPU_EXECUTE_H_
#define SIDDUMP_CPU_EXECUTE_H_

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "siddump/cpu/opcodes.h"

// Exec's 256 instructions are inlined into one function; without this the inliner gives up
// on them, and every operand fetch becomes a call.
#if defined(__GNUC__) || defined(__clang__)
#define SIDDUMP_CPU_INLINE __attribute__((always_inline))
#else
#define SIDDUMP_CPU_INLINE
#endif

namespace siddump {
class Cpu6502;
}  // namespace siddump

namespace siddump::cpu_detail {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

inline constexpr u16 kStackPage = 0x0100;
inline constexpr u16 kIrqVector = 0xFFFE;  // BRK goes through it too

// What a pushed P holds beyond the flags: B and the unused bit, both 1 from PHP and BRK.
inline constexpr u8 kPushedBits = kFlagB | kFlagU;
// The bits of P that live in Exec::id: I, D, and bits 4 and 5 as last pulled.
inline constexpr u8 kIdBits = kFlagI | kFlagD | kPushedBits;

// The operand of an immediate instruction, which the read operations take in place of an
// address.
struct Immediate {
  std::uint8_t value;
};

// What the CPU asks of the memory and chips it runs on (its host):
//   read(addr, now)         every data read (not opcode, operand, stack or zero-page pointer
//   write(addr, value, now) accesses: those are RAM); `now` is the cycle count at the end of
//                           the instruction, where its data access takes place within a cycle
//                           or two
//   i_cleared()             called after CLI, PLP or RTI left I clear (RTI alone under
//                           kInterruptTiming, below)
//   self_loop()             called, when kSelfLoops, after a JMP or a taken branch to its own
//                           address (an endless wait that only an interrupt can leave)
//   kDoubleWrite            read-modify-write instructions write the old value first, as the
//                           chip does (I/O sees both)
//   kPlainReads, kPlainWrites  the CPU reads or writes its memory array itself and skips read()
//                           or write(): the host is then one more pointer away on the hot path
template <typename H>
concept CpuHost = requires(H& host, std::uint16_t addr, std::uint8_t value, std::uint64_t now) {
  { host.read(addr, now) } -> std::convertible_to<std::uint8_t>;
  host.write(addr, value, now);
  host.i_cleared();
  host.self_loop();
  requires std::same_as<decltype(H::kDoubleWrite), const bool>;
  requires std::same_as<decltype(H::kPlainReads), const bool>;
  requires std::same_as<decltype(H::kPlainWrites), const bool>;
  requires std::same_as<decltype(H::kSelfLoops), const bool>;
};

// A host that a run can be timed against (Cpu6502::RunUntil): the run stops when the cycle
// count reaches `deadline`, which the host may lower from within a read or write, or at an
// address of page `trap_page` for which trap(pc) says so.
template <typename H>
concept TimedCpuHost = CpuHost<H> && requires(const H& host, std::uint16_t pc) {
  { host.deadline } -> std::convertible_to<std::uint64_t>;
  { H::trap_page } -> std::convertible_to<unsigned>;
  { host.trap(pc) } -> std::convertible_to<bool>;
};

// Plain memory, the plainest host: reads give what was last written, writes store, and
// nothing else happens. The per-frame run model runs on it; the real-time C64 is a host with
// I/O chips behind some addresses.
struct FlatMemory {
  static constexpr bool kDoubleWrite = false;
  static constexpr bool kPlainReads = true;
  static constexpr bool kPlainWrites = true;
  static constexpr bool kSelfLoops = false;
  void self_loop() {}
  std::uint8_t* mem;
  SIDDUMP_CPU_INLINE std::uint8_t read(std::uint16_t addr, std::uint64_t) const {
    return mem[addr];
  }
  SIDDUMP_CPU_INLINE void write(std::uint16_t addr, std::uint8_t value, std::uint64_t) {
    mem[addr] = value;
  }
  SIDDUMP_CPU_INLINE void i_cleared() {}
};
static_assert(CpuHost<FlatMemory>);

// A host with kPortWrites set has plain writes and port_written() called after a write to $00
// or $01, the 6510's port: the one write that a banking host must see, at the cost of one
// comparison on the plain path.
template <typename Host>
constexpr bool WatchesPort() {
  if constexpr (requires { Host::kPortWrites; }) {
    return Host::kPortWrites;
  } else {
    return false;
  }
}

// A host with kInterruptTiming set is told what moves the cycle in which the 6510 samples its
// interrupt lines, for the host that takes the interrupts (the CPU samples them in the
// next-to-last cycle of every instruction and takes one after it):
//   branch_in_page(end)      a taken branch that stays in its page: its 3 cycles sample the lines
//                            where a 2-cycle instruction would, one cycle before the usual
//   i_late(was_set, end)     CLI, SEI or PLP: they change I in their last cycle, after the
//                            lines were sampled with the old I (was_set); RTI, which changes it
//                            earlier, still calls i_cleared()
//   brk_vector(end)          the vector BRK takes: $FFFE, or $FFFA where an NMI came in time
//                            to take over the BRK's sequence
// `end` is the cycle count at the end of the instruction. Other hosts have I take effect at
// once, CLI and PLP call i_cleared(), and BRK takes $FFFE.
template <typename Host>
constexpr bool TimesInterrupts() {
  if constexpr (requires { Host::kInterruptTiming; }) {
    return Host::kInterruptTiming;
  } else {
    return false;
  }
}

enum class Status { kRan, kStopped, kJammed };

// One run's worth of CPU state. The helpers are named after the assembler's operations (lda,
// asl), and Operate maps each mnemonic of the opcode table to them.
//
// The registers most instructions use are members; X, SP, V, C and the I/D bits, which play
// routines use least, stay in the object that owns the memory, so that the hot state (pc, A, Y,
// N/Z, the counts, the operand) fits the host's registers (cpu_bench, BM_MixedLoopRun).
template <typename Host>
struct Exec {
  Exec(std::uint8_t* memory, Host& bus, u8& x_register, u8& stack_pointer, u8& v_flag, u8& id_bits,
       u8& c_flag)
      : mem(memory),
        host(bus),
        x(x_register),
        sp(stack_pointer),
        v(v_flag),
        id(id_bits),
        c(c_flag) {}

  std::uint8_t* mem;  // 64 KB: opcodes, operands, zero page and stack
  Host& host;         // every other read and write
  u8& x;
  u8& sp;
  u8& v;   // 0 or kFlagV
  u8& id;  // P AND kIdBits
  u8& c;   // 0 or 1
  // Below $10000 at all times; pointer-sized so that it indexes mem without a conversion.
  std::size_t pc = 0;
  // 0 to $FF, held in full-width integers: an index then needs no widening before it is added
  // to an address. Every assignment keeps them below $100.
  unsigned a = 0, y = 0;
  // N and Z of P in one value: Z is set when the low byte is 0, N when bit 7 or bit 15 is. An
  // instruction that sets both from one result stores that result; BIT and decimal ADC, whose
  // N and Z come from different values, use bit 15 for N.
  u16 nz = 1;
  u16 operand = 0;           // the two bytes after it, little-endian
  std::uint64_t cycles = 0;  // of all instructions executed so far

  // --- The status register as the program sees it. ----------------------------------------
  SIDDUMP_CPU_INLINE u8 p() const {
    return static_cast<u8>(((nz | nz >> 8) & kFlagN) | v | id | ((nz & 0xFF) == 0 ? kFlagZ : 0) |
                           c);
  }
  SIDDUMP_CPU_INLINE void set_p(u8 value) {
    nz = static_cast<u16>(((value & kFlagN) << 8) | ((value & kFlagZ) == 0 ? 1 : 0));
    v = value & kFlagV;
    id = value & kIdBits;
    c = value & kFlagC;
  }
  SIDDUMP_CPU_INLINE bool n_set() const { return (nz & 0x8080) != 0; }
  SIDDUMP_CPU_INLINE bool z_set() const { return (nz & 0xFF) == 0; }

  // --- Small helpers; all inline into the switch. -------------------------------------------
  SIDDUMP_CPU_INLINE u8 read(u16 addr) {
    if constexpr (Host::kPlainReads) {
      return mem[addr];
    } else {
      return host.read(addr, cycles);
    }
  }
  SIDDUMP_CPU_INLINE u8 read(Immediate operand_byte) { return operand_byte.value; }
  SIDDUMP_CPU_INLINE void write(u16 addr, u8 value) {
    if constexpr (Host::kPlainWrites) {
      mem[addr] = value;
      if constexpr (WatchesPort<Host>()) {
        if (addr < 2) [[unlikely]]
          host.port_written();
      }
    } else {
      host.write(addr, value, cycles);
    }
  }
  // The write of a read-modify-write instruction: the chip writes the unchanged value first,
  // one cycle before the result (INC $D019 acknowledges a raster interrupt that way).
  SIDDUMP_CPU_INLINE void modify(u16 addr, u8 old_value, u8 value) {
    if constexpr (Host::kDoubleWrite) host.write(addr, old_value, cycles - 1);
    write(addr, value);
  }
  // Both operand bytes are read before the instruction runs, whether it has them or not: one
  // 16-bit load costs less than two byte loads, and no instruction writes memory before it has
  // read its operand. kNearEnd: the opcode is at $FFFD or above, and the operand or the next
  // pc may wrap around to address 0.
  template <bool kNearEnd>
  SIDDUMP_CPU_INLINE void fetch_operand() {
    if constexpr (kNearEnd || std::endian::native != std::endian::little) {
      operand = static_cast<u16>(mem[(pc + 1) & 0xFFFF] | mem[(pc + 2) & 0xFFFF] << 8);
    } else {
      std::memcpy(&operand, mem + pc + 1, sizeof operand);
    }
  }
  SIDDUMP_CPU_INLINE u8 op1() { return static_cast<u8>(operand); }
  SIDDUMP_CPU_INLINE u16 op2() { return operand; }
  SIDDUMP_CPU_INLINE void set_nz(unsigned value) { nz = static_cast<u16>(value); }  // below $100
  // N and Z from two different values.
  SIDDUMP_CPU_INLINE void set_n_z(bool n, bool z) {
    nz = static_cast<u16>((n ? 0x8000 : 0) | (z ? 0 : 1));
  }
  SIDDUMP_CPU_INLINE void set_c(bool carry) { c = carry ? 1 : 0; }
  SIDDUMP_CPU_INLINE void push(u8 value) {
    mem[kStackPage | sp] = value;
    --sp;
  }
  SIDDUMP_CPU_INLINE u8 pull() {
    ++sp;
    return mem[kStackPage | sp];
  }
  // Two bytes at once, high byte first, with SP read and written once: sp lives beside mem, so
  // the compiler reloads it after every store to the stack that push() makes.
  SIDDUMP_CPU_INLINE void push_word(unsigned word) {
    const u8 s = sp;
    mem[kStackPage | s] = static_cast<u8>(word >> 8);
    mem[kStackPage | static_cast<u8>(s - 1)] = static_cast<u8>(word);
    sp = static_cast<u8>(s - 2);
  }
  SIDDUMP_CPU_INLINE unsigned pull_word() {
    const u8 s = sp;
    sp = static_cast<u8>(s + 2);
    return mem[kStackPage | static_cast<u8>(s + 1)] | mem[kStackPage | static_cast<u8>(s + 2)] << 8;
  }
  // Pulled P: the flags come from the stack; bits 4 and 5 have no storage and stay as they were.
  SIDDUMP_CPU_INLINE void pull_p() {
    const u8 kept = id & kPushedBits;
    set_p(static_cast<u8>((pull() & ~kPushedBits) | kept));
  }

  // --- Addressing modes. ---------------------------------------------------------------------
  // What an implied, accumulator or relative instruction gets in place of an address.
  struct NoAddress {};
  // The pointer of ($nn,X) and ($nn),Y is read from page 0 and wraps within it.
  SIDDUMP_CPU_INLINE u16 zp_pointer(u8 zp_addr) {
    return static_cast<u16>(mem[zp_addr] | mem[static_cast<u8>(zp_addr + 1)] << 8);
  }
  // Indexed reads take one more cycle when the index carries into the high byte.
  template <bool kPageCycle>
  SIDDUMP_CPU_INLINE u16 indexed(u16 base, unsigned index) {
    if constexpr (kPageCycle) {
      cycles += (static_cast<unsigned>(base & 0xFF) + index) >> 8;  // the low byte's carry
    }
    return static_cast<u16>(base + index);
  }
  // Sets pc past the operand and returns the effective address: an Immediate for #$nn, the
  // pointer for JMP ($nnnn), NoAddress where there is none. kPageCycle: the opcode's row says
  // an indexed read takes the page-cross cycle.
  template <AddrMode kMode, bool kPageCycle>
  SIDDUMP_CPU_INLINE auto address() {
    pc += 1 + OperandBytes(kMode);
    if constexpr (kMode == AddrMode::kImplied || kMode == AddrMode::kAccumulator ||
                  kMode == AddrMode::kRelative) {
      return NoAddress{};
    } else if constexpr (kMode == AddrMode::kImmediate) {
      return Immediate{op1()};
    } else if constexpr (kMode == AddrMode::kZeroPage) {
      return u16{op1()};
    } else if constexpr (kMode == AddrMode::kZeroPageX) {
      return u16{static_cast<u8>(op1() + x)};
    } else if constexpr (kMode == AddrMode::kZeroPageY) {
      return u16{static_cast<u8>(op1() + y)};
    } else if constexpr (kMode == AddrMode::kAbsolute || kMode == AddrMode::kIndirect) {
      return op2();
    } else if constexpr (kMode == AddrMode::kAbsoluteX) {
      return indexed<kPageCycle>(op2(), x);
    } else if constexpr (kMode == AddrMode::kAbsoluteY) {
      return indexed<kPageCycle>(op2(), y);
    } else if constexpr (kMode == AddrMode::kIndirectX) {
      return zp_pointer(static_cast<u8>(op1() + x));
    } else {
      static_assert(kMode == AddrMode::kIndirectY);
      return indexed<kPageCycle>(zp_pointer(op1()), y);
    }
  }
  // The base address of an indexed mode before the index is added, for the unstable stores.
  template <AddrMode kMode>
  SIDDUMP_CPU_INLINE u16 unindexed_base() {
    pc += 1 + OperandBytes(kMode);
    if constexpr (kMode == AddrMode::kIndirectY) {
      return zp_pointer(op1());
    } else {
      static_assert(kMode == AddrMode::kAbsoluteX || kMode == AddrMode::kAbsoluteY);
      return op2();
    }
  }

  // --- Operations. ---------------------------------------------------------------------------
  SIDDUMP_CPU_INLINE void ora(auto ad) { set_nz(a |= read(ad)); }
  SIDDUMP_CPU_INLINE void and_(auto ad) { set_nz(a &= read(ad)); }
  SIDDUMP_CPU_INLINE void eor(auto ad) { set_nz(a ^= read(ad)); }
  SIDDUMP_CPU_INLINE void lda(auto ad) { set_nz(a = read(ad)); }
  SIDDUMP_CPU_INLINE void ldx(auto ad) { set_nz(x = read(ad)); }
  SIDDUMP_CPU_INLINE void ldy(auto ad) { set_nz(y = read(ad)); }
  SIDDUMP_CPU_INLINE void lax(auto ad) { set_nz(a = x = read(ad)); }
  SIDDUMP_CPU_INLINE void compare(u8 reg, u8 m) {
    set_c(reg >= m);
    set_nz(static_cast<u8>(reg - m));
  }
  SIDDUMP_CPU_INLINE void adc_value(u8 m) {
    const unsigned carry = c;
    const unsigned sum = a + m + carry;
    if ((id & kFlagD) == 0) {
      v = static_cast<u8>((~(a ^ m) & (a ^ sum) & 0x80) >> 1);
      c = static_cast<u8>(sum >> 8);
      set_nz(a = static_cast<u8>(sum));
      return;
    }
    // NMOS decimal mode: Z from the binary sum; N and V from the sum after the low digit's
    // adjustment, before the high digit's; C from the adjusted high digit.
    unsigned lo = (a & 0x0F) + (m & 0x0F) + carry;
    if (lo > 0x09) lo += 0x06;
    unsigned t = (lo & 0x0F) + (a & 0xF0) + (m & 0xF0) + (lo > 0x0F ? 0x10 : 0);
    set_n_z((t & kFlagN) != 0, (sum & 0xFF) == 0);
    v = static_cast<u8>((~(a ^ m) & (a ^ t) & 0x80) >> 1);
    if ((t & 0x1F0) > 0x90) t += 0x60;
    set_c((t & 0xFF0) > 0xF0);
    a = static_cast<u8>(t);
  }
  SIDDUMP_CPU_INLINE void sbc_value(u8 m) {
    const unsigned borrow = c ^ 1u;
    const unsigned diff = a - m - borrow;  // modulo 2^32: bit 8 set means a borrow out
    // All flags come from the binary difference, in decimal mode too (NMOS).
    v = static_cast<u8>(((a ^ m) & (a ^ diff) & 0x80) >> 1);
    set_c(diff < 0x100);
    const u8 binary = static_cast<u8>(diff);
    if ((id & kFlagD) == 0) {
      set_nz(a = binary);
      return;
    }
    set_nz(binary);
    unsigned lo = (a & 0x0F) - (m & 0x0F) - borrow;
    unsigned t;
    if (lo & 0x10) {
      t = ((lo - 0x06) & 0x0F) | ((a & 0xF0) - (m & 0xF0) - 0x10);
    } else {
      t = (lo & 0x0F) | ((a & 0xF0) - (m & 0xF0));
    }
    if (t & 0x100) t -= 0x60;
    a = static_cast<u8>(t);
  }
  SIDDUMP_CPU_INLINE void adc(auto ad) { adc_value(read(ad)); }
  SIDDUMP_CPU_INLINE void sbc(auto ad) { sbc_value(read(ad)); }
  SIDDUMP_CPU_INLINE void cmp(auto ad) { compare(a, read(ad)); }
  SIDDUMP_CPU_INLINE void cpx(auto ad) { compare(x, read(ad)); }
  SIDDUMP_CPU_INLINE void cpy(auto ad) { compare(y, read(ad)); }
  SIDDUMP_CPU_INLINE void bit(u16 ad) {
    const u8 m = read(ad);
    // Z from A AND m in the low byte, N from m in bit 15.
    nz = static_cast<u16>((a & m) | (m & kFlagN) << 8);
    v = m & kFlagV;
  }

  // Shifts and rotates on a value; the RMW forms below wrap them around memory.
  SIDDUMP_CPU_INLINE u8 asl_v(u8 m) {
    c = static_cast<u8>(m >> 7);
    m = static_cast<u8>(m << 1);
    set_nz(m);
    return m;
  }
  SIDDUMP_CPU_INLINE u8 lsr_v(u8 m) {
    c = m & 0x01;
    m = static_cast<u8>(m >> 1);
    set_nz(m);
    return m;
  }
  SIDDUMP_CPU_INLINE u8 rol_v(u8 m) {
    const u8 r = static_cast<u8>((m << 1) | c);
    c = static_cast<u8>(m >> 7);
    set_nz(r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 ror_v(u8 m) {
    const u8 r = static_cast<u8>((m >> 1) | (c << 7));
    c = m & 0x01;
    set_nz(r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 asl(u16 ad) {
    const u8 m = read(ad);
    const u8 r = asl_v(m);
    modify(ad, m, r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 lsr(u16 ad) {
    const u8 m = read(ad);
    const u8 r = lsr_v(m);
    modify(ad, m, r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 rol(u16 ad) {
    const u8 m = read(ad);
    const u8 r = rol_v(m);
    modify(ad, m, r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 ror(u16 ad) {
    const u8 m = read(ad);
    const u8 r = ror_v(m);
    modify(ad, m, r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 inc(u16 ad) {
    const u8 m = read(ad);
    const u8 r = static_cast<u8>(m + 1);
    modify(ad, m, r);
    set_nz(r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 dec(u16 ad) {
    const u8 m = read(ad);
    const u8 r = static_cast<u8>(m - 1);
    modify(ad, m, r);
    set_nz(r);
    return r;
  }
  // Undocumented read-modify-write pairs: the memory operation, then the ALU operation on
  // the written value.
  SIDDUMP_CPU_INLINE void slo(u16 ad) { set_nz(a |= asl(ad)); }
  SIDDUMP_CPU_INLINE void rla(u16 ad) { set_nz(a &= rol(ad)); }
  SIDDUMP_CPU_INLINE void sre(u16 ad) { set_nz(a ^= lsr(ad)); }
  SIDDUMP_CPU_INLINE void rra(u16 ad) { adc_value(ror(ad)); }
  SIDDUMP_CPU_INLINE void dcp(u16 ad) {
    const u8 m = read(ad);
    const u8 r = static_cast<u8>(m - 1);
    modify(ad, m, r);
    compare(a, r);
  }
  SIDDUMP_CPU_INLINE void isc(u16 ad) {
    const u8 m = read(ad);
    const u8 r = static_cast<u8>(m + 1);
    modify(ad, m, r);
    sbc_value(r);
  }
  SIDDUMP_CPU_INLINE void sax(u16 ad) { write(ad, static_cast<u8>(a & x)); }
  // SHA, SHX, SHY and TAS store reg AND (high byte of the base address + 1). When the index
  // crosses a page, the chip puts that same value on the high address lines, so the store
  // lands at (value << 8 | low byte) instead of in the next page.
  SIDDUMP_CPU_INLINE void unstable_store(u16 base, unsigned index, unsigned reg) {
    u16 addr = static_cast<u16>(base + index);
    const u8 value = static_cast<u8>(reg & ((base >> 8) + 1));
    if ((base ^ addr) & 0xFF00) addr = static_cast<u16>((addr & 0x00FF) | value << 8);
    write(addr, value);
  }
  // pc is already past the offset byte.
  SIDDUMP_CPU_INLINE void branch(bool taken) {
    const unsigned next = pc;
    if (!taken) return;
    const unsigned target =
        (next + static_cast<unsigned>(static_cast<std::int8_t>(op1()))) & 0xFFFF;
    // The offset moves the high byte by at most one, so it changes exactly when its bit 0 does.
    const unsigned crossed = ((next ^ target) >> 8) & 1;
    cycles += 1 + crossed;
    if constexpr (TimesInterrupts<Host>()) {
      if (!crossed) host.branch_in_page(cycles);
    }
    pc = target;
    if constexpr (Host::kSelfLoops) {
      if (target == next - 2) host.self_loop();
    }
  }

  // Executes the instruction at pc, whose opcode is `op`, and adds its cycles to `cycles`: base
  // cycles, +1 when an indexed read crosses a page, +1 for a taken branch and +1 more when it
  // lands in another page. A JAM opcode changes nothing and returns kJammed. kNearEnd must be
  // true for an opcode at $FFFD or above; false gives faster code for the rest. With
  // kAskReturns, BRK, RTI and RTS first ask keep_going(pc, sp), and when it says false they are
  // not executed and the result is kStopped: a check before those three alone costs the other
  // instructions nothing.
  template <bool kNearEnd, bool kAskReturns, typename KeepGoing>
  SIDDUMP_CPU_INLINE Status Execute(unsigned op, KeepGoing& keep_going) {
    fetch_operand<kNearEnd>();
    if constexpr (kNearEnd) {
      const Status status = Dispatch<kAskReturns>(op, keep_going);
      pc &= 0xFFFF;
      return status;
    } else {
      return Dispatch<kAskReturns>(op, keep_going);
    }
  }

 private:
  // The threaded run loop jumps to Instruction itself (Cpu6502::ThreadedLoop).
  friend class siddump::Cpu6502;

  // A keep_going that takes a third argument gets the opcode as a compile-time constant
  // (std::integral_constant), which spares it reading the opcode again.
  template <unsigned kOp, bool kAskReturns, typename KeepGoing>
  SIDDUMP_CPU_INLINE bool Asked(KeepGoing& keep_going) {
    using Opcode = std::integral_constant<unsigned, kOp>;
    if constexpr (!kAskReturns) {
      return false;
    } else if constexpr (std::is_invocable_v<KeepGoing&, u16, u8, Opcode>) {
      return !keep_going(static_cast<u16>(pc), sp, Opcode{});
    } else {
      return !keep_going(static_cast<u16>(pc), sp);
    }
  }

  // One case per opcode, each the instruction that its row of kOpcodes makes: a switch, so the
  // compiler builds one jump table and inlines every instruction into this one function,
  // where the registers stay in host registers. A case that ran breaks out to the one return
  // below rather than returning itself (faster real-time dumps: siddump_bench, RealTime900s).
  template <bool kAskReturns, typename KeepGoing>
  SIDDUMP_CPU_INLINE Status Dispatch(unsigned op, KeepGoing& keep_going) {
#define SIDDUMP_CPU_CASE(n)                                                                    \
  case n:                                                                                      \
    if (const Status status = Instruction<n, kAskReturns>(keep_going); status != Status::kRan) \
      return status;                                                                           \
    break;
#define SIDDUMP_CPU_CASES4(n) \
  SIDDUMP_CPU_CASE(n) SIDDUMP_CPU_CASE(n + 1) SIDDUMP_CPU_CASE(n + 2) SIDDUMP_CPU_CASE(n + 3)
#define SIDDUMP_CPU_CASES16(n) \
  SIDDUMP_CPU_CASES4(n)        \
  SIDDUMP_CPU_CASES4(n + 4) SIDDUMP_CPU_CASES4(n + 8) SIDDUMP_CPU_CASES4(n + 12)
#define SIDDUMP_CPU_CASES64(n) \
  SIDDUMP_CPU_CASES16(n)       \
  SIDDUMP_CPU_CASES16(n + 16) SIDDUMP_CPU_CASES16(n + 32) SIDDUMP_CPU_CASES16(n + 48)
    switch (op) {
      SIDDUMP_CPU_CASES64(0x00)
      SIDDUMP_CPU_CASES64(0x40)
      SIDDUMP_CPU_CASES64(0x80)
      SIDDUMP_CPU_CASES64(0xC0)
    }
#undef SIDDUMP_CPU_CASES64
#undef SIDDUMP_CPU_CASES16
#undef SIDDUMP_CPU_CASES4
#undef SIDDUMP_CPU_CASE
    return Status::kRan;  // not reached: op is below $100
  }

  // The instruction of opcode kOp, made from its row alone: the mnemonic picks the operation,
  // the mode the operand and address, and the base cycles and page-cross mark the timing. All
  // of it is resolved at compile time, so each case costs what a hand-written one would: its
  // cycles are added as a constant and its addressing mode has no run-time choice left.
  template <unsigned kOp, bool kAskReturns, typename KeepGoing>
  SIDDUMP_CPU_INLINE Status Instruction(KeepGoing& keep_going) {
    constexpr OpcodeInfo kRow = kOpcodes[kOp];
    constexpr std::string_view m = kRow.mnemonic;
    if constexpr (m == "JAM") {
      return Status::kJammed;  // the CPU locks up: nothing executed, pc stays on the opcode
    } else {
      if constexpr (IsReturn(kOp)) {
        if (Asked<kOp, kAskReturns>(keep_going)) return Status::kStopped;
      }
      cycles += kRow.cycles;
      if constexpr (m == "SHA" || m == "SHX" || m == "SHY" || m == "TAS") {
        const u16 base = unindexed_base<kRow.mode>();
        const unsigned index = kRow.mode == AddrMode::kAbsoluteX ? x : y;
        if constexpr (m == "SHA") {
          unstable_store(base, index, a & x);
        } else if constexpr (m == "SHX") {
          unstable_store(base, index, x);
        } else if constexpr (m == "SHY") {
          unstable_store(base, index, y);
        } else {  // TAS: SP = A AND X, then stored like SHA
          sp = static_cast<u8>(a & x);
          unstable_store(base, index, sp);
        }
      } else {
        Operate<kOp>(address<kRow.mode, kRow.page_cycle>());
      }
      return Status::kRan;
    }
  }

  // The operation of opcode kOp's mnemonic on the address its mode gave (pc is already past
  // the operand).
  template <unsigned kOp, typename Address>
  SIDDUMP_CPU_INLINE void Operate([[maybe_unused]] Address ad) {
    constexpr std::string_view m = kOpcodes[kOp].mnemonic;
    constexpr bool kOnA = kOpcodes[kOp].mode == AddrMode::kAccumulator;
    // Loads, logic, arithmetic and compares
    if constexpr (m == "LDA") {
      lda(ad);
    } else if constexpr (m == "LDX") {
      ldx(ad);
    } else if constexpr (m == "LDY") {
      ldy(ad);
    } else if constexpr (m == "LAX") {
      lax(ad);
    } else if constexpr (m == "ORA") {
      ora(ad);
    } else if constexpr (m == "AND") {
      and_(ad);
    } else if constexpr (m == "EOR") {
      eor(ad);
    } else if constexpr (m == "ADC") {
      adc(ad);
    } else if constexpr (m == "SBC") {  // $EB is the undocumented copy of $E9
      sbc(ad);
    } else if constexpr (m == "CMP") {
      cmp(ad);
    } else if constexpr (m == "CPX") {
      cpx(ad);
    } else if constexpr (m == "CPY") {
      cpy(ad);
    } else if constexpr (m == "BIT") {
      bit(ad);
    } else if constexpr (m == "LAS") {  // A, X and SP all take memory AND SP
      const u8 value = static_cast<u8>(read(ad) & sp);
      a = x = sp = value;
      set_nz(value);
      // Stores
    } else if constexpr (m == "STA") {
      write(ad, static_cast<u8>(a));
    } else if constexpr (m == "STX") {
      write(ad, static_cast<u8>(x));
    } else if constexpr (m == "STY") {
      write(ad, static_cast<u8>(y));
    } else if constexpr (m == "SAX") {
      sax(ad);
      // Shifts, rotates, increments and decrements, on A or in memory
    } else if constexpr (m == "ASL" && kOnA) {
      a = asl_v(static_cast<u8>(a));
    } else if constexpr (m == "ASL") {
      asl(ad);
    } else if constexpr (m == "LSR" && kOnA) {
      a = lsr_v(static_cast<u8>(a));
    } else if constexpr (m == "LSR") {
      lsr(ad);
    } else if constexpr (m == "ROL" && kOnA) {
      a = rol_v(static_cast<u8>(a));
    } else if constexpr (m == "ROL") {
      rol(ad);
    } else if constexpr (m == "ROR" && kOnA) {
      a = ror_v(static_cast<u8>(a));
    } else if constexpr (m == "ROR") {
      ror(ad);
    } else if constexpr (m == "INC") {
      inc(ad);
    } else if constexpr (m == "DEC") {
      dec(ad);
    } else if constexpr (m == "INX") {
      set_nz(x = (x + 1) & 0xFF);
    } else if constexpr (m == "INY") {
      set_nz(y = (y + 1) & 0xFF);
    } else if constexpr (m == "DEX") {
      set_nz(x = (x - 1) & 0xFF);
    } else if constexpr (m == "DEY") {
      set_nz(y = (y - 1) & 0xFF);
      // Undocumented read-modify-write pairs
    } else if constexpr (m == "SLO") {
      slo(ad);
    } else if constexpr (m == "RLA") {
      rla(ad);
    } else if constexpr (m == "SRE") {
      sre(ad);
    } else if constexpr (m == "RRA") {
      rra(ad);
    } else if constexpr (m == "DCP") {
      dcp(ad);
    } else if constexpr (m == "ISC") {
      isc(ad);
      // Transfers
    } else if constexpr (m == "TAX") {
      set_nz(x = a);
    } else if constexpr (m == "TAY") {
      set_nz(y = a);
    } else if constexpr (m == "TXA") {
      set_nz(a = x);
    } else if constexpr (m == "TYA") {
      set_nz(a = y);
    } else if constexpr (m == "TSX") {
      set_nz(x = sp);
    } else if constexpr (m == "TXS") {
      sp = static_cast<u8>(x);  // no flags
      // Flags
    } else if constexpr (m == "CLC") {
      c = 0;
    } else if constexpr (m == "SEC") {
      c = 1;
    } else if constexpr (m == "CLI") {
      if constexpr (TimesInterrupts<Host>()) host.i_late((id & kFlagI) != 0, cycles);
      id &= static_cast<u8>(~kFlagI);
      if constexpr (!TimesInterrupts<Host>()) host.i_cleared();
    } else if constexpr (m == "SEI") {
      if constexpr (TimesInterrupts<Host>()) host.i_late((id & kFlagI) != 0, cycles);
      id |= kFlagI;
    } else if constexpr (m == "CLV") {
      v = 0;
    } else if constexpr (m == "CLD") {
      id &= static_cast<u8>(~kFlagD);
    } else if constexpr (m == "SED") {
      id |= kFlagD;
      // Stack
    } else if constexpr (m == "PHA") {
      push(static_cast<u8>(a));
    } else if constexpr (m == "PHP") {
      push(static_cast<u8>(p() | kPushedBits));
    } else if constexpr (m == "PLA") {
      set_nz(a = pull());
    } else if constexpr (m == "PLP") {
      const bool was_set = (id & kFlagI) != 0;
      pull_p();
      if constexpr (TimesInterrupts<Host>()) {
        host.i_late(was_set, cycles);
      } else if (!(id & kFlagI)) {
        host.i_cleared();
      }
      // Branches
    } else if constexpr (m == "BPL") {
      branch(!n_set());
    } else if constexpr (m == "BMI") {
      branch(n_set());
    } else if constexpr (m == "BVC") {
      branch(v == 0);
    } else if constexpr (m == "BVS") {
      branch(v != 0);
    } else if constexpr (m == "BCC") {
      branch(c == 0);
    } else if constexpr (m == "BCS") {
      branch(c != 0);
    } else if constexpr (m == "BNE") {
      branch(!z_set());
    } else if constexpr (m == "BEQ") {
      branch(z_set());
      // Jumps, subroutines and interrupts
    } else if constexpr (m == "JMP" && kOpcodes[kOp].mode == AddrMode::kAbsolute) {
      if constexpr (Host::kSelfLoops) {
        if (ad == pc - 3) host.self_loop();
      }
      pc = ad;
    } else if constexpr (m == "JMP") {
      // The pointer's high byte comes from the same page: JMP ($12FF) reads $12FF and $1200.
      const u16 high_at = static_cast<u16>((ad & 0xFF00) | ((ad + 1) & 0x00FF));
      pc = static_cast<u16>(read(ad) | read(high_at) << 8);
    } else if constexpr (m == "JSR") {
      // JSR pushes the address of its own last byte; RTS adds the 1.
      push_word(static_cast<unsigned>(pc - 1));
      pc = ad;
    } else if constexpr (m == "RTS") {
      pc = (pull_word() + 1) & 0xFFFF;
    } else if constexpr (m == "BRK") {
      // BRK skips a padding byte: the pushed return address is the opcode's address + 2.
      const unsigned ret = pc + 1;
      push(static_cast<u8>(ret >> 8));
      push(static_cast<u8>(ret));
      push(static_cast<u8>(p() | kPushedBits));
      id |= kFlagI;  // the NMOS 6502 leaves D alone
      u16 vector = kIrqVector;
      if constexpr (TimesInterrupts<Host>()) vector = host.brk_vector(cycles);
      pc = static_cast<u16>(read(vector) | read(static_cast<u16>(vector + 1)) << 8);
    } else if constexpr (m == "RTI") {
      pull_p();
      const u8 lo = pull();
      const u8 hi = pull();
      pc = static_cast<u16>(lo | hi << 8);
      if (!(id & kFlagI)) host.i_cleared();
      // The undocumented NOPs read their operand (and take the page-cross cycle in the abs,X
      // form) but change nothing; the address above did all of that.
    } else if constexpr (m == "NOP") {
      // Immediate-only undocumented ALU operations
    } else if constexpr (m == "ANC") {  // AND, then C = N
      and_(ad);
      c = static_cast<u8>(a >> 7);
    } else if constexpr (m == "ALR") {  // AND, then LSR A
      and_(ad);
      a = lsr_v(static_cast<u8>(a));
    } else if constexpr (m == "ARR") {  // AND, then ROR A with its own flag rules
      const u8 t = static_cast<u8>(a & read(ad));
      u8 r = static_cast<u8>((t >> 1) | (c << 7));
      if ((id & kFlagD) == 0) {
        set_nz(r);
        set_c(r & 0x40);
        v = static_cast<u8>(((r >> 6 ^ r >> 5) & 1) ? kFlagV : 0);
      } else {
        // NMOS decimal: N and Z from the rotated value, V from bit 6 changing, then each
        // digit adjusted as in ADC from the digits of the AND result.
        set_nz(r);
        v = static_cast<u8>((t ^ r) & kFlagV);
        if ((t & 0x0F) + (t & 0x01) > 0x05) r = static_cast<u8>((r & 0xF0) | ((r + 0x06) & 0x0F));
        const bool carry = (t & 0xF0) + (t & 0x10) > 0x50;
        if (carry) r = static_cast<u8>(r + 0x60);
        set_c(carry);
      }
      a = r;
    } else if constexpr (m == "SBX") {  // X = (A AND X) - imm, carry as in CMP, no decimal mode
      const u8 ax = static_cast<u8>(a & x);
      const u8 value = read(ad);
      set_c(ax >= value);
      set_nz(x = static_cast<u8>(ax - value));
      // ANE and LXA mix in an analog constant that varies between chips; $EE is the common one.
    } else if constexpr (m == "ANE") {
      set_nz(a = static_cast<u8>((a | 0xEE) & x & read(ad)));
    } else if constexpr (m == "LXA") {
      set_nz(a = x = static_cast<u8>((a | 0xEE) & read(ad)));
    } else {
      static_assert(kOp > 0xFF, "a mnemonic in kOpcodes without an operation");
    }
  }
};

}  // namespace siddump::cpu_detail

#endif  // SIDDUMP_CPU_EXECUTE_H_
