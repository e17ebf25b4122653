// SPDX-License-Identifier: MIT
#include "a2t_check.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "convert/a2t_check.h"
#include "convert/crc32.h"

namespace tovarel::testing {

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Verifies a module as the core's checker reads it (header, blocks, order list, and the
// checksum folded as the tracker folds it), and its checksum once more here, independently:
// fold block 0, the order list, the four pattern blocks, then the six length fields,
// starting from 0xFFFFFFFF with no final complement, and against zlib's CRC-32.
void ExpectValidChecksum(const Bytes& m) {
  const std::vector<std::string> faults = a2t::CheckModule(m);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
  ASSERT_GE(m.size(), 147632u);
  CrcTableType table;
  BuildCrcTable(table);
  std::uint32_t crc = 0xFFFFFFFFu;
  crc = CrcUpdate(table, &m[35], 13, crc);
  crc = CrcUpdate(table, &m[48], 128, crc);
  for (int block = 0; block < 4; ++block)
    crc = CrcUpdate(table, &m[176 + block * 36864], 36864, crc);
  for (int field = 0; field < 6; ++field) crc = CrcUpdate(table, &m[23 + 2 * field], 2, crc);
  EXPECT_EQ(Le32(m, 15), crc);

  Bytes covered(m.begin() + 35, m.begin() + 147632);
  covered.insert(covered.end(), m.begin() + 23, m.begin() + 35);
  ASSERT_EQ(covered.size(), 147609u);
  const uLong zlib = crc32(crc32(0L, Z_NULL, 0), covered.data(), static_cast<uInt>(covered.size()));
  EXPECT_EQ(Le32(m, 15), static_cast<std::uint32_t>(~zlib));
}

void ExpectHeader(const Bytes& m, int speed) {
  ASSERT_GE(m.size(), 176u);
  EXPECT_EQ(std::string(m.begin(), m.begin() + 15), "_A2tiny_module_");
  EXPECT_EQ(m[19], 4);
  EXPECT_EQ(m[20], 64);
  EXPECT_EQ(m[21], 50);
  EXPECT_EQ(m[22], speed);
  const std::uint16_t lengths[] = {13, 128, 36864, 36864, 36864, 36864};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Le16(m, 23 + 2 * i), lengths[i]) << i;
  for (int i = 35; i < 48; ++i) EXPECT_EQ(m[i], 0) << i;
  for (int i = 0; i < 128; ++i) EXPECT_EQ(m[48 + i], i < 64 ? i : 0x80) << i;
}

}  // namespace tovarel::testing
