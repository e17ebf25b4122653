// SPDX-License-Identifier: MIT
#include "convert/note_table.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace tovarel {

namespace {

constexpr std::uint32_t kFirstRowLine = kHeadingLines;
constexpr std::uint8_t kGateBit = 0x01;
constexpr std::uint8_t kNoiseAlone = 0x8;                     // the waveform nibble of noise alone
constexpr std::uint16_t kStartsMask = (1u << kMaxSpeed) - 1;  // offsets 0..14

// One voice line by line: the control byte as the table last showed it (it starts from zero,
// as the dump program's does), the gated lines a row could start on before a note, and the
// last changed note still waiting for its length.
class VoiceScan {
 public:
  struct Step {
    GateOnKind kind = GateOnKind::kNone;
    std::uint16_t starts = 0;  // for a note, as NoteTable::Note has it
    bool heldChange = false;   // a changed note that ended up held (reported late)
  };

  Step Next(const DumpStore& store, std::uint32_t line, std::size_t d) {
    Step s;
    const VoiceCells& cells = store.Voice(line, d / kVoiceColumnWidth);
    const bool shown = cells.Shown(VoiceCells::kControlShown);
    const std::uint8_t before = control_;
    if (shown) control_ = cells.control;
    const bool noteShown = cells.note != kNoNote && cells.Shown(VoiceCells::kFrequencyDigit);
    const bool gateOn = IsTableGateOn(store, line, d, before, control_, shown);
    // Bit o: a gated line o lines back that does not count, with no counting line since.
    pending_ = static_cast<std::uint16_t>((pending_ << 1) & kStartsMask);
    if (gateOn) {
      if ((control_ >> 4) == kNoiseAlone) {
        s.kind = GateOnKind::kDrumHit;
      } else {
        s.kind = GateOnKind::kNote;
        s.starts = IsNoteEvent(store, line, static_cast<int>(d / kVoiceColumnWidth))
                       ? static_cast<std::uint16_t>(1u | pending_)
                       : 0;
      }
    }
    if (IsNoteEvent(store, line, static_cast<int>(d / kVoiceColumnWidth))) {
      pending_ = 0;
    } else if ((cells.controlLow & kGateBit) != 0) {
      pending_ |= 1u;
    }
    // A changed note holds until the voice's next change or gate-on.
    const bool changed = noteShown && cells.Shown(VoiceCells::kNoteHeld);
    if (gateOn || changed) {
      s.heldChange = Close(line);
      if (changed && !gateOn) changeLine_ = line;
    }
    return s;
  }

  // At the table's end: whether the last changed note held long enough.
  bool Finish(std::uint32_t lines) { return Close(lines); }

 private:
  bool Close(std::uint32_t line) {
    const bool held = changeLine_ && line - *changeLine_ >= kHeldChangeLines;
    changeLine_.reset();
    return held;
  }

  std::uint8_t control_ = 0;
  std::uint16_t pending_ = 0;
  std::optional<std::uint32_t> changeLine_;
};

bool GoodEnough(std::uint32_t caught, std::uint32_t total) {
  return std::uint64_t{caught} * 100 >= std::uint64_t{kGridTargetPercent} * total;
}

// For one speed, the notes that rows starting on each phase write. A skip below the speed
// starts the rows at that phase; a skip of the speed or more only drops lines from the front,
// so the best skip for a speed is always below it.
std::array<std::uint32_t, kMaxSpeed> PhaseCounts(const std::vector<NoteTable::Note>& notes,
                                                 std::uint8_t speed) {
  std::array<std::uint32_t, kMaxSpeed> phase{};
  // The phase of the note's own line follows the notes by their distance, which is mostly
  // small: a division only for long gaps.
  std::uint32_t previous = kFirstRowLine;
  std::uint32_t r = 0;
  const unsigned window = (1u << speed) - 1;
  for (const NoteTable::Note& n : notes) {
    std::uint32_t step = n.line - previous;
    if (step >= speed) step %= speed;
    r += step;
    if (r >= speed) r -= speed;
    previous = n.line;
    if (n.starts == 1) {
      ++phase[r];
      continue;
    }
    // Rows that start o lines before the note (inside the table) write it too: at most one
    // start per phase, as o < speed.
    for (unsigned starts = n.starts & window; starts != 0; starts &= starts - 1) {
      const unsigned o = static_cast<unsigned>(std::countr_zero(starts));
      if (n.line < kFirstRowLine + o) break;
      ++phase[(r + speed - o) % speed];
    }
  }
  return phase;
}

GridChoice BestSkip(const std::vector<NoteTable::Note>& notes, std::uint8_t speed,
                    std::uint32_t total) {
  const auto phase = PhaseCounts(notes, speed);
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

std::vector<GateOnKind> VoiceGateOns(const DumpStore& store, int voice) {
  std::vector<GateOnKind> kinds(store.DumpLineCount, GateOnKind::kNone);
  const std::size_t d = kVoiceColumnWidth * static_cast<std::size_t>(voice);
  VoiceScan scan;
  for (std::uint32_t line = kFirstRowLine; line < store.DumpLineCount; ++line) {
    kinds[line] = scan.Next(store, line, d).kind;
  }
  return kinds;
}

NoteTable::NoteTable(const DumpStore& store)
    : NoteTable(ChipTables(std::array<const DumpStore*, 1>{&store})) {}

NoteTable::NoteTable(ChipTables chips) {
  chips = chips.first(std::min(chips.size(), std::size_t{kMaxSidChips}));
  voices_ = static_cast<int>(chips.size()) * kVoiceCount;
  std::uint32_t count = 0;
  for (const DumpStore* table : chips) count = std::max<std::uint32_t>(count, table->DumpLineCount);
  std::array<VoiceScan, kMaxChipVoices> scans;
  for (std::uint32_t line = kFirstRowLine; line < count; ++line) {
    for (std::size_t c = 0; c < chips.size(); ++c) {
      const DumpStore& store = *chips[c];
      if (line >= store.DumpLineCount) continue;
      for (int v = 0; v < kVoiceCount; ++v) {
        const std::size_t voice = c * kVoiceCount + static_cast<std::size_t>(v);
        const VoiceScan::Step s =
            scans[voice].Next(store, line, kVoiceColumnWidth * static_cast<std::size_t>(v));
        heldChanges_[voice] += s.heldChange ? 1 : 0;
        if (s.kind == GateOnKind::kDrumHit) {
          ++drumHits_[voice];
        } else if (s.kind == GateOnKind::kNote) {
          notes_.push_back(
              {static_cast<std::uint16_t>(line), static_cast<std::uint8_t>(voice), s.starts});
          ++perVoice_[voice];
          ++total_;
        }
      }
    }
  }
  for (std::size_t c = 0; c < chips.size(); ++c) {
    for (int v = 0; v < kVoiceCount; ++v) {
      const std::size_t voice = c * kVoiceCount + static_cast<std::size_t>(v);
      heldChanges_[voice] += scans[voice].Finish(chips[c]->DumpLineCount) ? 1 : 0;
    }
  }
}

std::uint32_t NoteTable::Caught(std::uint8_t speed, std::uint8_t lineSkip, int voice) const {
  if (speed == 0) return 0;
  const std::uint32_t first = kFirstRowLine + lineSkip;
  std::uint32_t caught = 0;
  for (const Note& n : notes_) {
    if ((voice >= 0 && n.voice != voice) || n.line < first) continue;
    const std::uint32_t o = (n.line - first) % speed;
    caught += (n.starts >> o) & 1u;
  }
  return caught;
}

GridChoice ChooseGrid(const NoteTable& gates, std::optional<std::uint8_t> speed,
                      std::optional<std::uint8_t> skip) {
  const std::uint32_t total = gates.Total();
  const auto caught = [&](std::uint8_t s, std::uint8_t k) { return gates.Caught(s, k); };
  if (total == 0) return GridChoice{speed.value_or(kDefaultSpeed), skip.value_or(0), 0, 0};
  if (speed && skip) return GridChoice{*speed, *skip, caught(*speed, *skip), total};
  if (speed) return BestSkip(gates.Notes(), *speed, total);
  for (std::uint8_t s = kMaxSpeed; s > 1; --s) {
    const GridChoice g =
        skip ? GridChoice{s, *skip, caught(s, *skip), total} : BestSkip(gates.Notes(), s, total);
    if (GoodEnough(g.caught, total)) return g;
  }
  // Speed 1 puts a row on every line and keeps every note after the skipped lines that a row
  // can write.
  const std::uint8_t k = skip.value_or(0);
  return GridChoice{1, k, caught(1, k), total};
}

HiddenGates FindHiddenGates(const NoteTable& gates) {
  HiddenGates h;
  for (int v = 0; v < gates.Voices(); ++v) {
    const std::uint32_t held = gates.HeldChanges(v);
    const std::uint32_t gateOns = gates.Total(v) + gates.DrumHits(v);
    if (held >= kHiddenGatesMinimum && held >= std::uint64_t{kHiddenGatesRatio} * gateOns) {
      h.voices |= 1u << v;
      h.heldChanges += held;
      h.gateOns += gateOns;
    }
  }
  return h;
}

}  // namespace tovarel
