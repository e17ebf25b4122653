// SPDX-License-Identifier: MIT
// What a conversion keeps of a table's notes, counted the way the writers write them.
//
// A note is a gate-on of pitched sound by the table's reset rule (convert/note_table.h); a
// gate-on on noise alone is a drum hit. Each row writes at most one note per voice: that of
// the row's earliest line whose control byte has the gate bit set and the noise bit clear,
// and only when the row's first line has the gate bit set. Every note of a voice is exactly
// one of:
//   - written: its line decides its row, and its note column names a note the format holds;
//   - lost between row starts: another line of its row decides, its row's first line has the
//     gate bit clear, or it lies before the first row;
//   - no name: it decides its row, but its note column holds no note name ("...");
//   - octave 0 (A2T only): it names a note of octave 0, for which A2T has no note byte;
//   - noise: its waveform mixes noise into another, and the note rule skips such lines;
//   - no channel: its voice has no channel in the format (an SNG song's ninth).
// So notes = written + lost + no name + octave 0 + noise + no channel. A row whose deciding
// line is a waveform or pulse step with the gate held (no gate-on) writes that line's note as
// well: a step, counted apart. The note cells of the written file are written + steps.
//
// The tables of a tune's SID chips are counted as the writers place them: voice v of chip c is
// voice 3 * c + v.
//
//   ConversionFigures f = CountFigures(store, {6, 0}, OutputFormat::kA2t);
#pragma once

#include <array>
#include <cstdint>

#include "convert/conversion.h"
#include "convert/note_rule.h"
#include "table/line_store.h"

namespace tovarel {

struct VoiceFigures {
  std::uint32_t notes = 0;      // notes in the table
  std::uint32_t drumHits = 0;   // gate-ons on noise alone
  std::uint32_t written = 0;    // notes written
  std::uint32_t lost = 0;       // notes lost between row starts
  std::uint32_t noName = 0;     // notes that decide a row without a note name
  std::uint32_t octave0 = 0;    // A2T: notes that decide a row with a note of octave 0
  std::uint32_t noise = 0;      // notes on noise mixed into another waveform
  std::uint32_t noChannel = 0;  // notes of a voice without a channel
  std::uint32_t steps = 0;      // rows written from a waveform or pulse step, not a note
  // A2T: notes written into patterns past the 64 that the module's header describes, which
  // the tracker does not play (steps not counted).
  std::uint32_t beyondHeader = 0;
};

struct ConversionFigures {
  int voiceCount = kVoiceCount;  // of `voices`: 3 per chip
  std::array<VoiceFigures, kMaxChipVoices> voices;
  VoiceFigures all;
  std::uint32_t rows = 0;
  std::uint32_t patterns = 0;      // in the file, A2T filler patterns included
  std::uint32_t beyondHeader = 0;  // A2T: patterns past the 64 that the header describes
};

ConversionFigures CountFigures(const DumpStore& store, ConversionSettings settings,
                               OutputFormat format);
// The tables of up to three chips, chip 1 first.
ConversionFigures CountFigures(ChipTables chips, ConversionSettings settings, OutputFormat format);

}  // namespace tovarel
