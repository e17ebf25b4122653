#include "siddump/cpu/cpu6502.h"

#include <cstdio>

// Step's helpers are lambdas called from some 250 places; without this the inliner gives up on
// them in a function this large, and every operand fetch becomes a call.
#if defined(__GNUC__) || defined(__clang__)
#define SIDDUMP_CPU_INLINE __attribute__((always_inline))
#else
#define SIDDUMP_CPU_INLINE
#endif

namespace siddump {
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

// Base cycles per opcode, pulled out of the opcode table into one compact row of bytes.
constexpr std::array<u8, 256> kBaseCycles = [] {
  std::array<u8, 256> cycles{};
  for (int i = 0; i < 256; ++i) cycles[i] = kOpcodes[i].cycles;
  return cycles;
}();

constexpr u8 kC = Cpu6502::kFlagC;
constexpr u8 kZ = Cpu6502::kFlagZ;
constexpr u8 kI = Cpu6502::kFlagI;
constexpr u8 kD = Cpu6502::kFlagD;
constexpr u8 kV = Cpu6502::kFlagV;
constexpr u8 kN = Cpu6502::kFlagN;

// N and Z for each result value.
constexpr std::array<u8, 256> kNZ = [] {
  std::array<u8, 256> flags{};
  for (int v = 0; v < 256; ++v) flags[v] = static_cast<u8>((v & kN) | (v == 0 ? kZ : 0));
  return flags;
}();

constexpr u16 kStackPage = 0x0100;
constexpr u16 kIrqVector = 0xFFFE;  // BRK goes through it too

// What a pushed P holds beyond the flags: B and the unused bit, both 1 from PHP and BRK.
constexpr u8 kPushedBits = Cpu6502::kFlagB | Cpu6502::kFlagU;

}  // namespace

int Cpu6502::Step() {
  const u16 opc = pc;
  const u8 op = mem[opc];
  int cycles = kBaseCycles[op];

  // --- Small helpers; all inline into the switch. -------------------------------------------
  auto read = [this](u16 addr) SIDDUMP_CPU_INLINE -> u8 { return mem[addr]; };
  auto write = [this](u16 addr, u8 v) SIDDUMP_CPU_INLINE { mem[addr] = v; };
  auto op1 = [&]() SIDDUMP_CPU_INLINE -> u8 { return mem[static_cast<u16>(opc + 1)]; };
  auto op2 = [&]() SIDDUMP_CPU_INLINE -> u16 {
    return static_cast<u16>(op1() | mem[static_cast<u16>(opc + 2)] << 8);
  };
  auto set_nz = [this](u8 v) SIDDUMP_CPU_INLINE { p = static_cast<u8>((p & ~(kN | kZ)) | kNZ[v]); };
  auto set_c = [this](bool c) SIDDUMP_CPU_INLINE { p = static_cast<u8>(c ? (p | kC) : (p & ~kC)); };
  auto push = [this](u8 v) SIDDUMP_CPU_INLINE {
    mem[kStackPage | sp] = v;
    --sp;
  };
  auto pull = [this]() SIDDUMP_CPU_INLINE -> u8 {
    ++sp;
    return mem[kStackPage | sp];
  };
  // Pulled P: the flags come from the stack; bits 4 and 5 have no storage and stay as they were.
  auto pull_p = [&]() SIDDUMP_CPU_INLINE {
    p = static_cast<u8>((pull() & ~kPushedBits) | (p & kPushedBits));
  };

  // --- Addressing modes: each sets pc past the operand and returns the effective address. ---
  auto imm = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 2);
    return static_cast<u16>(opc + 1);
  };
  auto zp = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 2);
    return op1();
  };
  auto zpx = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 2);
    return static_cast<u8>(op1() + x);
  };
  auto zpy = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 2);
    return static_cast<u8>(op1() + y);
  };
  auto abs = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 3);
    return op2();
  };
  // Indexed reads take one more cycle when the index carries into the high byte.
  auto indexed_read = [&](u16 base, u8 index) SIDDUMP_CPU_INLINE -> u16 {
    const u16 addr = static_cast<u16>(base + index);
    cycles += ((base ^ addr) & 0xFF00) != 0;
    return addr;
  };
  auto abx_r = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 3);
    return indexed_read(op2(), x);
  };
  auto aby_r = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 3);
    return indexed_read(op2(), y);
  };
  auto abx_w = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 3);
    return static_cast<u16>(op2() + x);
  };
  auto aby_w = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 3);
    return static_cast<u16>(op2() + y);
  };
  // The pointer of ($nn,X) and ($nn),Y is read from page 0 and wraps within it.
  auto zp_pointer = [this](u8 zp_addr) SIDDUMP_CPU_INLINE -> u16 {
    return static_cast<u16>(mem[zp_addr] | mem[static_cast<u8>(zp_addr + 1)] << 8);
  };
  auto izx = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 2);
    return zp_pointer(static_cast<u8>(op1() + x));
  };
  auto izy_r = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 2);
    return indexed_read(zp_pointer(op1()), y);
  };
  auto izy_w = [&]() SIDDUMP_CPU_INLINE -> u16 {
    pc = static_cast<u16>(opc + 2);
    return static_cast<u16>(zp_pointer(op1()) + y);
  };

  // --- Operations. ---------------------------------------------------------------------------
  auto ora = [&](u16 ad) SIDDUMP_CPU_INLINE { set_nz(a |= read(ad)); };
  auto and_ = [&](u16 ad) SIDDUMP_CPU_INLINE { set_nz(a &= read(ad)); };
  auto eor = [&](u16 ad) SIDDUMP_CPU_INLINE { set_nz(a ^= read(ad)); };
  auto lda = [&](u16 ad) SIDDUMP_CPU_INLINE { set_nz(a = read(ad)); };
  auto ldx = [&](u16 ad) SIDDUMP_CPU_INLINE { set_nz(x = read(ad)); };
  auto ldy = [&](u16 ad) SIDDUMP_CPU_INLINE { set_nz(y = read(ad)); };
  auto lax = [&](u16 ad) SIDDUMP_CPU_INLINE { set_nz(a = x = read(ad)); };
  auto compare = [&](u8 reg, u8 v) SIDDUMP_CPU_INLINE {
    set_c(reg >= v);
    set_nz(static_cast<u8>(reg - v));
  };
  auto adc_value = [&](u8 v) SIDDUMP_CPU_INLINE {
    const unsigned carry = p & kC;
    const unsigned sum = a + v + carry;
    if ((p & kD) == 0) {
      p = static_cast<u8>(p & ~(kV | kC));
      if (~(a ^ v) & (a ^ sum) & 0x80) p |= kV;
      if (sum > 0xFF) p |= kC;
      set_nz(a = static_cast<u8>(sum));
      return;
    }
    // NMOS decimal mode: Z from the binary sum; N and V from the sum after the low digit's
    // adjustment, before the high digit's; C from the adjusted high digit.
    unsigned lo = (a & 0x0F) + (v & 0x0F) + carry;
    if (lo > 0x09) lo += 0x06;
    unsigned t = (lo & 0x0F) + (a & 0xF0) + (v & 0xF0) + (lo > 0x0F ? 0x10 : 0);
    p = static_cast<u8>(p & ~(kN | kV | kZ | kC));
    if ((sum & 0xFF) == 0) p |= kZ;
    p |= t & kN;
    if (~(a ^ v) & (a ^ t) & 0x80) p |= kV;
    if ((t & 0x1F0) > 0x90) t += 0x60;
    if ((t & 0xFF0) > 0xF0) p |= kC;
    a = static_cast<u8>(t);
  };
  auto sbc_value = [&](u8 v) SIDDUMP_CPU_INLINE {
    const unsigned borrow = (p & kC) ? 0 : 1;
    const unsigned diff = a - v - borrow;  // modulo 2^32: bit 8 set means a borrow out
    // All flags come from the binary difference, in decimal mode too (NMOS).
    p = static_cast<u8>(p & ~(kV | kC));
    if ((a ^ v) & (a ^ diff) & 0x80) p |= kV;
    if (diff < 0x100) p |= kC;
    const u8 binary = static_cast<u8>(diff);
    if ((p & kD) == 0) {
      set_nz(a = binary);
      return;
    }
    set_nz(binary);
    unsigned lo = (a & 0x0F) - (v & 0x0F) - borrow;
    unsigned t;
    if (lo & 0x10) {
      t = ((lo - 0x06) & 0x0F) | ((a & 0xF0) - (v & 0xF0) - 0x10);
    } else {
      t = (lo & 0x0F) | ((a & 0xF0) - (v & 0xF0));
    }
    if (t & 0x100) t -= 0x60;
    a = static_cast<u8>(t);
  };
  auto adc = [&](u16 ad) SIDDUMP_CPU_INLINE { adc_value(read(ad)); };
  auto sbc = [&](u16 ad) SIDDUMP_CPU_INLINE { sbc_value(read(ad)); };
  auto cmp = [&](u16 ad) SIDDUMP_CPU_INLINE { compare(a, read(ad)); };
  auto cpx = [&](u16 ad) SIDDUMP_CPU_INLINE { compare(x, read(ad)); };
  auto cpy = [&](u16 ad) SIDDUMP_CPU_INLINE { compare(y, read(ad)); };
  auto bit = [&](u16 ad) SIDDUMP_CPU_INLINE {
    const u8 v = read(ad);
    p = static_cast<u8>((p & ~(kN | kV | kZ)) | (v & (kN | kV)) | ((a & v) == 0 ? kZ : 0));
  };

  // Shifts and rotates on a value; the RMW forms below wrap them around memory.
  auto asl_v = [&](u8 v) SIDDUMP_CPU_INLINE -> u8 {
    set_c(v & 0x80);
    v = static_cast<u8>(v << 1);
    set_nz(v);
    return v;
  };
  auto lsr_v = [&](u8 v) SIDDUMP_CPU_INLINE -> u8 {
    set_c(v & 0x01);
    v = static_cast<u8>(v >> 1);
    set_nz(v);
    return v;
  };
  auto rol_v = [&](u8 v) SIDDUMP_CPU_INLINE -> u8 {
    const u8 r = static_cast<u8>((v << 1) | (p & kC));
    set_c(v & 0x80);
    set_nz(r);
    return r;
  };
  auto ror_v = [&](u8 v) SIDDUMP_CPU_INLINE -> u8 {
    const u8 r = static_cast<u8>((v >> 1) | ((p & kC) << 7));
    set_c(v & 0x01);
    set_nz(r);
    return r;
  };
  auto asl = [&](u16 ad) SIDDUMP_CPU_INLINE -> u8 {
    const u8 r = asl_v(read(ad));
    write(ad, r);
    return r;
  };
  auto lsr = [&](u16 ad) SIDDUMP_CPU_INLINE -> u8 {
    const u8 r = lsr_v(read(ad));
    write(ad, r);
    return r;
  };
  auto rol = [&](u16 ad) SIDDUMP_CPU_INLINE -> u8 {
    const u8 r = rol_v(read(ad));
    write(ad, r);
    return r;
  };
  auto ror = [&](u16 ad) SIDDUMP_CPU_INLINE -> u8 {
    const u8 r = ror_v(read(ad));
    write(ad, r);
    return r;
  };
  auto inc = [&](u16 ad) SIDDUMP_CPU_INLINE -> u8 {
    const u8 r = static_cast<u8>(read(ad) + 1);
    write(ad, r);
    set_nz(r);
    return r;
  };
  auto dec = [&](u16 ad) SIDDUMP_CPU_INLINE -> u8 {
    const u8 r = static_cast<u8>(read(ad) - 1);
    write(ad, r);
    set_nz(r);
    return r;
  };
  // Undocumented read-modify-write pairs: the memory operation, then the ALU operation on
  // the written value.
  auto slo = [&](u16 ad) SIDDUMP_CPU_INLINE { set_nz(a |= asl(ad)); };
  auto rla = [&](u16 ad) SIDDUMP_CPU_INLINE { set_nz(a &= rol(ad)); };
  auto sre = [&](u16 ad) SIDDUMP_CPU_INLINE { set_nz(a ^= lsr(ad)); };
  auto rra = [&](u16 ad) SIDDUMP_CPU_INLINE { adc_value(ror(ad)); };
  auto dcp = [&](u16 ad) SIDDUMP_CPU_INLINE {
    const u8 r = static_cast<u8>(read(ad) - 1);
    write(ad, r);
    compare(a, r);
  };
  auto isc = [&](u16 ad) SIDDUMP_CPU_INLINE {
    const u8 r = static_cast<u8>(read(ad) + 1);
    write(ad, r);
    sbc_value(r);
  };
  auto sax = [&](u16 ad) SIDDUMP_CPU_INLINE { write(ad, static_cast<u8>(a & x)); };
  // SHA, SHX, SHY and TAS store reg AND (high byte of the base address + 1). When the index
  // crosses a page, the chip puts that same value on the high address lines, so the store
  // lands at (value << 8 | low byte) instead of in the next page.
  auto unstable_store = [&](u16 base, u8 index, u8 reg) SIDDUMP_CPU_INLINE {
    u16 addr = static_cast<u16>(base + index);
    const u8 v = static_cast<u8>(reg & ((base >> 8) + 1));
    if ((base ^ addr) & 0xFF00) addr = static_cast<u16>((addr & 0x00FF) | v << 8);
    write(addr, v);
  };
  auto branch = [&](bool taken) SIDDUMP_CPU_INLINE {
    const u16 next = static_cast<u16>(opc + 2);
    pc = next;
    if (!taken) return;
    const u16 target = static_cast<u16>(next + static_cast<std::int8_t>(op1()));
    cycles += 1 + (((next ^ target) & 0xFF00) != 0);
    pc = target;
  };
  auto implied = [&]() SIDDUMP_CPU_INLINE { pc = static_cast<u16>(opc + 1); };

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
    case 0x85: write(zp(), a); break;
    case 0x95: write(zpx(), a); break;
    case 0x8D: write(abs(), a); break;
    case 0x9D: write(abx_w(), a); break;
    case 0x99: write(aby_w(), a); break;
    case 0x81: write(izx(), a); break;
    case 0x91: write(izy_w(), a); break;
    case 0x86: write(zp(), x); break;
    case 0x96: write(zpy(), x); break;
    case 0x8E: write(abs(), x); break;
    case 0x84: write(zp(), y); break;
    case 0x94: write(zpx(), y); break;
    case 0x8C: write(abs(), y); break;
    // ASL, LSR, ROL, ROR
    case 0x0A: implied(); a = asl_v(a); break;
    case 0x06: asl(zp()); break;
    case 0x16: asl(zpx()); break;
    case 0x0E: asl(abs()); break;
    case 0x1E: asl(abx_w()); break;
    case 0x4A: implied(); a = lsr_v(a); break;
    case 0x46: lsr(zp()); break;
    case 0x56: lsr(zpx()); break;
    case 0x4E: lsr(abs()); break;
    case 0x5E: lsr(abx_w()); break;
    case 0x2A: implied(); a = rol_v(a); break;
    case 0x26: rol(zp()); break;
    case 0x36: rol(zpx()); break;
    case 0x2E: rol(abs()); break;
    case 0x3E: rol(abx_w()); break;
    case 0x6A: implied(); a = ror_v(a); break;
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
    case 0xE8: implied(); set_nz(++x); break;
    case 0xC8: implied(); set_nz(++y); break;
    case 0xCA: implied(); set_nz(--x); break;
    case 0x88: implied(); set_nz(--y); break;
    // Transfers
    case 0xAA: implied(); set_nz(x = a); break;
    case 0xA8: implied(); set_nz(y = a); break;
    case 0x8A: implied(); set_nz(a = x); break;
    case 0x98: implied(); set_nz(a = y); break;
    case 0xBA: implied(); set_nz(x = sp); break;
    case 0x9A:
      implied();
      sp = x;
      break;  // TXS sets no flags
    // Flags
    case 0x18: implied(); p &= static_cast<u8>(~kC); break;
    case 0x38: implied(); p |= kC; break;
    case 0x58: implied(); p &= static_cast<u8>(~kI); break;
    case 0x78: implied(); p |= kI; break;
    case 0xB8: implied(); p &= static_cast<u8>(~kV); break;
    case 0xD8: implied(); p &= static_cast<u8>(~kD); break;
    case 0xF8: implied(); p |= kD; break;
    // Stack
    case 0x48: implied(); push(a); break;
    case 0x08: implied(); push(static_cast<u8>(p | kPushedBits)); break;
    case 0x68: implied(); set_nz(a = pull()); break;
    case 0x28: implied(); pull_p(); break;
    // Branches
    case 0x10: branch((p & kN) == 0); break;
    case 0x30: branch((p & kN) != 0); break;
    case 0x50: branch((p & kV) == 0); break;
    case 0x70: branch((p & kV) != 0); break;
    case 0x90: branch((p & kC) == 0); break;
    case 0xB0: branch((p & kC) != 0); break;
    case 0xD0: branch((p & kZ) == 0); break;
    case 0xF0: branch((p & kZ) != 0); break;
    // Jumps and subroutines
    case 0x4C: pc = op2(); break;
    case 0x6C: {
      // The pointer's high byte comes from the same page: JMP ($12FF) reads $12FF and $1200.
      const u16 ptr = op2();
      pc = static_cast<u16>(read(ptr) |
                            read(static_cast<u16>((ptr & 0xFF00) | ((ptr + 1) & 0x00FF))) << 8);
      break;
    }
    case 0x20: {
      // JSR pushes the address of its own last byte; RTS adds the 1.
      const u16 target = op2();
      const u16 ret = static_cast<u16>(opc + 2);
      push(static_cast<u8>(ret >> 8));
      push(static_cast<u8>(ret));
      pc = target;
      break;
    }
    case 0x60: {
      const u8 lo = pull();
      const u8 hi = pull();
      pc = static_cast<u16>((lo | hi << 8) + 1);
      break;
    }
    case 0x00: {
      // BRK skips a padding byte: the pushed return address is the opcode's address + 2.
      const u16 ret = static_cast<u16>(opc + 2);
      push(static_cast<u8>(ret >> 8));
      push(static_cast<u8>(ret));
      push(static_cast<u8>(p | kPushedBits));
      p |= kI;  // the NMOS 6502 leaves D alone
      pc = static_cast<u16>(read(kIrqVector) | read(kIrqVector + 1) << 8);
      break;
    }
    case 0x40: {
      pull_p();
      const u8 lo = pull();
      const u8 hi = pull();
      pc = static_cast<u16>(lo | hi << 8);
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
      set_c(a & 0x80);
      break;
    case 0x4B:  // ALR: AND, then LSR A
      and_(imm());
      a = lsr_v(a);
      break;
    case 0x6B: {  // ARR: AND, then ROR A with its own flag rules
      const u8 t = static_cast<u8>(a & read(imm()));
      u8 r = static_cast<u8>((t >> 1) | ((p & kC) << 7));
      if ((p & kD) == 0) {
        set_nz(r);
        set_c(r & 0x40);
        p = static_cast<u8>(((r >> 6 ^ r >> 5) & 1) ? (p | kV) : (p & ~kV));
      } else {
        // NMOS decimal: N and Z from the rotated value, V from bit 6 changing, then each
        // digit adjusted as in ADC from the digits of the AND result.
        set_nz(r);
        p = static_cast<u8>(((t ^ r) & 0x40) ? (p | kV) : (p & ~kV));
        if ((t & 0x0F) + (t & 0x01) > 0x05) r = static_cast<u8>((r & 0xF0) | ((r + 0x06) & 0x0F));
        const bool carry = (t & 0xF0) + (t & 0x10) > 0x50;
        if (carry) r = static_cast<u8>(r + 0x60);
        set_c(carry);
      }
      a = r;
      break;
    }
    case 0xCB: {  // SBX: X = (A AND X) - imm, carry as in CMP, no decimal mode
      const u8 ax = a & x;
      const u8 v = read(imm());
      set_c(ax >= v);
      set_nz(x = static_cast<u8>(ax - v));
      break;
    }
    // ANE and LXA mix in an analog constant that varies between chips; $EE is the common one.
    case 0x8B: set_nz(a = static_cast<u8>((a | 0xEE) & x & read(imm()))); break;
    case 0xAB: set_nz(a = x = static_cast<u8>((a | 0xEE) & read(imm()))); break;
    case 0xBB: {  // LAS: A, X and SP all take memory AND SP
      const u8 v = static_cast<u8>(read(aby_r()) & sp);
      a = x = sp = v;
      set_nz(v);
      break;
    }
    case 0x93:
      pc = static_cast<u16>(opc + 2);
      unstable_store(zp_pointer(op1()), y, static_cast<u8>(a & x));
      break;
    case 0x9F:
      pc = static_cast<u16>(opc + 3);
      unstable_store(op2(), y, static_cast<u8>(a & x));
      break;
    case 0x9E: pc = static_cast<u16>(opc + 3); unstable_store(op2(), y, x); break;
    case 0x9C: pc = static_cast<u16>(opc + 3); unstable_store(op2(), x, y); break;
    case 0x9B:  // TAS: SP = A AND X, then stored like SHA
      pc = static_cast<u16>(opc + 3);
      sp = a & x;
      unstable_store(op2(), y, sp);
      break;
    // JAM: the CPU locks up; pc stays on the opcode.
    case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
    case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
      jammed_ = true;
      return 0;
  }
  // clang-format on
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
