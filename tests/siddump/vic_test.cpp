// SPDX-License-Identifier: MIT
// The VIC-II alone: the raster registers as the clock runs, and the raster interrupt.
#include "siddump/vic.h"

#include <gtest/gtest.h>

namespace siddump {
namespace {

TEST(Vic, RasterRegistersFollowTheClock) {
  Vic vic;
  struct Case {
    std::uint64_t cycle;
    std::uint8_t d012, d011_bit7;
  };
  const Case cases[] = {
      {0, 0, 0},
      {62, 0, 0},
      {63, 1, 0},
      {255 * 63, 255, 0},
      {256 * 63, 0, 0x80},
      {311 * 63 + 62, 55, 0x80},
      {kFrameCycles, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycle);
    EXPECT_EQ(vic.Read(0x12, c.cycle), c.d012);
    EXPECT_EQ(vic.Read(0x11, c.cycle) & 0x80, c.d011_bit7);
  }
}

TEST(Vic, RasterInterruptAtTheLineAskedForAndAcknowledged) {
  Vic vic;
  vic.Write(0x11, 0x9B, 0);  // bit 8 of the compare line
  vic.Write(0x12, 0x05, 0);  // line $105 = 261
  vic.Write(0x1A, 0x01, 0);
  EXPECT_EQ(vic.NextEvent(0), 261u * 63);
  EXPECT_FALSE(vic.Interrupt(261 * 63 - 1));
  EXPECT_TRUE(vic.Interrupt(261 * 63));
  EXPECT_EQ(vic.Read(0x19, 261 * 63), 0xF1);
  vic.Write(0x19, 0x01, 261 * 63 + 10);  // a 1 bit acknowledges
  EXPECT_FALSE(vic.Interrupt(261 * 63 + 10));
  EXPECT_EQ(vic.NextEvent(261 * 63 + 10), kFrameCycles + 261u * 63);
}

// NextEvent keeps its answer for the frame before it; a new compare line replaces it.
TEST(Vic, CompareLineWrittenMovesTheNextEvent) {
  Vic vic;
  vic.Write(0x11, 0x9B, 0);
  vic.Write(0x12, 0x05, 0);  // line $105
  vic.Write(0x1A, 0x01, 0);
  EXPECT_EQ(vic.NextEvent(100), 261u * 63);
  vic.Write(0x12, 0x10, 200);  // line $110
  EXPECT_EQ(vic.NextEvent(200), 272u * 63);
  vic.Write(0x11, 0x1B, 300);  // bit 8 clear: line $10
  EXPECT_EQ(vic.NextEvent(300), 16u * 63);
  vic.Write(0x11, 0x1B, 400);  // unchanged
  EXPECT_EQ(vic.NextEvent(16 * 63), kFrameCycles + 16u * 63);
  EXPECT_EQ(vic.NextEvent(16 * 63 - 1), 16u * 63);
}

}  // namespace
}  // namespace siddump
