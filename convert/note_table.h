// SPDX-License-Identifier: MIT
// The notes of a loaded table and how many of them a grid of pattern rows keeps, for choosing
// the grid.
//
// A note is a gate-on of pitched sound, found by the table's own reset rule: the control byte
// is shown, its gate bit is set and its waveform bits are not all clear, and on the previous
// line the gate was clear or the waveform bits were, or the line shows its note bare (the
// dump program resets a voice's note only at a gate-on, so a bare note is one even where the
// gate closed and opened again within the frame, siddump -g). A gate-on whose waveform is
// noise alone ($8x) is a drum hit, not a note. A waveform or pulse step with the gate held
// starts nothing: the note rule may still write its line, but no note is lost by it.
//
// A row writes a voice's note when its first line has the gate bit set, from the earliest
// line of the row whose control byte has the gate bit set and the noise bit clear. So a note
// is kept when its line is the first line of a row, or when the row's first line lies a few
// lines before it on a gated line that does not count (a drum hit whose gate closes before the
// note) with no counting line between. A gate-on with noise mixed into another waveform is a
// note that no row writes.
//
//   NoteTable gates(store);
//   GridChoice g = ChooseGrid(gates, std::nullopt, std::nullopt);  // both chosen
//
// The tables of a tune's SID chips count together: voice v of chip c is voice 3 * c + v, so
// one grid serves every chip's channels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/conversion.h"
#include "convert/note_rule.h"
#include "table/line_store.h"

namespace tovarel {

// What a line starts for one voice, by the table's reset rule.
enum class GateOnKind : std::uint8_t { kNone, kNote, kDrumHit };
// The kind of every store line for `voice` (0..2): element i is store line i.
std::vector<GateOnKind> VoiceGateOns(const DumpStore& store, int voice);

// A changed note (shown in parentheses, no gate-on) that holds for at least this many lines
// before the voice's next change or gate-on: a new note reached without a new gate.
inline constexpr std::uint32_t kHeldChangeLines = 4;

class NoteTable {
 public:
  explicit NoteTable(const DumpStore& store);
  // The tables of up to three chips, chip 1 first.
  explicit NoteTable(ChipTables chips);

  // Voices counted: 3 per chip.
  int Voices() const { return voices_; }
  // Notes in the table, of all voices or of one.
  std::uint32_t Total() const { return total_; }
  std::uint32_t Total(int voice) const { return perVoice_[static_cast<std::size_t>(voice)]; }
  std::uint32_t DrumHits(int voice) const { return drumHits_[static_cast<std::size_t>(voice)]; }
  // New notes reached without a gate-on that hold for kHeldChangeLines lines or more.
  std::uint32_t HeldChanges(int voice) const {
    return heldChanges_[static_cast<std::size_t>(voice)];
  }
  // Notes of `voice` (or of all voices, voice -1) that the rows of this grid write.
  std::uint32_t Caught(std::uint8_t speed, std::uint8_t lineSkip, int voice = -1) const;

  // The notes in line order. Bit o of `starts` is set when a row whose first line lies o lines
  // before the note writes it (bit 0: a row starting on the note's own line); 0 for a note
  // that no row writes. Notes are few (a few percent of the lines), so the chooser works on
  // this list instead of the whole table.
  struct Note {
    std::uint16_t line;
    std::uint8_t voice;
    std::uint16_t starts;
  };
  const std::vector<Note>& Notes() const { return notes_; }

 private:
  std::vector<Note> notes_;
  std::array<std::uint32_t, kMaxChipVoices> perVoice_{}, drumHits_{}, heldChanges_{};
  std::uint32_t total_ = 0;
  int voices_ = kVoiceCount;
};

// At least this share of the notes, in percent, makes a speed good enough.
inline constexpr std::uint32_t kGridTargetPercent = 95;

struct GridChoice {
  std::uint8_t speed = kDefaultSpeed;
  std::uint8_t skip = 0;
  std::uint32_t caught = 0;  // notes that the grid's rows write
  std::uint32_t total = 0;   // notes in the table
};

// Chooses what is not given. Speed: the largest (1..15) whose best skip keeps at least 95 %
// of the notes (speed 1 when none does); skip: the one that keeps the most for the speed, the
// smallest of equals. A table without notes keeps the given values, else speed 6, skip 0.
GridChoice ChooseGrid(const NoteTable& gates, std::optional<std::uint8_t> speed,
                      std::optional<std::uint8_t> skip);

// Voices that reach far more new notes without a gate-on than they have gate-ons: where their
// gates close and open again within one frame, the per-frame table cannot show it.
struct HiddenGates {
  std::uint32_t voices = 0;       // bit v: voice v
  std::uint32_t heldChanges = 0;  // of those voices
  std::uint32_t gateOns = 0;      // of those voices: notes and drum hits
};
// At least this many held changes per gate-on, and at least kHiddenGatesMinimum of them.
inline constexpr std::uint32_t kHiddenGatesRatio = 10;
inline constexpr std::uint32_t kHiddenGatesMinimum = 50;
HiddenGates FindHiddenGates(const NoteTable& gates);

}  // namespace tovarel
