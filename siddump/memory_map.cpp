// SPDX-License-Identifier: MIT
#include "siddump/memory_map.h"

#include <initializer_list>

namespace siddump {
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

// Our KERNAL stand-in: what a tune without the real ROM needs of it. Every byte is RTS, so a
// call into any KERNAL routine returns at once, except for these routines of our own:
//   $FF48  IRQ and BRK entry: saves A, X, Y, then JMP ($0316) for BRK, else JMP ($0314)
//   $EA31  the default IRQ handler: goes on at $EA7E; the rest of the real handler's room, up
//          to $EA7D, is NOPs, so that handlers that end with a jump into it ($EA7B, say)
//          also reach the exit
//   $EA7E  acknowledges CIA 1 and falls through to $EA81
//   $EA81  interrupt exit: restores Y, X, A, RTI
//   $FE43  NMI entry: SEI, JMP ($0318)
//   $FE47  the default NMI handler: saves A, X, Y, acknowledges CIA 2, then NOPs to $FEBC
//   $FEBC  NMI exit: restores Y, X, A, RTI
//   $FE66  the default BRK handler: the interrupt exit, so that the program goes on
//   $FCE2  reset: waits for ever
// and the hardware vectors NMI $FE43, reset $FCE2, IRQ $FF48.
constexpr std::array<u8, 0x2000> kStandIn = [] {
  std::array<u8, 0x2000> rom{};
  rom.fill(0x60);
  const auto put = [&rom](u16 at, std::initializer_list<u8> bytes) {
    for (const u8 b : bytes) rom[at++ - kKernalStart] = b;
  };
  put(0xFF48, {0x48, 0x8A, 0x48, 0x98, 0x48,  // PHA TXA PHA TYA PHA
               0xBA, 0xBD, 0x04, 0x01,        // TSX, LDA $0104,X: the pushed P
               0x29, 0x10, 0xF0, 0x03,        // AND #$10 (B), BEQ +3
               0x6C, 0x16, 0x03,              // JMP ($0316)
               0x6C, 0x14, 0x03});            // JMP ($0314)
  for (u16 at = 0xEA34; at < 0xEA7E; ++at) rom[at - kKernalStart] = 0xEA;
  for (u16 at = 0xFE4F; at < 0xFEBC; ++at) rom[at - kKernalStart] = 0xEA;
  put(0xEA31, {0x4C, 0x7E, 0xEA});
  put(0xEA7E, {0xAD, 0x0D, 0xDC, 0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40});
  put(0xFE43, {0x78, 0x6C, 0x18, 0x03});
  put(0xFE47, {0x48, 0x8A, 0x48, 0x98, 0x48, 0xAD, 0x0D, 0xDD});
  put(0xFEBC, {0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40});
  put(0xFE66, {0x4C, 0x81, 0xEA});
  put(0xFCE2, {0x4C, 0xE2, 0xFC});
  put(0xFFFA, {0x43, 0xFE, 0xE2, 0xFC, 0x48, 0xFF});
  return rom;
}();

}  // namespace

const std::array<std::uint8_t, 0x2000>& KernalStandIn() { return kStandIn; }

std::uint8_t BankFor(std::uint16_t address) {
  if (address < 0xA000) return 0x37;
  if (address < 0xD000) return 0x36;
  if (address >= 0xE000) return 0x35;
  return 0x34;
}

}  // namespace siddump
