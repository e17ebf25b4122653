// SPDX-License-Identifier: MIT
// The named note events of a loaded table and how many of them a grid of pattern rows keeps,
// for choosing the grid.
//
// A note reaches a pattern only when its line is the first line of a row, so the rows'
// length (Speed) and phase (LineSkip) decide how much of a tune survives. What is counted
// here is what a row of one line would write: a note event (convert/figures.h) whose note
// column names a note. These are more than the tune's gate-ons: a held note whose waveform
// or pitch changes is one more. The full account of a conversion is CountFigures.
//
//   GateOnTable gates(store);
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
#include "convert/notes.h"
#include "dump/dump_store.h"

namespace tovarel {

class GateOnTable {
 public:
  explicit GateOnTable(const DumpStore& store);
  // The tables of up to three chips, chip 1 first.
  explicit GateOnTable(ChipTables chips);

  // Voices counted: 3 per chip.
  int Voices() const { return voices_; }
  std::uint32_t Total() const { return total_; }
  std::uint32_t Total(int voice) const { return perVoice_[static_cast<std::size_t>(voice)]; }
  // Gate-ons of `voice` (or of all voices, voice -1) on the first line of a row.
  std::uint32_t Caught(std::uint8_t speed, std::uint8_t lineSkip, int voice = -1) const;
  // The lines with a gate-on, in order: the line as numbered in the store, and bit v set
  // when voice v has one there. Gate-ons are few (a few percent of the lines), so the
  // chooser works on this list instead of the whole table.
  struct Line {
    std::uint16_t line;
    std::uint16_t voices;
  };
  const std::vector<Line>& Lines() const { return lines_; }

 private:
  std::vector<Line> lines_;
  std::array<std::uint32_t, kMaxChipVoices> perVoice_{};
  std::uint32_t total_ = 0;
  int voices_ = kVoiceCount;
};

// At least this share of the gate-ons, in percent, makes a speed good enough.
inline constexpr std::uint32_t kGridTargetPercent = 95;

struct GridChoice {
  std::uint8_t speed = kDefaultSpeed;
  std::uint8_t skip = 0;
  std::uint32_t caught = 0;  // gate-ons on the first line of a row
  std::uint32_t total = 0;   // gate-ons in the table
};

// Chooses what is not given. Speed: the largest (1..15) whose best skip catches at least 95 %
// of the gate-ons (speed 1 when none does); skip: the one that catches the most for the speed,
// the smallest of equals. A table without gate-ons keeps the given values, else speed 6,
// skip 0.
GridChoice ChooseGrid(const GateOnTable& gates, std::optional<std::uint8_t> speed,
                      std::optional<std::uint8_t> skip);

}  // namespace tovarel
