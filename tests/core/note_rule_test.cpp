// SPDX-License-Identifier: MIT
#include "convert/note_rule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "table_fixture.h"

namespace tovarel {
namespace {

using testing::LoadLines;
using testing::TableLine;
using testing::Voice0Line;
using testing::VoiceCell;

TEST(CharacterDecoders, HexDigitValue) {
  const std::string digits = "0123456789ABCDEFabcdef";
  const int values[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                        11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
  for (std::size_t i = 0; i < digits.size(); ++i) EXPECT_EQ(HexDigitValue(digits[i]), values[i]);
  for (char c : std::string(" .-gGzZ#\xFF")) EXPECT_EQ(HexDigitValue(c), 8) << int(c);
}

TEST(CharacterDecoders, NoteSemitone) {
  const std::string letters = "CDEFGABcdefgab";
  const int values[] = {0, 2, 4, 5, 7, 9, 11, 0, 2, 4, 5, 7, 9, 11};
  for (std::size_t i = 0; i < letters.size(); ++i) EXPECT_EQ(NoteSemitone(letters[i]), values[i]);
  for (char c : std::string("Hh.- 0#")) EXPECT_EQ(NoteSemitone(c), 127) << c;
}

// The worked example: LineSkip 0, Speed 3, DumpLineCount 14, voice 0's columns of lines 2..13.
TEST(FindVoiceNote, WorkedExample) {
  DumpStore store;
  LoadLines({Voice0Line("C-4", "41"), Voice0Line("D#4", "41"), Voice0Line("E-4", "40"),
             Voice0Line("F-4", "40"), Voice0Line("G-4", "41"), Voice0Line("A-4", "41"),
             Voice0Line("B-3", "81"), Voice0Line("F#5", "21"), Voice0Line("D-5", "41"),
             Voice0Line("...", "41"), Voice0Line("E-5", "41"), Voice0Line("F-5", "41")},
            store);
  ASSERT_EQ(store.DumpLineCount, 14);
  EXPECT_EQ(RowCount(store.DumpLineCount, 3, 0), 4u);

  std::vector<std::uint16_t> firstLines;
  std::vector<int> notes;
  std::vector<bool> last;
  WalkRows(store, 3, 0, [&](std::uint16_t f, const RowNotes& n, bool isLast) {
    firstLines.push_back(f);
    notes.push_back(n.voice[0]);
    last.push_back(isLast);
    EXPECT_EQ(n.voice[1], kNoNote);
    EXPECT_EQ(n.voice[2], kNoNote);
  });
  EXPECT_EQ(firstLines, (std::vector<std::uint16_t>{2, 5, 8, 11}));
  EXPECT_EQ(notes, (std::vector<int>{48, 127, 66, 127}));
  EXPECT_EQ(last, (std::vector<bool>{false, false, false, true}));
}

struct NoteCase {
  const char* name;
  std::vector<std::string> window;  // the row's lines, from its first
  int speed;
  int expected;
};

void PrintTo(const NoteCase& c, std::ostream* os) {
  *os << c.name << " (speed " << c.speed << ", note " << c.expected << ")";
}

class VoiceNoteCases : public ::testing::TestWithParam<NoteCase> {};

TEST_P(VoiceNoteCases, GivesTheEarliestCountingLinesNote) {
  const NoteCase& c = GetParam();
  DumpStore store;
  LoadLines(c.window, store);
  EXPECT_EQ(FindVoiceNote(store, 2, 0, static_cast<std::uint8_t>(c.speed)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VoiceNoteCases,
    ::testing::Values(
        NoteCase{"FirstLineGateClearHidesLaterNotes",
                 {Voice0Line("C-4", "40"), Voice0Line("D-4", "41")},
                 2,
                 127},
        NoteCase{"FirstLineNoiseSkippedForLaterLine",
                 {Voice0Line("C-4", "81"), Voice0Line("D-4", "41")},
                 2,
                 50},
        NoteCase{"FirstLineNoiseAndNoOtherCounts",
                 {Voice0Line("C-4", "81"), Voice0Line("D-4", "40")},
                 2,
                 127},
        NoteCase{"EarliestCountingLineWithoutLetterDecides",
                 {Voice0Line("...", "41"), Voice0Line("E-5", "41")},
                 2,
                 127},
        NoteCase{"SpeedOneNeedsTheLineItself", {Voice0Line("C-4", "41")}, 1, 48},
        NoteCase{"LowerCaseLetter", {Voice0Line("c-4", "41")}, 1, 48},
        NoteCase{"LetterHIsNoNote", {Voice0Line("H-4", "41")}, 1, 127},
        NoteCase{"BSharpIsOneOctaveAboveC", {Voice0Line("B#4", "41")}, 1, 60},
        NoteCase{"OnlyHashIsSharp", {Voice0Line("C+4", "41")}, 1, 48},
        NoteCase{"OctaveHexLowerCase", {Voice0Line("C-a", "41")}, 1, 120},
        NoteCase{"OctaveNotHexReadsAsEight", {Voice0Line("C- ", "41")}, 1, 96},
        NoteCase{"GOctaveAIsIndistinguishableFromNoNote", {Voice0Line("G-A", "41")}, 1, 127},
        NoteCase{"LargestValue", {Voice0Line("B#F", "41")}, 1, 192},
        NoteCase{"DotsInControlReadAsNoiseAndGateClear", {Voice0Line("C-4", "..")}, 1, 127},
        NoteCase{"GateOnlyBitZeroOfLowDigit", {Voice0Line("C-4", "13")}, 1, 48},
        NoteCase{"ShortLineReadsBlank", {"| short"}, 1, 127},
        NoteCase{"WindowPastTheTableNeverCounts", {Voice0Line("C-4", "81")}, 3, 127}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindVoiceNote, VoicesReadTheirOwnColumns) {
  DumpStore store;
  LoadLines({TableLine({VoiceCell{"C-1", "41"}, VoiceCell{"D-2", "11"}, VoiceCell{"E-3", "21"}})},
            store);
  EXPECT_EQ(FindVoiceNote(store, 2, 0, 1), 12);
  EXPECT_EQ(FindVoiceNote(store, 2, 1, 1), 26);
  EXPECT_EQ(FindVoiceNote(store, 2, 2, 1), 40);
}

TEST(RowWalk, RowCounts) {
  EXPECT_EQ(RowCount(2, 6, 0), 0u);
  EXPECT_EQ(RowCount(3, 15, 0), 1u);
  EXPECT_EQ(RowCount(13, 3, 0), 4u) << "the last window is lines 11, 12 and a blank 13";
  EXPECT_EQ(RowCount(14, 3, 0), 4u);
  EXPECT_EQ(RowCount(257, 1, 255), 0u);
  EXPECT_EQ(RowCount(258, 1, 255), 1u);
  EXPECT_EQ(RowCount(45001, 1, 0), 44999u);
}

}  // namespace
}  // namespace tovarel
