// SPDX-License-Identifier: MIT
// The memory map that the 6510's port selects, from the C64's data sheets: which of BASIC,
// I/O, the character ROM and the KERNAL each banking value shows; the $01 value for a PSID's
// routine; the KERNAL stand-in's entries and exits, byte for byte those of a C64's KERNAL.
#include "siddump/memory_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace siddump {
namespace {

// $A000, $D000 and $E000 as the CPU sees them, for a failure's message.
std::string Text(const Banks& b) {
  const char* const d000 = b.io ? "I/O " : b.char_rom ? "CHAR " : "RAM ";
  return std::string(b.basic ? "BASIC " : "RAM ") + d000 + (b.kernal ? "KERNAL" : "RAM");
}

struct MapCase {
  std::uint8_t port;       // $01 as written
  std::uint8_t direction;  // $00
  Banks banks;
};

void PrintTo(const MapCase& c, std::ostream* os) {
  *os << "$01=$" << std::hex << unsigned{c.port} << " $00=$" << unsigned{c.direction};
}

class MemoryMap : public testing::TestWithParam<MapCase> {};

TEST_P(MemoryMap, BanksAsThePlaSelectsThem) {
  const MapCase& c = GetParam();
  EXPECT_EQ(Text(BanksFor(c.port, c.direction)), Text(c.banks));
}

//                       BASIC  I/O    CHAR   KERNAL
constexpr Banks kAllRam{false, false, false, false};
INSTANTIATE_TEST_SUITE_P(
    DataSheet, MemoryMap,
    testing::Values(MapCase{0x37, 0x2F, {true, true, false, true}},    // after a reset
                    MapCase{0x36, 0x2F, {false, true, false, true}},   // BASIC out
                    MapCase{0x35, 0x2F, {false, true, false, false}},  // I/O alone
                    MapCase{0x34, 0x2F, kAllRam},                      // all RAM
                    MapCase{0x30, 0x2F, kAllRam},                      // all RAM
                    MapCase{0x33, 0x2F, {true, false, true, true}},    // character ROM
                    MapCase{0x32, 0x2F, {false, false, true, true}},
                    MapCase{0x31, 0x2F, {false, false, true, false}},
                    // Only the three low bits bank: the cassette bits and the rest do not.
                    MapCase{0xF7, 0x2F, {true, true, false, true}}, MapCase{0x00, 0xFF, kAllRam},
                    // A line set as an input is pulled high, whatever was written for it.
                    MapCase{0x30, 0x00, {true, true, false, true}},
                    MapCase{0x34, 0x2E, {false, true, false, false}},  // LORAM an input: 5
                    MapCase{0x30, 0x2B, kAllRam}));                    // CHAREN an input: lines 4

// A PSID's routine is called with the ROM or I/O over its own address banked out, and with as
// much of the rest as that leaves: the I/O area stays in unless the routine lies under it.
TEST(MemoryMap, PsidRoutineSeesRamAtItsAddress) {
  for (const unsigned address :
       {0x0801u, 0x9FFFu, 0xA000u, 0xBFFFu, 0xC000u, 0xCFFFu, 0xD000u, 0xDFFFu, 0xE000u, 0xFFF0u}) {
    SCOPED_TRACE(address);
    const Banks b = BanksFor(BankFor(static_cast<std::uint16_t>(address)), 0x2F);
    const bool under_basic = address >= 0xA000 && address < 0xC000;
    const bool under_io = address >= 0xD000 && address < 0xE000;
    EXPECT_FALSE(under_basic && b.basic);
    EXPECT_FALSE(under_io && (b.io || b.char_rom));
    EXPECT_FALSE(address >= 0xE000 && b.kernal);
    EXPECT_EQ(b.io, !under_io);
  }
  EXPECT_EQ(BankFor(0x1000), 0x37);
  EXPECT_EQ(BankFor(0xA000), 0x36);
  EXPECT_EQ(BankFor(0xD000), 0x34);
  EXPECT_EQ(BankFor(0xE000), 0x35);
}

// The entries and exits that tunes jump to, as a C64's KERNAL has them.
TEST(MemoryMap, KernalStandInHasTheKernalsEntriesAndExits) {
  const auto& rom = KernalStandIn();
  const auto at = [&rom](unsigned address, std::size_t n) {
    return std::vector<std::uint8_t>(rom.begin() + (address - kKernalStart),
                                     rom.begin() + (address - kKernalStart) + n);
  };
  // The hardware vectors: NMI $FE43, reset $FCE2, IRQ and BRK $FF48.
  EXPECT_EQ(at(0xFFFA, 6), (std::vector<std::uint8_t>{0x43, 0xFE, 0xE2, 0xFC, 0x48, 0xFF}));
  // $FF48: PHA, TXA, PHA, TYA, PHA, TSX, LDA $0104,X, AND #$10, BEQ, JMP ($0316), JMP ($0314).
  EXPECT_EQ(at(0xFF48, 19),
            (std::vector<std::uint8_t>{0x48, 0x8A, 0x48, 0x98, 0x48, 0xBA, 0xBD, 0x04, 0x01, 0x29,
                                       0x10, 0xF0, 0x03, 0x6C, 0x16, 0x03, 0x6C, 0x14, 0x03}));
  // $EA7E: LDA $DC0D, then $EA81: PLA, TAY, PLA, TAX, PLA, RTI.
  EXPECT_EQ(at(0xEA7E, 9),
            (std::vector<std::uint8_t>{0xAD, 0x0D, 0xDC, 0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40}));
  // $FE43: SEI, JMP ($0318); $FEBC: PLA, TAY, PLA, TAX, PLA, RTI.
  EXPECT_EQ(at(0xFE43, 4), (std::vector<std::uint8_t>{0x78, 0x6C, 0x18, 0x03}));
  EXPECT_EQ(at(0xFEBC, 6), (std::vector<std::uint8_t>{0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40}));
}

}  // namespace
}  // namespace siddump
