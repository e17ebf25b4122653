// SPDX-License-Identifier: MIT
#include "convert/crc32.h"

namespace tovarel {

void BuildCrcTable(CrcTableType& crcTable) {
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t v = i;
    for (int bit = 0; bit < 8; ++bit) v = (v & 1u) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    crcTable[i] = v;
  }
}

std::uint32_t CrcUpdate(const CrcTableType& crcTable, const std::uint8_t* bytes,
                        std::uint32_t length, std::uint32_t crc) {
  for (std::uint32_t i = 0; i < length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

}  // namespace tovarel
