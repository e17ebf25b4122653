// SPDX-License-Identifier: MIT
// Instruments for an A2T module, made from the sounds the SID voices play, and the key-offs
// where a voice's gate closes.
//
// A module without instruments is silent in the tracker until the musician builds some. Here
// each note is given a first approximation of the SID sound it starts with: the voice's
// waveform (with the pulse width's class) and its ADSR at the line that gave the note. Notes
// with the same sound share one instrument.
//
//   const InstrumentPlan plan = PlanInstruments(chips, settings, {.instruments = true,
//                                                                 .noteOffs = true});
//   a2t::WriteA2tModule(out, chips, settings, crc, plan.Additions());
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "convert/a2t_writer.h"
#include "convert/conversion.h"
#include "convert/note_rule.h"
#include "table/line_store.h"

namespace tovarel {

// One instrument slot of block 0 of a version-4 module, 13 bytes: the operator registers
// as the tracker writes them to the chip (modulator first), then the channel's connection
// and feedback, panning and fine-tune.
namespace instrument_slot {
inline constexpr std::size_t kModCharacter = 0;  // 0x20: tremolo, vibrato, sustain, KSR, multiplier
inline constexpr std::size_t kCarCharacter = 1;
inline constexpr std::size_t kModLevel = 2;  // 0x40: key scaling, attenuation (0 = loudest)
inline constexpr std::size_t kCarLevel = 3;
inline constexpr std::size_t kModAttackDecay = 4;  // 0x60: attack rate high nibble, decay low
inline constexpr std::size_t kCarAttackDecay = 5;
inline constexpr std::size_t kModSustainRelease = 6;  // 0x80: sustain level high, release low
inline constexpr std::size_t kCarSustainRelease = 7;
inline constexpr std::size_t kModWaveform = 8;  // 0xE0
inline constexpr std::size_t kCarWaveform = 9;
inline constexpr std::size_t kConnection = 10;  // 0xC0: bit 0 connection, bits 1-3 feedback
inline constexpr std::size_t kPanning = 11;     // 0 = centre
inline constexpr std::size_t kFineTune = 12;    // signed, added to the frequency number
inline constexpr std::size_t kSize = 13;
inline constexpr std::size_t kSlots = 250;  // instruments 1..250
inline constexpr std::size_t kBlockSize = kSlots * kSize;
static_assert(kFineTune + 1 == kSize);
static_assert(kBlockSize == 3250);
}  // namespace instrument_slot

// The note byte the tracker takes as key-off: the channel's envelope goes into its release.
inline constexpr std::uint8_t kKeyOffNote = 255;

using InstrumentBytes = std::array<std::uint8_t, instrument_slot::kSize>;

// The waveform class of a voice's control byte, the pulse width deciding between the two
// pulse classes.
enum class WaveClass : std::uint8_t { kTriangle, kSawtooth, kPulseWide, kPulseNarrow, kNoise };

// What decides a voice's sound at a gate-on line.
struct VoiceSound {
  WaveClass wave = WaveClass::kPulseWide;
  std::uint8_t attackDecay = 0;     // the SID's $D405 + 7v: attack high nibble, decay low
  std::uint8_t sustainRelease = 0;  // $D406 + 7v: sustain level high nibble, release low
  bool operator==(const VoiceSound&) const = default;
};

// The class of a control byte's waveform bits with the voice's 12-bit pulse width. Noise
// wins over everything (it drowns the other waveforms on a real chip), then pulse, then
// sawtooth; a combined waveform sounds closest to its loudest part. (The note rule skips
// lines with the noise bit, so no note of today's rows starts with noise.)
WaveClass ClassifyWave(std::uint8_t control, std::uint16_t pulseWidth);

// The patch for a sound, with the multipliers doubled: the tracker plays a note byte one
// octave below the SID note whose name it shows.
InstrumentBytes MakeInstrument(const VoiceSound& sound);

// A short name for reports: "triangle", "sawtooth", "pulse", "narrow pulse", "noise".
std::string_view WaveClassName(WaveClass wave);

struct InstrumentOptions {
  bool instruments = false;
  bool noteOffs = false;
};

// What the writer adds to the notes: the instrument and key-off cells of every row, and
// the instrument block.
struct InstrumentPlan {
  InstrumentOptions options;
  // Instrument i + 1, in the order of first use, with the notes that start with it.
  struct Instrument {
    VoiceSound sound;
    std::uint32_t notes = 0;
  };
  std::vector<Instrument> instruments;
  // Per row and channel (voice v of chip c on channel 3 * c + v): the instrument (0 none)
  // and whether the row ends the voice's note.
  struct RowCells {
    std::array<std::uint8_t, kMaxChipVoices> instrument{};
    std::array<bool, kMaxChipVoices> keyOff{};
  };
  std::vector<RowCells> rows;
  std::uint32_t keyOffs = 0;
  std::vector<std::uint8_t> block;  // 3,250 bytes when instruments are made, else empty

  // The writer's hook for a table whose first row is row `firstRow` of the planned one (a
  // part of a long conversion); refers to this plan, which must outlive the write.
  a2t::A2tAdditions Additions(std::uint32_t firstRow = 0) const;
};

// Walks the rows as the writers do and plans the cells. More than 250 distinct sounds: the
// later ones take the earliest instrument of their waveform class.
InstrumentPlan PlanInstruments(const DumpStore& store, ConversionSettings settings,
                               InstrumentOptions options);
// The same over the tables of up to three SID chips, walked as the multi-chip writer walks
// them: one instrument list for all channels, so a sound that two chips play is one
// instrument. One table gives exactly the plan above.
InstrumentPlan PlanInstruments(ChipTables chips, ConversionSettings settings,
                               InstrumentOptions options);

}  // namespace tovarel
