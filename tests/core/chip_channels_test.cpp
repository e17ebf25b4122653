// SPDX-License-Identifier: MIT
// The tables of two and three SID chips in one module or song: every channel of every row
// against the note that the row walk finds in that chip's own table.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "convert/a2t_writer.h"
#include "convert/figures.h"
#include "convert/note_rule.h"
#include "convert/note_table.h"
#include "convert/sng_writer.h"
#include "table_fixture.h"

namespace tovarel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::VoiceCell;

constexpr std::uint8_t kSpeed = 3;
constexpr std::uint8_t kSkip = 1;

// Chip c's table: `lines` lines on which each voice now and then starts a note, differently
// for every chip and voice, with noise (bit 7) and held gates in between.
void ChipTable(int chip, int lines, DumpStore& store) {
  static const char* const kNotes[] = {"C-4", "D#3", "G-5", "A-2", "F#6", "B-1", "E-7"};
  std::vector<std::string> table;
  for (int i = 0; i < lines; ++i) {
    std::array<VoiceCell, 3> voices;
    for (int v = 0; v < 3; ++v) {
      const int k = i * 5 + chip * 11 + v * 3;
      if (k % 4 == 0) {
        voices[static_cast<std::size_t>(v)] = {kNotes[k % 7],
                                               (i / 3 + chip + v) % 3 == 0 ? "81" : "41"};
      } else if (k % 4 == 1) {
        voices[static_cast<std::size_t>(v)] = {"...", "40"};
      }
    }
    table.push_back(testing::TableLine(voices));
  }
  testing::LoadLines(table, store);
}

struct Tables {
  DumpStore chip[3];
  Tables() {
    // Chip 2's table is the longest: the walk goes on to its end.
    ChipTable(0, 400, chip[0]);
    ChipTable(1, 430, chip[1]);
    ChipTable(2, 380, chip[2]);
  }
  std::vector<const DumpStore*> First(int n) const {
    std::vector<const DumpStore*> v;
    for (int i = 0; i < n; ++i) v.push_back(&chip[i]);
    return v;
  }
  // The note of channel (chip * 3 + voice) in the row with first line f.
  std::uint8_t Note(int chip, int voice, std::uint32_t f) const {
    return FindVoiceNote(this->chip[chip], static_cast<std::uint16_t>(f), voice, kSpeed);
  }
};

constexpr std::uint32_t kRowsOfLongest = (430 + 2 - kSkip - 2 + kSpeed - 1) / kSpeed;  // 144

TEST(ChipChannels, A2tHasEachChipsVoicesInItsThreeChannels) {
  const Tables t;
  CrcTableType crc;
  BuildCrcTable(crc);
  for (int chips = 2; chips <= 3; ++chips) {
    SCOPED_TRACE(std::to_string(chips) + " chips");
    MemoryStream out;
    a2t::WriteA2tModule(out, t.First(chips), {kSpeed, kSkip}, crc);
    const Bytes& m = out.bytes();
    ASSERT_EQ(m.size(), 176u + 64u * 2304u);
    std::uint32_t notesSeen = 0;
    for (std::uint32_t k = 0; k < kRowsOfLongest; ++k) {
      const std::uint32_t f = 2 + kSkip + k * kSpeed;
      const std::size_t row = 176 + k / 64 * 2304 + k % 64 * 36;
      for (int c = 0; c < 9; ++c) {
        const int chip = c / 3;
        std::uint8_t expected = 127;  // a channel with no chip
        if (chip < chips) {
          const std::uint8_t note = t.Note(chip, c % 3, f);
          expected = note == 127 ? 0 : static_cast<std::uint8_t>(note - 11);
          notesSeen += note != 127;
        }
        ASSERT_EQ(m[row + 4 * static_cast<std::size_t>(c)], expected)
            << "row " << k << " channel " << c;
      }
    }
    EXPECT_GT(notesSeen, 100u);  // the tables give notes in every chip's channels
    // The row after the walk's last is empty in every channel.
    const std::size_t after = 176 + kRowsOfLongest / 64 * 2304 + kRowsOfLongest % 64 * 36;
    for (int c = 0; c < 9; ++c) EXPECT_EQ(m[after + 4 * static_cast<std::size_t>(c)], 0) << c;
  }
}

TEST(ChipChannels, A2tSpelledOut) {
  // Row 0 of the 3-chip module: line 3 of each table (LineSkip 1).
  const Tables t;
  CrcTableType crc;
  BuildCrcTable(crc);
  MemoryStream out;
  a2t::WriteA2tModule(out, t.First(3), {kSpeed, kSkip}, crc);
  const Bytes& m = out.bytes();
  std::array<std::uint8_t, 9> row0{};
  for (std::size_t c = 0; c < 9; ++c) row0[c] = m[176 + 4 * c];
  // The row's first line is table line 1, where k = 5 + 11 * chip + 3 * voice; only k % 4 == 0
  // sets the gate: chip 1 voice 2 (k = 8, D#3 = 39) and chip 2 voice 1 (k = 16, G-5 = 67).
  EXPECT_EQ(row0, (std::array<std::uint8_t, 9>{0, 28, 0, 56, 0, 0, 0, 0, 0}));
}

TEST(ChipChannels, SngDropsChipThreesThirdVoiceAndCountsItsNotes) {
  const Tables t;
  for (int chips = 2; chips <= 3; ++chips) {
    SCOPED_TRACE(std::to_string(chips) + " chips");
    MemoryStream out;
    const std::uint32_t dropped = sng::WriteSngSong(out, t.First(chips), {kSpeed, kSkip});
    const Bytes& s = out.bytes();
    const std::uint32_t patterns = (kRowsOfLongest + 31) / 32;
    ASSERT_EQ(s.size(), 12u + 1032u * patterns);
    std::uint32_t lost = 0;
    for (std::uint32_t k = 0; k < kRowsOfLongest; ++k) {
      const std::uint32_t f = 2 + kSkip + k * kSpeed;
      const std::size_t pattern = 8 + k / 32 * 1032 + 8;
      for (int c = 0; c < 8; ++c) {
        const std::uint8_t expected = c / 3 < chips ? t.Note(c / 3, c % 3, f) : 127;
        ASSERT_EQ(s[pattern + 128 * static_cast<std::size_t>(c) + k % 32 * 4], expected)
            << "row " << k << " channel " << c;
      }
      if (chips == 3) lost += t.Note(2, 2, f) != 127;
    }
    EXPECT_EQ(dropped, lost);
    if (chips == 3) {
      EXPECT_GT(lost, 10u);
    }
  }
}

TEST(ChipChannels, GridAndFiguresCountEveryVoiceOfEveryChip) {
  const Tables t;
  const NoteTable all(t.First(3));
  ASSERT_EQ(all.Voices(), 9);
  std::uint32_t sum = 0;
  for (int chip = 0; chip < 3; ++chip) {
    const NoteTable one(t.chip[chip]);
    sum += one.Total();
    for (int v = 0; v < 3; ++v) {
      EXPECT_EQ(all.Total(chip * 3 + v), one.Total(v)) << "chip " << chip + 1 << " voice " << v;
      EXPECT_EQ(all.Caught(kSpeed, kSkip, chip * 3 + v), one.Caught(kSpeed, kSkip, v));
    }
  }
  EXPECT_EQ(all.Total(), sum);
  EXPECT_EQ(all.Caught(kSpeed, kSkip), [&] {
    std::uint32_t caught = 0;
    for (int chip = 0; chip < 3; ++chip) caught += NoteTable(t.chip[chip]).Caught(kSpeed, kSkip);
    return caught;
  }());

  // An SNG song has no channel for the ninth voice: no notes written, every note lost for want of a
  // channel.
  const ConversionFigures a2t = CountFigures(t.First(3), {kSpeed, kSkip}, OutputFormat::kA2t);
  const ConversionFigures sng = CountFigures(t.First(3), {kSpeed, kSkip}, OutputFormat::kSng);
  ASSERT_EQ(sng.voiceCount, 9);
  EXPECT_EQ(sng.rows, kRowsOfLongest);
  EXPECT_GT(a2t.voices[8].written, 0u);
  EXPECT_EQ(sng.voices[8].written, 0u);
  EXPECT_EQ(sng.voices[8].noChannel, sng.voices[8].notes);
  EXPECT_GT(sng.voices[8].notes, 0u);
  EXPECT_EQ(sng.voices[7].written, a2t.voices[7].written);
  EXPECT_EQ(sng.all.written + a2t.voices[8].written, a2t.all.written);
}

}  // namespace
}  // namespace tovarel
