// SPDX-License-Identifier: MIT
// tovarel-convert's command line as a table: every option, its values, repeats, and the
// usage errors, each with the one line that it says.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tovarel::cli {
namespace {

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  void (*check)(const ConvertOptions&);
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.name << " (tovarel-convert";
  for (const std::string& arg : c.args) *os << ' ' << arg;
  *os << ')';
}

class OptionTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTable, Parses) {
  const CommandLine c = ParseCommandLine(GetParam().args);
  ASSERT_EQ(c.action, Action::kConvert) << c.error;
  EXPECT_EQ(c.error, "");
  GetParam().check(c.options);
}

using F = OutputFormat;

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionTable,
    ::testing::Values(
        OptionCase{"Defaults",
                   {"in.txt", "out.a2t"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.files, (std::vector<std::string>{"in.txt", "out.a2t"}));
                     EXPECT_EQ(o.format, F::kA2t);
                     EXPECT_FALSE(o.speed || o.skip || o.song || o.length || o.model);
                     EXPECT_FALSE(o.speedAuto || o.skipAuto || o.lengthAuto || o.allSongs ||
                                  o.gateOns || o.songLengths || o.outputDir);
                     EXPECT_EQ(o.report, ReportFormat::kNone);
                     EXPECT_EQ(o.FixedSpeed(), std::nullopt);
                     EXPECT_EQ(o.FixedSkip(), std::nullopt);
                     EXPECT_EQ(o.TuneOnlyGiven(), std::nullopt);
                   }},
        OptionCase{"FormatFromExtensionAnyCase",
                   {"in.txt", "OUT.SNG"},
                   [](const ConvertOptions& o) { EXPECT_EQ(o.format, F::kSng); }},
        OptionCase{"FormatGivenBeatsExtension",
                   {"--format", "SNG", "in.txt", "out.a2t"},
                   [](const ConvertOptions& o) { EXPECT_EQ(o.format, F::kSng); }},
        OptionCase{"ValuesAfterEquals",
                   {"--format=a2t", "--speed=3", "--skip=255", "in.txt", "-"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.format, F::kA2t);
                     EXPECT_EQ(o.FixedSpeed(), 3);
                     EXPECT_EQ(o.FixedSkip(), 255);
                   }},
        OptionCase{"SpeedAloneKeepsSkip0",
                   {"--speed", "15", "in.txt", "o.sng"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.FixedSpeed(), 15);
                     EXPECT_EQ(o.FixedSkip(), 0);
                   }},
        OptionCase{"SkipAloneKeepsSpeed6",
                   {"--skip", "0", "in.txt", "o.sng"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.FixedSpeed(), 6);
                     EXPECT_EQ(o.FixedSkip(), 0);
                   }},
        OptionCase{"SpeedAutoChoosesBoth",
                   {"--speed", "AUTO", "in.txt", "o.sng"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.FixedSpeed(), std::nullopt);
                     EXPECT_EQ(o.FixedSkip(), std::nullopt);
                   }},
        OptionCase{"SkipAutoWithSpeed",
                   {"--skip", "auto", "--speed", "8", "in.txt", "o.sng"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.FixedSpeed(), 8);
                     EXPECT_EQ(o.FixedSkip(), std::nullopt);
                   }},
        OptionCase{
            "LastOfARepeatWins",
            {"--speed",  "3",    "--speed",  "auto", "--skip",        "2",        "--skip", "5",
             "--format", "a2t",  "--format", "sng",  "--song",        "2",        "--song", "7",
             "--length", "auto", "--length", "30",   "--report=json", "--report", "in.sid", "o.x"},
            [](const ConvertOptions& o) {
              EXPECT_TRUE(o.speedAuto);
              EXPECT_FALSE(o.speed);
              EXPECT_EQ(o.skip, 5);
              EXPECT_EQ(o.format, F::kSng);
              EXPECT_EQ(o.song, 7);
              EXPECT_EQ(o.length, 30);
              EXPECT_FALSE(o.lengthAuto);
              EXPECT_EQ(o.report, ReportFormat::kText);
            }},
        OptionCase{"TuneOptions",
                   {"--song", "256", "--length", "900", "--gate-ons", "--model", "Realtime",
                    "--songlengths", "S.md5", "t.sid", "o.a2t"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.song, 256);
                     EXPECT_EQ(o.length, 900);
                     EXPECT_TRUE(o.gateOns);
                     EXPECT_EQ(o.model, DumpModel::kRealTime);
                     EXPECT_EQ(o.songLengths, "S.md5");
                     EXPECT_EQ(o.TuneOnlyGiven(), "--song");
                   }},
        OptionCase{"Models",
                   {"--model", "frame", "t.sid", "o.a2t"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.model, DumpModel::kFrame);
                     EXPECT_EQ(o.TuneOnlyGiven(), "--model");
                   }},
        OptionCase{"Chips",
                   {"--chips=2", "t.sid", "o.a2t"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.chips, 2);
                     EXPECT_EQ(o.TuneOnlyGiven(), "--chips");
                   }},
        OptionCase{"JobsJoined",
                   {"-j3", "-o", "d", "t.sid"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.Jobs(), 3);
                     EXPECT_EQ(o.TuneOnlyGiven(), std::nullopt);
                   }},
        OptionCase{"JobsLong",
                   {"--jobs", "1", "-o", "d", "t.sid"},
                   [](const ConvertOptions& o) { EXPECT_EQ(o.Jobs(), 1); }},
        OptionCase{"JobsFromTheCores",
                   {"-o", "d", "t.sid"},
                   [](const ConvertOptions& o) {
                     ConvertOptions withCores = o;
                     withCores.environment.cores = 200;
                     EXPECT_EQ(withCores.Jobs(), 64);
                     withCores.environment.cores = 0;
                     EXPECT_EQ(withCores.Jobs(), 1);
                   }},
        OptionCase{"LengthAuto",
                   {"--length", "auto", "t.sid", "o.a2t"},
                   [](const ConvertOptions& o) {
                     EXPECT_TRUE(o.lengthAuto);
                     EXPECT_EQ(o.TuneOnlyGiven(), "--length");
                   }},
        OptionCase{"ReportJson",
                   {"--report=JSON", "t.txt", "o.a2t"},
                   [](const ConvertOptions& o) { EXPECT_EQ(o.report, ReportFormat::kJson); }},
        OptionCase{"ReportText",
                   {"--report=text", "t.txt", "o.a2t"},
                   [](const ConvertOptions& o) { EXPECT_EQ(o.report, ReportFormat::kText); }},
        OptionCase{"OutputDirWithoutFormatWritesA2t",
                   {"-o", "out", "a.sid", "b.txt"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.outputDir, "out");
                     EXPECT_EQ(o.format, F::kA2t);
                     EXPECT_EQ(o.files, (std::vector<std::string>{"a.sid", "b.txt"}));
                   }},
        OptionCase{"OutputDirForms",
                   {"-oout", "--all-songs", "--format", "sng", "a.sid"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.outputDir, "out");
                     EXPECT_TRUE(o.allSongs);
                     EXPECT_EQ(o.format, F::kSng);
                   }},
        OptionCase{"Split",
                   {"--split", "t.sid", "o.a2t"},
                   [](const ConvertOptions& o) { EXPECT_TRUE(o.split); }},
        OptionCase{"OutputDirLong",
                   {"--output-dir=out", "a.txt"},
                   [](const ConvertOptions& o) { EXPECT_EQ(o.outputDir, "out"); }},
        OptionCase{"DashIsAFileAndDoubleDashEndsOptions",
                   {"--format", "sng", "-", "--", "--speed"},
                   [](const ConvertOptions& o) {
                     EXPECT_EQ(o.files, (std::vector<std::string>{"-", "--speed"}));
                     EXPECT_FALSE(o.speed);
                   }}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

struct ActionCase {
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::string error;  // the whole line, for kError
};

void PrintTo(const ActionCase& c, std::ostream* os) {
  *os << c.name << " (tovarel-convert";
  for (const std::string& arg : c.args) *os << ' ' << arg;
  *os << ')';
}

class ActionTable : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ActionTable, Says) {
  const CommandLine c = ParseCommandLine(GetParam().args);
  EXPECT_EQ(c.action, GetParam().action);
  EXPECT_EQ(c.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActionTable,
    ::testing::Values(
        ActionCase{"UnknownOptionBeatsHelp",
                   {"--help", "--bogus-later=1"},
                   Action::kError,
                   "--bogus-later: unknown option"},
        ActionCase{"HelpAlone", {"-h"}, Action::kHelp, ""},
        ActionCase{"HelpBeatsMissingFiles", {"in.txt", "--help"}, Action::kHelp, ""},
        ActionCase{"Version", {"--version"}, Action::kVersion, ""},
        ActionCase{"NoArguments", {}, Action::kError, "expects a TABLE (or TUNE) and an OUTPUT"},
        ActionCase{
            "OneFile", {"in.txt"}, Action::kError, "expects a TABLE (or TUNE) and an OUTPUT"},
        ActionCase{"ThreeFiles",
                   {"a", "b.sng", "c"},
                   Action::kError,
                   "expects a TABLE (or TUNE) and an OUTPUT"},
        ActionCase{"SpeedZero",
                   {"--speed", "0", "a", "b.sng"},
                   Action::kError,
                   "--speed 0: out of range (1..15)"},
        ActionCase{"JobsZero", {"-j0", "a", "b.sng"}, Action::kError, "-j 0: out of range (1..64)"},
        ActionCase{
            "JobsWord", {"--jobs=all", "a", "b.sng"}, Action::kError, "--jobs all: not a number"},
        ActionCase{"ChipsFour",
                   {"--chips", "4", "a", "b.sng"},
                   Action::kError,
                   "--chips 4: out of range (1..3)"},
        ActionCase{"Speed16",
                   {"--speed=16", "a", "b.sng"},
                   Action::kError,
                   "--speed 16: out of range (1..15)"},
        ActionCase{"SpeedNotANumber",
                   {"--speed", "6x", "a", "b.sng"},
                   Action::kError,
                   "--speed 6x: not a number"},
        ActionCase{"SpeedHuge",
                   {"--speed", "99999999999", "a", "b.sng"},
                   Action::kError,
                   "--speed 99999999999: out of range (1..15)"},
        ActionCase{
            "SpeedEmpty", {"--speed=", "a", "b.sng"}, Action::kError, "--speed \"\": not a number"},
        ActionCase{"SkipNegative",
                   {"--skip", "-1", "a", "b.sng"},
                   Action::kError,
                   "--skip -1: out of range (0..255)"},
        ActionCase{"Skip256",
                   {"--skip", "256", "a", "b.sng"},
                   Action::kError,
                   "--skip 256: out of range (0..255)"},
        ActionCase{"SongZero",
                   {"--song", "0", "a", "b.sng"},
                   Action::kError,
                   "--song 0: out of range (1..256)"},
        ActionCase{"Length901",
                   {"--length", "901", "a", "b.sng"},
                   Action::kError,
                   "--length 901: out of range (1..900)"},
        ActionCase{"UnknownFormat",
                   {"--format", "mod", "a", "b"},
                   Action::kError,
                   "--format mod: unknown format (a2t or sng)"},
        ActionCase{"UnknownReport",
                   {"--report=xml", "a", "b.sng"},
                   Action::kError,
                   "--report=xml: unknown report format (text or json)"},
        ActionCase{"UnknownModel",
                   {"--model", "ntsc", "a", "b.sng"},
                   Action::kError,
                   "--model ntsc: unknown model (auto, frame or realtime)"},
        ActionCase{
            "UnknownOption", {"--bogus", "a", "b.sng"}, Action::kError, "--bogus: unknown option"},
        ActionCase{"UnknownOptionQuoted",
                   {"--bad\nname", "a", "b.sng"},
                   Action::kError,
                   "\"--bad\\nname\": unknown option"},
        ActionCase{"FlagWithValue",
                   {"--all-songs=1", "a", "b.sng"},
                   Action::kError,
                   "--all-songs takes no value"},
        ActionCase{
            "MissingValue", {"a", "b.sng", "--speed"}, Action::kError, "--speed needs a value"},
        ActionCase{"NoFormat",
                   {"a", "b.txt"},
                   Action::kError,
                   "cannot tell the format: use --format a2t|sng or an OUTPUT ending in .a2t or "
                   ".sng"},
        ActionCase{"EmptyOutput", {"a.txt", ""}, Action::kError, "OUTPUT is empty"},
        ActionCase{"EmptyInput", {"", "b.a2t"}, Action::kError, "INPUT is empty"},
        ActionCase{"EmptyOutputDir", {"-o", "", "a.txt"}, Action::kError, "-o is empty"},
        ActionCase{"EmptyOutputDirLong",
                   {"--output-dir=", "a.txt"},
                   Action::kError,
                   "--output-dir is empty"},
        ActionCase{"EmptyInputInBatch", {"-o", "d", "a.txt", ""}, Action::kError, "INPUT is empty"},
        ActionCase{"EmptySongLengths",
                   {"--songlengths=", "a.sid", "b.a2t"},
                   Action::kError,
                   "--songlengths is empty"},
        ActionCase{"ReportOnStandardOutput",
                   {"--report", "--format", "sng", "a", "-"},
                   Action::kError,
                   "--report writes to standard output, which OUTPUT - already uses"},
        ActionCase{"AllSongsWithoutDir",
                   {"--all-songs", "a.sid", "b.sng"},
                   Action::kError,
                   "--all-songs needs -o DIR"},
        ActionCase{"DirWithoutInputs",
                   {"-o", "d", "--format", "sng"},
                   Action::kError,
                   "-o DIR expects at least one INPUT"},
        ActionCase{"SplitSng",
                   {"--split", "a.txt", "b.sng"},
                   Action::kError,
                   "--split applies to A2T modules only"},
        ActionCase{"SplitToStandardOutput",
                   {"--split", "--format", "a2t", "a.txt", "-"},
                   Action::kError,
                   "--split writes files NAME-1, NAME-2, ...: not to standard output"},
        ActionCase{"SongAndAllSongs",
                   {"--song", "2", "--all-songs", "-o", "d", "a.sid"},
                   Action::kError,
                   "--song and --all-songs exclude each other"}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovarel::cli
