// SPDX-License-Identifier: MIT
#include "convert/gate_ons.h"

#include <algorithm>
#include <bit>

namespace tovarel {

namespace {

constexpr std::uint32_t kFirstRowLine = kHeadingLines;

bool GoodEnough(std::uint32_t caught, std::uint32_t total) {
  return std::uint64_t{caught} * 100 >= std::uint64_t{kGridTargetPercent} * total;
}

int Count(unsigned voices) { return std::popcount(voices); }

// For one speed, the gate-ons on each phase of the rows. A skip below the speed starts the
// rows at that phase; a skip of the speed or more only drops lines from the front, so the
// best skip for a speed is always below it.
std::array<std::uint32_t, kMaxSpeed> PhaseCounts(const std::vector<GateOnTable::Line>& lines,
                                                 std::uint8_t speed) {
  std::array<std::uint32_t, kMaxSpeed> phase{};
  // The phase follows the lines by their distance, which is mostly small: a division only
  // for long gaps.
  std::uint32_t previous = kFirstRowLine;
  std::uint32_t r = 0;
  for (const GateOnTable::Line& l : lines) {
    std::uint32_t step = l.line - previous;
    if (step >= speed) step %= speed;
    r += step;
    if (r >= speed) r -= speed;
    previous = l.line;
    phase[r] += static_cast<std::uint32_t>(Count(l.voices));
  }
  return phase;
}

GridChoice BestSkip(const std::vector<GateOnTable::Line>& lines, std::uint8_t speed,
                    std::uint32_t total) {
  const auto phase = PhaseCounts(lines, speed);
  GridChoice g{speed, 0, phase[0], total};
  for (std::uint8_t k = 1; k < speed; ++k) {
    if (phase[k] > g.caught) {
      g.skip = k;
      g.caught = phase[k];
    }
  }
  return g;
}

}  // namespace

GateOnTable::GateOnTable(const DumpStore& store)
    : GateOnTable(ChipTables(std::array<const DumpStore*, 1>{&store})) {}

GateOnTable::GateOnTable(ChipTables chips) {
  chips = chips.first(std::min(chips.size(), std::size_t{kMaxSidChips}));
  voices_ = static_cast<int>(chips.size()) * kVoiceCount;
  std::uint32_t count = 0;
  for (const DumpStore* table : chips) count = std::max<std::uint32_t>(count, table->DumpLineCount);
  for (std::uint32_t line = kFirstRowLine; line < count; ++line) {
    std::uint16_t voices = 0;
    for (std::size_t c = 0; c < chips.size(); ++c) {
      const DumpStore& store = *chips[c];
      // A gate-on is what a row of one line catches: FindVoiceNote with speed 1. The gate
      // digit is tested first, as most lines show no control byte at all.
      const std::string_view text = store.Line(line);
      for (int v = 0; v < kVoiceCount; ++v) {
        const std::size_t gatePos =
            kControlLowPos + kVoiceColumnWidth * static_cast<std::size_t>(v);
        if (gatePos > text.size() || (HexDigitValue(text[gatePos - 1]) & 1) == 0) continue;
        if (FindVoiceNote(store, static_cast<std::uint16_t>(line), v, 1) != kNoNote) {
          const std::size_t voice = c * kVoiceCount + static_cast<std::size_t>(v);
          voices = static_cast<std::uint16_t>(voices | (1u << voice));
          ++perVoice_[voice];
          ++total_;
        }
      }
    }
    if (voices != 0) lines_.push_back({static_cast<std::uint16_t>(line), voices});
  }
}

std::uint32_t GateOnTable::Caught(std::uint8_t speed, std::uint8_t lineSkip, int voice) const {
  if (speed == 0) return 0;
  const unsigned mask = voice < 0 ? 0x1FFu : 1u << voice;
  const std::uint32_t first = kFirstRowLine + lineSkip;
  std::uint32_t caught = 0;
  for (const Line& l : lines_) {
    if (l.line >= first && (l.line - first) % speed == 0) {
      caught += static_cast<std::uint32_t>(Count(l.voices & mask));
    }
  }
  return caught;
}

GridChoice ChooseGrid(const GateOnTable& gates, std::optional<std::uint8_t> speed,
                      std::optional<std::uint8_t> skip) {
  const std::uint32_t total = gates.Total();
  if (total == 0) return GridChoice{speed.value_or(kDefaultSpeed), skip.value_or(0), 0, 0};
  if (speed && skip) return GridChoice{*speed, *skip, gates.Caught(*speed, *skip), total};
  if (speed) return BestSkip(gates.Lines(), *speed, total);
  for (std::uint8_t s = kMaxSpeed; s > 1; --s) {
    const GridChoice g = skip ? GridChoice{s, *skip, gates.Caught(s, *skip), total}
                              : BestSkip(gates.Lines(), s, total);
    if (GoodEnough(g.caught, total)) return g;
  }
  // Speed 1 puts a row on every line and catches every gate-on after the skipped lines.
  const std::uint8_t k = skip.value_or(0);
  return GridChoice{1, k, gates.Caught(1, k), total};
}

}  // namespace tovarel
