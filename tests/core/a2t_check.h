// SPDX-License-Identifier: MIT
// The tests' checker of A2T modules: the header as the format fixes it and the checksum as
// the tracker verifies it when it opens a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovarel::testing {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Le32(const Bytes& b, std::size_t at);
std::uint16_t Le16(const Bytes& b, std::size_t at);
// Every header byte but the checksum; the speed byte is `speed`.
void ExpectHeader(const Bytes& m, int speed);
// The checksum, folded as the tracker does and against zlib's CRC-32.
void ExpectValidChecksum(const Bytes& m);

}  // namespace tovarel::testing
