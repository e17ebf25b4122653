// The instruction set behind Cpu6502::Step and Cpu6502::Run; not for use on its own.
//
// Exec<R> executes one instruction on the registers of R (members pc, a, x, y, sp, p) and a
// 64 KB memory. Step runs it on the Cpu6502 itself; Run on a local copy of the registers, which
// the compiler can then keep in host registers from one instruction to the next.
#ifndef SIDDUMP_CPU_EXECUTE_H_
#define SIDDUMP_CPU_EXECUTE_H_

#include <array>
#include <cstdint>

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

// N and Z for each result value.
inline constexpr std::array<u8, 256> kNZ = [] {
  std::array<u8, 256> flags{};
  for (int v = 0; v < 256; ++v) flags[v] = static_cast<u8>((v & kN) | (v == 0 ? kZ : 0));
  return flags;
}();

inline constexpr u16 kStackPage = 0x0100;
inline constexpr u16 kIrqVector = 0xFFFE;  // BRK goes through it too

// What a pushed P holds beyond the flags: B and the unused bit, both 1 from PHP and BRK.
inline constexpr u8 kPushedBits = kFlagB | kFlagU;

// One instruction's worth of state around R's registers. The helpers are named after the
// assembler's operations and addressing modes (lda, abx_r), so each row of the switch reads
// like its instruction.
template <typename R>
struct Exec {
  R& cpu;
  std::uint8_t* mem;  // 64 KB
  u16 opc = 0;        // address of the opcode
  int cycles = 0;     // of the instruction so far

  // --- Small helpers; all inline into the switch. -------------------------------------------
  SIDDUMP_CPU_INLINE u8 read(u16 addr) { return mem[addr]; }
  SIDDUMP_CPU_INLINE void write(u16 addr, u8 v) { mem[addr] = v; }
  SIDDUMP_CPU_INLINE u8 op1() { return mem[static_cast<u16>(opc + 1)]; }
  SIDDUMP_CPU_INLINE u16 op2() {
    return static_cast<u16>(op1() | mem[static_cast<u16>(opc + 2)] << 8);
  }
  SIDDUMP_CPU_INLINE void set_nz(u8 v) { cpu.p = static_cast<u8>((cpu.p & ~(kN | kZ)) | kNZ[v]); }
  SIDDUMP_CPU_INLINE void set_c(bool c) {
    cpu.p = static_cast<u8>(c ? (cpu.p | kC) : (cpu.p & ~kC));
  }
  SIDDUMP_CPU_INLINE void push(u8 v) {
    mem[kStackPage | cpu.sp] = v;
    --cpu.sp;
  }
  SIDDUMP_CPU_INLINE u8 pull() {
    ++cpu.sp;
    return mem[kStackPage | cpu.sp];
  }
  // Pulled P: the flags come from the stack; bits 4 and 5 have no storage and stay as they were.
  SIDDUMP_CPU_INLINE void pull_p() {
    cpu.p = static_cast<u8>((pull() & ~kPushedBits) | (cpu.p & kPushedBits));
  }

  // --- Addressing modes: each sets pc past the operand and returns the effective address. ---
  SIDDUMP_CPU_INLINE u16 imm() {
    cpu.pc = static_cast<u16>(opc + 2);
    return static_cast<u16>(opc + 1);
  }
  SIDDUMP_CPU_INLINE u16 zp() {
    cpu.pc = static_cast<u16>(opc + 2);
    return op1();
  }
  SIDDUMP_CPU_INLINE u16 zpx() {
    cpu.pc = static_cast<u16>(opc + 2);
    return static_cast<u8>(op1() + cpu.x);
  }
  SIDDUMP_CPU_INLINE u16 zpy() {
    cpu.pc = static_cast<u16>(opc + 2);
    return static_cast<u8>(op1() + cpu.y);
  }
  SIDDUMP_CPU_INLINE u16 abs() {
    cpu.pc = static_cast<u16>(opc + 3);
    return op2();
  }
  // Indexed reads take one more cycle when the index carries into the high byte.
  SIDDUMP_CPU_INLINE u16 indexed_read(u16 base, u8 index) {
    const u16 addr = static_cast<u16>(base + index);
    cycles += ((base ^ addr) & 0xFF00) != 0;
    return addr;
  }
  SIDDUMP_CPU_INLINE u16 abx_r() {
    cpu.pc = static_cast<u16>(opc + 3);
    return indexed_read(op2(), cpu.x);
  }
  SIDDUMP_CPU_INLINE u16 aby_r() {
    cpu.pc = static_cast<u16>(opc + 3);
    return indexed_read(op2(), cpu.y);
  }
  SIDDUMP_CPU_INLINE u16 abx_w() {
    cpu.pc = static_cast<u16>(opc + 3);
    return static_cast<u16>(op2() + cpu.x);
  }
  SIDDUMP_CPU_INLINE u16 aby_w() {
    cpu.pc = static_cast<u16>(opc + 3);
    return static_cast<u16>(op2() + cpu.y);
  }
  // The pointer of ($nn,X) and ($nn),Y is read from page 0 and wraps within it.
  SIDDUMP_CPU_INLINE u16 zp_pointer(u8 zp_addr) {
    return static_cast<u16>(mem[zp_addr] | mem[static_cast<u8>(zp_addr + 1)] << 8);
  }
  SIDDUMP_CPU_INLINE u16 izx() {
    cpu.pc = static_cast<u16>(opc + 2);
    return zp_pointer(static_cast<u8>(op1() + cpu.x));
  }
  SIDDUMP_CPU_INLINE u16 izy_r() {
    cpu.pc = static_cast<u16>(opc + 2);
    return indexed_read(zp_pointer(op1()), cpu.y);
  }
  SIDDUMP_CPU_INLINE u16 izy_w() {
    cpu.pc = static_cast<u16>(opc + 2);
    return static_cast<u16>(zp_pointer(op1()) + cpu.y);
  }

  // --- Operations. ---------------------------------------------------------------------------
  SIDDUMP_CPU_INLINE void ora(u16 ad) { set_nz(cpu.a |= read(ad)); }
  SIDDUMP_CPU_INLINE void and_(u16 ad) { set_nz(cpu.a &= read(ad)); }
  SIDDUMP_CPU_INLINE void eor(u16 ad) { set_nz(cpu.a ^= read(ad)); }
  SIDDUMP_CPU_INLINE void lda(u16 ad) { set_nz(cpu.a = read(ad)); }
  SIDDUMP_CPU_INLINE void ldx(u16 ad) { set_nz(cpu.x = read(ad)); }
  SIDDUMP_CPU_INLINE void ldy(u16 ad) { set_nz(cpu.y = read(ad)); }
  SIDDUMP_CPU_INLINE void lax(u16 ad) { set_nz(cpu.a = cpu.x = read(ad)); }
  SIDDUMP_CPU_INLINE void compare(u8 reg, u8 v) {
    set_c(reg >= v);
    set_nz(static_cast<u8>(reg - v));
  }
  SIDDUMP_CPU_INLINE void adc_value(u8 v) {
    const unsigned carry = cpu.p & kC;
    const unsigned sum = cpu.a + v + carry;
    if ((cpu.p & kD) == 0) {
      cpu.p = static_cast<u8>(cpu.p & ~(kV | kC));
      if (~(cpu.a ^ v) & (cpu.a ^ sum) & 0x80) cpu.p |= kV;
      if (sum > 0xFF) cpu.p |= kC;
      set_nz(cpu.a = static_cast<u8>(sum));
      return;
    }
    // NMOS decimal mode: Z from the binary sum; N and V from the sum after the low digit's
    // adjustment, before the high digit's; C from the adjusted high digit.
    unsigned lo = (cpu.a & 0x0F) + (v & 0x0F) + carry;
    if (lo > 0x09) lo += 0x06;
    unsigned t = (lo & 0x0F) + (cpu.a & 0xF0) + (v & 0xF0) + (lo > 0x0F ? 0x10 : 0);
    cpu.p = static_cast<u8>(cpu.p & ~(kN | kV | kZ | kC));
    if ((sum & 0xFF) == 0) cpu.p |= kZ;
    cpu.p |= t & kN;
    if (~(cpu.a ^ v) & (cpu.a ^ t) & 0x80) cpu.p |= kV;
    if ((t & 0x1F0) > 0x90) t += 0x60;
    if ((t & 0xFF0) > 0xF0) cpu.p |= kC;
    cpu.a = static_cast<u8>(t);
  }
  SIDDUMP_CPU_INLINE void sbc_value(u8 v) {
    const unsigned borrow = (cpu.p & kC) ? 0 : 1;
    const unsigned diff = cpu.a - v - borrow;  // modulo 2^32: bit 8 set means a borrow out
    // All flags come from the binary difference, in decimal mode too (NMOS).
    cpu.p = static_cast<u8>(cpu.p & ~(kV | kC));
    if ((cpu.a ^ v) & (cpu.a ^ diff) & 0x80) cpu.p |= kV;
    if (diff < 0x100) cpu.p |= kC;
    const u8 binary = static_cast<u8>(diff);
    if ((cpu.p & kD) == 0) {
      set_nz(cpu.a = binary);
      return;
    }
    set_nz(binary);
    unsigned lo = (cpu.a & 0x0F) - (v & 0x0F) - borrow;
    unsigned t;
    if (lo & 0x10) {
      t = ((lo - 0x06) & 0x0F) | ((cpu.a & 0xF0) - (v & 0xF0) - 0x10);
    } else {
      t = (lo & 0x0F) | ((cpu.a & 0xF0) - (v & 0xF0));
    }
    if (t & 0x100) t -= 0x60;
    cpu.a = static_cast<u8>(t);
  }
  SIDDUMP_CPU_INLINE void adc(u16 ad) { adc_value(read(ad)); }
  SIDDUMP_CPU_INLINE void sbc(u16 ad) { sbc_value(read(ad)); }
  SIDDUMP_CPU_INLINE void cmp(u16 ad) { compare(cpu.a, read(ad)); }
  SIDDUMP_CPU_INLINE void cpx(u16 ad) { compare(cpu.x, read(ad)); }
  SIDDUMP_CPU_INLINE void cpy(u16 ad) { compare(cpu.y, read(ad)); }
  SIDDUMP_CPU_INLINE void bit(u16 ad) {
    const u8 v = read(ad);
    cpu.p =
        static_cast<u8>((cpu.p & ~(kN | kV | kZ)) | (v & (kN | kV)) | ((cpu.a & v) == 0 ? kZ : 0));
  }

  // Shifts and rotates on a value; the RMW forms below wrap them around memory.
  SIDDUMP_CPU_INLINE u8 asl_v(u8 v) {
    set_c(v & 0x80);
    v = static_cast<u8>(v << 1);
    set_nz(v);
    return v;
  }
  SIDDUMP_CPU_INLINE u8 lsr_v(u8 v) {
    set_c(v & 0x01);
    v = static_cast<u8>(v >> 1);
    set_nz(v);
    return v;
  }
  SIDDUMP_CPU_INLINE u8 rol_v(u8 v) {
    const u8 r = static_cast<u8>((v << 1) | (cpu.p & kC));
    set_c(v & 0x80);
    set_nz(r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 ror_v(u8 v) {
    const u8 r = static_cast<u8>((v >> 1) | ((cpu.p & kC) << 7));
    set_c(v & 0x01);
    set_nz(r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 asl(u16 ad) {
    const u8 r = asl_v(read(ad));
    write(ad, r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 lsr(u16 ad) {
    const u8 r = lsr_v(read(ad));
    write(ad, r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 rol(u16 ad) {
    const u8 r = rol_v(read(ad));
    write(ad, r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 ror(u16 ad) {
    const u8 r = ror_v(read(ad));
    write(ad, r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 inc(u16 ad) {
    const u8 r = static_cast<u8>(read(ad) + 1);
    write(ad, r);
    set_nz(r);
    return r;
  }
  SIDDUMP_CPU_INLINE u8 dec(u16 ad) {
    const u8 r = static_cast<u8>(read(ad) - 1);
    write(ad, r);
    set_nz(r);
    return r;
  }
  // Undocumented read-modify-write pairs: the memory operation, then the ALU operation on
  // the written value.
  SIDDUMP_CPU_INLINE void slo(u16 ad) { set_nz(cpu.a |= asl(ad)); }
  SIDDUMP_CPU_INLINE void rla(u16 ad) { set_nz(cpu.a &= rol(ad)); }
  SIDDUMP_CPU_INLINE void sre(u16 ad) { set_nz(cpu.a ^= lsr(ad)); }
  SIDDUMP_CPU_INLINE void rra(u16 ad) { adc_value(ror(ad)); }
  SIDDUMP_CPU_INLINE void dcp(u16 ad) {
    const u8 r = static_cast<u8>(read(ad) - 1);
    write(ad, r);
    compare(cpu.a, r);
  }
  SIDDUMP_CPU_INLINE void isc(u16 ad) {
    const u8 r = static_cast<u8>(read(ad) + 1);
    write(ad, r);
    sbc_value(r);
  }
  SIDDUMP_CPU_INLINE void sax(u16 ad) { write(ad, static_cast<u8>(cpu.a & cpu.x)); }
  // SHA, SHX, SHY and TAS store reg AND (high byte of the base address + 1). When the index
  // crosses a page, the chip puts that same value on the high address lines, so the store
  // lands at (value << 8 | low byte) instead of in the next page.
  SIDDUMP_CPU_INLINE void unstable_store(u16 base, u8 index, u8 reg) {
    u16 addr = static_cast<u16>(base + index);
    const u8 v = static_cast<u8>(reg & ((base >> 8) + 1));
    if ((base ^ addr) & 0xFF00) addr = static_cast<u16>((addr & 0x00FF) | v << 8);
    write(addr, v);
  }
  SIDDUMP_CPU_INLINE void branch(bool taken) {
    const u16 next = static_cast<u16>(opc + 2);
    cpu.pc = next;
    if (!taken) return;
    const u16 target = static_cast<u16>(next + static_cast<std::int8_t>(op1()));
    cycles += 1 + (((next ^ target) & 0xFF00) != 0);
    cpu.pc = target;
  }
  SIDDUMP_CPU_INLINE void implied() { cpu.pc = static_cast<u16>(opc + 1); }

  // Executes the instruction at cpu.pc; returns its cycles, or 0 for a JAM opcode (which
  // changes nothing).
  SIDDUMP_CPU_INLINE int Execute() {
    opc = cpu.pc;
    const u8 op = mem[opc];
    cycles = kBaseCycles[op];

    // One row per opcode, grouped by operation.
    // clang-format off
    switch (op) {
      // ORA
      case 0x09: ora(imm()); break;
      case 0x05: ora(zp()); break;
      case 0x15: ora(zpx()); break;
      case 0x0D: ora(abs()); break;
      case 0x1D: ora(abx_r()); break;
      case 0x19: ora(aby_r()); break;
      case 0x01: ora(izx()); break;
      case 0x11: ora(izy_r()); break;
      // AND
      case 0x29: and_(imm()); break;
      case 0x25: and_(zp()); break;
      case 0x35: and_(zpx()); break;
      case 0x2D: and_(abs()); break;
      case 0x3D: and_(abx_r()); break;
      case 0x39: and_(aby_r()); break;
      case 0x21: and_(izx()); break;
      case 0x31: and_(izy_r()); break;
      // EOR
      case 0x49: eor(imm()); break;
      case 0x45: eor(zp()); break;
      case 0x55: eor(zpx()); break;
      case 0x4D: eor(abs()); break;
      case 0x5D: eor(abx_r()); break;
      case 0x59: eor(aby_r()); break;
      case 0x41: eor(izx()); break;
      case 0x51: eor(izy_r()); break;
      // ADC
      case 0x69: adc(imm()); break;
      case 0x65: adc(zp()); break;
      case 0x75: adc(zpx()); break;
      case 0x6D: adc(abs()); break;
      case 0x7D: adc(abx_r()); break;
      case 0x79: adc(aby_r()); break;
      case 0x61: adc(izx()); break;
      case 0x71: adc(izy_r()); break;
      // SBC ($EB is the undocumented copy of $E9)
      case 0xE9: case 0xEB: sbc(imm()); break;
      case 0xE5: sbc(zp()); break;
      case 0xF5: sbc(zpx()); break;
      case 0xED: sbc(abs()); break;
      case 0xFD: sbc(abx_r()); break;
      case 0xF9: sbc(aby_r()); break;
      case 0xE1: sbc(izx()); break;
      case 0xF1: sbc(izy_r()); break;
      // CMP, CPX, CPY
      case 0xC9: cmp(imm()); break;
      case 0xC5: cmp(zp()); break;
      case 0xD5: cmp(zpx()); break;
      case 0xCD: cmp(abs()); break;
      case 0xDD: cmp(abx_r()); break;
      case 0xD9: cmp(aby_r()); break;
      case 0xC1: cmp(izx()); break;
      case 0xD1: cmp(izy_r()); break;
      case 0xE0: cpx(imm()); break;
      case 0xE4: cpx(zp()); break;
      case 0xEC: cpx(abs()); break;
      case 0xC0: cpy(imm()); break;
      case 0xC4: cpy(zp()); break;
      case 0xCC: cpy(abs()); break;
      // BIT
      case 0x24: bit(zp()); break;
      case 0x2C: bit(abs()); break;
      // LDA, LDX, LDY
      case 0xA9: lda(imm()); break;
      case 0xA5: lda(zp()); break;
      case 0xB5: lda(zpx()); break;
      case 0xAD: lda(abs()); break;
      case 0xBD: lda(abx_r()); break;
      case 0xB9: lda(aby_r()); break;
      case 0xA1: lda(izx()); break;
      case 0xB1: lda(izy_r()); break;
      case 0xA2: ldx(imm()); break;
      case 0xA6: ldx(zp()); break;
      case 0xB6: ldx(zpy()); break;
      case 0xAE: ldx(abs()); break;
      case 0xBE: ldx(aby_r()); break;
      case 0xA0: ldy(imm()); break;
      case 0xA4: ldy(zp()); break;
      case 0xB4: ldy(zpx()); break;
      case 0xAC: ldy(abs()); break;
      case 0xBC: ldy(abx_r()); break;
      // STA, STX, STY
      case 0x85: write(zp(), cpu.a); break;
      case 0x95: write(zpx(), cpu.a); break;
      case 0x8D: write(abs(), cpu.a); break;
      case 0x9D: write(abx_w(), cpu.a); break;
      case 0x99: write(aby_w(), cpu.a); break;
      case 0x81: write(izx(), cpu.a); break;
      case 0x91: write(izy_w(), cpu.a); break;
      case 0x86: write(zp(), cpu.x); break;
      case 0x96: write(zpy(), cpu.x); break;
      case 0x8E: write(abs(), cpu.x); break;
      case 0x84: write(zp(), cpu.y); break;
      case 0x94: write(zpx(), cpu.y); break;
      case 0x8C: write(abs(), cpu.y); break;
      // ASL, LSR, ROL, ROR
      case 0x0A: implied(); cpu.a = asl_v(cpu.a); break;
      case 0x06: asl(zp()); break;
      case 0x16: asl(zpx()); break;
      case 0x0E: asl(abs()); break;
      case 0x1E: asl(abx_w()); break;
      case 0x4A: implied(); cpu.a = lsr_v(cpu.a); break;
      case 0x46: lsr(zp()); break;
      case 0x56: lsr(zpx()); break;
      case 0x4E: lsr(abs()); break;
      case 0x5E: lsr(abx_w()); break;
      case 0x2A: implied(); cpu.a = rol_v(cpu.a); break;
      case 0x26: rol(zp()); break;
      case 0x36: rol(zpx()); break;
      case 0x2E: rol(abs()); break;
      case 0x3E: rol(abx_w()); break;
      case 0x6A: implied(); cpu.a = ror_v(cpu.a); break;
      case 0x66: ror(zp()); break;
      case 0x76: ror(zpx()); break;
      case 0x6E: ror(abs()); break;
      case 0x7E: ror(abx_w()); break;
      // INC, DEC and the register forms
      case 0xE6: inc(zp()); break;
      case 0xF6: inc(zpx()); break;
      case 0xEE: inc(abs()); break;
      case 0xFE: inc(abx_w()); break;
      case 0xC6: dec(zp()); break;
      case 0xD6: dec(zpx()); break;
      case 0xCE: dec(abs()); break;
      case 0xDE: dec(abx_w()); break;
      case 0xE8: implied(); set_nz(++cpu.x); break;
      case 0xC8: implied(); set_nz(++cpu.y); break;
      case 0xCA: implied(); set_nz(--cpu.x); break;
      case 0x88: implied(); set_nz(--cpu.y); break;
      // Transfers
      case 0xAA: implied(); set_nz(cpu.x = cpu.a); break;
      case 0xA8: implied(); set_nz(cpu.y = cpu.a); break;
      case 0x8A: implied(); set_nz(cpu.a = cpu.x); break;
      case 0x98: implied(); set_nz(cpu.a = cpu.y); break;
      case 0xBA: implied(); set_nz(cpu.x = cpu.sp); break;
      case 0x9A:
        implied();
        cpu.sp = cpu.x;
        break;  // TXS sets no flags
      // Flags
      case 0x18: implied(); cpu.p &= static_cast<u8>(~kC); break;
      case 0x38: implied(); cpu.p |= kC; break;
      case 0x58: implied(); cpu.p &= static_cast<u8>(~kI); break;
      case 0x78: implied(); cpu.p |= kI; break;
      case 0xB8: implied(); cpu.p &= static_cast<u8>(~kV); break;
      case 0xD8: implied(); cpu.p &= static_cast<u8>(~kD); break;
      case 0xF8: implied(); cpu.p |= kD; break;
      // Stack
      case 0x48: implied(); push(cpu.a); break;
      case 0x08: implied(); push(static_cast<u8>(cpu.p | kPushedBits)); break;
      case 0x68: implied(); set_nz(cpu.a = pull()); break;
      case 0x28: implied(); pull_p(); break;
      // Branches
      case 0x10: branch((cpu.p & kN) == 0); break;
      case 0x30: branch((cpu.p & kN) != 0); break;
      case 0x50: branch((cpu.p & kV) == 0); break;
      case 0x70: branch((cpu.p & kV) != 0); break;
      case 0x90: branch((cpu.p & kC) == 0); break;
      case 0xB0: branch((cpu.p & kC) != 0); break;
      case 0xD0: branch((cpu.p & kZ) == 0); break;
      case 0xF0: branch((cpu.p & kZ) != 0); break;
      // Jumps and subroutines
      case 0x4C: cpu.pc = op2(); break;
      case 0x6C: {
        // The pointer's high byte comes from the same page: JMP ($12FF) reads $12FF and $1200.
        const u16 ptr = op2();
        cpu.pc = static_cast<u16>(read(ptr) |
                              read(static_cast<u16>((ptr & 0xFF00) | ((ptr + 1) & 0x00FF))) << 8);
        break;
      }
      case 0x20: {
        // JSR pushes the address of its own last byte; RTS adds the 1.
        const u16 target = op2();
        const u16 ret = static_cast<u16>(opc + 2);
        push(static_cast<u8>(ret >> 8));
        push(static_cast<u8>(ret));
        cpu.pc = target;
        break;
      }
      case 0x60: {
        const u8 lo = pull();
        const u8 hi = pull();
        cpu.pc = static_cast<u16>((lo | hi << 8) + 1);
        break;
      }
      case 0x00: {
        // BRK skips a padding byte: the pushed return address is the opcode's address + 2.
        const u16 ret = static_cast<u16>(opc + 2);
        push(static_cast<u8>(ret >> 8));
        push(static_cast<u8>(ret));
        push(static_cast<u8>(cpu.p | kPushedBits));
        cpu.p |= kI;  // the NMOS 6502 leaves D alone
        cpu.pc = static_cast<u16>(read(kIrqVector) | read(kIrqVector + 1) << 8);
        break;
      }
      case 0x40: {
        pull_p();
        const u8 lo = pull();
        const u8 hi = pull();
        cpu.pc = static_cast<u16>(lo | hi << 8);
        break;
      }
      // NOPs: the documented one, and the undocumented ones, which read their operand (and take
      // the page-cross cycle in the abs,X form) but change nothing.
      case 0xEA: case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA: implied(); break;
      case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2: imm(); break;
      case 0x04: case 0x44: case 0x64: zp(); break;
      case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4: zpx(); break;
      case 0x0C: abs(); break;
      case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC: abx_r(); break;
      // SLO RLA SRE RRA DCP ISC: the same seven addressing modes each, no page-cross cycle.
      case 0x07: slo(zp()); break;
      case 0x17: slo(zpx()); break;
      case 0x0F: slo(abs()); break;
      case 0x1F: slo(abx_w()); break;
      case 0x1B: slo(aby_w()); break;
      case 0x03: slo(izx()); break;
      case 0x13: slo(izy_w()); break;
      case 0x27: rla(zp()); break;
      case 0x37: rla(zpx()); break;
      case 0x2F: rla(abs()); break;
      case 0x3F: rla(abx_w()); break;
      case 0x3B: rla(aby_w()); break;
      case 0x23: rla(izx()); break;
      case 0x33: rla(izy_w()); break;
      case 0x47: sre(zp()); break;
      case 0x57: sre(zpx()); break;
      case 0x4F: sre(abs()); break;
      case 0x5F: sre(abx_w()); break;
      case 0x5B: sre(aby_w()); break;
      case 0x43: sre(izx()); break;
      case 0x53: sre(izy_w()); break;
      case 0x67: rra(zp()); break;
      case 0x77: rra(zpx()); break;
      case 0x6F: rra(abs()); break;
      case 0x7F: rra(abx_w()); break;
      case 0x7B: rra(aby_w()); break;
      case 0x63: rra(izx()); break;
      case 0x73: rra(izy_w()); break;
      case 0xC7: dcp(zp()); break;
      case 0xD7: dcp(zpx()); break;
      case 0xCF: dcp(abs()); break;
      case 0xDF: dcp(abx_w()); break;
      case 0xDB: dcp(aby_w()); break;
      case 0xC3: dcp(izx()); break;
      case 0xD3: dcp(izy_w()); break;
      case 0xE7: isc(zp()); break;
      case 0xF7: isc(zpx()); break;
      case 0xEF: isc(abs()); break;
      case 0xFF: isc(abx_w()); break;
      case 0xFB: isc(aby_w()); break;
      case 0xE3: isc(izx()); break;
      case 0xF3: isc(izy_w()); break;
      // SAX, LAX
      case 0x87: sax(zp()); break;
      case 0x97: sax(zpy()); break;
      case 0x8F: sax(abs()); break;
      case 0x83: sax(izx()); break;
      case 0xA7: lax(zp()); break;
      case 0xB7: lax(zpy()); break;
      case 0xAF: lax(abs()); break;
      case 0xBF: lax(aby_r()); break;
      case 0xA3: lax(izx()); break;
      case 0xB3: lax(izy_r()); break;
      // Immediate-only undocumented ALU operations
      case 0x0B:
      case 0x2B:  // ANC: AND, then C = N
        and_(imm());
        set_c(cpu.a & 0x80);
        break;
      case 0x4B:  // ALR: AND, then LSR A
        and_(imm());
        cpu.a = lsr_v(cpu.a);
        break;
      case 0x6B: {  // ARR: AND, then ROR A with its own flag rules
        const u8 t = static_cast<u8>(cpu.a & read(imm()));
        u8 r = static_cast<u8>((t >> 1) | ((cpu.p & kC) << 7));
        if ((cpu.p & kD) == 0) {
          set_nz(r);
          set_c(r & 0x40);
          cpu.p = static_cast<u8>(((r >> 6 ^ r >> 5) & 1) ? (cpu.p | kV) : (cpu.p & ~kV));
        } else {
          // NMOS decimal: N and Z from the rotated value, V from bit 6 changing, then each
          // digit adjusted as in ADC from the digits of the AND result.
          set_nz(r);
          cpu.p = static_cast<u8>(((t ^ r) & 0x40) ? (cpu.p | kV) : (cpu.p & ~kV));
          if ((t & 0x0F) + (t & 0x01) > 0x05) r = static_cast<u8>((r & 0xF0) | ((r + 0x06) & 0x0F));
          const bool carry = (t & 0xF0) + (t & 0x10) > 0x50;
          if (carry) r = static_cast<u8>(r + 0x60);
          set_c(carry);
        }
        cpu.a = r;
        break;
      }
      case 0xCB: {  // SBX: X = (A AND X) - imm, carry as in CMP, no decimal mode
        const u8 ax = cpu.a & cpu.x;
        const u8 v = read(imm());
        set_c(ax >= v);
        set_nz(cpu.x = static_cast<u8>(ax - v));
        break;
      }
      // ANE and LXA mix in an analog constant that varies between chips; $EE is the common one.
      case 0x8B: set_nz(cpu.a = static_cast<u8>((cpu.a | 0xEE) & cpu.x & read(imm()))); break;
      case 0xAB: set_nz(cpu.a = cpu.x = static_cast<u8>((cpu.a | 0xEE) & read(imm()))); break;
      case 0xBB: {  // LAS: A, X and SP all take memory AND SP
        const u8 v = static_cast<u8>(read(aby_r()) & cpu.sp);
        cpu.a = cpu.x = cpu.sp = v;
        set_nz(v);
        break;
      }
      case 0x93:
        cpu.pc = static_cast<u16>(opc + 2);
        unstable_store(zp_pointer(op1()), cpu.y, static_cast<u8>(cpu.a & cpu.x));
        break;
      case 0x9F:
        cpu.pc = static_cast<u16>(opc + 3);
        unstable_store(op2(), cpu.y, static_cast<u8>(cpu.a & cpu.x));
        break;
      case 0x9E: cpu.pc = static_cast<u16>(opc + 3); unstable_store(op2(), cpu.y, cpu.x); break;
      case 0x9C: cpu.pc = static_cast<u16>(opc + 3); unstable_store(op2(), cpu.x, cpu.y); break;
      case 0x9B:  // TAS: SP = A AND X, then stored like SHA
        cpu.pc = static_cast<u16>(opc + 3);
        cpu.sp = cpu.a & cpu.x;
        unstable_store(op2(), cpu.y, cpu.sp);
        break;
      // JAM: the CPU locks up; pc stays on the opcode.
      case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
      case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
        return 0;  // nothing executed
    }
    // clang-format on
    return cycles;
  }
};

}  // namespace siddump::cpu_detail

#endif  // SIDDUMP_CPU_EXECUTE_H_
