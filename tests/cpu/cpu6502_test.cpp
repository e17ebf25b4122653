// SPDX-License-Identifier: MIT
// Cpu6502, one instruction family per test: each row is a short byte program with the machine
// before and after, checked for registers, flags, cycles and memory.
#include "siddump/cpu/cpu6502.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using siddump::Cpu6502;
using siddump::kOpcodes;
using u8 = std::uint8_t;
using u16 = std::uint16_t;

// Status bits, as in P.
constexpr u8 N = 0x80, V = 0x40, D = 0x08, I = 0x04, Z = 0x02, C = 0x01;

struct Regs {
  u8 a = 0, x = 0, y = 0, p = 0, sp = 0xFF;
};

struct Poke {
  u16 addr;
  u8 value;
};

// One instruction at `org` (the first byte of `code`), run once. Rows read
//   {what, code, registers before, memory before, registers after, pc after, cycles,
//    memory after, org}
struct StepCase {
  const char* what;
  std::vector<u8> code;
  Regs in;
  std::vector<Poke> ram;  // memory before, besides the code
  Regs out;
  u16 pc;                          // after the instruction
  int cycles;                      // Step's result
  std::vector<Poke> ram_out = {};  // memory after
  u16 org = 0x0200;
};

std::string Flags(u8 p) {
  std::string s = "NV-BDIZC";
  for (int bit = 0; bit < 8; ++bit) {
    if ((p & (0x80 >> bit)) == 0) s[bit] = '.';
  }
  return s;
}

// Registers, flags and cycles as one line, so a failure shows everything at once.
std::string Show(u16 pc, const Regs& r, int cycles) {
  char text[96];
  std::snprintf(text, sizeof text, "pc=$%04X a=$%02X x=$%02X y=$%02X sp=$%02X p=%s cycles=%d", pc,
                r.a, r.x, r.y, r.sp, Flags(r.p).c_str(), cycles);
  return text;
}

Regs RegsOf(const Cpu6502& cpu) { return {cpu.a, cpu.x, cpu.y, cpu.p, cpu.sp}; }

std::unique_ptr<Cpu6502> Load(u16 org, const std::vector<u8>& code, const Regs& in) {
  auto cpu = std::make_unique<Cpu6502>();
  for (std::size_t i = 0; i < code.size(); ++i) cpu->mem[static_cast<u16>(org + i)] = code[i];
  cpu->pc = org;
  cpu->a = in.a;
  cpu->x = in.x;
  cpu->y = in.y;
  cpu->p = in.p;
  cpu->sp = in.sp;
  return cpu;
}

void RunCases(const std::vector<StepCase>& cases) {
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto cpu = Load(c.org, c.code, c.in);
    for (const Poke& poke : c.ram) cpu->mem[poke.addr] = poke.value;
    const int cycles = cpu->Step();
    EXPECT_EQ(Show(cpu->pc, RegsOf(*cpu), cycles), Show(c.pc, c.out, c.cycles));
    EXPECT_FALSE(cpu->jammed());
    for (const Poke& poke : c.ram_out) {
      EXPECT_EQ(cpu->mem[poke.addr], poke.value) << "at $" << std::hex << poke.addr;
    }
  }
}

// A program run step by step: after each instruction the state must be the next row's.
struct TraceRow {
  u16 pc;
  Regs regs;
  int cycles;
  const char* what;
};

void RunTrace(Cpu6502& cpu, const std::vector<TraceRow>& rows) {
  for (const TraceRow& row : rows) {
    SCOPED_TRACE(row.what);
    const int cycles = cpu.Step();
    ASSERT_EQ(Show(cpu.pc, RegsOf(cpu), cycles), Show(row.pc, row.regs, row.cycles));
  }
}

TEST(Cpu6502, LoadAndStore) {
  // clang-format off
  RunCases({
      {"LDA #$00 sets Z, clears N", {0xA9, 0x00}, {.a = 0x55, .p = N}, {}, {.p = Z}, 0x0202, 2},
      {"LDA #$80 sets N, keeps C", {0xA9, 0x80}, {.p = Z | C}, {}, {.a = 0x80, .p = N | C}, 0x0202,
       2},
      {"LDA $1234", {0xAD, 0x34, 0x12}, {}, {{0x1234, 0x42}}, {.a = 0x42}, 0x0203, 4},
      {"LDA $10F0,X in the same page", {0xBD, 0xF0, 0x10}, {.x = 0x0F}, {{0x10FF, 0x07}},
       {.a = 0x07, .x = 0x0F}, 0x0203, 4},
      {"LDA $10F0,X into the next page: +1 cycle", {0xBD, 0xF0, 0x10}, {.x = 0x10},
       {{0x1100, 0x09}}, {.a = 0x09, .x = 0x10}, 0x0203, 5},
      {"LDA $FFF0,Y wraps to $0010: +1 cycle", {0xB9, 0xF0, 0xFF}, {.y = 0x20}, {{0x0010, 0x33}},
       {.a = 0x33, .y = 0x20}, 0x0203, 5},
      {"LDA $F0,X stays in page 0", {0xB5, 0xF0}, {.x = 0x20}, {{0x0010, 0x44}, {0x0110, 0x99}},
       {.a = 0x44, .x = 0x20}, 0x0202, 4},
      {"LDX $F0,Y stays in page 0", {0xB6, 0xF0}, {.y = 0x11}, {{0x0001, 0x80}},
       {.x = 0x80, .y = 0x11, .p = N}, 0x0202, 4},
      {"LDY $10F0,X into the next page", {0xBC, 0xF0, 0x10}, {.x = 0x10}, {{0x1100, 0x01}},
       {.x = 0x10, .y = 0x01}, 0x0203, 5},
      {"LDA ($FF,X): the pointer's high byte comes from $00", {0xA1, 0xFF}, {},
       {{0x00FF, 0x34}, {0x0000, 0x12}, {0x1234, 0x56}}, {.a = 0x56}, 0x0202, 6},
      {"LDA ($20),Y in the same page", {0xB1, 0x20}, {.y = 0x01},
       {{0x0020, 0x00}, {0x0021, 0x30}, {0x3001, 0x11}}, {.a = 0x11, .y = 0x01}, 0x0202, 5},
      {"LDA ($20),Y into the next page: +1 cycle", {0xB1, 0x20}, {.y = 0x10},
       {{0x0020, 0xF8}, {0x0021, 0x30}, {0x3108, 0x22}}, {.a = 0x22, .y = 0x10}, 0x0202, 6},
      {"LDA ($FF),Y: the pointer wraps to $00", {0xB1, 0xFF}, {},
       {{0x00FF, 0x00}, {0x0000, 0x40}, {0x4000, 0x01}}, {.a = 0x01}, 0x0202, 5},
      {"STA $10 leaves the flags", {0x85, 0x10}, {.p = N | Z}, {}, {.p = N | Z}, 0x0202, 3,
       {{0x0010, 0x00}}},
      {"STA $10F0,X: 5 cycles, page or not", {0x9D, 0xF0, 0x10}, {.a = 0x99, .x = 0x20}, {},
       {.a = 0x99, .x = 0x20}, 0x0203, 5, {{0x1110, 0x99}}},
      {"STA ($20),Y: 6 cycles, page or not", {0x91, 0x20}, {.a = 0x5A, .y = 0xFF},
       {{0x0020, 0x01}, {0x0021, 0x30}}, {.a = 0x5A, .y = 0xFF}, 0x0202, 6, {{0x3100, 0x5A}}},
      {"STX $F0,Y stays in page 0", {0x96, 0xF0}, {.x = 0x77, .y = 0x20}, {},
       {.x = 0x77, .y = 0x20}, 0x0202, 4, {{0x0010, 0x77}}},
      {"STY $1234", {0x8C, 0x34, 0x12}, {.y = 0x66}, {}, {.y = 0x66}, 0x0203, 4, {{0x1234, 0x66}}},
      {"TAX sets N", {0xAA}, {.a = 0x90}, {}, {.a = 0x90, .x = 0x90, .p = N}, 0x0201, 2},
      {"TSX sets Z", {0xBA}, {.x = 0x12, .sp = 0x00}, {}, {.p = Z, .sp = 0x00}, 0x0201, 2},
      {"TXS sets no flags", {0x9A}, {.p = Z}, {}, {.p = Z, .sp = 0x00}, 0x0201, 2},
  });
  // clang-format on
}

TEST(Cpu6502, AddAndSubtract) {
  // clang-format off
  RunCases({
      // Binary: V when two operands of one sign give a result of the other.
      {"ADC #$01: $7F + 1 overflows", {0x69, 0x01}, {.a = 0x7F}, {}, {.a = 0x80, .p = N | V},
       0x0202, 2},
      {"ADC #$01: $FF + 1 carries", {0x69, 0x01}, {.a = 0xFF}, {}, {.a = 0x00, .p = Z | C}, 0x0202,
       2},
      {"ADC #$00 adds the carry", {0x69, 0x00}, {.a = 0xFF, .p = C}, {}, {.a = 0x00, .p = Z | C},
       0x0202, 2},
      {"ADC #$80: $80 + $80", {0x69, 0x80}, {.a = 0x80}, {}, {.a = 0x00, .p = V | Z | C}, 0x0202,
       2},
      {"ADC $10FF,X into the next page: +1 cycle", {0x7D, 0xFF, 0x10}, {.a = 0x20, .x = 0x01},
       {{0x1100, 0x10}}, {.a = 0x30, .x = 0x01}, 0x0203, 5},
      {"SBC #$01: 0 - 1 borrows", {0xE9, 0x01}, {.p = C}, {}, {.a = 0xFF, .p = N}, 0x0202, 2},
      {"SBC #$01: $80 - 1 overflows", {0xE9, 0x01}, {.a = 0x80, .p = C}, {},
       {.a = 0x7F, .p = V | C}, 0x0202, 2},
      {"SBC #$00 with carry clear subtracts 1", {0xE9, 0x00}, {.a = 0x05}, {}, {.a = 0x04, .p = C},
       0x0202, 2},
      {"SBC #$01 as $EB", {0xEB, 0x01}, {.a = 0x10, .p = C}, {}, {.a = 0x0F, .p = C}, 0x0202, 2},
      // Decimal, NMOS: Z from the binary sum, N and V after the low digit's adjustment only.
      {"ADC #$01 decimal: 09 + 01 = 10", {0x69, 0x01}, {.a = 0x09, .p = D}, {}, {.a = 0x10, .p = D},
       0x0202, 2},
      {"ADC #$46 decimal: 58 + 46 + 1 = 05 carry, N and V from $A5", {0x69, 0x46},
       {.a = 0x58, .p = D | C}, {}, {.a = 0x05, .p = N | V | D | C}, 0x0202, 2},
      {"ADC #$01 decimal: 99 + 01 = 00 carry, Z clear (binary $9A)", {0x69, 0x01},
       {.a = 0x99, .p = D}, {}, {.a = 0x00, .p = N | D | C}, 0x0202, 2},
      {"ADC #$00 decimal: the invalid digit $A is adjusted", {0x69, 0x00}, {.a = 0x1A, .p = D}, {},
       {.a = 0x20, .p = D}, 0x0202, 2},
      {"SBC #$12 decimal: 46 - 12 = 34", {0xE9, 0x12}, {.a = 0x46, .p = D | C}, {},
       {.a = 0x34, .p = D | C}, 0x0202, 2},
      {"SBC #$13 decimal: 40 - 13 = 27", {0xE9, 0x13}, {.a = 0x40, .p = D | C}, {},
       {.a = 0x27, .p = D | C}, 0x0202, 2},
      {"SBC #$01 decimal: 00 - 01 = 99 borrow, N from binary $FF", {0xE9, 0x01},
       {.a = 0x00, .p = D | C}, {}, {.a = 0x99, .p = N | D}, 0x0202, 2},
      {"SBC ($20),Y decimal into the next page", {0xF1, 0x20}, {.a = 0x50, .y = 0x01, .p = D},
       {{0x0020, 0xFF}, {0x0021, 0x30}, {0x3100, 0x25}}, {.a = 0x24, .y = 0x01, .p = D | C}, 0x0202,
       6},
  });
  // clang-format on
}

TEST(Cpu6502, Compare) {
  // clang-format off
  RunCases({
      {"CMP #$10 equal", {0xC9, 0x10}, {.a = 0x10}, {}, {.a = 0x10, .p = Z | C}, 0x0202, 2},
      {"CMP #$20 less", {0xC9, 0x20}, {.a = 0x10}, {}, {.a = 0x10, .p = N}, 0x0202, 2},
      {"CMP #$10 greater", {0xC9, 0x10}, {.a = 0x20}, {}, {.a = 0x20, .p = C}, 0x0202, 2},
      {"CMP #$01 is unsigned: $80 >= 1", {0xC9, 0x01}, {.a = 0x80}, {}, {.a = 0x80, .p = C}, 0x0202,
       2},
      {"CMP leaves V; decimal mode does not apply", {0xC9, 0x09}, {.a = 0x10, .p = V | D}, {},
       {.a = 0x10, .p = V | D | C}, 0x0202, 2},
      {"CPX #$FF", {0xE0, 0xFF}, {}, {}, {}, 0x0202, 2},
      {"CPY $10", {0xC4, 0x10}, {.y = 0x80}, {{0x0010, 0x7F}}, {.y = 0x80, .p = C}, 0x0202, 3},
      {"CMP $10F0,Y into the next page: +1 cycle", {0xD9, 0xF0, 0x10}, {.a = 0x01, .y = 0x10},
       {{0x1100, 0x01}}, {.a = 0x01, .y = 0x10, .p = Z | C}, 0x0203, 5},
      {"BIT $10: N and V from memory, Z from A AND memory", {0x24, 0x10}, {.a = 0x3F, .p = C},
       {{0x0010, 0xC0}}, {.a = 0x3F, .p = N | V | Z | C}, 0x0202, 3},
  });
  // clang-format on
}

TEST(Cpu6502, ShiftsAndReadModifyWrite) {
  // clang-format off
  RunCases({
      {"ASL A", {0x0A}, {.a = 0x81}, {}, {.a = 0x02, .p = C}, 0x0201, 2},
      {"LSR A", {0x4A}, {.a = 0x01}, {}, {.a = 0x00, .p = Z | C}, 0x0201, 2},
      {"ROL A takes the carry in", {0x2A}, {.a = 0x80, .p = C}, {}, {.a = 0x01, .p = C}, 0x0201, 2},
      {"ROR A takes the carry in", {0x6A}, {.a = 0x01, .p = C}, {}, {.a = 0x80, .p = N | C}, 0x0201,
       2},
      {"ASL $10", {0x06, 0x10}, {}, {{0x0010, 0x40}}, {.p = N}, 0x0202, 5, {{0x0010, 0x80}}},
      {"ROR $1234", {0x6E, 0x34, 0x12}, {}, {{0x1234, 0x01}}, {.p = Z | C}, 0x0203, 6,
       {{0x1234, 0x00}}},
      {"ROL $F0,X stays in page 0", {0x36, 0xF0}, {.x = 0x20, .p = C}, {{0x0010, 0x40}},
       {.x = 0x20, .p = N}, 0x0202, 6, {{0x0010, 0x81}}},
      {"LSR $10F0,X: 7 cycles in the same page", {0x5E, 0xF0, 0x10}, {.x = 0x0F}, {{0x10FF, 0x02}},
       {.x = 0x0F}, 0x0203, 7, {{0x10FF, 0x01}}},
      {"INC $10FF,X: 7 cycles into the next page too", {0xFE, 0xFF, 0x10}, {.x = 0x01},
       {{0x1100, 0xFF}}, {.x = 0x01, .p = Z}, 0x0203, 7, {{0x1100, 0x00}}},
      {"DEC $10", {0xC6, 0x10}, {}, {{0x0010, 0x00}}, {.p = N}, 0x0202, 5, {{0x0010, 0xFF}}},
      {"DEC $F0,X stays in page 0", {0xD6, 0xF0}, {.x = 0x20}, {{0x0010, 0x01}},
       {.x = 0x20, .p = Z}, 0x0202, 6, {{0x0010, 0x00}}},
      {"INX wraps", {0xE8}, {.x = 0xFF}, {}, {.x = 0x00, .p = Z}, 0x0201, 2},
      {"DEY wraps", {0x88}, {}, {}, {.y = 0xFF, .p = N}, 0x0201, 2},
  });
  // clang-format on
}

TEST(Cpu6502, Branches) {
  // clang-format off
  RunCases({
      {"BNE not taken", {0xD0, 0x05}, {.p = Z}, {}, {.p = Z}, 0x0202, 2},
      {"BNE taken forward", {0xD0, 0x05}, {}, {}, {}, 0x0207, 3},
      {"BEQ taken backward in the page", {0xF0, 0xFC}, {.p = Z}, {}, {.p = Z}, 0x027E, 3, {},
       0x0280},
      {"BCC taken into the next page: +2", {0x90, 0x10}, {}, {}, {}, 0x0302, 4, {}, 0x02F0},
      {"BCS taken back into the page before: +2", {0xB0, 0xF0}, {.p = C}, {}, {.p = C}, 0x02F2, 4,
       {}, 0x0300},
      {"BNE +0 from $02FE: the page is the next instruction's ($0300)", {0xD0, 0x00}, {}, {}, {},
       0x0300, 3, {}, 0x02FE},
      {"BNE +1 from $02FD: $02FF to $0300 crosses", {0xD0, 0x01}, {}, {}, {}, 0x0300, 4, {},
       0x02FD},
      {"BPL $80 is -128", {0x10, 0x80}, {}, {}, {}, 0x0282, 4, {}, 0x0300},
      {"BPL not taken on N", {0x10, 0x10}, {.p = N}, {}, {.p = N}, 0x0202, 2},
      {"BMI taken on N", {0x30, 0x10}, {.p = N}, {}, {.p = N}, 0x0212, 3},
      {"BVC not taken on V", {0x50, 0x10}, {.p = V}, {}, {.p = V}, 0x0202, 2},
      {"BVS taken on V", {0x70, 0x10}, {.p = V}, {}, {.p = V}, 0x0212, 3},
      {"JMP $1234", {0x4C, 0x34, 0x12}, {}, {}, {}, 0x1234, 3},
      {"JMP ($02FF) takes its high byte from $0200, not $0300", {0x6C, 0xFF, 0x02}, {},
       {{0x02FF, 0x34}, {0x0200, 0x12}, {0x0300, 0x56}}, {}, 0x1234, 5, {}, 0x0400},
  });
  // clang-format on
}

TEST(Cpu6502, CountdownLoopCycles) {
  auto cpu = Load(0x0200,
                  {
                      0xA2, 0x03,  // $0200 LDX #$03
                      0xCA,        // $0202 DEX
                      0xD0, 0xFD,  // $0203 BNE $0202
                      0xEA,        // $0205 NOP
                  },
                  {});
  RunTrace(*cpu, {
                     {0x0202, {.x = 3}, 2, "LDX #$03"},
                     {0x0203, {.x = 2}, 2, "DEX"},
                     {0x0202, {.x = 2}, 3, "BNE taken"},
                     {0x0203, {.x = 1}, 2, "DEX"},
                     {0x0202, {.x = 1}, 3, "BNE taken"},
                     {0x0203, {.p = Z}, 2, "DEX to 0"},
                     {0x0205, {.p = Z}, 2, "BNE falls through"},
                     {0x0206, {.p = Z}, 2, "NOP"},
                 });
}

TEST(Cpu6502, SubroutineAndStack) {
  auto cpu = Load(0x0200, {0x20, 0x10, 0x02}, {.p = C});  // $0200 JSR $0210
  const u8 sub[] = {
      0x08,  // $0210 PHP: pushes P with B and bit 5 set
      0x68,  // $0211 PLA
      0x48,  // $0212 PHA
      0xA9,  // $0213 LDA #$FF
      0xFF,  //
      0x48,  // $0215 PHA
      0x28,  // $0216 PLP: all flags from $FF; bits 4 and 5 of p stay as they were
      0x28,  // $0217 PLP: $31 from the PHP above
      0x60,  // $0218 RTS
  };
  for (std::size_t i = 0; i < sizeof sub; ++i) cpu->mem[0x0210 + i] = sub[i];
  RunTrace(*cpu, {
                     {0x0210, {.p = C, .sp = 0xFD}, 6, "JSR pushes $0202"},
                     {0x0211, {.p = C, .sp = 0xFC}, 3, "PHP"},
                     {0x0212, {.a = 0x31, .p = C, .sp = 0xFD}, 4, "PLA"},
                     {0x0213, {.a = 0x31, .p = C, .sp = 0xFC}, 3, "PHA"},
                     {0x0215, {.a = 0xFF, .p = N | C, .sp = 0xFC}, 2, "LDA #$FF"},
                     {0x0216, {.a = 0xFF, .p = N | C, .sp = 0xFB}, 3, "PHA"},
                     {0x0217, {.a = 0xFF, .p = N | V | D | I | Z | C, .sp = 0xFC}, 4, "PLP $FF"},
                     {0x0218, {.a = 0xFF, .p = C, .sp = 0xFD}, 4, "PLP $31"},
                     {0x0203, {.a = 0xFF, .p = C, .sp = 0xFF}, 6, "RTS"},
                 });
  EXPECT_EQ(cpu->mem[0x01FF], 0x02);  // return address - 1, high byte first
  EXPECT_EQ(cpu->mem[0x01FE], 0x02);
  EXPECT_EQ(cpu->mem[0x01FD], 0x31);  // P as PHP pushed it
}

TEST(Cpu6502, StackWrapsWithinPageOne) {
  auto cpu = Load(0x0200, {0x20, 0x34, 0x12}, {.sp = 0x00});  // JSR $1234
  cpu->mem[0x1234] = 0x60;                                    // RTS
  RunTrace(*cpu, {
                     {0x1234, {.sp = 0xFE}, 6, "JSR pushes at $0100 and $01FF"},
                     {0x0203, {.sp = 0x00}, 6, "RTS pulls them back"},
                 });
  EXPECT_EQ(cpu->mem[0x0100], 0x02);
  EXPECT_EQ(cpu->mem[0x01FF], 0x02);
}

TEST(Cpu6502, BreakAndReturnFromInterrupt) {
  auto cpu = Load(0x0200, {0x00, 0xEA, 0xEA}, {.p = D | C});  // BRK, padding byte, NOP
  cpu->mem[0xFFFE] = 0x00;
  cpu->mem[0xFFFF] = 0x03;
  cpu->mem[0x0300] = 0x40;  // RTI
  RunTrace(*cpu, {
                     {0x0300, {.p = D | I | C, .sp = 0xFC}, 7, "BRK: I set, D kept (NMOS)"},
                     {0x0202, {.p = D | C, .sp = 0xFF}, 6, "RTI past the padding byte"},
                     {0x0203, {.p = D | C, .sp = 0xFF}, 2, "NOP"},
                 });
  EXPECT_EQ(cpu->mem[0x01FF], 0x02);  // BRK's address + 2
  EXPECT_EQ(cpu->mem[0x01FE], 0x02);
  EXPECT_EQ(cpu->mem[0x01FD], 0x39);  // D and C, with B and bit 5
}

TEST(Cpu6502, ReadModifyWriteCombinations) {
  // clang-format off
  RunCases({
      {"SLO $10: ASL, then ORA", {0x07, 0x10}, {.a = 0x01}, {{0x0010, 0x81}}, {.a = 0x03, .p = C},
       0x0202, 5, {{0x0010, 0x02}}},
      {"RLA $10: ROL, then AND", {0x27, 0x10}, {.a = 0xFF, .p = C}, {{0x0010, 0x80}},
       {.a = 0x01, .p = C}, 0x0202, 5, {{0x0010, 0x01}}},
      {"SRE $10: LSR, then EOR", {0x47, 0x10}, {.a = 0x01}, {{0x0010, 0x03}},
       {.a = 0x00, .p = Z | C}, 0x0202, 5, {{0x0010, 0x01}}},
      {"RRA $10: ROR, then ADC with the carry out of ROR", {0x67, 0x10}, {.a = 0x01, .p = C},
       {{0x0010, 0x02}}, {.a = 0x82, .p = N}, 0x0202, 5, {{0x0010, 0x81}}},
      {"RRA $10 decimal: 09 + 01", {0x67, 0x10}, {.a = 0x09, .p = D}, {{0x0010, 0x02}},
       {.a = 0x10, .p = D}, 0x0202, 5, {{0x0010, 0x01}}},
      {"DCP $10: DEC, then CMP", {0xC7, 0x10}, {.a = 0x10}, {{0x0010, 0x11}},
       {.a = 0x10, .p = Z | C}, 0x0202, 5, {{0x0010, 0x10}}},
      {"DCP $10F0,Y: 7 cycles into the next page too", {0xDB, 0xF0, 0x10}, {.a = 0x05, .y = 0x10},
       {{0x1100, 0x00}}, {.a = 0x05, .y = 0x10}, 0x0203, 7, {{0x1100, 0xFF}}},
      {"ISC $10: INC, then SBC", {0xE7, 0x10}, {.a = 0x30, .p = C}, {{0x0010, 0x0F}},
       {.a = 0x20, .p = C}, 0x0202, 5, {{0x0010, 0x10}}},
      {"ISC $10 decimal: 20 - 09", {0xE7, 0x10}, {.a = 0x20, .p = D | C}, {{0x0010, 0x08}},
       {.a = 0x11, .p = D | C}, 0x0202, 5, {{0x0010, 0x09}}},
      {"ISC ($20),Y: 8 cycles into the next page too", {0xF3, 0x20}, {.a = 0x01, .y = 0x01, .p = C},
       {{0x0020, 0xFF}, {0x0021, 0x30}, {0x3100, 0x00}}, {.a = 0x00, .y = 0x01, .p = Z | C}, 0x0202,
       8, {{0x3100, 0x01}}},
      {"SLO ($20,X)", {0x03, 0x20}, {.x = 0x02}, {{0x0022, 0x00}, {0x0023, 0x40}, {0x4000, 0x40}},
       {.a = 0x80, .x = 0x02, .p = N}, 0x0202, 8, {{0x4000, 0x80}}},
  });
  // clang-format on
}

TEST(Cpu6502, UndocumentedLoadStoreAndImmediate) {
  // clang-format off
  RunCases({
      {"SAX $10 stores A AND X, no flags", {0x87, 0x10}, {.a = 0xF0, .x = 0x3C, .p = Z}, {},
       {.a = 0xF0, .x = 0x3C, .p = Z}, 0x0202, 3, {{0x0010, 0x30}}},
      {"SAX $F0,Y stays in page 0", {0x97, 0xF0}, {.a = 0xFF, .x = 0x0F, .y = 0x20}, {},
       {.a = 0xFF, .x = 0x0F, .y = 0x20}, 0x0202, 4, {{0x0010, 0x0F}}},
      {"LAX $10", {0xA7, 0x10}, {}, {{0x0010, 0x80}}, {.a = 0x80, .x = 0x80, .p = N}, 0x0202, 3},
      {"LAX $10F0,Y into the next page: +1 cycle", {0xBF, 0xF0, 0x10}, {.y = 0x10},
       {{0x1100, 0x01}}, {.a = 0x01, .x = 0x01, .y = 0x10}, 0x0203, 5},
      {"LAX ($20),Y into the next page: +1 cycle", {0xB3, 0x20}, {.y = 0x01},
       {{0x0020, 0xFF}, {0x0021, 0x30}, {0x3100, 0x02}}, {.a = 0x02, .x = 0x02, .y = 0x01}, 0x0202,
       6},
      {"ANC #$80: C = N", {0x0B, 0x80}, {.a = 0xFF}, {}, {.a = 0x80, .p = N | C}, 0x0202, 2},
      {"ANC #$01 as $2B", {0x2B, 0x01}, {.a = 0xFF, .p = C}, {}, {.a = 0x01}, 0x0202, 2},
      {"ALR #$03: AND, then LSR", {0x4B, 0x03}, {.a = 0xFF}, {}, {.a = 0x01, .p = C}, 0x0202, 2},
      {"ARR #$FF: C = bit 6, V = bit 6 XOR bit 5", {0x6B, 0xFF}, {.a = 0xFF, .p = C}, {},
       {.a = 0xFF, .p = N | C}, 0x0202, 2},
      {"ARR #$40", {0x6B, 0x40}, {.a = 0xFF}, {}, {.a = 0x20, .p = V}, 0x0202, 2},
      {"ARR #$55 decimal: both digits adjusted, N from the unadjusted value", {0x6B, 0x55},
       {.a = 0xFF, .p = D}, {}, {.a = 0x80, .p = V | D | C}, 0x0202, 2},
      {"SBX #$10: X = (A AND X) - imm", {0xCB, 0x10}, {.a = 0xFF, .x = 0x30}, {},
       {.a = 0xFF, .x = 0x20, .p = C}, 0x0202, 2},
      {"SBX #$40 borrows", {0xCB, 0x40}, {.a = 0xF0, .x = 0x3F}, {}, {.a = 0xF0, .x = 0xF0, .p = N},
       0x0202, 2},
      {"SBX ignores decimal mode", {0xCB, 0x01}, {.a = 0x10, .x = 0x10, .p = D}, {},
       {.a = 0x10, .x = 0x0F, .p = D | C}, 0x0202, 2},
      {"ANE #$FF: (A OR $EE) AND X AND imm", {0x8B, 0xFF}, {.x = 0xFF}, {},
       {.a = 0xEE, .x = 0xFF, .p = N}, 0x0202, 2},
      {"LXA #$0F: A = X = (A OR $EE) AND imm", {0xAB, 0x0F}, {.a = 0x01}, {},
       {.a = 0x0F, .x = 0x0F}, 0x0202, 2},
      {"LAS $10F0,Y: A = X = SP = memory AND SP, +1 cycle", {0xBB, 0xF0, 0x10},
       {.y = 0x10, .sp = 0xF3}, {{0x1100, 0x5F}}, {.a = 0x53, .x = 0x53, .y = 0x10, .sp = 0x53},
       0x0203, 5},
      // NOPs read their operands and take their addressing mode's cycles.
      {"NOP $1A", {0x1A}, {}, {}, {}, 0x0201, 2},
      {"NOP #imm ($80)", {0x80, 0xFF}, {}, {}, {}, 0x0202, 2},
      {"NOP zp ($04)", {0x04, 0x10}, {}, {}, {}, 0x0202, 3},
      {"NOP zp,X ($14)", {0x14, 0x10}, {}, {}, {}, 0x0202, 4},
      {"NOP abs ($0C)", {0x0C, 0x34, 0x12}, {}, {}, {}, 0x0203, 4},
      {"NOP abs,X ($1C) in the same page", {0x1C, 0x00, 0x12}, {.x = 0xFF}, {}, {.x = 0xFF}, 0x0203,
       4},
      {"NOP abs,X ($FC) into the next page: +1 cycle", {0xFC, 0x01, 0x12}, {.x = 0xFF}, {},
       {.x = 0xFF}, 0x0203, 5},
  });
  // clang-format on
}

// SHA, SHX, SHY and TAS store register AND (high byte of the base address + 1); on a page
// cross that value also replaces the high byte of the address written.
TEST(Cpu6502, UnstableStores) {
  // clang-format off
  RunCases({
      {"SHA $1000,Y", {0x9F, 0x00, 0x10}, {.a = 0xFF, .x = 0x0F, .y = 0x05}, {},
       {.a = 0xFF, .x = 0x0F, .y = 0x05}, 0x0203, 5, {{0x1005, 0x01}}},
      {"SHA $10F0,Y across a page lands at $0110", {0x9F, 0xF0, 0x10},
       {.a = 0xFF, .x = 0x0F, .y = 0x20}, {}, {.a = 0xFF, .x = 0x0F, .y = 0x20}, 0x0203, 5,
       {{0x0110, 0x01}, {0x1110, 0x00}}},
      {"SHA ($20),Y", {0x93, 0x20}, {.a = 0xFF, .x = 0xFF, .y = 0x05},
       {{0x0020, 0x00}, {0x0021, 0x30}}, {.a = 0xFF, .x = 0xFF, .y = 0x05}, 0x0202, 6,
       {{0x3005, 0x31}}},
      {"SHX $10F0,Y across a page lands at $0010", {0x9E, 0xF0, 0x10}, {.x = 0x22, .y = 0x20},
       {{0x1110, 0x55}}, {.x = 0x22, .y = 0x20}, 0x0203, 5, {{0x0010, 0x00}, {0x1110, 0x55}}},
      {"SHY $10F0,X across a page lands at $0110", {0x9C, 0xF0, 0x10}, {.x = 0x20, .y = 0x01}, {},
       {.x = 0x20, .y = 0x01}, 0x0203, 5, {{0x0110, 0x01}}},
      {"TAS $1000,Y: SP = A AND X", {0x9B, 0x00, 0x10}, {.a = 0xF7, .x = 0x3F, .y = 0x05}, {},
       {.a = 0xF7, .x = 0x3F, .y = 0x05, .sp = 0x37}, 0x0203, 5, {{0x1005, 0x11}}},
  });
  // clang-format on
}

TEST(Cpu6502, JamStopsWithoutExecuting) {
  for (const u8 op : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}) {
    SCOPED_TRACE(op);
    auto cpu = Load(0x1234, {op, 0xA9, 0x01}, {.a = 0x55, .p = C});
    EXPECT_TRUE(siddump::IsJam(op));
    EXPECT_EQ(cpu->Step(), 0);
    EXPECT_TRUE(cpu->jammed());
    EXPECT_EQ(Show(cpu->pc, RegsOf(*cpu), 0), Show(0x1234, {.a = 0x55, .p = C}, 0));
    EXPECT_EQ(cpu->Step(), 0) << "stays jammed";
    EXPECT_EQ(cpu->pc, 0x1234);
    char expected[32];
    std::snprintf(expected, sizeof expected, "JAM opcode $%02X at $1234", op);
    EXPECT_EQ(cpu->JamMessage(), expected);
  }
}

TEST(Cpu6502, ResetClearsRegistersAndJamButKeepsMemory) {
  auto cpu = Load(0x0300, {0x02}, {.a = 1, .x = 2, .y = 3, .p = 0xFF, .sp = 0x10});
  cpu->Step();
  ASSERT_TRUE(cpu->jammed());
  cpu->Reset();
  EXPECT_FALSE(cpu->jammed());
  EXPECT_EQ(Show(cpu->pc, RegsOf(*cpu), 0), Show(0x0000, {}, 0));
  EXPECT_EQ(cpu->mem[0x0300], 0x02);
}

// --- Run: the same instructions as Step, in one call. ------------------------------------

// A loop through page 0 pointers, a subroutine with decimal arithmetic, read-modify-write and
// an undocumented opcode, the stack and a branch; it never ends on its own.
std::unique_ptr<Cpu6502> MixedProgram() {
  auto cpu = Load(0x1000,
                  {
                      0xA0, 0x00,        // $1000 LDY #$00
                      0xB1, 0xF0,        // $1002 LDA ($F0),Y
                      0x20, 0x20, 0x10,  // $1004 JSR $1020
                      0x91, 0xF2,        // $1007 STA ($F2),Y
                      0xC8,              // $1009 INY
                      0xD0, 0xF6,        // $100A BNE $1002
                      0xE6, 0xF4,        // $100C INC $F4
                      0x4C, 0x00, 0x10,  // $100E JMP $1000
                  },
                  {.sp = 0xF0});
  const u8 sub[] = {
      0x08,              // $1020 PHP
      0xF8,              // $1021 SED
      0x6D, 0x00, 0x30,  // $1022 ADC $3000
      0x28,              // $1025 PLP
      0x8D, 0x00, 0x30,  // $1026 STA $3000
      0x6A,              // $1029 ROR A
      0x2E, 0x01, 0x30,  // $102A ROL $3001
      0xC7, 0xF5,        // $102D DCP $F5
      0x60,              // $102F RTS
  };
  for (std::size_t i = 0; i < sizeof sub; ++i) cpu->mem[0x1020 + i] = sub[i];
  cpu->mem[0xF1] = 0x20;  // ($F0) = $2000
  cpu->mem[0xF3] = 0x21;  // ($F2) = $2100
  for (int i = 0; i < 256; ++i) cpu->mem[0x2000 + i] = static_cast<u8>(i * 7);
  return cpu;
}

TEST(Cpu6502Run, MatchesStepLoop) {
  constexpr std::uint32_t kInstructions = 20'000;
  auto stepped = MixedProgram();
  std::uint64_t step_cycles = 0;
  for (std::uint32_t i = 0; i < kInstructions; ++i) step_cycles += stepped->Step();

  auto run = MixedProgram();
  std::uint64_t run_cycles = 0;
  int after_calls = 0;
  const std::uint32_t count = run->Run(
      kInstructions, run_cycles, [](u16, u8) { return true; }, [&] { ++after_calls; });
  EXPECT_EQ(count, kInstructions);
  EXPECT_EQ(after_calls, static_cast<int>(kInstructions));
  EXPECT_EQ(Show(run->pc, RegsOf(*run), static_cast<int>(run_cycles)),
            Show(stepped->pc, RegsOf(*stepped), static_cast<int>(step_cycles)));
  EXPECT_TRUE(run->mem == stepped->mem);
}

TEST(Cpu6502Run, StopsWhereKeepGoingSaysAndAddsCycles) {
  auto cpu = MixedProgram();
  std::uint64_t cycles = 1000;  // added to, not replaced
  std::vector<u16> seen;
  const std::uint32_t count = cpu->Run(
      100, cycles,
      [&](u16 pc, u8 sp) {
        seen.push_back(pc);
        return !(pc == 0x102F && sp == 0xEE);  // stop before the first RTS
      },
      [] {});
  // LDY, LDA, JSR, PHP, SED, ADC, PLP, STA, ROR, ROL, DCP: 11 instructions.
  EXPECT_EQ(count, 11u);
  EXPECT_EQ(cycles, 1000u + 2 + 5 + 6 + 3 + 2 + 4 + 4 + 4 + 2 + 6 + 5);
  EXPECT_EQ(cpu->pc, 0x102F);
  EXPECT_EQ(cpu->sp, 0xEE);
  ASSERT_EQ(seen.size(), 12u);  // asked once more, before the instruction not run
  EXPECT_EQ(seen[2], 0x1004);
  EXPECT_EQ(seen[3], 0x1020);
}

TEST(Cpu6502Run, StopsAtTheLimit) {
  auto cpu = MixedProgram();
  std::uint64_t cycles = 0;
  EXPECT_EQ(cpu->Run(
                3, cycles, [](u16, u8) { return true; }, [] {}),
            3u);
  EXPECT_EQ(cpu->pc, 0x1020);  // after LDY, LDA, JSR
  EXPECT_EQ(cycles, 2u + 5 + 6);
  EXPECT_EQ(cpu->Run(
                0, cycles, [](u16, u8) { return true; }, [] {}),
            0u);
  EXPECT_EQ(cpu->pc, 0x1020);
}

TEST(Cpu6502Run, StopsOnJam) {
  auto cpu = Load(0x0200,
                  {
                      0xA9, 0x42,  // $0200 LDA #$42
                      0xE8,        // $0202 INX
                      0x12,        // $0203 JAM
                      0xE8,        // $0204 INX
                  },
                  {});
  std::uint64_t cycles = 0;
  EXPECT_EQ(cpu->Run(
                100, cycles, [](u16, u8) { return true; }, [] {}),
            2u);
  EXPECT_TRUE(cpu->jammed());
  EXPECT_EQ(Show(cpu->pc, RegsOf(*cpu), static_cast<int>(cycles)),
            Show(0x0203, {.a = 0x42, .x = 1}, 4));
  EXPECT_EQ(cpu->JamMessage(), "JAM opcode $12 at $0203");
}

// after_each runs between instructions, so a value it writes is what the next one reads: the
// way a raster line counter moves on by itself.
TEST(Cpu6502Run, AfterEachWritesAreSeenByTheNextInstruction) {
  auto cpu = Load(0x0200,
                  {
                      0xAD, 0x12, 0xD0,  // $0200 LDA $D012
                      0xC9, 0x10,        // $0203 CMP #$10
                      0xD0, 0xF9,        // $0205 BNE $0200
                      0xEA,              // $0207 NOP
                  },
                  {});
  std::uint64_t cycles = 0;
  const std::uint32_t count = cpu->Run(
      1000, cycles, [](u16 pc, u8) { return pc != 0x0207; }, [&] { ++cpu->mem[0xD012]; });
  EXPECT_EQ(cpu->pc, 0x0207);
  EXPECT_EQ(cpu->a, 0x10);
  // The k-th LDA runs after 3k instructions and reads 3k mod 256; 3k = $10 + 2 * 256 first at
  // k = 176, then CMP and BNE complete the pass.
  EXPECT_EQ(count, 3u * 176 + 3);
}

// RunToReturn asks keep_going only before BRK, RTI and RTS and before instructions in the
// watched page; everything else must run exactly as the Step loop runs it, the wrap at the top
// of memory included.
TEST(Cpu6502RunToReturn, AsksOnlyWhereACallCanEnd) {
  const auto returnAtTop = [](const Cpu6502& cpu) {
    return [&cpu](u16 pc, u8 sp) {
      const u8 op = cpu.mem[pc];
      return !(op == 0x00 || ((op == 0x60 || op == 0x40) && sp == 0xFF) || pc == 0xEA31);
    };
  };
  struct Case {
    const char* what;
    u16 org;
    std::vector<u8> code;
    u16 pc;  // where the run stops
    Regs out;
    int cycles;
    std::uint32_t count;
  };
  const Case cases[] = {
      {"a deeper RTS goes on, the RTS at SP=$FF stops",
       0x1000,
       {0x20, 0x04, 0x10,  // $1000 JSR $1004
        0x60,              // $1003 RTS (SP=$FF: stop)
        0xE8,              // $1004 INX
        0x60},             // $1005 RTS (SP=$FD)
       0x1003,
       {.x = 1},
       6 + 2 + 6,
       3},
      {"BRK stops anywhere", 0x0300, {0xC8, 0x00}, 0x0301, {.y = 1}, 2, 1},
      {"the watched page's exit stops",
       0xEA2F,
       {0xEA, 0xEA, 0xEA},  // $EA2F NOP, $EA30 NOP, $EA31 NOP (not run)
       0xEA31,
       {},
       4,
       2},
      {"operands and pc wrap at the top of memory",
       0xFFFD,
       {0xA9, 0x42,  // $FFFD LDA #$42
        0xA2},       // $FFFF LDX #$17 (operand at $0000)
       0x0001,
       {.a = 0x42, .x = 0x17},
       4,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto cpu = Load(c.org, c.code, {});
    cpu->mem[0x0000] = 0x17;
    cpu->mem[0x0001] = 0x60;  // RTS
    std::uint64_t cycles = 0;
    siddump::cpu_detail::FlatMemory flat{cpu->mem.data()};
    const std::uint32_t count =
        cpu->RunToReturn<0xEA>(flat, 1000, cycles, returnAtTop(*cpu), [] {});
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(Show(cpu->pc, RegsOf(*cpu), static_cast<int>(cycles)), Show(c.pc, c.out, c.cycles));

    // The same program through Step with the check before every instruction.
    auto stepped = Load(c.org, c.code, {});
    stepped->mem[0x0000] = 0x17;
    stepped->mem[0x0001] = 0x60;
    const auto keep_going = returnAtTop(*stepped);
    int step_cycles = 0;
    while (keep_going(stepped->pc, stepped->sp)) step_cycles += stepped->Step();
    EXPECT_EQ(Show(stepped->pc, RegsOf(*stepped), step_cycles), Show(c.pc, c.out, c.cycles));
  }
}

// The opcode table against Step: with zero operands and zero index registers nothing crosses
// a page, so every instruction that does not jump must take its table cycles and move pc by
// its operand bytes.
// Base cycles of all 256 NMOS 6502 opcodes, typed from a source independent of our opcode table:
// the timing table of "No More Secrets: NMOS 6510 Unintended Opcodes" (groepaz, 2021), which
// agrees with the MOS programming manual for the documented opcodes. JAM rows hold 0: they stop
// the CPU and have no cycle count.
constexpr std::array<int, 256> kPublishedCycles = {
    //   0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    7, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,  // 0x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 1x
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,  // 2x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 3x
    6, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,  // 4x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 5x
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,  // 6x
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 7x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // 8x
    2, 6, 0, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,  // 9x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // Ax
    2, 5, 0, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,  // Bx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // Cx
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // Dx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // Ex
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // Fx
};

// Every opcode run once through Step, with no page crossed and no branch taken, takes the
// published base cycles; every one that does not move the program counter elsewhere advances
// it past its operand.
TEST(Cpu6502, StepTakesThePublishedCycles) {
  for (int op = 0; op < 256; ++op) {
    const siddump::OpcodeInfo& info = kOpcodes[op];
    const std::string_view m = info.mnemonic;
    if (m == "JAM") {
      EXPECT_EQ(kPublishedCycles[op], 0) << "opcode " << op << " is a JAM in our table";
      continue;
    }
    SCOPED_TRACE(std::string(m) + " opcode " + std::to_string(op));
    // Each branch falls through under one of two flag sets (all clear, or N, V, Z, C set), so
    // branches run under both and the untaken run is checked.
    if (info.mode == siddump::AddrMode::kRelative) {
      for (const u8 p : {u8{0}, u8{N | V | Z | C}}) {
        auto cpu = Load(0x0200, {static_cast<u8>(op), 0x10}, {.p = p});
        const int cycles = cpu->Step();
        if (cpu->pc == 0x0202) {
          EXPECT_EQ(cycles, kPublishedCycles[op]);
        }
      }
      continue;
    }
    auto cpu = Load(0x0200, {static_cast<u8>(op), 0x00, 0x00}, {});
    EXPECT_EQ(cpu->Step(), kPublishedCycles[op]);
    const bool jumps = m == "JMP" || m == "JSR" || m == "RTS" || m == "RTI" || m == "BRK";
    if (!jumps) {
      EXPECT_EQ(cpu->pc, 0x0201 + siddump::OperandBytes(info.mode));
    }
  }
}

// The same with every indexed mode made to cross a page: base $10FF, index 1. Reads take the
// extra cycle the table marks; stores and read-modify-write instructions do not.
TEST(Cpu6502, PageCrossCyclesAgreeWithOpcodeTable) {
  int crossing = 0;
  for (int op = 0; op < 256; ++op) {
    const siddump::OpcodeInfo& info = kOpcodes[op];
    using M = siddump::AddrMode;
    if (info.mode != M::kAbsoluteX && info.mode != M::kAbsoluteY && info.mode != M::kIndirectY) {
      continue;
    }
    SCOPED_TRACE(std::string(info.mnemonic) + " opcode " + std::to_string(op));
    auto cpu = info.mode == M::kIndirectY
                   ? Load(0x0200, {static_cast<u8>(op), 0x20}, {.y = 1})
                   : Load(0x0200, {static_cast<u8>(op), 0xFF, 0x10}, {.x = 1, .y = 1});
    cpu->mem[0x0020] = 0xFF;  // ($20) = $10FF
    cpu->mem[0x0021] = 0x10;
    EXPECT_EQ(cpu->Step(), info.cycles + (info.page_cycle ? 1 : 0));
    crossing += info.page_cycle;
  }
  // ORA AND EOR ADC CMP SBC LDA in abs,X abs,Y (zp),Y; LDY and six NOPs abs,X; LDX LAX LAS
  // abs,Y; LAX (zp),Y.
  EXPECT_EQ(crossing, 3 * 7 + 1 + 6 + 3 + 1);
}

TEST(Cpu6502, OpcodeTableSpotChecks) {
  EXPECT_EQ(kOpcodes[0xA9].mnemonic, "LDA");
  EXPECT_EQ(kOpcodes[0xA9].mode, siddump::AddrMode::kImmediate);
  EXPECT_EQ(kOpcodes[0x6C].mode, siddump::AddrMode::kIndirect);
  EXPECT_EQ(kOpcodes[0xEB].mnemonic, "SBC");
  EXPECT_EQ(kOpcodes[0xB6].mode, siddump::AddrMode::kZeroPageY);
  EXPECT_TRUE(kOpcodes[0xBD].page_cycle);   // LDA abs,X
  EXPECT_FALSE(kOpcodes[0x9D].page_cycle);  // STA abs,X
  EXPECT_FALSE(kOpcodes[0xDB].page_cycle);  // DCP abs,Y
  int jams = 0;
  for (const auto& info : kOpcodes) jams += info.mnemonic == "JAM";
  EXPECT_EQ(jams, 12);
  // BRK, RTI and RTS, which a run to the end of a routine stops before.
  EXPECT_EQ(siddump::kReturnOpcodes, (std::array<std::uint8_t, 3>{0x00, 0x40, 0x60}));
}

}  // namespace
