// SPDX-License-Identifier: MIT
#include "convert/figures.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "convert/a2t_writer.h"
#include "convert/note_table.h"
#include "convert/sng_writer.h"

namespace tovarel {

namespace {

constexpr std::uint8_t kGateBit = 0x01;

// The earliest line of the row from `first` (`speed` lines) that the note rule reads for
// `voice`, or none: none when the first line's gate bit is clear.
std::optional<std::uint32_t> DecidingLine(const DumpStore& store, std::uint32_t first, int voice,
                                          std::uint8_t speed) {
  if ((store.Voice(first, static_cast<std::size_t>(voice)).controlLow & kGateBit) == 0) return {};
  for (std::uint32_t line = first; line < first + speed && line < store.DumpLineCount; ++line) {
    if (IsNoteEvent(store, line, voice)) return line;
  }
  return {};
}

}  // namespace

ConversionFigures CountFigures(const DumpStore& store, ConversionSettings settings,
                               OutputFormat format) {
  return CountFigures(ChipTables(std::array<const DumpStore*, 1>{&store}), settings, format);
}

ConversionFigures CountFigures(ChipTables chips, ConversionSettings settings, OutputFormat format) {
  ConversionFigures f;
  const bool a2t = format == OutputFormat::kA2t;
  chips = chips.first(std::min(chips.size(), std::size_t{kMaxSidChips}));
  f.voiceCount = static_cast<int>(chips.size()) * kVoiceCount;
  // The voices that have a channel: all of them in an A2T module, eight in an SNG song.
  const int placed = a2t ? f.voiceCount : std::min(f.voiceCount, static_cast<int>(sng::kChannels));

  // The notes and drum hits of every voice, line by line.
  std::array<std::vector<GateOnKind>, kMaxChipVoices> kinds;
  for (int i = 0; i < f.voiceCount; ++i) {
    auto& k = kinds[static_cast<std::size_t>(i)];
    k = VoiceGateOns(*chips[static_cast<std::size_t>(i / kVoiceCount)], i % kVoiceCount);
    VoiceFigures& vf = f.voices[static_cast<std::size_t>(i)];
    vf.notes = static_cast<std::uint32_t>(std::count(k.begin(), k.end(), GateOnKind::kNote));
    vf.drumHits = static_cast<std::uint32_t>(std::count(k.begin(), k.end(), GateOnKind::kDrumHit));
  }
  // Notes that no row can write: their waveform holds the noise bit.
  for (int i = 0; i < f.voiceCount; ++i) {
    const DumpStore& store = *chips[static_cast<std::size_t>(i / kVoiceCount)];
    const auto& k = kinds[static_cast<std::size_t>(i)];
    for (std::uint32_t line = 0; line < k.size(); ++line) {
      if (k[line] == GateOnKind::kNote && !IsNoteEvent(store, line, i % kVoiceCount)) {
        ++f.voices[static_cast<std::size_t>(i)].noise;
      }
    }
  }

  // The rows as the writers walk them: the row's deciding line gives its note; a note on any
  // other line is lost.
  const std::size_t rowsPerPattern = a2t ? a2t::kRows : sng::kRows;
  WalkChipRows(chips, settings.Speed, settings.LineSkip,
               [&](std::uint16_t first, const ChipRowNotes& notes, bool) {
                 const bool pastHeader = a2t && f.rows / rowsPerPattern >= a2t::kMinPatterns;
                 for (int i = 0; i < placed; ++i) {
                   const DumpStore& store = *chips[static_cast<std::size_t>(i / kVoiceCount)];
                   const auto line = DecidingLine(store, first, i % kVoiceCount, settings.Speed);
                   if (!line) continue;
                   VoiceFigures& vf = f.voices[static_cast<std::size_t>(i)];
                   const std::uint8_t n = notes.voice[i];
                   const bool cell = n != kNoNote && !(a2t && a2t::MapNote(n) == 0);
                   if (kinds[static_cast<std::size_t>(i)][*line] != GateOnKind::kNote) {
                     if (cell) ++vf.steps;
                   } else if (n == kNoNote) {
                     ++vf.noName;
                   } else if (!cell) {
                     ++vf.octave0;
                   } else {
                     ++vf.written;
                     if (pastHeader) ++vf.beyondHeader;
                   }
                 }
                 ++f.rows;
               });
  for (int i = 0; i < f.voiceCount; ++i) {
    VoiceFigures& vf = f.voices[static_cast<std::size_t>(i)];
    if (i >= placed) {
      vf.noChannel = vf.notes - vf.noise;
    } else {
      vf.lost = vf.notes - vf.noise - vf.written - vf.noName - vf.octave0;
    }
    f.all.notes += vf.notes;
    f.all.drumHits += vf.drumHits;
    f.all.written += vf.written;
    f.all.lost += vf.lost;
    f.all.noName += vf.noName;
    f.all.octave0 += vf.octave0;
    f.all.noise += vf.noise;
    f.all.noChannel += vf.noChannel;
    f.all.steps += vf.steps;
    f.all.beyondHeader += vf.beyondHeader;
  }
  if (a2t) {
    f.patterns = static_cast<std::uint32_t>(a2t::PatternCount(f.rows));
    f.beyondHeader = f.patterns - static_cast<std::uint32_t>(a2t::kMinPatterns);
  } else {
    f.patterns = static_cast<std::uint32_t>(sng::PatternCount(f.rows));
  }
  return f;
}

}  // namespace tovarel
