// SPDX-License-Identifier: MIT
// Reads an A2T module's bytes and says what the tracker would refuse or misread in them, as
// format libraries keep their header check beside their reader: the magic and version, the
// pattern count, tempo and speed, the six block lengths (block 0: 13 zero bytes or the 250
// instrument slots), the order list, the size, and the checksum as the tracker verifies it.
// The tests and the listening tool use it on every module they read.
//
//   for (const std::string& fault : tovarel::a2t::CheckModule(bytes)) std::cerr << fault;
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovarel::a2t {

// The faults of `module`, one sentence each; empty for a module the tracker opens as written.
std::vector<std::string> CheckModule(std::span<const std::uint8_t> module);

}  // namespace tovarel::a2t
