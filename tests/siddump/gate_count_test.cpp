// SPDX-License-Identifier: MIT
// The gate-on counter on small table texts, and on a table our dump printed.
#include "gate_count.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "tiny_tune.h"

namespace siddump::test {
namespace {

const std::string kPreamble =
    "Load address: $1000 Init address: $1000 Play address: $100B\n"
    "Calling initroutine with subtune 0\n"
    "Calling playroutine for 50 frames, starting from frame 0\n"
    "Middle C frequency is $1168\n"
    "\n"
    "| Frame | Freq Note/Abs WF ADSR Pul | Freq Note/Abs WF ADSR Pul | Freq Note/Abs WF ADSR Pul "
    "| FCut RC Typ V |\n"
    "+-------+---------------------------+---------------------------+---------------------------"
    "+---------------+\n";

using Controls = std::array<std::string, 3>;

// A 109-character table line whose only printed fields are the three control bytes.
std::string Line(int frame, const Controls& c) {
  std::string frame_column = std::to_string(frame);
  frame_column.insert(0, 5 - frame_column.size(), ' ');
  std::string line = "| " + frame_column + " | ";
  for (const std::string& control : c) line += "....  ... ..  " + control + " .... ... | ";
  return line + ".... .. ... . |";
}

std::string Table(const std::vector<Controls>& frames) {
  std::string table = kPreamble;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    table += Line(static_cast<int>(i), frames[i]) + "\n";
  }
  return table;
}

struct Case {
  std::string name;
  std::vector<Controls> frames;
  std::array<int, 3> want;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CountCase : public testing::TestWithParam<Case> {};

TEST_P(CountCase, PerVoice) {
  const Case& c = GetParam();
  ASSERT_EQ(Line(0, c.frames.front()).size(), 109u);
  std::string error;
  const auto got = CountGateOns(Table(c.frames), &error);
  ASSERT_TRUE(got) << error;
  EXPECT_EQ(got->voice, c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, CountCase,
    testing::Values(
        // The state before the first line is all zero, so a first line with the gate on counts.
        Case{"FirstLineCounts", {{"41", "40", "08"}}, {1, 0, 0}},
        // Dots repeat the byte of the line before: a held gate is one gate-on.
        Case{"DotsHoldTheGate",
             {{"41", "41", "41"}, {"..", "..", ".."}, {"..", "..", ".."}},
             {1, 1, 1}},
        Case{"OffThenOnAgain",
             {{"41", "11", "81"}, {"40", "10", "80"}, {"41", "..", "81"}, {"..", "11", "80"}},
             {2, 2, 2}},
        // A waveform below $10 counts as a gate that is off, whatever its gate bit.
        Case{"NoWaveformIsOff",
             {{"01", "41", "09"}, {"41", "09", "49"}, {"..", "41", "08"}},
             {1, 2, 1}},
        // A new waveform with the gate held, or the gate going off, is no gate-on.
        Case{"WaveformChangeWithGateHeld",
             {{"41", "21", "81"}, {"21", "20", "80"}, {"11", "..", ".."}},
             {1, 1, 1}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(CountGateOns, SkipsSeparatorsAndReadsCycleColumns) {
  std::string table = kPreamble;
  table += Line(0, {"41", "00", "00"}) + "\n";
  table +=
      "+-------+---------------------------+---------------------------+-----------------------"
      "----+---------------+\n";
  table += Line(1, {"40", "00", "00"}) + " 1259 14 16 |\n";
  table +=
      "+=======+===========================+===========================+======================="
      "====+===============+\n";
  table += Line(2, {"41", "00", "00"});  // no LF after the last line
  std::string error;
  const auto got = CountGateOns(table, &error);
  ASSERT_TRUE(got) << error;
  EXPECT_EQ(got->voice, (std::array<int, 3>{2, 0, 0}));
}

TEST(CountGateOns, RefusesWhatIsNoTable) {
  struct Bad {
    std::string text;
    std::string error;
  };
  const std::vector<Bad> bad = {
      {"Load address: $1000\n", "line 1: no heading lines"},
      {kPreamble + Line(0, {"41", "41", "41"}).substr(0, 100) + "\n", "line 8: not a table line"},
      {kPreamble + Line(0, {"41", "4.", "41"}) + "\n",
       "line 8: control byte of voice 2 is not hex"},
      {kPreamble + Line(0, {"41", "41", "41"}) + "\nWarning: text\n", "line 9: not a table line"},
  };
  for (const Bad& b : bad) {
    std::string error;
    EXPECT_FALSE(CountGateOns(b.text, &error)) << b.text;
    EXPECT_EQ(error, b.error);
  }
}

// A tune that turns voice 1's gate over on every play call and sets voice 2's once in init:
// the table holds 25 gate-ons of voice 1 in 50 frames and one of voice 2, whose control byte
// is dotted after the first line.
TEST(CountGateOns, TableOfOurDump) {
  const Bytes code = {
      0xA9, 0x40, 0x8D, 0x04, 0xD4,  // $1000 init: LDA #$40, STA $D404
      0xA9, 0x41, 0x8D, 0x0B, 0xD4,  //            LDA #$41, STA $D40B
      0x60,                          //            RTS
      0xAD, 0x04, 0xD4,              // $100B play: LDA $D404
      0x49, 0x01,                    //             EOR #$01
      0x8D, 0x04, 0xD4,              //             STA $D404
      0x60,                          //             RTS
  };
  const TempFile tune(MakePsid(0x1000, 0x1000, 0x100B, code));
  const DumpResult r = Dump({tune.path(), "-t1"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(Lines(r.out).size(), 57u);
  std::string error;
  const auto got = CountGateOns(r.out, &error);
  ASSERT_TRUE(got) << error;
  EXPECT_EQ(got->voice, (std::array<int, 3>{25, 1, 0}));
  EXPECT_EQ(got->Total(), 26);
}

}  // namespace
}  // namespace siddump::test
