// SPDX-License-Identifier: MIT
// The C64's memory map as the 6510's port sets it, written once for both run models, and the
// KERNAL stand-in that the real-time C64 shows where a C64 shows its KERNAL ROM.
//
// The port's bits 0-2 (LORAM, HIRAM, CHAREN) are the PLA's banking lines; without a cartridge
// (GAME and EXROM high) they select, for the three areas that can hold something other than
// RAM:
//
//   lines  $A000-$BFFF  $D000-$DFFF  $E000-$FFFF    e.g. $01
//   7      BASIC        I/O          KERNAL         $37 (after a reset)
//   6      RAM          I/O          KERNAL         $36
//   5      RAM          I/O          RAM            $35
//   4, 0   RAM          RAM          RAM            $34, $30
//   3      BASIC        CHAR ROM     KERNAL         $33
//   2      RAM          CHAR ROM     KERNAL         $32
//   1      RAM          CHAR ROM     RAM            $31
//
// A port bit set as an input is pulled high, so a line reads 1 unless its direction bit ($00)
// makes it an output that drives 0.
//
//   siddump::Banks b = siddump::BanksFor(mem[0x01], mem[0x00]);
//   if (b.io) { ... $D000-$DFFF reaches the chips ... }
#ifndef SIDDUMP_MEMORY_MAP_H_
#define SIDDUMP_MEMORY_MAP_H_

#include <array>
#include <cstdint>

namespace siddump {

// What the CPU sees in the three banked areas; RAM where a member is false.
struct Banks {
  bool basic = false;     // BASIC ROM at $A000-$BFFF
  bool io = false;        // the I/O chips at $D000-$DFFF
  bool char_rom = false;  // the character ROM at $D000-$DFFF
  bool kernal = false;    // KERNAL ROM at $E000-$FFFF

  friend bool operator==(const Banks&, const Banks&) = default;
};

// The banking lines that the PLA sees for the port's data ($01 as written) and direction ($00).
constexpr unsigned BankingLines(std::uint8_t data, std::uint8_t direction) {
  return (data | static_cast<std::uint8_t>(~direction)) & 7u;
}

// The areas that the banking lines select.
constexpr Banks BanksOf(unsigned lines) {
  const bool loram = (lines & 1u) != 0, hiram = (lines & 2u) != 0, charen = (lines & 4u) != 0;
  Banks b;
  b.basic = loram && hiram;
  b.kernal = hiram;
  b.io = charen && (loram || hiram);
  b.char_rom = !charen && (loram || hiram);
  return b;
}

constexpr Banks BanksFor(std::uint8_t data, std::uint8_t direction) {
  return BanksOf(BankingLines(data, direction));
}

// The $01 value with which a PSID's routine at `address` is called: the ROM or I/O over it
// banked out, as a C64's PSID driver does ($37 below $A000, $36 under BASIC, $34 under the I/O
// area, $35 under the KERNAL).
std::uint8_t BankFor(std::uint16_t address);

inline constexpr std::uint16_t kKernalStart = 0xE000;

// Our KERNAL stand-in, $E000-$FFFF: what the real-time C64 shows there while the KERNAL is
// banked in. Also for other emulators, to run tunes with the same interrupt entry and exits.
const std::array<std::uint8_t, 0x2000>& KernalStandIn();

}  // namespace siddump

#endif  // SIDDUMP_MEMORY_MAP_H_
