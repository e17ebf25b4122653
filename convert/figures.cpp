// SPDX-License-Identifier: MIT
#include "convert/figures.h"

#include <algorithm>

#include "convert/a2t_writer.h"
#include "convert/sng_writer.h"

namespace tovarel {

namespace {

constexpr std::uint32_t kFirstRowLine = kHeadingLines;
constexpr std::uint8_t kGateBit = 0x01;
constexpr std::uint8_t kWaveformBits = 0xF0;

// The control byte of `voice` on `line` when the table prints it (two hex digits).
bool PrintedControl(const DumpStore& store, std::size_t line, int voice, std::uint8_t& value) {
  const std::size_t d = kVoiceColumnWidth * static_cast<std::size_t>(voice);
  const char hi = store.CharAt(line, kControlHighPos + d);
  const char lo = store.CharAt(line, kControlLowPos + d);
  const auto hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  };
  if (!hex(hi) || !hex(lo)) return false;
  value = static_cast<std::uint8_t>(HexDigitValue(hi) << 4 | HexDigitValue(lo));
  return true;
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

  // Note events and gate-ons, line by line. The table prints a control byte only when it
  // changed ("..": as before), and starts from all zero.
  for (std::size_t c = 0; c < chips.size(); ++c) {
    const DumpStore& store = *chips[c];
    std::array<std::uint8_t, kVoiceCount> control{};
    for (std::uint32_t line = kFirstRowLine; line < store.DumpLineCount; ++line) {
      for (int v = 0; v < kVoiceCount; ++v) {
        VoiceFigures& vf = f.voices[c * kVoiceCount + static_cast<std::size_t>(v)];
        if (IsNoteEvent(store, line, v)) ++vf.events;
        std::uint8_t now = 0;
        if (!PrintedControl(store, line, v, now)) continue;
        const std::uint8_t before = control[static_cast<std::size_t>(v)];
        const bool sounding = (now & kGateBit) != 0 && (now & kWaveformBits) != 0;
        const bool wasSounding = (before & kGateBit) != 0 && (before & kWaveformBits) != 0;
        if (sounding && !wasSounding) ++vf.gateOns;
        control[static_cast<std::size_t>(v)] = now;
      }
    }
  }

  // The rows as the writers walk them: the earliest event of a row decides, the others are
  // lost, and so are all of a row whose first line has the gate bit clear.
  const std::size_t rowsPerPattern = a2t ? a2t::kRows : sng::kRows;
  std::array<std::uint32_t, kMaxChipVoices> decided{};
  WalkChipRows(chips, settings.Speed, settings.LineSkip,
               [&](std::uint16_t first, const ChipRowNotes& notes, bool) {
                 const bool pastHeader = a2t && f.rows / rowsPerPattern >= a2t::kMinPatterns;
                 for (int i = 0; i < f.voiceCount; ++i) {
                   const DumpStore& store = *chips[static_cast<std::size_t>(i / kVoiceCount)];
                   const int v = i % kVoiceCount;
                   VoiceFigures& vf = f.voices[static_cast<std::size_t>(i)];
                   const std::uint8_t n = notes.voice[i];
                   if (n != kNoNote) {
                     if (i >= placed) {
                       ++vf.noChannel;
                     } else if (a2t && a2t::MapNote(n) == 0) {
                       ++vf.octave0;
                     } else {
                       ++vf.notes;
                       if (pastHeader) ++vf.beyondHeader;
                     }
                     ++decided[static_cast<std::size_t>(i)];
                     continue;
                   }
                   // No note: an event of this row decided with no name, unless the first line's
                   // gate bit is clear (then none decides) or the row has no event at all.
                   const std::size_t d = kVoiceColumnWidth * static_cast<std::size_t>(v);
                   if ((HexDigitValue(store.CharAt(first, kControlLowPos + d)) & kGateBit) == 0) {
                     continue;
                   }
                   for (std::uint32_t line = first; line < first + settings.Speed; ++line) {
                     if (line < store.DumpLineCount && IsNoteEvent(store, line, v)) {
                       ++vf.noName;
                       ++decided[static_cast<std::size_t>(i)];
                       break;
                     }
                   }
                 }
                 ++f.rows;
               });
  for (int i = 0; i < f.voiceCount; ++i) {
    VoiceFigures& vf = f.voices[static_cast<std::size_t>(i)];
    vf.lost = vf.events - decided[static_cast<std::size_t>(i)];
    f.all.events += vf.events;
    f.all.gateOns += vf.gateOns;
    f.all.notes += vf.notes;
    f.all.lost += vf.lost;
    f.all.noName += vf.noName;
    f.all.octave0 += vf.octave0;
    f.all.noChannel += vf.noChannel;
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
