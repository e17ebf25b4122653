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
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "siddump/cpu/opcodes.h"

// Exec's helpers are called from some 250 places in one function; without this the inliner
// gives up on them, and every operand fetch becomes a call.
#if defined(__GNUC__) || defined(__clang__)
#define SIDDUMP_CPU_INLINE __attribute__((always_inline))
#else
#define SIDDUMP_CPU_INLINE
#endif

namespace siddump::cpu_detail {

// Status register bits.
inline constexpr std::uint8_t kFlagC = 0x01;
inline constexpr std::uint8_t kFlagZ = 0x02;
inline constexpr std::uint8_t kFlagI = 0x04;
inline constexpr std::uint8_t kFlagD = 0x08;
inline constexpr std::uint8_t kFlagB = 0x10;  // exists only in pushed copies of P
inline constexpr std::uint8_t kFlagU = 0x20;  // unused bit, pushed as 1
inline constexpr std::uint8_t kFlagV = 0x40;
inline constexpr std::uint8_t kFlagN = 0x80;

using u8 = std::uint8_t;
using u16 = std::uint16_t;

// Base cycles per opcode, pulled out of the opcode table into one compact row of bytes.
inline constexpr std::array<u8, 256> kBaseCycles = [] {
  std::array<u8, 256> cycles{};
  for (int i = 0; i < 256; ++i) cycles[i] = kOpcodes[i].cycles;
  return cycles;
}();

inline constexpr u8 kC = kFlagC;
inline constexpr u8 kZ = kFlagZ;
inline constexpr u8 kI = kFlagI;
inline constexpr u8 kD = kFlagD;
inline constexpr u8 kV = kFlagV;
inline constexpr u8 kN = kFlagN;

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

// Plain memory: reads give what was last written, writes store, and nothing else happens.
// The per-frame run model runs on it; a Host of the same shape with I/O chips behind some
// addresses runs the real-time C64. A Host supplies:
//   u8 read(u16 addr, std::uint64_t now)       every data read (not opcode, operand, stack or
//   void write(u16 addr, u8 value, std::uint64_t now)  zero-page pointer accesses: those are RAM)
//   void i_cleared()                            called after CLI, PLP or RTI left I clear
//   static constexpr bool kDoubleWrite          read-modify-write instructions write the old
//                                               value first, as the chip does (I/O sees both)
//   static constexpr bool kSelfLoops            self_loop() is called after a JMP or a taken
//                                               branch to its own address (an endless wait
//                                               that only an interrupt can leave)
//   static constexpr bool kPlainReads, kPlainWrites   the CPU reads or writes its memory array
//                                               itself and skips read() or write(): the host
//                                               is then one more pointer away on the hot path
// `now` is the cycle count at the end of the instruction, where its data access takes place
// within a cycle or two.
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

enum class Status { kRan, kStopped, kJammed };

// One run's worth of CPU state. The helpers are named after the assembler's operations and
// addressing modes (lda, abx_r), so each row of the switch reads like its instruction.
//
// The registers most instructions use are members; SP, V and the I/D bits, which few use, stay
// in the object that owns the memory, next to it. There they cost a load or store where they
// are used, but they leave the host registers to the hot state: with all of it local, the
// compiler runs out of registers and moves A or X out to the stack instead.
template <typename Host>
struct Exec {
  Exec(std::uint8_t* memory, Host& bus, u8& stack_pointer, u8& v_flag, u8& id_bits)
      : mem(memory), host(bus), sp(stack_pointer), v(v_flag), id(id_bits) {}

  std::uint8_t* mem;  // 64 KB: opcodes, operands, zero page and stack
  Host& host;         // every other read and write
  u8& sp;
  u8& v;   // 0 or kV
  u8& id;  // P AND kIdBits
  // Below $10000 at all times; pointer-sized so that it indexes mem without a conversion.
  std::size_t pc = 0;
  // 0 to $FF, held in full-width integers: an index then needs no widening before it is added
  // to an address. Every assignment keeps them below $100.
  unsigned a = 0, x = 0, y = 0;
  // N and Z of P in one value: Z is set when the low byte is 0, N when bit 7 or bit 15 is. An
  // instruction that sets both from one result stores that result; BIT and decimal ADC, whose
  // N and Z come from different values, use bit 15 for N.
  u16 nz = 1;
  u8 c = 0;                  // 0 or 1
  u16 operand = 0;           // the two bytes after it, little-endian
  std::uint64_t cycles = 0;  // of all instructions executed so far

  // --- The status register as the program sees it. ----------------------------------------
  SIDDUMP_CPU_INLINE u8 p() const {
    return static_cast<u8>(((nz | nz >> 8) & kN) | v | id | ((nz & 0xFF) == 0 ? kZ : 0) | c);
  }
  SIDDUMP_CPU_INLINE void set_p(u8 value) {
    nz = static_cast<u16>(((value & kN) << 8) | ((value & kZ) == 0 ? 1 : 0));
    v = value & kV;
    id = value & kIdBits;
    c = value & kC;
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
  // Pulled P: the flags come from the stack; bits 4 and 5 have no storage and stay as they were.
  SIDDUMP_CPU_INLINE void pull_p() {
    const u8 kept = id & kPushedBits;
    set_p(static_cast<u8>((pull() & ~kPushedBits) | kept));
  }

  // --- Addressing modes: each sets pc past the operand and returns the effective address. ---
  // The immediate operand: its value, already read.
  SIDDUMP_CPU_INLINE Immediate imm() {
    pc += 2;
    return Immediate{op1()};
  }
  SIDDUMP_CPU_INLINE u16 zp() {
    pc += 2;
    return op1();
  }
  SIDDUMP_CPU_INLINE u16 zpx() {
    pc += 2;
    return static_cast<u8>(op1() + x);
  }
  SIDDUMP_CPU_INLINE u16 zpy() {
    pc += 2;
    return static_cast<u8>(op1() + y);
  }
  SIDDUMP_CPU_INLINE u16 abs() {
    pc += 3;
    return op2();
  }
  // Indexed reads take one more cycle when the index carries into the high byte.
  SIDDUMP_CPU_INLINE u16 indexed_read(u16 base, unsigned index) {
    cycles += (static_cast<unsigned>(base & 0xFF) + index) >> 8;  // the carry out of the low byte
    return static_cast<u16>(base + index);
  }
  SIDDUMP_CPU_INLINE u16 abx_r() {
    pc += 3;
    return indexed_read(op2(), x);
  }
  SIDDUMP_CPU_INLINE u16 aby_r() {
    pc += 3;
    return indexed_read(op2(), y);
  }
  SIDDUMP_CPU_INLINE u16 abx_w() {
    pc += 3;
    return static_cast<u16>(op2() + x);
  }
  SIDDUMP_CPU_INLINE u16 aby_w() {
    pc += 3;
    return static_cast<u16>(op2() + y);
  }
  // The pointer of ($nn,X) and ($nn),Y is read from page 0 and wraps within it.
  SIDDUMP_CPU_INLINE u16 zp_pointer(u8 zp_addr) {
    return static_cast<u16>(mem[zp_addr] | mem[static_cast<u8>(zp_addr + 1)] << 8);
  }
  SIDDUMP_CPU_INLINE u16 izx() {
    pc += 2;
    return zp_pointer(static_cast<u8>(op1() + x));
  }
  SIDDUMP_CPU_INLINE u16 izy_r() {
    pc += 2;
    return indexed_read(zp_pointer(op1()), y);
  }
  SIDDUMP_CPU_INLINE u16 izy_w() {
    pc += 2;
    return static_cast<u16>(zp_pointer(op1()) + y);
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
    if ((id & kD) == 0) {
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
    set_n_z((t & kN) != 0, (sum & 0xFF) == 0);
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
    if ((id & kD) == 0) {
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
    nz = static_cast<u16>((a & m) | (m & kN) << 8);
    v = m & kV;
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
  SIDDUMP_CPU_INLINE void branch(bool taken) {
    pc += 2;
    const unsigned next = pc;
    if (!taken) return;
    const unsigned target =
        (next + static_cast<unsigned>(static_cast<std::int8_t>(op1()))) & 0xFFFF;
    // The offset moves the high byte by at most one, so it changes exactly when its bit 0 does.
    cycles += 1 + (((next ^ target) >> 8) & 1);
    pc = target;
    if constexpr (Host::kSelfLoops) {
      if (target == next - 2) host.self_loop();
    }
  }
  // Each row of the switch adds its opcode's base cycles as a constant: cheaper than a table
  // lookup on every instruction. The rows that share a body share their cycle count.
  SIDDUMP_CPU_INLINE void base_cycles(u8 op) { cycles += kBaseCycles[op]; }
  SIDDUMP_CPU_INLINE void implied() { pc += 1; }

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
  template <bool kAskReturns, typename KeepGoing>
  SIDDUMP_CPU_INLINE bool Asked(KeepGoing& keep_going) {
    if constexpr (kAskReturns) {
      return !keep_going(static_cast<u16>(pc), sp);
    } else {
      return false;
    }
  }

  template <bool kAskReturns, typename KeepGoing>
  SIDDUMP_CPU_INLINE Status Dispatch(unsigned op, KeepGoing& keep_going) {
    // One row per opcode, grouped by operation.
    // clang-format off
    switch (op) {
      // ORA
      case 0x09: base_cycles(0x09); ora(imm()); break;
      case 0x05: base_cycles(0x05); ora(zp()); break;
      case 0x15: base_cycles(0x15); ora(zpx()); break;
      case 0x0D: base_cycles(0x0D); ora(abs()); break;
      case 0x1D: base_cycles(0x1D); ora(abx_r()); break;
      case 0x19: base_cycles(0x19); ora(aby_r()); break;
      case 0x01: base_cycles(0x01); ora(izx()); break;
      case 0x11: base_cycles(0x11); ora(izy_r()); break;
      // AND
      case 0x29: base_cycles(0x29); and_(imm()); break;
      case 0x25: base_cycles(0x25); and_(zp()); break;
      case 0x35: base_cycles(0x35); and_(zpx()); break;
      case 0x2D: base_cycles(0x2D); and_(abs()); break;
      case 0x3D: base_cycles(0x3D); and_(abx_r()); break;
      case 0x39: base_cycles(0x39); and_(aby_r()); break;
      case 0x21: base_cycles(0x21); and_(izx()); break;
      case 0x31: base_cycles(0x31); and_(izy_r()); break;
      // EOR
      case 0x49: base_cycles(0x49); eor(imm()); break;
      case 0x45: base_cycles(0x45); eor(zp()); break;
      case 0x55: base_cycles(0x55); eor(zpx()); break;
      case 0x4D: base_cycles(0x4D); eor(abs()); break;
      case 0x5D: base_cycles(0x5D); eor(abx_r()); break;
      case 0x59: base_cycles(0x59); eor(aby_r()); break;
      case 0x41: base_cycles(0x41); eor(izx()); break;
      case 0x51: base_cycles(0x51); eor(izy_r()); break;
      // ADC
      case 0x69: base_cycles(0x69); adc(imm()); break;
      case 0x65: base_cycles(0x65); adc(zp()); break;
      case 0x75: base_cycles(0x75); adc(zpx()); break;
      case 0x6D: base_cycles(0x6D); adc(abs()); break;
      case 0x7D: base_cycles(0x7D); adc(abx_r()); break;
      case 0x79: base_cycles(0x79); adc(aby_r()); break;
      case 0x61: base_cycles(0x61); adc(izx()); break;
      case 0x71: base_cycles(0x71); adc(izy_r()); break;
      // SBC ($EB is the undocumented copy of $E9)
      case 0xE9: case 0xEB: base_cycles(0xE9); sbc(imm()); break;
      case 0xE5: base_cycles(0xE5); sbc(zp()); break;
      case 0xF5: base_cycles(0xF5); sbc(zpx()); break;
      case 0xED: base_cycles(0xED); sbc(abs()); break;
      case 0xFD: base_cycles(0xFD); sbc(abx_r()); break;
      case 0xF9: base_cycles(0xF9); sbc(aby_r()); break;
      case 0xE1: base_cycles(0xE1); sbc(izx()); break;
      case 0xF1: base_cycles(0xF1); sbc(izy_r()); break;
      // CMP, CPX, CPY
      case 0xC9: base_cycles(0xC9); cmp(imm()); break;
      case 0xC5: base_cycles(0xC5); cmp(zp()); break;
      case 0xD5: base_cycles(0xD5); cmp(zpx()); break;
      case 0xCD: base_cycles(0xCD); cmp(abs()); break;
      case 0xDD: base_cycles(0xDD); cmp(abx_r()); break;
      case 0xD9: base_cycles(0xD9); cmp(aby_r()); break;
      case 0xC1: base_cycles(0xC1); cmp(izx()); break;
      case 0xD1: base_cycles(0xD1); cmp(izy_r()); break;
      case 0xE0: base_cycles(0xE0); cpx(imm()); break;
      case 0xE4: base_cycles(0xE4); cpx(zp()); break;
      case 0xEC: base_cycles(0xEC); cpx(abs()); break;
      case 0xC0: base_cycles(0xC0); cpy(imm()); break;
      case 0xC4: base_cycles(0xC4); cpy(zp()); break;
      case 0xCC: base_cycles(0xCC); cpy(abs()); break;
      // BIT
      case 0x24: base_cycles(0x24); bit(zp()); break;
      case 0x2C: base_cycles(0x2C); bit(abs()); break;
      // LDA, LDX, LDY
      case 0xA9: base_cycles(0xA9); lda(imm()); break;
      case 0xA5: base_cycles(0xA5); lda(zp()); break;
      case 0xB5: base_cycles(0xB5); lda(zpx()); break;
      case 0xAD: base_cycles(0xAD); lda(abs()); break;
      case 0xBD: base_cycles(0xBD); lda(abx_r()); break;
      case 0xB9: base_cycles(0xB9); lda(aby_r()); break;
      case 0xA1: base_cycles(0xA1); lda(izx()); break;
      case 0xB1: base_cycles(0xB1); lda(izy_r()); break;
      case 0xA2: base_cycles(0xA2); ldx(imm()); break;
      case 0xA6: base_cycles(0xA6); ldx(zp()); break;
      case 0xB6: base_cycles(0xB6); ldx(zpy()); break;
      case 0xAE: base_cycles(0xAE); ldx(abs()); break;
      case 0xBE: base_cycles(0xBE); ldx(aby_r()); break;
      case 0xA0: base_cycles(0xA0); ldy(imm()); break;
      case 0xA4: base_cycles(0xA4); ldy(zp()); break;
      case 0xB4: base_cycles(0xB4); ldy(zpx()); break;
      case 0xAC: base_cycles(0xAC); ldy(abs()); break;
      case 0xBC: base_cycles(0xBC); ldy(abx_r()); break;
      // STA, STX, STY
      case 0x85: base_cycles(0x85); write(zp(), a); break;
      case 0x95: base_cycles(0x95); write(zpx(), a); break;
      case 0x8D: base_cycles(0x8D); write(abs(), a); break;
      case 0x9D: base_cycles(0x9D); write(abx_w(), a); break;
      case 0x99: base_cycles(0x99); write(aby_w(), a); break;
      case 0x81: base_cycles(0x81); write(izx(), a); break;
      case 0x91: base_cycles(0x91); write(izy_w(), a); break;
      case 0x86: base_cycles(0x86); write(zp(), x); break;
      case 0x96: base_cycles(0x96); write(zpy(), x); break;
      case 0x8E: base_cycles(0x8E); write(abs(), x); break;
      case 0x84: base_cycles(0x84); write(zp(), y); break;
      case 0x94: base_cycles(0x94); write(zpx(), y); break;
      case 0x8C: base_cycles(0x8C); write(abs(), y); break;
      // ASL, LSR, ROL, ROR
      case 0x0A: base_cycles(0x0A); implied(); a = asl_v(a); break;
      case 0x06: base_cycles(0x06); asl(zp()); break;
      case 0x16: base_cycles(0x16); asl(zpx()); break;
      case 0x0E: base_cycles(0x0E); asl(abs()); break;
      case 0x1E: base_cycles(0x1E); asl(abx_w()); break;
      case 0x4A: base_cycles(0x4A); implied(); a = lsr_v(a); break;
      case 0x46: base_cycles(0x46); lsr(zp()); break;
      case 0x56: base_cycles(0x56); lsr(zpx()); break;
      case 0x4E: base_cycles(0x4E); lsr(abs()); break;
      case 0x5E: base_cycles(0x5E); lsr(abx_w()); break;
      case 0x2A: base_cycles(0x2A); implied(); a = rol_v(a); break;
      case 0x26: base_cycles(0x26); rol(zp()); break;
      case 0x36: base_cycles(0x36); rol(zpx()); break;
      case 0x2E: base_cycles(0x2E); rol(abs()); break;
      case 0x3E: base_cycles(0x3E); rol(abx_w()); break;
      case 0x6A: base_cycles(0x6A); implied(); a = ror_v(a); break;
      case 0x66: base_cycles(0x66); ror(zp()); break;
      case 0x76: base_cycles(0x76); ror(zpx()); break;
      case 0x6E: base_cycles(0x6E); ror(abs()); break;
      case 0x7E: base_cycles(0x7E); ror(abx_w()); break;
      // INC, DEC and the register forms
      case 0xE6: base_cycles(0xE6); inc(zp()); break;
      case 0xF6: base_cycles(0xF6); inc(zpx()); break;
      case 0xEE: base_cycles(0xEE); inc(abs()); break;
      case 0xFE: base_cycles(0xFE); inc(abx_w()); break;
      case 0xC6: base_cycles(0xC6); dec(zp()); break;
      case 0xD6: base_cycles(0xD6); dec(zpx()); break;
      case 0xCE: base_cycles(0xCE); dec(abs()); break;
      case 0xDE: base_cycles(0xDE); dec(abx_w()); break;
      case 0xE8: base_cycles(0xE8); implied(); set_nz(x = (x + 1) & 0xFF); break;
      case 0xC8: base_cycles(0xC8); implied(); set_nz(y = (y + 1) & 0xFF); break;
      case 0xCA: base_cycles(0xCA); implied(); set_nz(x = (x - 1) & 0xFF); break;
      case 0x88: base_cycles(0x88); implied(); set_nz(y = (y - 1) & 0xFF); break;
      // Transfers
      case 0xAA: base_cycles(0xAA); implied(); set_nz(x = a); break;
      case 0xA8: base_cycles(0xA8); implied(); set_nz(y = a); break;
      case 0x8A: base_cycles(0x8A); implied(); set_nz(a = x); break;
      case 0x98: base_cycles(0x98); implied(); set_nz(a = y); break;
      case 0xBA: base_cycles(0xBA); implied(); set_nz(x = sp); break;
      case 0x9A:
        base_cycles(0x9A);
        implied();
        sp = x;
        break;  // TXS sets no flags
      // Flags
      case 0x18: base_cycles(0x18); implied(); c = 0; break;
      case 0x38: base_cycles(0x38); implied(); c = 1; break;
      case 0x58: base_cycles(0x58); implied(); id &= static_cast<u8>(~kI); host.i_cleared(); break;
      case 0x78: base_cycles(0x78); implied(); id |= kI; break;
      case 0xB8: base_cycles(0xB8); implied(); v = 0; break;
      case 0xD8: base_cycles(0xD8); implied(); id &= static_cast<u8>(~kD); break;
      case 0xF8: base_cycles(0xF8); implied(); id |= kD; break;
      // Stack
      case 0x48: base_cycles(0x48); implied(); push(a); break;
      case 0x08: base_cycles(0x08); implied(); push(static_cast<u8>(p() | kPushedBits)); break;
      case 0x68: base_cycles(0x68); implied(); set_nz(a = pull()); break;
      case 0x28: base_cycles(0x28); implied(); pull_p(); if (!(id & kI)) host.i_cleared(); break;
      // Branches
      case 0x10: base_cycles(0x10); branch(!n_set()); break;
      case 0x30: base_cycles(0x30); branch(n_set()); break;
      case 0x50: base_cycles(0x50); branch(v == 0); break;
      case 0x70: base_cycles(0x70); branch(v != 0); break;
      case 0x90: base_cycles(0x90); branch(c == 0); break;
      case 0xB0: base_cycles(0xB0); branch(c != 0); break;
      case 0xD0: base_cycles(0xD0); branch(!z_set()); break;
      case 0xF0: base_cycles(0xF0); branch(z_set()); break;
      // Jumps and subroutines
      case 0x4C:
        base_cycles(0x4C);
        if constexpr (Host::kSelfLoops) {
          if (op2() == pc) host.self_loop();
        }
        pc = op2();
        break;
      case 0x6C: {
        base_cycles(0x6C);
        // The pointer's high byte comes from the same page: JMP ($12FF) reads $12FF and $1200.
        const u16 ptr = op2();
        pc = static_cast<u16>(read(ptr) |
                              read(static_cast<u16>((ptr & 0xFF00) | ((ptr + 1) & 0x00FF))) << 8);
        break;
      }
      case 0x20: {
        base_cycles(0x20);
        // JSR pushes the address of its own last byte; RTS adds the 1.
        const u16 target = op2();
        const unsigned ret = pc + 2;
        push(static_cast<u8>(ret >> 8));
        push(static_cast<u8>(ret));
        pc = target;
        break;
      }
      case 0x60: {
        if (Asked<kAskReturns>(keep_going)) return Status::kStopped;
        base_cycles(0x60);
        const u8 lo = pull();
        const u8 hi = pull();
        pc = ((lo | hi << 8) + 1) & 0xFFFF;
        break;
      }
      case 0x00: {
        if (Asked<kAskReturns>(keep_going)) return Status::kStopped;
        base_cycles(0x00);
        // BRK skips a padding byte: the pushed return address is the opcode's address + 2.
        const unsigned ret = pc + 2;
        push(static_cast<u8>(ret >> 8));
        push(static_cast<u8>(ret));
        push(static_cast<u8>(p() | kPushedBits));
        id |= kI;  // the NMOS 6502 leaves D alone
        pc = static_cast<u16>(read(kIrqVector) | read(kIrqVector + 1) << 8);
        break;
      }
      case 0x40: {
        if (Asked<kAskReturns>(keep_going)) return Status::kStopped;
        base_cycles(0x40);
        pull_p();
        const u8 lo = pull();
        const u8 hi = pull();
        pc = static_cast<u16>(lo | hi << 8);
        if (!(id & kI)) host.i_cleared();
        break;
      }
      // NOPs: the documented one, and the undocumented ones, which read their operand (and take
      // the page-cross cycle in the abs,X form) but change nothing.
      case 0xEA: case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA: base_cycles(0xEA); implied(); break;
      case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2: base_cycles(0x80); imm(); break;
      case 0x04: case 0x44: case 0x64: base_cycles(0x04); zp(); break;
      case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4: base_cycles(0x14); zpx(); break;
      case 0x0C: base_cycles(0x0C); abs(); break;
      case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC: base_cycles(0x1C); abx_r(); break;
      // SLO RLA SRE RRA DCP ISC: the same seven addressing modes each, no page-cross cycle.
      case 0x07: base_cycles(0x07); slo(zp()); break;
      case 0x17: base_cycles(0x17); slo(zpx()); break;
      case 0x0F: base_cycles(0x0F); slo(abs()); break;
      case 0x1F: base_cycles(0x1F); slo(abx_w()); break;
      case 0x1B: base_cycles(0x1B); slo(aby_w()); break;
      case 0x03: base_cycles(0x03); slo(izx()); break;
      case 0x13: base_cycles(0x13); slo(izy_w()); break;
      case 0x27: base_cycles(0x27); rla(zp()); break;
      case 0x37: base_cycles(0x37); rla(zpx()); break;
      case 0x2F: base_cycles(0x2F); rla(abs()); break;
      case 0x3F: base_cycles(0x3F); rla(abx_w()); break;
      case 0x3B: base_cycles(0x3B); rla(aby_w()); break;
      case 0x23: base_cycles(0x23); rla(izx()); break;
      case 0x33: base_cycles(0x33); rla(izy_w()); break;
      case 0x47: base_cycles(0x47); sre(zp()); break;
      case 0x57: base_cycles(0x57); sre(zpx()); break;
      case 0x4F: base_cycles(0x4F); sre(abs()); break;
      case 0x5F: base_cycles(0x5F); sre(abx_w()); break;
      case 0x5B: base_cycles(0x5B); sre(aby_w()); break;
      case 0x43: base_cycles(0x43); sre(izx()); break;
      case 0x53: base_cycles(0x53); sre(izy_w()); break;
      case 0x67: base_cycles(0x67); rra(zp()); break;
      case 0x77: base_cycles(0x77); rra(zpx()); break;
      case 0x6F: base_cycles(0x6F); rra(abs()); break;
      case 0x7F: base_cycles(0x7F); rra(abx_w()); break;
      case 0x7B: base_cycles(0x7B); rra(aby_w()); break;
      case 0x63: base_cycles(0x63); rra(izx()); break;
      case 0x73: base_cycles(0x73); rra(izy_w()); break;
      case 0xC7: base_cycles(0xC7); dcp(zp()); break;
      case 0xD7: base_cycles(0xD7); dcp(zpx()); break;
      case 0xCF: base_cycles(0xCF); dcp(abs()); break;
      case 0xDF: base_cycles(0xDF); dcp(abx_w()); break;
      case 0xDB: base_cycles(0xDB); dcp(aby_w()); break;
      case 0xC3: base_cycles(0xC3); dcp(izx()); break;
      case 0xD3: base_cycles(0xD3); dcp(izy_w()); break;
      case 0xE7: base_cycles(0xE7); isc(zp()); break;
      case 0xF7: base_cycles(0xF7); isc(zpx()); break;
      case 0xEF: base_cycles(0xEF); isc(abs()); break;
      case 0xFF: base_cycles(0xFF); isc(abx_w()); break;
      case 0xFB: base_cycles(0xFB); isc(aby_w()); break;
      case 0xE3: base_cycles(0xE3); isc(izx()); break;
      case 0xF3: base_cycles(0xF3); isc(izy_w()); break;
      // SAX, LAX
      case 0x87: base_cycles(0x87); sax(zp()); break;
      case 0x97: base_cycles(0x97); sax(zpy()); break;
      case 0x8F: base_cycles(0x8F); sax(abs()); break;
      case 0x83: base_cycles(0x83); sax(izx()); break;
      case 0xA7: base_cycles(0xA7); lax(zp()); break;
      case 0xB7: base_cycles(0xB7); lax(zpy()); break;
      case 0xAF: base_cycles(0xAF); lax(abs()); break;
      case 0xBF: base_cycles(0xBF); lax(aby_r()); break;
      case 0xA3: base_cycles(0xA3); lax(izx()); break;
      case 0xB3: base_cycles(0xB3); lax(izy_r()); break;
      // Immediate-only undocumented ALU operations
      case 0x0B:
      case 0x2B:  // ANC: AND, then C = N
        base_cycles(0x0B);
        and_(imm());
        c = static_cast<u8>(a >> 7);
        break;
      case 0x4B:  // ALR: AND, then LSR A
        base_cycles(0x4B);
        and_(imm());
        a = lsr_v(a);
        break;
      case 0x6B: {  // ARR: AND, then ROR A with its own flag rules
        base_cycles(0x6B);
        const u8 t = static_cast<u8>(a & read(imm()));
        u8 r = static_cast<u8>((t >> 1) | (c << 7));
        if ((id & kD) == 0) {
          set_nz(r);
          set_c(r & 0x40);
          v = static_cast<u8>(((r >> 6 ^ r >> 5) & 1) ? kV : 0);
        } else {
          // NMOS decimal: N and Z from the rotated value, V from bit 6 changing, then each
          // digit adjusted as in ADC from the digits of the AND result.
          set_nz(r);
          v = static_cast<u8>((t ^ r) & kV);
          if ((t & 0x0F) + (t & 0x01) > 0x05) r = static_cast<u8>((r & 0xF0) | ((r + 0x06) & 0x0F));
          const bool carry = (t & 0xF0) + (t & 0x10) > 0x50;
          if (carry) r = static_cast<u8>(r + 0x60);
          set_c(carry);
        }
        a = r;
        break;
      }
      case 0xCB: {  // SBX: X = (A AND X) - imm, carry as in CMP, no decimal mode
        base_cycles(0xCB);
        const u8 ax = a & x;
        const u8 m = read(imm());
        set_c(ax >= m);
        set_nz(x = static_cast<u8>(ax - m));
        break;
      }
      // ANE and LXA mix in an analog constant that varies between chips; $EE is the common one.
      case 0x8B: base_cycles(0x8B); set_nz(a = static_cast<u8>((a | 0xEE) & x & read(imm()))); break;
      case 0xAB: base_cycles(0xAB); set_nz(a = x = static_cast<u8>((a | 0xEE) & read(imm()))); break;
      case 0xBB: {  // LAS: A, X and SP all take memory AND SP
        base_cycles(0xBB);
        const u8 m = static_cast<u8>(read(aby_r()) & sp);
        a = x = sp = m;
        set_nz(m);
        break;
      }
      case 0x93:
        base_cycles(0x93);
        pc += 2;
        unstable_store(zp_pointer(op1()), y, static_cast<u8>(a & x));
        break;
      case 0x9F:
        base_cycles(0x9F);
        pc += 3;
        unstable_store(op2(), y, static_cast<u8>(a & x));
        break;
      case 0x9E: base_cycles(0x9E); pc += 3; unstable_store(op2(), y, x); break;
      case 0x9C: base_cycles(0x9C); pc += 3; unstable_store(op2(), x, y); break;
      case 0x9B:  // TAS: SP = A AND X, then stored like SHA
        base_cycles(0x9B);
        pc += 3;
        sp = a & x;
        unstable_store(op2(), y, sp);
        break;
      // JAM: the CPU locks up; pc stays on the opcode.
      case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
      case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
        return Status::kJammed;  // nothing executed
    }
    // clang-format on
    return Status::kRan;
  }
};

}  // namespace siddump::cpu_detail

#endif  // SIDDUMP_CPU_EXECUTE_H_
