// SPDX-License-Identifier: MIT
// The NMOS 6502 as data: its status flags, and the opcode matrix with mnemonic, addressing
// mode, base cycle count and page-cross rule of all 256 opcodes, the undocumented ones
// included. Cpu6502's dispatch is instantiated from these rows (see execute.h), so an opcode's
// facts are written down once; tests and traces read the same rows.
#ifndef SIDDUMP_CPU_OPCODES_H_
#define SIDDUMP_CPU_OPCODES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace siddump {

// Status register bits, N V - B D I Z C (bit 7..0).
inline constexpr std::uint8_t kFlagC = 0x01;
inline constexpr std::uint8_t kFlagZ = 0x02;
inline constexpr std::uint8_t kFlagI = 0x04;
inline constexpr std::uint8_t kFlagD = 0x08;
inline constexpr std::uint8_t kFlagB = 0x10;  // exists only in pushed copies of P
inline constexpr std::uint8_t kFlagU = 0x20;  // unused bit, pushed as 1
inline constexpr std::uint8_t kFlagV = 0x40;
inline constexpr std::uint8_t kFlagN = 0x80;

enum class AddrMode : std::uint8_t {
  kImplied,      // no operand (also JAM)
  kAccumulator,  // ASL A and friends
  kImmediate,    // #$nn
  kZeroPage,     // $nn
  kZeroPageX,    // $nn,X (wraps within page 0)
  kZeroPageY,    // $nn,Y (wraps within page 0)
  kAbsolute,     // $nnnn
  kAbsoluteX,    // $nnnn,X
  kAbsoluteY,    // $nnnn,Y
  kIndirect,     // ($nnnn), JMP only; the pointer's high byte is read from the same page
  kIndirectX,    // ($nn,X)
  kIndirectY,    // ($nn),Y
  kRelative,     // branches: signed 8-bit offset from the next instruction
};

// Operand bytes after the opcode for each addressing mode.
constexpr int OperandBytes(AddrMode mode) {
  switch (mode) {
    case AddrMode::kImplied:
    case AddrMode::kAccumulator:
      return 0;
    case AddrMode::kAbsolute:
    case AddrMode::kAbsoluteX:
    case AddrMode::kAbsoluteY:
    case AddrMode::kIndirect:
      return 2;
    default:
      return 1;
  }
}

struct OpcodeInfo {
  std::string_view mnemonic;  // upper case, three letters; undocumented ones by common names
  AddrMode mode;
  std::uint8_t cycles;  // base cycles; 0 for JAM, which never completes
  // One more cycle when the indexed address crosses a page. Only reads take it: stores and
  // read-modify-write instructions always spend the fix-up cycle. Branches are counted apart
  // (+1 taken, +1 more on a page cross).
  bool page_cycle = false;
};

namespace opcode_detail {
using M = AddrMode;
constexpr M kImp = M::kImplied, kAcc = M::kAccumulator, kImm = M::kImmediate, kZp = M::kZeroPage,
            kZpx = M::kZeroPageX, kZpy = M::kZeroPageY, kAbs = M::kAbsolute, kAbx = M::kAbsoluteX,
            kAby = M::kAbsoluteY, kInd = M::kIndirect, kIzx = M::kIndirectX, kIzy = M::kIndirectY,
            kRel = M::kRelative;
constexpr bool kPage = true;  // the row's page_cycle
}  // namespace opcode_detail

// clang-format off
inline constexpr std::array<OpcodeInfo, 256> kOpcodes = [] {
  using namespace opcode_detail;
  std::array<OpcodeInfo, 256> table{{
    // 0x00
    {"BRK", kImp, 7}, {"ORA", kIzx, 6}, {"JAM", kImp, 0}, {"SLO", kIzx, 8},
    {"NOP", kZp, 3}, {"ORA", kZp, 3}, {"ASL", kZp, 5}, {"SLO", kZp, 5},
    {"PHP", kImp, 3}, {"ORA", kImm, 2}, {"ASL", kAcc, 2}, {"ANC", kImm, 2},
    {"NOP", kAbs, 4}, {"ORA", kAbs, 4}, {"ASL", kAbs, 6}, {"SLO", kAbs, 6},
    // 0x10
    {"BPL", kRel, 2}, {"ORA", kIzy, 5, kPage}, {"JAM", kImp, 0}, {"SLO", kIzy, 8},
    {"NOP", kZpx, 4}, {"ORA", kZpx, 4}, {"ASL", kZpx, 6}, {"SLO", kZpx, 6},
    {"CLC", kImp, 2}, {"ORA", kAby, 4, kPage}, {"NOP", kImp, 2}, {"SLO", kAby, 7},
    {"NOP", kAbx, 4, kPage}, {"ORA", kAbx, 4, kPage}, {"ASL", kAbx, 7}, {"SLO", kAbx, 7},
    // 0x20
    {"JSR", kAbs, 6}, {"AND", kIzx, 6}, {"JAM", kImp, 0}, {"RLA", kIzx, 8},
    {"BIT", kZp, 3}, {"AND", kZp, 3}, {"ROL", kZp, 5}, {"RLA", kZp, 5},
    {"PLP", kImp, 4}, {"AND", kImm, 2}, {"ROL", kAcc, 2}, {"ANC", kImm, 2},
    {"BIT", kAbs, 4}, {"AND", kAbs, 4}, {"ROL", kAbs, 6}, {"RLA", kAbs, 6},
    // 0x30
    {"BMI", kRel, 2}, {"AND", kIzy, 5, kPage}, {"JAM", kImp, 0}, {"RLA", kIzy, 8},
    {"NOP", kZpx, 4}, {"AND", kZpx, 4}, {"ROL", kZpx, 6}, {"RLA", kZpx, 6},
    {"SEC", kImp, 2}, {"AND", kAby, 4, kPage}, {"NOP", kImp, 2}, {"RLA", kAby, 7},
    {"NOP", kAbx, 4, kPage}, {"AND", kAbx, 4, kPage}, {"ROL", kAbx, 7}, {"RLA", kAbx, 7},
    // 0x40
    {"RTI", kImp, 6}, {"EOR", kIzx, 6}, {"JAM", kImp, 0}, {"SRE", kIzx, 8},
    {"NOP", kZp, 3}, {"EOR", kZp, 3}, {"LSR", kZp, 5}, {"SRE", kZp, 5},
    {"PHA", kImp, 3}, {"EOR", kImm, 2}, {"LSR", kAcc, 2}, {"ALR", kImm, 2},
    {"JMP", kAbs, 3}, {"EOR", kAbs, 4}, {"LSR", kAbs, 6}, {"SRE", kAbs, 6},
    // 0x50
    {"BVC", kRel, 2}, {"EOR", kIzy, 5, kPage}, {"JAM", kImp, 0}, {"SRE", kIzy, 8},
    {"NOP", kZpx, 4}, {"EOR", kZpx, 4}, {"LSR", kZpx, 6}, {"SRE", kZpx, 6},
    {"CLI", kImp, 2}, {"EOR", kAby, 4, kPage}, {"NOP", kImp, 2}, {"SRE", kAby, 7},
    {"NOP", kAbx, 4, kPage}, {"EOR", kAbx, 4, kPage}, {"LSR", kAbx, 7}, {"SRE", kAbx, 7},
    // 0x60
    {"RTS", kImp, 6}, {"ADC", kIzx, 6}, {"JAM", kImp, 0}, {"RRA", kIzx, 8},
    {"NOP", kZp, 3}, {"ADC", kZp, 3}, {"ROR", kZp, 5}, {"RRA", kZp, 5},
    {"PLA", kImp, 4}, {"ADC", kImm, 2}, {"ROR", kAcc, 2}, {"ARR", kImm, 2},
    {"JMP", kInd, 5}, {"ADC", kAbs, 4}, {"ROR", kAbs, 6}, {"RRA", kAbs, 6},
    // 0x70
    {"BVS", kRel, 2}, {"ADC", kIzy, 5, kPage}, {"JAM", kImp, 0}, {"RRA", kIzy, 8},
    {"NOP", kZpx, 4}, {"ADC", kZpx, 4}, {"ROR", kZpx, 6}, {"RRA", kZpx, 6},
    {"SEI", kImp, 2}, {"ADC", kAby, 4, kPage}, {"NOP", kImp, 2}, {"RRA", kAby, 7},
    {"NOP", kAbx, 4, kPage}, {"ADC", kAbx, 4, kPage}, {"ROR", kAbx, 7}, {"RRA", kAbx, 7},
    // 0x80
    {"NOP", kImm, 2}, {"STA", kIzx, 6}, {"NOP", kImm, 2}, {"SAX", kIzx, 6},
    {"STY", kZp, 3}, {"STA", kZp, 3}, {"STX", kZp, 3}, {"SAX", kZp, 3},
    {"DEY", kImp, 2}, {"NOP", kImm, 2}, {"TXA", kImp, 2}, {"ANE", kImm, 2},
    {"STY", kAbs, 4}, {"STA", kAbs, 4}, {"STX", kAbs, 4}, {"SAX", kAbs, 4},
    // 0x90
    {"BCC", kRel, 2}, {"STA", kIzy, 6}, {"JAM", kImp, 0}, {"SHA", kIzy, 6},
    {"STY", kZpx, 4}, {"STA", kZpx, 4}, {"STX", kZpy, 4}, {"SAX", kZpy, 4},
    {"TYA", kImp, 2}, {"STA", kAby, 5}, {"TXS", kImp, 2}, {"TAS", kAby, 5},
    {"SHY", kAbx, 5}, {"STA", kAbx, 5}, {"SHX", kAby, 5}, {"SHA", kAby, 5},
    // 0xA0
    {"LDY", kImm, 2}, {"LDA", kIzx, 6}, {"LDX", kImm, 2}, {"LAX", kIzx, 6},
    {"LDY", kZp, 3}, {"LDA", kZp, 3}, {"LDX", kZp, 3}, {"LAX", kZp, 3},
    {"TAY", kImp, 2}, {"LDA", kImm, 2}, {"TAX", kImp, 2}, {"LXA", kImm, 2},
    {"LDY", kAbs, 4}, {"LDA", kAbs, 4}, {"LDX", kAbs, 4}, {"LAX", kAbs, 4},
    // 0xB0
    {"BCS", kRel, 2}, {"LDA", kIzy, 5, kPage}, {"JAM", kImp, 0}, {"LAX", kIzy, 5, kPage},
    {"LDY", kZpx, 4}, {"LDA", kZpx, 4}, {"LDX", kZpy, 4}, {"LAX", kZpy, 4},
    {"CLV", kImp, 2}, {"LDA", kAby, 4, kPage}, {"TSX", kImp, 2}, {"LAS", kAby, 4, kPage},
    {"LDY", kAbx, 4, kPage}, {"LDA", kAbx, 4, kPage}, {"LDX", kAby, 4, kPage}, {"LAX", kAby, 4, kPage},
    // 0xC0
    {"CPY", kImm, 2}, {"CMP", kIzx, 6}, {"NOP", kImm, 2}, {"DCP", kIzx, 8},
    {"CPY", kZp, 3}, {"CMP", kZp, 3}, {"DEC", kZp, 5}, {"DCP", kZp, 5},
    {"INY", kImp, 2}, {"CMP", kImm, 2}, {"DEX", kImp, 2}, {"SBX", kImm, 2},
    {"CPY", kAbs, 4}, {"CMP", kAbs, 4}, {"DEC", kAbs, 6}, {"DCP", kAbs, 6},
    // 0xD0
    {"BNE", kRel, 2}, {"CMP", kIzy, 5, kPage}, {"JAM", kImp, 0}, {"DCP", kIzy, 8},
    {"NOP", kZpx, 4}, {"CMP", kZpx, 4}, {"DEC", kZpx, 6}, {"DCP", kZpx, 6},
    {"CLD", kImp, 2}, {"CMP", kAby, 4, kPage}, {"NOP", kImp, 2}, {"DCP", kAby, 7},
    {"NOP", kAbx, 4, kPage}, {"CMP", kAbx, 4, kPage}, {"DEC", kAbx, 7}, {"DCP", kAbx, 7},
    // 0xE0
    {"CPX", kImm, 2}, {"SBC", kIzx, 6}, {"NOP", kImm, 2}, {"ISC", kIzx, 8},
    {"CPX", kZp, 3}, {"SBC", kZp, 3}, {"INC", kZp, 5}, {"ISC", kZp, 5},
    {"INX", kImp, 2}, {"SBC", kImm, 2}, {"NOP", kImp, 2}, {"SBC", kImm, 2},
    {"CPX", kAbs, 4}, {"SBC", kAbs, 4}, {"INC", kAbs, 6}, {"ISC", kAbs, 6},
    // 0xF0
    {"BEQ", kRel, 2}, {"SBC", kIzy, 5, kPage}, {"JAM", kImp, 0}, {"ISC", kIzy, 8},
    {"NOP", kZpx, 4}, {"SBC", kZpx, 4}, {"INC", kZpx, 6}, {"ISC", kZpx, 6},
    {"SED", kImp, 2}, {"SBC", kAby, 4, kPage}, {"NOP", kImp, 2}, {"ISC", kAby, 7},
    {"NOP", kAbx, 4, kPage}, {"SBC", kAbx, 4, kPage}, {"INC", kAbx, 7}, {"ISC", kAbx, 7},
  }};
  return table;
}();
// clang-format on

// A check on the rows' page-cross marks: indexed reads take 4 base cycles through abs,X and
// abs,Y and 5 through (zp),Y, plus one on a page cross; stores (5, 6) and read-modify-write
// instructions (7, 8) always spend the fix-up cycle, so their counts are fixed.
constexpr bool PageCyclesMarkedByTheRule() {
  for (const OpcodeInfo& info : kOpcodes) {
    const bool indexed_read =
        ((info.mode == AddrMode::kAbsoluteX || info.mode == AddrMode::kAbsoluteY) &&
         info.cycles == 4) ||
        (info.mode == AddrMode::kIndirectY && info.cycles == 5);
    if (info.page_cycle != indexed_read) return false;
  }
  return true;
}
static_assert(PageCyclesMarkedByTheRule());

// The twelve opcodes that lock up the NMOS 6502 (no way out but a hardware reset).
constexpr bool IsJam(std::uint8_t opcode) { return kOpcodes[opcode].mnemonic == "JAM"; }

// BRK, RTI and RTS: the instructions that leave a routine, before which a run can be asked to
// stop (Cpu6502::RunToReturn).
constexpr bool IsReturn(std::uint8_t opcode) {
  const std::string_view m = kOpcodes[opcode].mnemonic;
  return m == "BRK" || m == "RTI" || m == "RTS";
}

// The same three as opcodes, for a run loop's test against constants.
inline constexpr std::array<std::uint8_t, 3> kReturnOpcodes = [] {
  std::array<std::uint8_t, 3> opcodes{};
  std::size_t found = 0;
  for (unsigned op = 0; op < 256; ++op) {
    if (IsReturn(static_cast<std::uint8_t>(op)))
      opcodes.at(found++) = static_cast<std::uint8_t>(op);
  }
  return opcodes;
}();

}  // namespace siddump

#endif  // SIDDUMP_CPU_OPCODES_H_
