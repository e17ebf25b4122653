// SPDX-License-Identifier: MIT
// What a conversion keeps of a table, counted the way the writers write it.
//
// A note event is a line whose control byte the converter reads as a note start (gate bit
// set, noise bit clear). Each row writes at most one note per voice: that of the row's
// earliest note event, and only when the row's first line has the gate bit set. So every
// note event of a voice is exactly one of:
//   - written: it decides its row and its note column names a note the format can hold;
//   - lost: another event of its row decides, its row's first line has the gate bit clear,
//     or it lies before the first row;
//   - no name: it decides its row, but its note column holds no note name ("...");
//   - octave 0 (A2T only): it names a note of octave 0, for which A2T has no note byte;
//   - no channel (SNG only): it would be written, but its voice has no channel (an SNG song's
//     ninth voice).
// Gate-ons are counted apart, by the dump table's own rule: the control byte (the last one
// printed) goes to gate set and waveform bits set from gate clear or no waveform. A held
// note whose waveform changes is a note event again but no new gate-on.
//
// The tables of a tune's SID chips are counted as the writers place them: voice v of chip c is
// voice 3 * c + v. A voice that has no channel (an SNG song's ninth) writes nothing: its note
// events are lost, without a name or without a channel, by the same rows as any voice's.
//
//   ConversionFigures f = CountFigures(store, {6, 0}, OutputFormat::kA2t);
#pragma once

#include <array>
#include <cstdint>

#include "convert/conversion.h"
#include "convert/notes.h"
#include "dump/dump_store.h"

namespace tovarel {

struct VoiceFigures {
  std::uint32_t events = 0;   // note events in the table
  std::uint32_t gateOns = 0;  // gate-ons by the table's rule
  std::uint32_t notes = 0;    // notes written
  std::uint32_t lost = 0;     // events that no row writes
  std::uint32_t noName = 0;   // events that decide a row without a note name
  std::uint32_t octave0 = 0;  // A2T: events that decide a row with a note of octave 0

  // SNG: events that decide a row of a voice without a channel.
  std::uint32_t noChannel = 0;
  // A2T: notes written into patterns past the 64 that the module's header describes, which
  // the tracker does not play.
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
