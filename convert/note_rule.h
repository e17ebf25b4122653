// SPDX-License-Identifier: MIT
// Note extraction: the pattern rows of the dump table and each row's note per voice.
//
// Row k covers Speed lines from F = LineSkip + kHeadingLines + k * Speed (lines 0 and 1 are
// the table's headings). For each voice the note is that of the earliest gate-on line of the
// row, provided the row's first line has the gate bit set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "common/sid_chips.h"
#include "common/table_layout.h"
#include "table/line_store.h"

namespace tovarel {

inline constexpr std::uint8_t kNoNote = 127;
inline constexpr int kVoiceCount = 3;
inline constexpr std::size_t kVoiceColumnWidth = table_layout::kVoiceWidth;
// Positions (from 1, as CharAt counts them) within voice 0's block; voice v adds 28 * v.
constexpr std::size_t PosOf(std::size_t field) { return table_layout::VoiceField(0, field) + 1; }
inline constexpr std::size_t kNoteLetterPos = PosOf(table_layout::kNoteLetter);
inline constexpr std::size_t kSharpPos = PosOf(table_layout::kNoteSharp);
inline constexpr std::size_t kOctavePos = PosOf(table_layout::kNoteOctave);
// The control register: the waveform nibble (bit 3 = noise, bit 7 of the byte), then bit 0 =
// gate.
inline constexpr std::size_t kControlHighPos = PosOf(table_layout::kControl);
inline constexpr std::size_t kControlLowPos = kControlHighPos + 1;
inline constexpr std::size_t kFrequencyPos = PosOf(table_layout::kFrequency);
inline constexpr std::size_t kNoteOpenPos = PosOf(table_layout::kNoteOpen);
static_assert(kFrequencyPos == 11 && kNoteOpenPos == 16 && kNoteLetterPos == 17 &&
              kControlHighPos == 25);

// The value of a hexadecimal digit (either case); 8 for any other character.
std::uint8_t HexDigitValue(char c);
// C=0, D=2, E=4, F=5, G=7, A=9, B=11 (either case); 127 for any other character.
std::uint8_t NoteSemitone(char c);
// A hexadecimal digit of either case.
bool IsHexDigit(char c);
// The hex field of `digits` characters at `pos` of a line, when the line shows it (dots stand
// for "as on the last line that showed it"); `value` is left alone otherwise.
bool ReadHexField(const DumpStore& store, std::size_t line, std::size_t pos, int digits,
                  std::uint16_t& value);

// The table's gate-on rule, on a line whose control byte of a voice (block offset `d`) was
// `before` and is now `now` (`shown`: the line prints it): the gate opens on a waveform
// ($10 or more) after a closed gate or no waveform; or, where it closed and opened again
// within the frame (siddump -g), the line shows a note bare, without the parenthesis of a
// held one.
bool IsTableGateOn(const DumpStore& store, std::size_t line, std::size_t d, std::uint8_t before,
                   std::uint8_t now, bool shown);
// Whether the line shows the voice's note bare: a note after a reset.
bool ShowsNoteBare(const DumpStore& store, std::size_t line, std::size_t d);

// A note event of voice `voice` (0..2) on line `line`: the line counts as a note start, its
// control byte having the gate bit set and bit 7 (noise) clear. Whether its note column
// holds a note name plays no part.
bool IsNoteEvent(const DumpStore& store, std::size_t line, int voice);

// The note of voice `voice` (0..2) for the row whose first line is `firstLine`: semitone +
// 12 * octave, or kNoNote. Reads lines firstLine..firstLine+speed-1 under the store's
// reading rule.
std::uint8_t FindVoiceNote(const DumpStore& store, std::uint16_t firstLine, int voice,
                           std::uint8_t speed);

// The row walk shared by both writers: calls row(firstLine, notes, isLast) for every row
// in order, with notes[v] = FindVoiceNote(store, firstLine, v, speed).
struct RowNotes {
  std::uint8_t voice[kVoiceCount];
};
template <typename RowFn>
void WalkRows(const DumpStore& store, std::uint8_t speed, std::uint8_t lineSkip, RowFn&& row) {
  // 32-bit arithmetic: LineSkip + the headings + Speed never comes near the limit.
  for (std::uint32_t f = lineSkip + std::uint32_t{kHeadingLines}; f < store.DumpLineCount;
       f += speed) {
    RowNotes notes{};
    for (int v = 0; v < kVoiceCount; ++v) {
      notes.voice[v] = FindVoiceNote(store, static_cast<std::uint16_t>(f), v, speed);
    }
    row(static_cast<std::uint16_t>(f), notes, f + speed >= store.DumpLineCount);
  }
}

// The tables of a tune's SID chips, one per chip, chip 1 first (1 to kMaxSidChips).
using ChipTables = std::span<const DumpStore* const>;

// The walk over the tables of several chips: the same rows (first lines F) in every table,
// as long as the longest table has lines (a shorter one reads as blank past its end), and
// notes[3 * c + v] = FindVoiceNote(table of chip c, F, v, speed).
inline constexpr int kMaxChipVoices = kMaxSidChips * kVoiceCount;
struct ChipRowNotes {
  std::uint8_t voice[kMaxChipVoices];
};
template <typename RowFn>
void WalkChipRows(ChipTables chips, std::uint8_t speed, std::uint8_t lineSkip, RowFn&& row) {
  std::uint32_t count = 0;
  for (const DumpStore* table : chips) count = std::max<std::uint32_t>(count, table->DumpLineCount);
  for (std::uint32_t f = lineSkip + std::uint32_t{kHeadingLines}; f < count; f += speed) {
    ChipRowNotes notes{};
    std::fill(std::begin(notes.voice), std::end(notes.voice), kNoNote);
    for (std::size_t c = 0; c < chips.size(); ++c) {
      for (int v = 0; v < kVoiceCount; ++v) {
        notes.voice[c * kVoiceCount + static_cast<std::size_t>(v)] =
            FindVoiceNote(*chips[c], static_cast<std::uint16_t>(f), v, speed);
      }
    }
    row(static_cast<std::uint16_t>(f), notes, f + speed >= count);
  }
}

// Number of rows the walk yields (the instrument plan sizes its rows by it).
std::uint32_t RowCount(std::uint16_t dumpLineCount, std::uint8_t speed, std::uint8_t lineSkip);

}  // namespace tovarel
