// SPDX-License-Identifier: MIT
#include "convert/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace tovarel {
namespace {

class Crc : public ::testing::Test {
 protected:
  void SetUp() override { BuildCrcTable(table_); }
  std::uint32_t Fold(const char* text, std::uint32_t crc) const {
    return CrcUpdate(table_, reinterpret_cast<const std::uint8_t*>(text),
                     static_cast<std::uint32_t>(std::strlen(text)), crc);
  }
  CrcTableType table_{};
};

TEST_F(Crc, TableEntries) {
  EXPECT_EQ(table_[0], 0u);
  EXPECT_EQ(table_[1], 0x77073096u);
  EXPECT_EQ(table_[128], 0xEDB88320u);
  EXPECT_EQ(table_[255], 0x2D02EF8Du);
}

TEST_F(Crc, CheckValueWithoutFinalComplement) {
  EXPECT_EQ(Fold("123456789", 0xFFFFFFFFu), 0x340BC6D9u);
  EXPECT_EQ(~Fold("123456789", 0xFFFFFFFFu), 0xCBF43926u);
}

TEST_F(Crc, ChainsAcrossCallsAndIgnoresEmptyRuns) {
  EXPECT_EQ(Fold("56789", Fold("1234", 0xFFFFFFFFu)), Fold("123456789", 0xFFFFFFFFu));
  EXPECT_EQ(CrcUpdate(table_, nullptr, 0, 0x12345678u), 0x12345678u);
}

// Our value is the complement of zlib's standard CRC-32 of the same bytes.
TEST_F(Crc, IsZlibsCrcBeforeItsFinalComplement) {
  std::mt19937 random(7);
  for (std::size_t size : {1u, 2u, 255u, 4096u, 147609u}) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const uLong zlib = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(size));
    EXPECT_EQ(CrcUpdate(table_, bytes.data(), static_cast<std::uint32_t>(size), 0xFFFFFFFFu),
              static_cast<std::uint32_t>(~zlib))
        << size;
  }
}

}  // namespace
}  // namespace tovarel
