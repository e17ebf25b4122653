// The NMOS 6502 opcode matrix as data: mnemonic, addressing mode and base cycle count of all
// 256 opcodes, the undocumented ones included. Cpu6502::Step takes its base cycles from here;
// tests and traces read the same rows.
#ifndef SIDDUMP_CPU_OPCODES_H_
#define SIDDUMP_CPU_OPCODES_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace siddump {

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
  bool page_cycle;
};

namespace opcode_detail {
using M = AddrMode;
constexpr M kImp = M::kImplied, kAcc = M::kAccumulator, kImm = M::kImmediate, kZp = M::kZeroPage,
            kZpx = M::kZeroPageX, kZpy = M::kZeroPageY, kAbs = M::kAbsolute, kAbx = M::kAbsoluteX,
            kAby = M::kAbsoluteY, kInd = M::kIndirect, kIzx = M::kIndirectX, kIzy = M::kIndirectY,
            kRel = M::kRelative;
}  // namespace opcode_detail

// clang-format off
inline constexpr std::array<OpcodeInfo, 256> kOpcodes = [] {
  using namespace opcode_detail;
  return std::array<OpcodeInfo, 256>{{
    // 0x00
    {"BRK", kImp, 7, false}, {"ORA", kIzx, 6, false}, {"JAM", kImp, 0, false}, {"SLO", kIzx, 8, false},
    {"NOP", kZp,  3, false}, {"ORA", kZp,  3, false}, {"ASL", kZp,  5, false}, {"SLO", kZp,  5, false},
    {"PHP", kImp, 3, false}, {"ORA", kImm, 2, false}, {"ASL", kAcc, 2, false}, {"ANC", kImm, 2, false},
    {"NOP", kAbs, 4, false}, {"ORA", kAbs, 4, false}, {"ASL", kAbs, 6, false}, {"SLO", kAbs, 6, false},
    // 0x10
    {"BPL", kRel, 2, false}, {"ORA", kIzy, 5, true }, {"JAM", kImp, 0, false}, {"SLO", kIzy, 8, false},
    {"NOP", kZpx, 4, false}, {"ORA", kZpx, 4, false}, {"ASL", kZpx, 6, false}, {"SLO", kZpx, 6, false},
    {"CLC", kImp, 2, false}, {"ORA", kAby, 4, true }, {"NOP", kImp, 2, false}, {"SLO", kAby, 7, false},
    {"NOP", kAbx, 4, true }, {"ORA", kAbx, 4, true }, {"ASL", kAbx, 7, false}, {"SLO", kAbx, 7, false},
    // 0x20
    {"JSR", kAbs, 6, false}, {"AND", kIzx, 6, false}, {"JAM", kImp, 0, false}, {"RLA", kIzx, 8, false},
    {"BIT", kZp,  3, false}, {"AND", kZp,  3, false}, {"ROL", kZp,  5, false}, {"RLA", kZp,  5, false},
    {"PLP", kImp, 4, false}, {"AND", kImm, 2, false}, {"ROL", kAcc, 2, false}, {"ANC", kImm, 2, false},
    {"BIT", kAbs, 4, false}, {"AND", kAbs, 4, false}, {"ROL", kAbs, 6, false}, {"RLA", kAbs, 6, false},
    // 0x30
    {"BMI", kRel, 2, false}, {"AND", kIzy, 5, true }, {"JAM", kImp, 0, false}, {"RLA", kIzy, 8, false},
    {"NOP", kZpx, 4, false}, {"AND", kZpx, 4, false}, {"ROL", kZpx, 6, false}, {"RLA", kZpx, 6, false},
    {"SEC", kImp, 2, false}, {"AND", kAby, 4, true }, {"NOP", kImp, 2, false}, {"RLA", kAby, 7, false},
    {"NOP", kAbx, 4, true }, {"AND", kAbx, 4, true }, {"ROL", kAbx, 7, false}, {"RLA", kAbx, 7, false},
    // 0x40
    {"RTI", kImp, 6, false}, {"EOR", kIzx, 6, false}, {"JAM", kImp, 0, false}, {"SRE", kIzx, 8, false},
    {"NOP", kZp,  3, false}, {"EOR", kZp,  3, false}, {"LSR", kZp,  5, false}, {"SRE", kZp,  5, false},
    {"PHA", kImp, 3, false}, {"EOR", kImm, 2, false}, {"LSR", kAcc, 2, false}, {"ALR", kImm, 2, false},
    {"JMP", kAbs, 3, false}, {"EOR", kAbs, 4, false}, {"LSR", kAbs, 6, false}, {"SRE", kAbs, 6, false},
    // 0x50
    {"BVC", kRel, 2, false}, {"EOR", kIzy, 5, true }, {"JAM", kImp, 0, false}, {"SRE", kIzy, 8, false},
    {"NOP", kZpx, 4, false}, {"EOR", kZpx, 4, false}, {"LSR", kZpx, 6, false}, {"SRE", kZpx, 6, false},
    {"CLI", kImp, 2, false}, {"EOR", kAby, 4, true }, {"NOP", kImp, 2, false}, {"SRE", kAby, 7, false},
    {"NOP", kAbx, 4, true }, {"EOR", kAbx, 4, true }, {"LSR", kAbx, 7, false}, {"SRE", kAbx, 7, false},
    // 0x60
    {"RTS", kImp, 6, false}, {"ADC", kIzx, 6, false}, {"JAM", kImp, 0, false}, {"RRA", kIzx, 8, false},
    {"NOP", kZp,  3, false}, {"ADC", kZp,  3, false}, {"ROR", kZp,  5, false}, {"RRA", kZp,  5, false},
    {"PLA", kImp, 4, false}, {"ADC", kImm, 2, false}, {"ROR", kAcc, 2, false}, {"ARR", kImm, 2, false},
    {"JMP", kInd, 5, false}, {"ADC", kAbs, 4, false}, {"ROR", kAbs, 6, false}, {"RRA", kAbs, 6, false},
    // 0x70
    {"BVS", kRel, 2, false}, {"ADC", kIzy, 5, true }, {"JAM", kImp, 0, false}, {"RRA", kIzy, 8, false},
    {"NOP", kZpx, 4, false}, {"ADC", kZpx, 4, false}, {"ROR", kZpx, 6, false}, {"RRA", kZpx, 6, false},
    {"SEI", kImp, 2, false}, {"ADC", kAby, 4, true }, {"NOP", kImp, 2, false}, {"RRA", kAby, 7, false},
    {"NOP", kAbx, 4, true }, {"ADC", kAbx, 4, true }, {"ROR", kAbx, 7, false}, {"RRA", kAbx, 7, false},
    // 0x80
    {"NOP", kImm, 2, false}, {"STA", kIzx, 6, false}, {"NOP", kImm, 2, false}, {"SAX", kIzx, 6, false},
    {"STY", kZp,  3, false}, {"STA", kZp,  3, false}, {"STX", kZp,  3, false}, {"SAX", kZp,  3, false},
    {"DEY", kImp, 2, false}, {"NOP", kImm, 2, false}, {"TXA", kImp, 2, false}, {"ANE", kImm, 2, false},
    {"STY", kAbs, 4, false}, {"STA", kAbs, 4, false}, {"STX", kAbs, 4, false}, {"SAX", kAbs, 4, false},
    // 0x90
    {"BCC", kRel, 2, false}, {"STA", kIzy, 6, false}, {"JAM", kImp, 0, false}, {"SHA", kIzy, 6, false},
    {"STY", kZpx, 4, false}, {"STA", kZpx, 4, false}, {"STX", kZpy, 4, false}, {"SAX", kZpy, 4, false},
    {"TYA", kImp, 2, false}, {"STA", kAby, 5, false}, {"TXS", kImp, 2, false}, {"TAS", kAby, 5, false},
    {"SHY", kAbx, 5, false}, {"STA", kAbx, 5, false}, {"SHX", kAby, 5, false}, {"SHA", kAby, 5, false},
    // 0xA0
    {"LDY", kImm, 2, false}, {"LDA", kIzx, 6, false}, {"LDX", kImm, 2, false}, {"LAX", kIzx, 6, false},
    {"LDY", kZp,  3, false}, {"LDA", kZp,  3, false}, {"LDX", kZp,  3, false}, {"LAX", kZp,  3, false},
    {"TAY", kImp, 2, false}, {"LDA", kImm, 2, false}, {"TAX", kImp, 2, false}, {"LXA", kImm, 2, false},
    {"LDY", kAbs, 4, false}, {"LDA", kAbs, 4, false}, {"LDX", kAbs, 4, false}, {"LAX", kAbs, 4, false},
    // 0xB0
    {"BCS", kRel, 2, false}, {"LDA", kIzy, 5, true }, {"JAM", kImp, 0, false}, {"LAX", kIzy, 5, true },
    {"LDY", kZpx, 4, false}, {"LDA", kZpx, 4, false}, {"LDX", kZpy, 4, false}, {"LAX", kZpy, 4, false},
    {"CLV", kImp, 2, false}, {"LDA", kAby, 4, true }, {"TSX", kImp, 2, false}, {"LAS", kAby, 4, true },
    {"LDY", kAbx, 4, true }, {"LDA", kAbx, 4, true }, {"LDX", kAby, 4, true }, {"LAX", kAby, 4, true },
    // 0xC0
    {"CPY", kImm, 2, false}, {"CMP", kIzx, 6, false}, {"NOP", kImm, 2, false}, {"DCP", kIzx, 8, false},
    {"CPY", kZp,  3, false}, {"CMP", kZp,  3, false}, {"DEC", kZp,  5, false}, {"DCP", kZp,  5, false},
    {"INY", kImp, 2, false}, {"CMP", kImm, 2, false}, {"DEX", kImp, 2, false}, {"SBX", kImm, 2, false},
    {"CPY", kAbs, 4, false}, {"CMP", kAbs, 4, false}, {"DEC", kAbs, 6, false}, {"DCP", kAbs, 6, false},
    // 0xD0
    {"BNE", kRel, 2, false}, {"CMP", kIzy, 5, true }, {"JAM", kImp, 0, false}, {"DCP", kIzy, 8, false},
    {"NOP", kZpx, 4, false}, {"CMP", kZpx, 4, false}, {"DEC", kZpx, 6, false}, {"DCP", kZpx, 6, false},
    {"CLD", kImp, 2, false}, {"CMP", kAby, 4, true }, {"NOP", kImp, 2, false}, {"DCP", kAby, 7, false},
    {"NOP", kAbx, 4, true }, {"CMP", kAbx, 4, true }, {"DEC", kAbx, 7, false}, {"DCP", kAbx, 7, false},
    // 0xE0
    {"CPX", kImm, 2, false}, {"SBC", kIzx, 6, false}, {"NOP", kImm, 2, false}, {"ISC", kIzx, 8, false},
    {"CPX", kZp,  3, false}, {"SBC", kZp,  3, false}, {"INC", kZp,  5, false}, {"ISC", kZp,  5, false},
    {"INX", kImp, 2, false}, {"SBC", kImm, 2, false}, {"NOP", kImp, 2, false}, {"SBC", kImm, 2, false},
    {"CPX", kAbs, 4, false}, {"SBC", kAbs, 4, false}, {"INC", kAbs, 6, false}, {"ISC", kAbs, 6, false},
    // 0xF0
    {"BEQ", kRel, 2, false}, {"SBC", kIzy, 5, true }, {"JAM", kImp, 0, false}, {"ISC", kIzy, 8, false},
    {"NOP", kZpx, 4, false}, {"SBC", kZpx, 4, false}, {"INC", kZpx, 6, false}, {"ISC", kZpx, 6, false},
    {"SED", kImp, 2, false}, {"SBC", kAby, 4, true }, {"NOP", kImp, 2, false}, {"ISC", kAby, 7, false},
    {"NOP", kAbx, 4, true }, {"SBC", kAbx, 4, true }, {"INC", kAbx, 7, false}, {"ISC", kAbx, 7, false},
  }};
}();
// clang-format on

// The twelve opcodes that lock up the NMOS 6502 (no way out but a hardware reset).
constexpr bool IsJam(std::uint8_t opcode) { return kOpcodes[opcode].mnemonic == "JAM"; }

}  // namespace siddump

#endif  // SIDDUMP_CPU_OPCODES_H_
