#include "siddump/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace siddump {
namespace {

std::optional<Options> Parse(std::vector<std::string_view> args) { return ParseOptions(args); }

struct OptionCase {
  const char* name;
  std::vector<std::string_view> args;
  void (*check)(const Options&);
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.name << " (siddump";
  for (std::string_view arg : c.args) *os << ' ' << arg;
  *os << ')';
}

class OptionTable : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, Parses) {
  const auto o = Parse(GetParam().args);
  ASSERT_TRUE(o.has_value());
  GetParam().check(*o);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionTable,
    testing::Values(OptionCase{"Defaults",
                               {"x.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.sid_path, "x.sid");
                                 EXPECT_EQ(o.subtune, 0u);
                                 EXPECT_EQ(o.seconds, 60u);
                                 EXPECT_EQ(o.frames(), 3000u);
                                 EXPECT_EQ(o.calib_freq, 0u);
                                 EXPECT_EQ(o.calib_note, 0xB0u);
                                 EXPECT_EQ(o.old_note_factor, 1u);
                                 EXPECT_EQ(o.spacing[0], 0u);
                                 EXPECT_FALSE(o.low_res || o.time_column || o.cycles_column);
                               }},
                    // Digits up to the first non-digit; junk after them is ignored.
                    OptionCase{"JunkAfterDigits",
                               {"-t2s", "x.sid"},
                               [](const Options& o) { EXPECT_EQ(o.seconds, 2u); }},
                    // No digits: the value stays as it was (the default here).
                    OptionCase{"NoDigitsKeepsValue",
                               {"-a", "-tx", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.subtune, 0u);
                                 EXPECT_EQ(o.seconds, 60u);
                               }},
                    OptionCase{"NoDigitsKeepsEarlierValue",
                               {"-t5", "-t", "x.sid"},
                               [](const Options& o) { EXPECT_EQ(o.seconds, 5u); }},
                    OptionCase{"UpperCaseLetter",
                               {"-A5", "-T3", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.subtune, 5u);
                                 EXPECT_EQ(o.seconds, 3u);
                               }},
                    OptionCase{"LastOneWins",
                               {"-a1", "x.sid", "-a7", "-a3"},
                               [](const Options& o) { EXPECT_EQ(o.subtune, 3u); }},
                    OptionCase{"FirstFileWinsOthersIgnored",
                               {"-z", "a.sid", "b.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.sid_path, "a.sid");
                                 EXPECT_TRUE(o.cycles_column);
                               }},
                    OptionCase{"BareDashAndUnknownLettersIgnored",
                               {"-", "-q9", "-x", "x.sid", "-h"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.sid_path, "x.sid");
                                 EXPECT_EQ(o.seconds, 60u);
                               }},
                    // The letter alone identifies the option: "-sss" is -s, "-later" is -l.
                    OptionCase{"OnlySecondCharacterCounts",
                               {"-sss", "-later", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_TRUE(o.time_column);
                                 EXPECT_TRUE(o.low_res);
                               }},
                    OptionCase{"HexWithPrefix",
                               {"-c0x1168", "-dB4", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.calib_freq, 0x1168u);
                                 EXPECT_EQ(o.calib_note, 0xB4u);
                               }},
                    OptionCase{"HexWithoutPrefix",
                               {"-c10c4", "x.sid"},
                               [](const Options& o) { EXPECT_EQ(o.calib_freq, 0x10C4u); }},
                    OptionCase{"SpacingPair",
                               {"-n6,4", "-p2", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.spacing[0], 6u);
                                 EXPECT_EQ(o.spacing[1], 4u);
                                 EXPECT_EQ(o.pattern_spacing, 2u);
                               }},
                    OptionCase{"SpacingSingle",
                               {"-n6", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.spacing[0], 6u);
                                 EXPECT_EQ(o.spacing[1], 6u);
                               }},
                    // "-n" alone switches separators off, even after an earlier -n.
                    OptionCase{"SpacingWithoutValue",
                               {"-n6", "-n", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.spacing[0], 0u);
                                 EXPECT_EQ(o.spacing[1], 0u);
                               }},
                    OptionCase{"StickyBelowOneIsOne",
                               {"-o0", "x.sid"},
                               [](const Options& o) { EXPECT_EQ(o.old_note_factor, 1u); }},
                    // C's unsigned scan: blanks skipped, a sign allowed, minus wraps around.
                    OptionCase{"BlanksAndSign",
                               {"-f 12", "-t+3", "-a-1", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.first_frame, 12u);
                                 EXPECT_EQ(o.seconds, 3u);
                                 EXPECT_EQ(o.subtune, 0xFFFFFFFFu);
                               }},
                    OptionCase{"Flags",
                               {"-l", "-s", "-z", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_TRUE(o.low_res);
                                 EXPECT_TRUE(o.time_column);
                                 EXPECT_TRUE(o.cycles_column);
                               }}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST(Options, UsageWhenAskedOrNoFile) {
  EXPECT_FALSE(Parse({}).has_value());
  EXPECT_FALSE(Parse({"-?"}).has_value());
  EXPECT_FALSE(Parse({"x.sid", "-?"}).has_value());
  EXPECT_FALSE(Parse({"-a1", "-t5"}).has_value());
}

TEST(Options, Scans) {
  EXPECT_EQ(ScanDecimal("42x"), 42u);
  EXPECT_EQ(ScanDecimal("x42"), std::nullopt);
  EXPECT_EQ(ScanDecimal(""), std::nullopt);
  EXPECT_EQ(ScanDecimal("-"), std::nullopt);
  EXPECT_EQ(ScanDecimal("4294967296"), 0u);                     // the low 32 bits of a 64-bit value
  EXPECT_EQ(ScanDecimal("99999999999999999999"), 0xFFFFFFFFu);  // saturates first
  EXPECT_EQ(ScanHex("0x"), 0u);                                 // "0", then junk
  EXPECT_EQ(ScanHex("0xg"), 0u);
  EXPECT_EQ(ScanHex("fF"), 0xFFu);
  EXPECT_EQ(ScanHex("-1"), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace siddump
