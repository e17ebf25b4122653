// SPDX-License-Identifier: MIT
// PSID and RSID files, versions 1 to 4: the header read at named offsets, the checks that keep
// a damaged file from running as a tune, and placing the data in the C64's memory.
//
//   siddump::Tune tune = siddump::LoadTuneFile("monty.sid");  // throws siddump::Error
//   siddump::PlaceTune(tune, cpu.mem);
#ifndef SIDDUMP_TUNE_H_
#define SIDDUMP_TUNE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/sid_chips.h"
#include "common/tune_header.h"
#include "siddump/error.h"

namespace siddump {

namespace psid {
// The header's layout, written once for every reader of it.
using namespace tovarel::tune_header;
}  // namespace psid

struct Tune {
  bool rsid = false;
  std::uint16_t version = 0;
  std::uint16_t header_load = 0;     // as written in the header
  std::uint16_t init = 0;            // as written in the header
  std::uint16_t play = 0;            // as written in the header
  std::uint16_t songs = 0;           // as written in the header
  std::uint32_t speed = 0;           // bit n: song n + 1 (songs past 32: bit 31) timed by CIA 1
  std::uint16_t flags = 0;           // version 2 and later; bit 1: an RSID that is a BASIC program
  tovarel::SidChips chips;           // $D400 and the chips that a v3/v4 header adds
  std::uint16_t load = 0;            // where the data goes: the header's or the data's own
  std::uint16_t data_offset = 0;     // as written in the header
  std::uint8_t second_sid_byte = 0;  // as written in the header (version 3 and later)
  std::uint8_t third_sid_byte = 0;   // as written in the header (version 4)
  std::vector<std::uint8_t> data;    // C64 bytes from `load` on, without the load-address bytes

  // Where the init call starts: the init address, or the load address for a PSID with 0.
  std::uint16_t init_address() const { return (!rsid && init == 0) ? load : init; }
  // Song 1-based; the speed bit of songs past 32 is bit 31.
  bool cia_timed(std::uint32_t song) const {
    const std::uint32_t bit = song == 0 ? 0 : (song > 32 ? 31 : song - 1);
    return !rsid && ((speed >> bit) & 1) != 0;
  }
  bool basic_program() const { return rsid && (flags & 0x02) != 0; }
  // The clock of the machine the tune was written for, flags bits 2-3 (version 2 and later):
  // 1 PAL, 2 NTSC, 3 both, 0 unknown. True for a tune for NTSC alone.
  bool ntsc() const { return ((flags >> 2) & 3) == 2; }
};

// Checks the bytes of a whole file and takes the tune out of them.
Tune ParseTune(std::span<const std::uint8_t> file);

// One line (without the "Warning: " prefix) for each header field outside the format's range
// that ParseTune lets pass: an RSID with a play address, speed bits, a load address below $07E8
// or version 1; a data offset other than the header's size; second or third SID address bytes
// that name no SID.
std::vector<std::string> HeaderWarnings(const Tune& tune);

// Reads the file (folder, permission and read errors named with the system's text) and parses it.
Tune LoadTuneFile(const std::string& path);

// Memory as the run model starts it: all zero, the data at its load address, $00 = $2F and
// $01 = $37 (the port as after a reset).
void PlaceTune(const Tune& tune, std::array<std::uint8_t, 65536>& mem);

}  // namespace siddump

#endif  // SIDDUMP_TUNE_H_
