// SPDX-License-Identifier: MIT
// Tunes for two and three SID chips: the chips a header declares, and the table of each chip,
// in both run models and with the gate-ons within a frame.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "siddump/tune.h"
#include "tiny_tune.h"

namespace siddump {
namespace {

using test::Bytes;
using test::Dump;
using test::Lines;
using test::MakePsid;
using test::SetBe16;
using test::TempFile;

// A tune of `version` with the second and third SID address bytes given.
Bytes WithChips(Bytes file, std::uint16_t version, std::uint8_t second, std::uint8_t third) {
  SetBe16(file, psid::kVersion, version);
  file.at(psid::kSecondSid) = second;
  file.at(psid::kThirdSid) = third;
  return file;
}

struct ChipsCase {
  const char* name;
  std::uint16_t version;
  std::uint8_t second;
  std::uint8_t third;
  std::vector<std::uint16_t> addresses;  // of every declared chip, $D400 first
};

void PrintTo(const ChipsCase& c, std::ostream* os) { *os << c.name; }

class DeclaredChips : public testing::TestWithParam<ChipsCase> {};

TEST_P(DeclaredChips, FromTheHeader) {
  const ChipsCase& c = GetParam();
  const Tune t =
      ParseTune(WithChips(MakePsid(0x1000, 0x1000, 0x1000, {0x60}), c.version, c.second, c.third));
  std::vector<std::uint16_t> addresses;
  for (int i = 0; i < t.chips.count; ++i) {
    addresses.push_back(t.chips.address[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(addresses, c.addresses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaredChips,
    testing::Values(ChipsCase{"Version2HasNoAddressBytes", 2, 0x42, 0x44, {0xD400}},
                    ChipsCase{"Version3HasOnlyTheSecond", 3, 0x42, 0x44, {0xD400, 0xD420}},
                    ChipsCase{"Version4HasBoth", 4, 0x42, 0x44, {0xD400, 0xD420, 0xD440}},
                    ChipsCase{"HighestOfTheD4ToD7Pages", 4, 0x7E, 0x50, {0xD400, 0xD7E0, 0xD500}},
                    ChipsCase{"IoExpansionPages", 4, 0xE0, 0xFE, {0xD400, 0xDE00, 0xDFE0}},
                    ChipsCase{"ZeroMeansNone", 4, 0x00, 0x00, {0xD400}},
                    ChipsCase{"OddByteIsNoAddress", 4, 0x43, 0x44, {0xD400}},
                    ChipsCase{"FirstChipsOwnAddress", 4, 0x40, 0x44, {0xD400}},
                    ChipsCase{"BelowD420", 3, 0x41, 0x00, {0xD400}},
                    ChipsCase{"ColourRamAndCias", 4, 0x80, 0xDE, {0xD400}},
                    ChipsCase{"AboveDFE0", 3, 0xFF, 0x00, {0xD400}},
                    ChipsCase{"ThirdWithoutSecond", 4, 0x00, 0x44, {0xD400}},
                    ChipsCase{"ThirdAtTheSecondsAddress", 4, 0x42, 0x42, {0xD400, 0xD420}},
                    ChipsCase{"ThirdInvalid", 4, 0x42, 0xD0, {0xD400, 0xD420}}),
    [](const testing::TestParamInfo<ChipsCase>& info) { return std::string(info.param.name); });

// Play writes chip 2's voice 1 (frequency $2200, control $10 then $11: a gate-on within every
// frame) and chip 3's voice 2 (frequency $3300, control $41); init returns at once.
Bytes ThreeChipTune(std::uint16_t third_address, std::uint8_t third_byte) {
  const auto lo = [](unsigned a) { return static_cast<std::uint8_t>(a & 0xFF); };
  const auto hi = [](unsigned a) { return static_cast<std::uint8_t>(a >> 8); };
  const unsigned freq3 = third_address + 8u;      // voice 2's frequency, high byte
  const unsigned control3 = third_address + 11u;  // voice 2's control register
  const Bytes code = {
      0x60,                                          // $1000 init: RTS
      0xA9, 0x22, 0x8D, 0x21,         0xD4,          // $1001 play: LDA #$22, STA $D421
      0xA9, 0x10, 0x8D, 0x24,         0xD4,          // LDA #$10, STA $D424
      0xA9, 0x11, 0x8D, 0x24,         0xD4,          // LDA #$11, STA $D424
      0xA9, 0x33, 0x8D, lo(freq3),    hi(freq3),     // LDA #$33, STA third + 8
      0xA9, 0x41, 0x8D, lo(control3), hi(control3),  // LDA #$41, STA third + 11
      0x60,                                          // RTS
  };
  return WithChips(MakePsid(0x1000, 0x1000, 0x1001, code), 4, 0x42, third_byte);
}

constexpr std::string_view kSilentVoice = "0000  ... ..  00 0000 000 | ";
constexpr std::string_view kUnchangedVoice = "....  ... ..  .. .... ... | ";

// The 28-character block of voice v (0-2) on a table line.
std::string VoiceBlock(const std::string& line, int v) {
  return line.substr(10 + 28 * static_cast<std::size_t>(v), 28);
}

struct ModelCase {
  const char* name;
  std::string_view model;   // -r0 or -r1
  std::uint16_t third;      // the third chip's address
  std::uint8_t third_byte;  // its header byte
  std::string_view drive;   // what line 3 says after the chip, in real time
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class EachChipsTable : public testing::TestWithParam<ModelCase> {};

TEST_P(EachChipsTable, ShowsOnlyThatChipsWrites) {
  const ModelCase& c = GetParam();
  const TempFile f(ThreeChipTune(c.third, c.third_byte));
  const std::string third = c.third == 0xD440 ? "$D440" : "$DFE0";

  // Chip 1 hears none of the writes, not even as the mirror of $D400 in $D400-$D7FF.
  const test::DumpResult one = Dump({f.path(), "-t1", c.model, "-g"});
  ASSERT_EQ(one.status, 0) << one.err;
  const std::vector<std::string> t1 = Lines(one.out);
  ASSERT_EQ(t1.size(), 57u);
  EXPECT_EQ(t1[2],
            "Calling playroutine for 50 frames, starting from frame 0" + std::string(c.drive));
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(VoiceBlock(t1[7], v), kSilentVoice) << "voice " << v + 1;
    EXPECT_EQ(VoiceBlock(t1[8], v), kUnchangedVoice) << "voice " << v + 1;
  }

  const test::DumpResult two = Dump({f.path(), "-t1", c.model, "-k2"});
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.err, "");
  const std::vector<std::string> t2 = Lines(two.out);
  ASSERT_EQ(t2.size(), 57u);
  EXPECT_EQ(t2[2], "Calling playroutine for 50 frames, starting from frame 0, SID chip 2 at $D420" +
                       std::string(c.drive));
  EXPECT_EQ(VoiceBlock(t2[7], 0), "2200  C-5 BC  11 0000 000 | ");
  EXPECT_EQ(VoiceBlock(t2[7], 1), kSilentVoice);
  EXPECT_EQ(VoiceBlock(t2[7], 2), kSilentVoice);
  // The gate goes off and on again within every frame: seen only with -g.
  EXPECT_EQ(VoiceBlock(t2[8], 0), kUnchangedVoice);
  const test::DumpResult two_g = Dump({f.path(), "-t1", c.model, "-k2", "-g"});
  ASSERT_EQ(two_g.status, 0) << two_g.err;
  const std::vector<std::string> t2g = Lines(two_g.out);
  ASSERT_EQ(t2g.size(), 57u);
  EXPECT_EQ(VoiceBlock(t2g[8], 0), "2200  C-5 BC  11 .... ... | ");
  EXPECT_EQ(VoiceBlock(t2g[56], 0), "2200  C-5 BC  11 .... ... | ");

  const test::DumpResult three = Dump({f.path(), "-t1", c.model, "-k3", "-g"});
  ASSERT_EQ(three.status, 0) << three.err;
  const std::vector<std::string> t3 = Lines(three.out);
  ASSERT_EQ(t3.size(), 57u);
  EXPECT_EQ(t3[2], "Calling playroutine for 50 frames, starting from frame 0, SID chip 3 at " +
                       third + std::string(c.drive));
  EXPECT_EQ(VoiceBlock(t3[7], 0), kSilentVoice);
  EXPECT_EQ(VoiceBlock(t3[7], 1), "3300  G-5 C3  41 0000 000 | ");
  EXPECT_EQ(VoiceBlock(t3[7], 2), kSilentVoice);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(VoiceBlock(t3[8], v), kUnchangedVoice) << v + 1;
}

constexpr std::string_view kRaster = ", real-time PAL C64: play from a raster interrupt";
INSTANTIATE_TEST_SUITE_P(
    Models, EachChipsTable,
    testing::Values(ModelCase{"PerFrame", "-r0", 0xD440, 0x44, ""},
                    ModelCase{"RealTime", "-r1", 0xD440, 0x44, kRaster},
                    ModelCase{"PerFrameIoExpansion", "-r0", 0xDFE0, 0xFE, ""},
                    ModelCase{"RealTimeIoExpansion", "-r1", 0xDFE0, 0xFE, kRaster}),
    [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(Chips, WithoutTheOptionTheFirstChipAndOneWarning) {
  const TempFile f(ThreeChipTune(0xD440, 0x44));
  const test::DumpResult plain = Dump({f.path(), "-t2"});
  const test::DumpResult first = Dump({f.path(), "-t2", "-k1"});
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(plain.err,
            "Warning: the tune has 3 SID chips; the table shows chip 1 of 3 (-k<n> shows chip "
            "n)\n");
  EXPECT_EQ(first.err, "");  // asked for
  EXPECT_EQ(plain.out, first.out);
  EXPECT_EQ(Lines(plain.out)[2], "Calling playroutine for 100 frames, starting from frame 0");
}

TEST(Chips, UndeclaredChipIsRefused) {
  struct Case {
    Bytes file;
    std::string_view chip;
    std::string error;
  };
  const Bytes tune = MakePsid(0x1000, 0x1000, 0x1000, {0x60});
  const Case cases[] = {
      {WithChips(tune, 3, 0x42, 0x44), "-k3",
       "Error: the tune declares 2 SID chips; there is no chip 3\n"},
      {tune, "-k2", "Error: the tune declares 1 SID chip; there is no chip 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const TempFile f(c.file);
    const test::DumpResult r = Dump({f.path(), "-t1", c.chip});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace siddump
