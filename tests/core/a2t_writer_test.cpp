// SPDX-License-Identifier: MIT
#include "convert/a2t_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

#include "a2t_check.h"
#include "convert/note_rule.h"
#include "table_fixture.h"

namespace tovarel {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::ExpectHeader;
using testing::ExpectValidChecksum;
using testing::Le16;
using testing::Le32;

Bytes Convert(const DumpStore& store, int speed, int lineSkip) {
  CrcTableType table;
  BuildCrcTable(table);
  MemoryStream out;
  a2t::WriteA2tModule(
      out, store, {static_cast<std::uint8_t>(speed), static_cast<std::uint8_t>(lineSkip)}, table);
  return out.bytes();
}

TEST(A2tHeader, TemplateBytes) {
  Bytes t(a2t::A2tHeaderTemplate.begin(), a2t::A2tHeaderTemplate.end());
  ExpectHeader(t, 6);
  EXPECT_EQ(Le32(t, 15), 0u);
}

TEST(A2tNoteMapping, Values) {
  EXPECT_EQ(a2t::MapNote(127), 0);
  EXPECT_EQ(a2t::MapNote(12), 1);
  EXPECT_EQ(a2t::MapNote(13), 2);
  EXPECT_EQ(a2t::MapNote(96), 85);
  EXPECT_EQ(a2t::MapNote(192), 181);
  for (int n = 0; n < 12; ++n) EXPECT_EQ(a2t::MapNote(static_cast<std::uint8_t>(n)), 0) << n;
}

// Tables of `rows` rows at Speed 1 where every row holds C-4 on voice 0 (note byte 37),
// a gate-on without a note letter on voice 1 (0) and a gate-off on voice 2 (0).
struct ModuleCase {
  const char* name;
  int rows;
  int patterns;  // written, fillers included
};

void PrintTo(const ModuleCase& c, std::ostream* os) {
  *os << c.name << " (" << c.rows << " rows, " << c.patterns << " patterns)";
}

class A2tModules : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(A2tModules, PatternsFillersAndChecksum) {
  const ModuleCase& c = GetParam();
  const std::string line =
      testing::TableLine({testing::VoiceCell{"C-4", "41"}, testing::VoiceCell{"...", "41"},
                          testing::VoiceCell{"D-4", "40"}});
  DumpStore store;
  testing::LoadLines(std::vector<std::string>(static_cast<std::size_t>(c.rows), line), store);

  const Bytes m = Convert(store, 1, 0);
  ASSERT_EQ(m.size(), 176u + static_cast<std::size_t>(c.patterns) * 2304u);
  ExpectHeader(m, 1);
  ExpectValidChecksum(m);

  for (int p = 0; p < c.patterns; ++p) {
    for (int r = 0; r < 64; ++r) {
      const bool converted = p * 64 + r < c.rows;
      const std::uint8_t* row =
          &m[176 + static_cast<std::size_t>(p) * 2304 + static_cast<std::size_t>(r) * 36];
      for (int ch = 0; ch < 9; ++ch) {
        const int expected = !converted ? 0 : ch == 0 ? 37 : ch < 3 ? 0 : 127;
        ASSERT_EQ(row[ch * 4], expected) << "pattern " << p << " row " << r << " channel " << ch;
        ASSERT_EQ(row[ch * 4 + 1] | row[ch * 4 + 2] | row[ch * 4 + 3], 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, A2tModules,
                         ::testing::Values(ModuleCase{"NoRow", 0, 64}, ModuleCase{"OneRow", 1, 64},
                                           ModuleCase{"ExactlyOnePattern", 64, 64},
                                           ModuleCase{"OnePatternAndOneRow", 65, 64},
                                           ModuleCase{"SixtyThreePatterns", 64 * 63, 64},
                                           ModuleCase{"ExactlySixtyFour", 64 * 64, 64},
                                           ModuleCase{"SixtyFourAndARow", 64 * 64 + 1, 65},
                                           ModuleCase{"MoreThan255Patterns", 44999, 704}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(A2tModule, ChecksumLeavesOutTheSpeedByte) {
  DumpStore store;
  testing::LoadLines({testing::Voice0Line("C-4", "41")}, store);
  const Bytes slow = Convert(store, 15, 0);
  const Bytes fast = Convert(store, 1, 0);
  EXPECT_EQ(slow[22], 15);
  EXPECT_EQ(fast[22], 1);
  EXPECT_EQ(Le32(slow, 15), Le32(fast, 15));
  ExpectValidChecksum(slow);
}

TEST(A2tModule, ReplacesALongerExistingFile) {
  const auto path = std::filesystem::temp_directory_path() / "tovarel_a2t_replace.a2t";
  { std::ofstream(path, std::ios::binary) << std::string(400000, 'x'); }
  DumpStore store;
  testing::LoadLines({testing::Voice0Line("C-4", "41")}, store);
  CrcTableType table;
  BuildCrcTable(table);
  a2t::WriteA2tFile(path.string(), store, {6, 0}, table);
  std::ifstream in(path, std::ios::binary);
  const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, Convert(store, 6, 0));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tovarel
