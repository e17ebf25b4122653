// SPDX-License-Identifier: MIT
#include "convert/instruments.h"

#include <algorithm>
#include <cmath>

namespace tovarel {

namespace {

namespace slot = instrument_slot;

// Waveform bits of the SID's control register.
constexpr std::uint8_t kNoiseBit = 0x80;
constexpr std::uint8_t kPulseBit = 0x40;
constexpr std::uint8_t kSawtoothBit = 0x20;
constexpr std::uint8_t kGateBit = 0x01;

// A pulse between these widths (of 4,096) sounds hollow like a square wave; narrower
// pulses sound thin and nasal, with strong upper harmonics.
constexpr std::uint16_t kWidePulseMin = 0x600;
constexpr std::uint16_t kWidePulseMax = 0xA00;

// The SID's envelope times per rate nibble: attack from 0 to peak; decay and release take
// three times as long for the same nibble.
constexpr double kSidAttackMs[16] = {2,   8,   16,  24,  38,   56,   68,   80,
                                     100, 250, 500, 800, 1000, 3000, 5000, 8000};
constexpr double kSidDecayFactor = 3.0;
// The OPL's envelope at rate 1; each rate step above halves the time.
constexpr double kOplAttackRate1Ms = 2826.0;
// Decay or release at rate 1 takes 39,281 ms to -96 dB, falling evenly in dB. The SID's
// envelope counts 8 bits, so its decay or release ends some 48 dB down: its time is matched
// with the OPL's time to -48 dB, half of that.
constexpr double kOplDecayRate1Ms = 39281.0 / 2;

// The multiplier code that doubles a code's factor (codes 0..15 give 1/2, 1, 2, ..., 10, 10,
// 12, 12, 15, 15). From factor 7 up there is no exact double; they take code 14 or 15 (x15).
constexpr std::uint8_t kDoubledMultiplier[16] = {1,  2,  4,  6,  8,  10, 12, 14,
                                                 15, 15, 15, 15, 15, 15, 15, 15};

// The operator patch of one waveform class, before the doubling and without the envelope,
// found by matching the first 12 harmonics of each patch on an OPL emulator to the SID
// waveform's spectrum. A starting point for the musician, not a verdict.
struct Patch {
  std::uint8_t modCharacter, carCharacter;  // 0x20
  std::uint8_t modLevel, carLevel;          // 0x40
  std::uint8_t modWaveform, carWaveform;    // 0xE0
  std::uint8_t connection;                  // 0xC0
};
// In every patch bit 5 of 0x20 holds the envelope at its sustain level while the key is
// down, as the SID's does while the gate is open; the low nibble is the frequency
// multiplier. 0x40 = 0 plays the carrier at full level; the modulator's level sets how much
// it brightens the carrier. 0xC0 0x0C/0x0E: frequency modulation (connection 0) with the
// modulator fed back into itself at strength 6 or 7, which adds the upper harmonics.
constexpr Patch kPatches[] = {
    // Triangle: soft, odd harmonics falling fast: a little modulation of a sine carrier.
    {0x22, 0x21, 0x2C, 0x00, 0x01, 0x00, 0x0C},
    // Sawtooth: all harmonics, falling slowly: stronger modulation, half-sine carrier.
    {0x22, 0x21, 0x1A, 0x00, 0x01, 0x01, 0x0C},
    // Square-like pulse: odd harmonics: a sine modulator at twice the carrier's frequency.
    {0x22, 0x21, 0x1F, 0x00, 0x00, 0x00, 0x0E},
    // Narrow pulse: a modulator four times the carrier's frequency at full level.
    {0x24, 0x21, 0x0C, 0x00, 0x01, 0x01, 0x0E},
    // Noise: the modulator at the top multiplier fed back at full strength turns chaotic;
    // its spectrum is nearly flat (flatness 0.51-0.56 measured; white noise gives 0.57).
    {0x2F, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x0E},
};
static_assert(std::size(kPatches) == static_cast<std::size_t>(WaveClass::kNoise) + 1);

std::uint8_t DoubleMultiplier(std::uint8_t character) {
  return static_cast<std::uint8_t>((character & 0xF0) | kDoubledMultiplier[character & 0x0F]);
}

// The OPL rate (1..15) whose time comes nearest to `ms` on a log scale.
std::uint8_t OplRate(double ms, double rate1Ms) {
  const long rate = 1 + std::lround(std::log2(rate1Ms / ms));
  return static_cast<std::uint8_t>(std::clamp(rate, 1L, 15L));
}

// The SID's sustain nibble is a linear share of the peak (n / 15); the OPL's sustain level
// attenuates in steps of 3 dB, 15 being -93 dB, as good as silence.
std::uint8_t OplSustainLevel(std::uint8_t sidSustain) {
  if (sidSustain == 0) return 15;
  const double db = 20.0 * std::log10(15.0 / sidSustain);
  return static_cast<std::uint8_t>(std::clamp(std::lround(db / 3.0), 0L, 15L));
}

// A voice's registers as the table has shown them up to a line.
struct VoiceState {
  std::uint16_t control = 0;
  std::uint16_t attackDecay = 0;
  std::uint16_t sustainRelease = 0;
  std::uint16_t pulse = 0;

  void Read(const DumpStore& store, std::size_t line, std::size_t d) {
    const VoiceCells& cells = store.Voice(line, d / kVoiceColumnWidth);
    if (cells.Shown(VoiceCells::kControlShown)) control = cells.control;
    if (cells.Shown(VoiceCells::kAttackDecayShown)) attackDecay = cells.attackDecay;
    if (cells.Shown(VoiceCells::kSustainReleaseShown)) sustainRelease = cells.sustainRelease;
    if (cells.Shown(VoiceCells::kPulseShown)) pulse = cells.pulse;
  }
  bool Gate() const { return (control & kGateBit) != 0; }
  VoiceSound Sound() const {
    return {ClassifyWave(static_cast<std::uint8_t>(control), pulse),
            static_cast<std::uint8_t>(attackDecay), static_cast<std::uint8_t>(sustainRelease)};
  }
};

// The line whose note the row gives for the voice, under the note rule: the row's first
// line shows the gate bit set, and the earliest line of the window that shows the gate bit
// set without the noise bit gives the note.
std::optional<std::size_t> NoteLine(const DumpStore& store, std::size_t first, std::size_t d,
                                    std::uint8_t speed) {
  const std::size_t voice = d / kVoiceColumnWidth;
  if ((store.Voice(first, voice).controlLow & 0x1) == 0) return std::nullopt;
  for (std::size_t line = first; line < first + speed; ++line) {
    const VoiceCells& cells = store.Voice(line, voice);
    if ((cells.controlLow & 0x1) != 0 && (cells.controlHigh & 0x8) == 0) return line;
  }
  return std::nullopt;
}

}  // namespace

WaveClass ClassifyWave(std::uint8_t control, std::uint16_t pulseWidth) {
  if ((control & kNoiseBit) != 0) return WaveClass::kNoise;
  if ((control & kPulseBit) != 0) {
    const std::uint16_t width = pulseWidth & 0xFFF;
    return width >= kWidePulseMin && width <= kWidePulseMax ? WaveClass::kPulseWide
                                                            : WaveClass::kPulseNarrow;
  }
  if ((control & kSawtoothBit) != 0) return WaveClass::kSawtooth;
  return WaveClass::kTriangle;
}

std::string_view WaveClassName(WaveClass wave) {
  switch (wave) {
    case WaveClass::kTriangle:
      return "triangle";
    case WaveClass::kSawtooth:
      return "sawtooth";
    case WaveClass::kPulseWide:
      return "pulse";
    case WaveClass::kPulseNarrow:
      return "narrow pulse";
    case WaveClass::kNoise:
      return "noise";
  }
  return "";
}

InstrumentBytes MakeInstrument(const VoiceSound& sound) {
  const Patch& p = kPatches[static_cast<std::size_t>(sound.wave)];
  InstrumentBytes b{};
  b[slot::kModCharacter] = DoubleMultiplier(p.modCharacter);
  b[slot::kCarCharacter] = DoubleMultiplier(p.carCharacter);
  b[slot::kModLevel] = p.modLevel;
  b[slot::kCarLevel] = p.carLevel;

  // The carrier's envelope is the voice's: what the listener hears as the note's shape.
  const double attackMs = kSidAttackMs[sound.attackDecay >> 4];
  const double decayMs = kSidAttackMs[sound.attackDecay & 0x0F] * kSidDecayFactor;
  const double releaseMs = kSidAttackMs[sound.sustainRelease & 0x0F] * kSidDecayFactor;
  const std::uint8_t release = OplRate(releaseMs, kOplDecayRate1Ms);
  b[slot::kCarAttackDecay] = static_cast<std::uint8_t>(OplRate(attackMs, kOplAttackRate1Ms) << 4 |
                                                       OplRate(decayMs, kOplDecayRate1Ms));
  b[slot::kCarSustainRelease] =
      static_cast<std::uint8_t>(OplSustainLevel(sound.sustainRelease >> 4) << 4 | release);
  // The modulator's envelope is fixed: at once at full level (attack 15), never decaying
  // (decay 0, sustain level 0), so the timbre stays the same through the note; it fades with
  // the carrier when the key is let go.
  b[slot::kModAttackDecay] = 0xF0;
  b[slot::kModSustainRelease] = release;

  b[slot::kModWaveform] = p.modWaveform;
  b[slot::kCarWaveform] = p.carWaveform;
  b[slot::kConnection] = p.connection;
  b[slot::kPanning] = 0;
  b[slot::kFineTune] = 0;
  return b;
}

InstrumentPlan PlanInstruments(const DumpStore& store, ConversionSettings settings,
                               InstrumentOptions options) {
  const DumpStore* const chips[] = {&store};
  return PlanInstruments(chips, settings, options);
}

InstrumentPlan PlanInstruments(ChipTables chips, ConversionSettings settings,
                               InstrumentOptions options) {
  InstrumentPlan plan;
  plan.options = options;
  if (!options.instruments && !options.noteOffs) return plan;
  chips = chips.first(std::min(chips.size(), std::size_t{kMaxSidChips}));
  // Channel ch is voice ch % 3 of chip ch / 3, as the writer places them.
  const std::size_t channels = chips.size() * kVoiceCount;
  std::uint16_t lineCount = 0;
  for (const DumpStore* table : chips) lineCount = std::max(lineCount, table->DumpLineCount);
  plan.rows.resize(RowCount(lineCount, settings.Speed, settings.LineSkip));
  const auto table = [&chips](std::size_t ch) -> const DumpStore& {
    return *chips[ch / kVoiceCount];
  };
  const auto column = [](std::size_t ch) { return kVoiceColumnWidth * (ch % kVoiceCount); };

  const auto instrumentFor = [&plan](const VoiceSound& sound) -> std::uint8_t {
    auto& list = plan.instruments;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].sound == sound) return static_cast<std::uint8_t>(i + 1);
    }
    if (list.size() < slot::kSlots) {
      list.push_back({sound, 0});
      return static_cast<std::uint8_t>(list.size());
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].sound.wave == sound.wave) return static_cast<std::uint8_t>(i + 1);
    }
    return 1;
  };

  std::array<VoiceState, kMaxChipVoices> state{};
  // Per channel: the gate closed after the line of the channel's last note; the channel was
  // keyed off since its last note (or has had none, so there is nothing to end).
  std::array<bool, kMaxChipVoices> offSinceNote{};
  std::array<bool, kMaxChipVoices> keyedOff{};
  keyedOff.fill(true);
  std::size_t next = 2;  // the next line to read into the state; lines 0 and 1 are headings
  std::uint32_t rowNumber = 0;
  WalkChipRows(chips, settings.Speed, settings.LineSkip,
               [&](std::uint16_t first, const ChipRowNotes& notes, bool) {
                 InstrumentPlan::RowCells& cells = plan.rows[rowNumber++];
                 for (; next < first; ++next) {
                   for (std::size_t ch = 0; ch < channels; ++ch) {
                     state[ch].Read(table(ch), next, column(ch));
                   }
                 }
                 std::array<std::optional<std::size_t>, kMaxChipVoices> noteLine{};
                 std::array<VoiceSound, kMaxChipVoices> sound{};
                 for (std::size_t ch = 0; ch < channels; ++ch) {
                   if (a2t::MapNote(notes.voice[ch]) != 0) {
                     noteLine[ch] = NoteLine(table(ch), first, column(ch), settings.Speed);
                   }
                 }
                 // A gate that closes in the second half of a row is nearer to the next row's
                 // start, where the key-off then goes (the next row's note, if any, ends the
                 // old one by itself).
                 std::array<bool, kMaxChipVoices> offLate{};
                 for (; next < std::size_t{first} + settings.Speed; ++next) {
                   const bool late = 2 * (next - first) >= settings.Speed;
                   for (std::size_t ch = 0; ch < channels; ++ch) {
                     const bool gateWas = state[ch].Gate();
                     state[ch].Read(table(ch), next, column(ch));
                     if (noteLine[ch] == next) {
                       sound[ch] = state[ch].Sound();
                       offSinceNote[ch] = false;
                       keyedOff[ch] = false;
                     } else if (gateWas && !state[ch].Gate()) {
                       offSinceNote[ch] = true;
                       offLate[ch] = late;
                     }
                   }
                 }
                 for (std::size_t ch = 0; ch < channels; ++ch) {
                   if (noteLine[ch]) {
                     if (options.instruments) {
                       cells.instrument[ch] = instrumentFor(sound[ch]);
                       ++plan.instruments[cells.instrument[ch] - 1u].notes;
                     }
                   } else if (options.noteOffs && offSinceNote[ch] && !keyedOff[ch] &&
                              !offLate[ch] && !state[ch].Gate() &&
                              a2t::MapNote(notes.voice[ch]) == 0) {
                     // A note whose gate closes in its own row is ended on the next row.
                     cells.keyOff[ch] = true;
                     keyedOff[ch] = true;
                     ++plan.keyOffs;
                   }
                 }
               });

  if (options.instruments) {
    plan.block.assign(slot::kBlockSize, 0);
    for (std::size_t i = 0; i < plan.instruments.size(); ++i) {
      const InstrumentBytes b = MakeInstrument(plan.instruments[i].sound);
      std::copy(b.begin(), b.end(),
                plan.block.begin() + static_cast<std::ptrdiff_t>(i * slot::kSize));
    }
  }
  return plan;
}

a2t::A2tAdditions InstrumentPlan::Additions(std::uint32_t firstRow) const {
  a2t::A2tAdditions a;
  if (!options.instruments && !options.noteOffs) return a;
  a.instrumentBlock = block;
  a.editRow = [this, firstRow](std::uint32_t partRow,
                               std::span<std::uint8_t, a2t::kRowSize> cells) {
    const std::size_t row = std::size_t{firstRow} + partRow;
    if (row >= rows.size()) return;
    const RowCells& rc = rows[row];
    for (std::size_t ch = 0; ch < rc.instrument.size(); ++ch) {
      if (rc.instrument[ch] != 0) cells[ch * a2t::kCellSize + 1] = rc.instrument[ch];
      if (rc.keyOff[ch]) cells[ch * a2t::kCellSize] = kKeyOffNote;
    }
  };
  return a;
}

}  // namespace tovarel
