// SPDX-License-Identifier: MIT
#include "siddump/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace siddump {
namespace {

// The command line as the program reads it, ranges checked; nothing unless it dumps.
std::optional<Options> Parse(std::vector<std::string_view> args) {
  const CommandLine c = ParseCommandLine(args);
  if (c.action != Action::kDump) return std::nullopt;
  return c.options;
}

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
                                 EXPECT_EQ(o.chip, 0u);  // chip 1, without a word
                               }},
                    OptionCase{"UpperCaseLetter",
                               {"-A5", "-T3", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.subtune, 5u);
                                 EXPECT_EQ(o.seconds, 3u);
                               }},
                    OptionCase{"LastOneWins",
                               {"-a1", "x.sid", "-a7", "-a3"},
                               [](const Options& o) { EXPECT_EQ(o.subtune, 3u); }},
                    OptionCase{"HexWithPrefix",
                               {"-c0x1168", "-dB4", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.calib_freq, 0x1168u);
                                 EXPECT_EQ(o.calib_note, 0xB4u);
                               }},
                    OptionCase{"HexWithDollar",
                               {"-c$1168", "x.sid"},
                               [](const Options& o) { EXPECT_EQ(o.calib_freq, 0x1168u); }},
                    OptionCase{"RangeEdges",
                               {"-a255", "-t3600", "-o255", "-p65535", "-dDF", "-cFFFF", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_EQ(o.subtune, 255u);
                                 EXPECT_EQ(o.seconds, 3600u);
                                 EXPECT_EQ(o.old_note_factor, 255u);
                                 EXPECT_EQ(o.pattern_spacing, 65535u);
                                 EXPECT_EQ(o.calib_note, 0xDFu);
                                 EXPECT_EQ(o.calib_freq, 0xFFFFu);
                               }},
                    OptionCase{"FirstFrameWithinTheBound",
                               {"-t1", "-f179950", "x.sid"},
                               [](const Options& o) { EXPECT_EQ(o.first_frame, 179950u); }},
                    OptionCase{"GateOnsAndRunModel",
                               {"-g", "-r1", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_TRUE(o.gate_ons_in_frame);
                                 EXPECT_EQ(o.run_model, RunModel::kRealTime);
                               }},
                    OptionCase{
                        "Chip", {"x.sid", "-K3"}, [](const Options& o) { EXPECT_EQ(o.chip, 3u); }},
                    OptionCase{"RunModelPerFrame",
                               {"-r0", "x.sid"},
                               [](const Options& o) {
                                 EXPECT_FALSE(o.gate_ons_in_frame);
                                 EXPECT_EQ(o.run_model, RunModel::kPerFrame);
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
                    OptionCase{"Flags",
                               {"-l", "-n4", "-s", "-z", "x.sid"},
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
  const auto action = [](std::vector<std::string_view> args) {
    return ParseCommandLine(args).action;
  };
  EXPECT_EQ(action({}), Action::kUsage);
  EXPECT_EQ(action({"-a1", "-t5"}), Action::kUsage);
  EXPECT_EQ(action({"-?"}), Action::kHelp);
  EXPECT_EQ(action({"x.sid", "-h"}), Action::kHelp);
  EXPECT_EQ(action({"--help", "x.sid"}), Action::kHelp);
  EXPECT_EQ(action({"--version"}), Action::kVersion);
}

struct RefusedCase {
  std::vector<std::string_view> args;
  std::string error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  for (const std::string_view a : c.args) *os << "'" << a << "' ";
}

class Refused : public testing::TestWithParam<RefusedCase> {};

// Each is one error line, before anything runs; the C scan's leniency is gone.
TEST_P(Refused, SaysWhy) {
  const CommandLine c = ParseCommandLine(GetParam().args);
  EXPECT_EQ(c.action, Action::kError);
  EXPECT_EQ(c.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(
        RefusedCase{{"-x", "x.sid"}, "-x: unknown option (-? lists them)"},
        RefusedCase{{"x.sid", "-"}, "-: unknown option (-? lists them)"},
        RefusedCase{{"x.sid", "--frames"}, "--frames: unknown option (-? lists them)"},
        RefusedCase{{"-later", "x.sid"}, "-later: unknown option (-? lists them)"},
        RefusedCase{{"-sss", "x.sid"}, "-sss: unknown option (-? lists them)"},
        RefusedCase{{"-tabc", "x.sid"}, "-tabc: not a number (1 to 3600)"},
        RefusedCase{{"-t2s", "x.sid"}, "-t2s: not a number (1 to 3600)"},
        RefusedCase{{"-t", "5", "x.sid"}, "-t: needs a value in the same argument (1 to 3600)"},
        RefusedCase{{"-t-1", "x.sid"}, "-t-1: not a number (1 to 3600)"},
        RefusedCase{{"-t+3", "x.sid"}, "-t+3: not a number (1 to 3600)"},
        RefusedCase{{"-f 12", "x.sid"}, "-f 12: not a number (0 to 179999)"},
        RefusedCase{{"-t0", "x.sid"}, "-t0: out of range (1 to 3600)"},
        RefusedCase{{"-t3601", "x.sid"}, "-t3601: out of range (1 to 3600)"},
        RefusedCase{{"-a256", "x.sid"}, "-a256: out of range (0 to 255)"},
        RefusedCase{{"-a-1", "x.sid"}, "-a-1: not a number (0 to 255)"},
        RefusedCase{{"-a99999999999999999999", "x.sid"},
                    "-a99999999999999999999: out of range (0 to 255)"},
        RefusedCase{{"-f4294967295", "-t1", "x.sid"}, "-f4294967295: out of range (0 to 179999)"},
        RefusedCase{{"-f179951", "-t1", "x.sid"}, "-f179951: out of range (0 to 179950 with -t1)"},
        RefusedCase{{"-o0", "x.sid"}, "-o0: out of range (1 to 255)"},
        RefusedCase{{"-dE0", "x.sid"}, "-dE0: out of range ($80 to $DF)"},
        RefusedCase{{"-c10000", "x.sid"}, "-c10000: out of range ($0 to $FFFF)"},
        RefusedCase{{"-c0x", "x.sid"}, "-c0x: not a number ($0 to $FFFF)"},
        RefusedCase{{"-n6,x", "x.sid"}, "-n6,x: not a number (0 to 180000)"},
        RefusedCase{{"-r2", "x.sid"}, "-r2: out of range (0 to 1)"},
        RefusedCase{{"-k0", "x.sid"}, "-k0: out of range (1 to 3)"},
        RefusedCase{{"-k4", "x.sid"}, "-k4: out of range (1 to 3)"},
        RefusedCase{{"-g1", "x.sid"}, "-g1: unknown option (-? lists them)"},
        RefusedCase{{"-l", "x.sid"}, "-l: needs -n with a spacing of 1 or more"},
        RefusedCase{{"-n0,4", "-l", "x.sid"}, "-l: needs -n with a spacing of 1 or more"},
        RefusedCase{{"a.sid", "b.sid"}, "b.sid: a second SID file name (one tune at a time)"}),
    // The refused argument's letters and digits name the case.
    [](const testing::TestParamInfo<RefusedCase>& info) {
      std::string name = "Case" + std::to_string(info.index) + "_";
      for (const std::string_view a : info.param.args) {
        if (a == "x.sid") continue;
        for (const char c : a) {
          if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += c;
          }
        }
        break;
      }
      return name;
    });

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
