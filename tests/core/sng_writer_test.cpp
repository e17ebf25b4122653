// SPDX-License-Identifier: MIT
#include "convert/sng_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "table_fixture.h"

namespace tovarel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Convert(const DumpStore& store, int speed, int lineSkip) {
  MemoryStream out;
  sng::WriteSngSong(out, store,
                    {static_cast<std::uint8_t>(speed), static_cast<std::uint8_t>(lineSkip)});
  return out.bytes();
}

std::string Text(const Bytes& b, std::size_t at, std::size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Rows of voice 0 C-4 (48), voice 1 F#2 (30), voice 2 gate clear (127).
struct SongCase {
  const char* name;
  int rows;
  int chunks;
};

void PrintTo(const SongCase& c, std::ostream* os) {
  *os << c.name << " (" << c.rows << " rows, " << c.chunks << " chunks)";
}

class SngSongs : public ::testing::TestWithParam<SongCase> {};

TEST_P(SngSongs, ChunksRowsAndEndTag) {
  const SongCase& c = GetParam();
  const std::string line =
      testing::TableLine({testing::VoiceCell{"C-4", "41"}, testing::VoiceCell{"F#2", "11"},
                          testing::VoiceCell{"D-4", "40"}});
  DumpStore store;
  testing::LoadLines(std::vector<std::string>(static_cast<std::size_t>(c.rows), line), store);
  const Bytes s = Convert(store, 1, 0);

  ASSERT_EQ(s.size(), 12u + 1032u * static_cast<std::size_t>(c.chunks));
  EXPECT_EQ(Text(s, 0, 8), "SYNDERS0");
  EXPECT_EQ(Text(s, s.size() - 4, 4), std::string("EOF\x1A"));
  for (int p = 0; p < c.chunks; ++p) {
    const std::size_t at = 8 + 1032 * static_cast<std::size_t>(p);
    EXPECT_EQ(Text(s, at, 4), "PAT0");
    EXPECT_EQ(s[at + 4], 0x00);  // 1024, little-endian: the data alone
    EXPECT_EQ(s[at + 5], 0x04);
    EXPECT_EQ(s[at + 6], p % 256) << "pattern numbers count in 8 bits";
    EXPECT_EQ(s[at + 7], 0);
    for (int ch = 0; ch < 8; ++ch) {
      for (int r = 0; r < 32; ++r) {
        const std::size_t cell =
            at + 8 + static_cast<std::size_t>(ch) * 128 + static_cast<std::size_t>(r) * 4;
        const bool converted = p * 32 + r < c.rows;
        const int expected = !converted ? 0 : ch == 0 ? 48 : ch == 1 ? 30 : 127;
        ASSERT_EQ(s[cell], expected) << "pattern " << p << " channel " << ch << " row " << r;
        ASSERT_EQ(s[cell + 1] | s[cell + 2] | s[cell + 3], 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SngSongs,
    ::testing::Values(SongCase{"NoRow", 0, 0}, SongCase{"OneRow", 1, 1},
                      SongCase{"ThirtyTwoRows", 32, 1}, SongCase{"ThirtyThreeRows", 33, 2},
                      SongCase{"PatternNumberWrapsAfter255", 257 * 32 + 5, 258}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SngSong, OneRowAtAnySpeedIs1044Bytes) {
  DumpStore store;
  testing::LoadLines({testing::Voice0Line("C-4", "41")}, store);  // DumpLineCount 3
  for (int speed : {1, 6, 15}) EXPECT_EQ(Convert(store, speed, 0).size(), 1044u) << speed;
  EXPECT_EQ(Convert(store, 6, 1).size(), 12u) << "LineSkip 1 leaves no row";
}

TEST(SngSong, RowWithoutNotesIsAll127) {
  DumpStore store;
  testing::LoadLines({testing::Voice0Line("C-4", "40")}, store);
  const Bytes s = Convert(store, 6, 0);
  for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(s[16 + ch * 128], 127) << ch;
}

}  // namespace
}  // namespace tovarel
