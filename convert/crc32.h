// SPDX-License-Identifier: MIT
// The reflected CRC-32 (polynomial 0xEDB88320) of the A2T checksum, without the usual
// inversions: the caller supplies the start value and keeps the result as it is.
//
//   CrcTableType table; BuildCrcTable(table);
//   std::uint32_t crc = CrcUpdate(table, bytes, size, 0xFFFFFFFF);
#pragma once

#include <array>
#include <cstdint>

namespace tovarel {

using CrcTableType = std::array<std::uint32_t, 256>;

void BuildCrcTable(CrcTableType& crcTable);

// Folds `length` bytes into `crc` and returns the new running value; chains across calls.
std::uint32_t CrcUpdate(const CrcTableType& crcTable, const std::uint8_t* bytes,
                        std::uint32_t length, std::uint32_t crc);

}  // namespace tovarel
