// SPDX-License-Identifier: MIT
#include "convert/effects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(__GNUC__)
#define PLANNER_INLINE [[gnu::always_inline]] inline
#else
#define PLANNER_INLINE inline
#endif

namespace tovarel {

namespace opl_freq {

namespace {
// The frequency numbers of C to B in the player's note table (block 0 holds C-1's).
constexpr std::uint16_t kSemitoneNumbers[12] = {0x157, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA,
                                                0x1E5, 0x202, 0x220, 0x241, 0x263, 0x287};
constexpr std::uint8_t kTopNoteIndex = 96;  // notes from here up play the top frequency
}  // namespace

std::uint16_t NoteFreq(std::uint8_t noteByte) {
  const unsigned index = noteByte == 0 ? 0u : noteByte - 1u;
  if (index >= kTopNoteIndex) return static_cast<std::uint16_t>(7 << 10 | kFreqEnd);
  return static_cast<std::uint16_t>((index / 12) << 10 | kSemitoneNumbers[index % 12]);
}

// A frequency number that leaves the block's range moves to the next block, where the same
// pitch has half (or twice) the number; the top and bottom blocks stop at their ends.
std::uint16_t ShiftUp(std::uint16_t freq, std::uint16_t shift) {
  unsigned block = (freq >> 10) & 7;
  unsigned number = (freq & 0x3FFu) + shift;
  if (number >= kFreqEnd) {
    if (block == 7) {
      number = kFreqEnd;
    } else {
      ++block;
      number -= kFreqRange;
    }
  }
  return static_cast<std::uint16_t>((block << 10) + number);
}

std::uint16_t ShiftDown(std::uint16_t freq, std::uint16_t shift) {
  unsigned block = (freq >> 10) & 7;
  // In 16 bits as the player computes it: a shift past 0 wraps and then counts as below the
  // range.
  const std::uint16_t number = static_cast<std::uint16_t>((freq & 0x3FFu) - shift);
  unsigned result = number;
  if (number <= kFreqStart) {
    if (block == 0) {
      result = kFreqStart;
    } else {
      --block;
      result = static_cast<std::uint16_t>(number + kFreqRange);
    }
  }
  return static_cast<std::uint16_t>((block << 10) + result);
}

namespace {

// OPL: f = number * 49,716 Hz / 2^(20 - block); our instruments double it. The planner asks
// for it on every tick of every way it tries, so the 8,192 values are made once, before main.
struct PitchTable {
  std::array<double, 1u << 13> midi{};
  std::array<std::int16_t, 1u << 13> semitone{};  // the nearest, as floor(midi + 0.5)
  PitchTable() {
    for (unsigned f = 0; f < midi.size(); ++f) {
      const double number = std::max(1u, f & 0x3FFu);
      const double hz = 2.0 * number * 49716.0 / std::ldexp(1.0, 20 - static_cast<int>(f >> 10));
      midi[f] = 69.0 + 12.0 * std::log2(hz / 440.0);
      semitone[f] = static_cast<std::int16_t>(std::floor(midi[f] + 0.5));
    }
  }
};
const PitchTable kPitch;

}  // namespace

double HeardPitch(std::uint16_t freq) { return kPitch.midi[freq & 0x1FFFu]; }
int HeardSemitone(std::uint16_t freq) { return kPitch.semitone[freq & 0x1FFFu]; }

}  // namespace opl_freq

double SidPitch(std::uint16_t frequencyRegister) {
  // PAL: the oscillator adds the register to a 24-bit phase 985,248 times a second.
  const double hz = std::max<std::uint16_t>(frequencyRegister, 1) * 985248.0 / 16777216.0;
  return 69.0 + 12.0 * std::log2(hz / 440.0);
}

const std::array<std::uint8_t, 32> kVibratoTable = {
    0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
    255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

namespace {

namespace slot = instrument_slot;
using namespace a2t_effect;

constexpr std::uint8_t kNoiseBit = 0x80;
constexpr std::uint8_t kGateBit = 0x01;
constexpr std::uint8_t kKeyOff = 255;
constexpr std::uint8_t kTopNote = 96;  // note bytes 1..96: C-1 to B-8 of the table's names
// Note byte = MIDI number - 23: the table's C-4 (MIDI 60) is byte 37.
constexpr int kNoteByteToMidi = 23;

// One voice frame by frame: its frequency register and control byte (carried over the
// lines that show dots), and where its gates open.
struct Frame {
  std::uint16_t frequency = 0;
  std::uint8_t control = 0;
  bool gateOn = false;  // the table's gate-on: control shown, gate set on a waveform
};

std::vector<Frame> ReadVoice(const DumpStore& store, std::size_t lines, std::size_t d) {
  std::vector<Frame> frames(lines);
  Frame now;
  for (std::size_t line = kHeadingLines; line < lines; ++line) {
    const std::uint8_t before = now.control;
    const VoiceCells& cells = store.Voice(line, d / kVoiceColumnWidth);
    if (cells.Shown(VoiceCells::kFrequencyShown)) now.frequency = cells.frequency;
    const bool shown = cells.Shown(VoiceCells::kControlShown);
    if (shown) now.control = cells.control;
    now.gateOn = IsTableGateOn(store, line, d, before, now.control, shown);
    frames[line] = now;
  }
  return frames;
}

bool Pitched(const Frame& f) {
  return (f.control & kGateBit) && (f.control & 0x70) != 0 && !(f.control & kNoiseBit);
}

// The player's state of one channel, as far as the cells we write move it.
struct Channel {
  std::uint16_t base = 0;  // the frequency the slides work on
  std::uint16_t out = 0;   // what the chip plays (a vibrato swings it around `base`)
  std::uint8_t note = 0;   // the last note played, 0 none
  bool keyedOff = true;
  // The effect active in the current row and the last one active before it (a row without
  // an effect keeps the older one).
  std::uint8_t effect = 0xFF, value = 0;
  std::uint8_t lastEffect = 0xFF, lastValue = 0;
  std::uint8_t arpState = 0, arpNote = 0, arpAdd1 = 0, arpAdd2 = 0;
  std::uint16_t portaFreq = 0;
  std::uint8_t portaSpeed = 0;
  std::uint8_t vibPos = 0, vibSpeed = 0, vibDepth = 0;
};
constexpr std::uint8_t kNone = 0xFF;

std::uint16_t TopFreq() { return opl_freq::NoteFreq(kTopNote + 1); }
std::uint16_t BottomFreq() { return opl_freq::NoteFreq(1); }

std::uint16_t Tuned(std::uint16_t freq, std::int8_t fineTune) {
  return static_cast<std::uint16_t>((freq + fineTune) & 0x1FFF);
}

// A row's first tick: the cell's effect is set up, then its note played (or, under tone
// portamento, made the slide's goal), as the player does.
void StartRow(Channel& ch, std::uint8_t note, std::uint8_t effect, std::uint8_t value,
              std::int8_t fineTune) {
  if (ch.effect != kNone || ch.value != 0) {
    ch.lastEffect = ch.effect;
    ch.lastValue = ch.value;
  }
  ch.effect = kNone;
  ch.value = 0;
  // A row without a vibrato sets the vibrato's position back to its start, so a vibrato
  // begins on the downward swing from the note.
  if (effect != kVibrato) ch.vibPos = 0;
  // A row without an arpeggio after one puts the arpeggio's note back (unless its cycle
  // stopped there) and leaves the cycle at its second step.
  if (!(effect == kArpeggio && value != 0) && ch.arpNote != 0 && ch.arpState != 1) {
    ch.arpState = 1;
    ch.base = ch.out = Tuned(opl_freq::NoteFreq(ch.arpNote), fineTune);
  }
  const bool hasNote = note >= 1 && note <= kTopNote;
  const bool porta = effect == kTonePortamento && (value != 0 || note != 0);
  if (effect == kArpeggio && value != 0) {
    const std::uint8_t resolved =
        hasNote ? note : (ch.note >= 1 && ch.note <= kTopNote ? ch.note : 0);
    if (resolved != 0) {
      ch.effect = kArpeggio;
      ch.value = value;
      if (hasNote || ch.lastEffect != kArpeggio) ch.arpState = 0;
      ch.arpNote = resolved;
      ch.arpAdd1 = value >> 4;
      ch.arpAdd2 = value & 0x0F;
    }
  } else if (effect == kSlideUp || effect == kSlideDown) {
    ch.effect = effect;
    ch.value = value;
  } else if (porta) {
    if (hasNote || ch.lastEffect == kTonePortamento) {
      ch.effect = kTonePortamento;
      ch.value = value != 0 ? value : ch.lastValue;
      ch.portaSpeed = ch.value;
      if (hasNote) ch.portaFreq = Tuned(opl_freq::NoteFreq(note), fineTune);
    }
  } else if (effect == kVibrato && value != 0) {
    ch.effect = kVibrato;
    ch.value = value;
    ch.vibSpeed = value >> 4;
    ch.vibDepth = value & 0x0F;
  }
  if (note == kKeyOff) {
    ch.keyedOff = true;
  } else if (hasNote && !porta) {
    ch.base = ch.out = Tuned(opl_freq::NoteFreq(note), fineTune);
    ch.note = note;
    ch.keyedOff = false;
  } else if (hasNote) {
    // A slide to a note after a key-off starts the old note again, then slides.
    if (ch.keyedOff && ch.note != 0) {
      ch.base = ch.out = Tuned(opl_freq::NoteFreq(ch.note), fineTune);
      ch.keyedOff = false;
    } else {
      ch.note = note;
    }
  }
}

// One tick of the row's effect; returns the frequency the chip plays. The planner runs it
// some tens of millions of times for a long tune: inlined into its loops, which then keep
// the channel in registers.
PLANNER_INLINE std::uint16_t Tick(Channel& ch, std::int8_t fineTune) {
  switch (ch.effect) {
    case kArpeggio: {
      static constexpr std::uint8_t kNext[3] = {1, 2, 0};
      const unsigned add = ch.arpState == 0 ? 0u : ch.arpState == 1 ? ch.arpAdd1 : ch.arpAdd2;
      ch.arpState = kNext[ch.arpState % 3];
      const unsigned index = ch.arpNote + add;  // note byte + semitones
      ch.base = ch.out =
          Tuned(opl_freq::NoteFreq(static_cast<std::uint8_t>(std::min(index, 255u))), fineTune);
      break;
    }
    case kSlideUp:
      ch.base = ch.out = std::min(opl_freq::ShiftUp(ch.base, ch.value), TopFreq());
      break;
    case kSlideDown:
      ch.base = ch.out = std::max(opl_freq::ShiftDown(ch.base, ch.value), BottomFreq());
      break;
    case kTonePortamento:
      if (ch.base > ch.portaFreq) {
        ch.base = ch.out = std::max(opl_freq::ShiftDown(ch.base, ch.portaSpeed), ch.portaFreq);
      } else if (ch.base < ch.portaFreq) {
        ch.base = ch.out = std::min(opl_freq::ShiftUp(ch.base, ch.portaSpeed), ch.portaFreq);
      }
      break;
    case kVibrato: {
      ch.vibPos = static_cast<std::uint8_t>(ch.vibPos + ch.vibSpeed);
      const unsigned swing = (ch.vibDepth * kVibratoTable[ch.vibPos & 31u]) >> 7;
      ch.out =
          (ch.vibPos & 32u) == 0
              ? std::max(opl_freq::ShiftDown(ch.base, static_cast<std::uint16_t>(swing)),
                         BottomFreq())
              : std::min(opl_freq::ShiftUp(ch.base, static_cast<std::uint16_t>(swing)), TopFreq());
      break;
    }
    default:
      break;
  }
  return ch.out;
}

// The linear measure that the slides move along: frequency-number steps counted on from
// block 0's start.
double SlidePosition(double midi) {
  // Heard pitch -> OPL Hz (our instruments double it) -> number at block 0.
  const double hz = 440.0 * std::exp2((midi - 69.0) / 12.0) / 2.0;
  const double number0 = hz * std::ldexp(1.0, 20) / 49716.0;
  double block = std::floor(std::log2(number0 / opl_freq::kFreqStart));
  block = std::clamp(block, 0.0, 7.0);
  const double number = number0 / std::exp2(block);
  return block * opl_freq::kFreqRange + (number - opl_freq::kFreqStart);
}
double SlidePosition(std::uint16_t freq) {
  return ((freq >> 10) & 7) * double{opl_freq::kFreqRange} +
         ((freq & 0x3FF) - opl_freq::kFreqStart);
}

struct Candidate {
  std::uint8_t note = 0;  // 0: the cell holds no note
  std::uint8_t effect = 0, value = 0;
  bool hasEffect = false;
  bool restart = false;  // a new attack where the voice's gate did not open
};

// A row's ticks, and a few after it up to the voice's next gate-on: a slide that reaches
// its note only in the next row is judged by where it gets to.
constexpr int kHorizon = 8;
struct RowTarget {
  std::array<double, 16 + kHorizon> pitch{};  // the voice's pitch per tick (MIDI scale)
  std::array<bool, 16 + kHorizon> valid{};    // the voice sounds a pitched waveform, gate open
  // Per tick, worked out once for every way tried: the note byte of the pitch and where the
  // slides would have to be.
  std::array<std::uint8_t, 16 + kHorizon> noteByte{};
  std::array<double, 16 + kHorizon> position{};
  std::array<int, 16 + kHorizon> semitone{};  // floor(pitch + 0.5)
  int ticks = 0;                              // the row's
  int horizon = 0;                            // scored, from the row's first
  int validCount = 0;                         // in the row
};

// How far a tick's pitch lies from the voice's: the distance, squared and capped at a
// semitone (within a semitone a closer pitch is better; beyond it every miss sounds as wrong
// as another), and as much again where the two fall on different semitones, which the
// listener names as different notes. For the player's frequency `f` at tick `k` of a row.
double Miss(std::uint16_t f, const RowTarget& t, std::size_t k) {
  const double e = std::min(std::abs(opl_freq::HeardPitch(f) - t.pitch[k]), 1.0);
  return 0.5 * e * e + (opl_freq::HeardSemitone(f) != t.semitone[k] ? 0.5 : 0.0);
}

// A new attack where the SID's gate stayed open is heard, so it costs as much as two ticks
// on a wrong semitone: it wins only where the channel is silent or a slide cannot get there
// in time.
constexpr double kRestartCost = 2.0;

// A way of playing a row, played: what its ticks cost, what the ticks after it cost (less
// and less: the rows to come choose their own cells, and carry an effect on only where it
// still serves), and the player's state at the row's end.
struct Played {
  double row = 0, after = 0;
  Channel end;
};

Played Evaluate(Channel ch, const Candidate& c, const RowTarget& t, std::int8_t fineTune) {
  Played p;
  StartRow(ch, c.note, c.hasEffect ? c.effect : 0, c.hasEffect ? c.value : 0, fineTune);
  double weight = 1.0;
  for (int k = 0; k < t.horizon; ++k) {
    const std::uint16_t f = Tick(ch, fineTune);
    if (k == t.ticks - 1) p.end = ch;
    if (k >= t.ticks) weight *= 0.5;
    if (!t.valid[static_cast<std::size_t>(k)]) continue;
    // A channel let go (or never keyed) plays nothing while the voice sounds.
    const double miss = ch.keyedOff ? 1.0 : Miss(f, t, static_cast<std::size_t>(k));
    (k < t.ticks ? p.row : p.after) += weight * miss;
  }
  if (t.horizon < t.ticks) {
    for (int k = t.horizon; k < t.ticks; ++k) Tick(ch, fineTune);
    p.end = ch;
  }
  // Every effect a musician has to read costs a little: of two equal ways, the plainer wins.
  p.row += (c.hasEffect ? 0.02 : 0.0) + (c.restart ? kRestartCost : 0.0);
  return p;
}

// Two ways that leave the player alike lead on alike: the beam keeps the cheaper.
bool SameState(const Channel& a, const Channel& b) {
  return a.base == b.base && a.out == b.out && a.note == b.note && a.keyedOff == b.keyedOff &&
         a.effect == b.effect && a.value == b.value && a.lastEffect == b.lastEffect &&
         a.arpState == b.arpState && a.vibPos == b.vibPos && a.portaFreq == b.portaFreq;
}

std::uint8_t NoteByteOf(double midi, double tuning) {
  const long n = std::lround(midi - tuning) - kNoteByteToMidi;
  return static_cast<std::uint8_t>(std::clamp(n, 1L, long{kTopNote}));
}

// The ways worth trying for a row: the plain cell, and each effect with the parameters the
// row's frames point to.
void AddCandidates(const Channel& ch, std::uint8_t note, bool attack, const RowTarget& t,
                   std::int8_t fineTune, std::vector<Candidate>& out) {
  out.push_back({note, 0, 0, false});
  if (t.validCount == 0) return;
  // Arpeggio: the semitones above the note that the ticks ask for, by the player's order
  // (note, +x, +y, note, ...). It continues the previous row's cycle when that row had one.
  const std::uint8_t baseNote = note != 0 ? note : ch.note;
  if (baseNote >= 1 && baseNote <= kTopNote) {
    const int state0 = (note != 0 || ch.effect != kArpeggio) ? 0 : ch.arpState;
    std::array<std::array<int, 16>, 3> votes{};
    // Over the ticks after the row too: at a low speed a cycle spans several rows.
    for (int k = 0; k < t.horizon; ++k) {
      if (!t.valid[static_cast<std::size_t>(k)]) continue;
      const int offset = t.noteByte[static_cast<std::size_t>(k)] - baseNote;
      if (offset >= 0 && offset < 16)
        ++votes[static_cast<std::size_t>((state0 + k) % 3)][static_cast<std::size_t>(offset)];
    }
    const auto best = [&](std::size_t s) {
      return static_cast<int>(std::max_element(votes[s].begin(), votes[s].end()) -
                              votes[s].begin());
    };
    int x = best(1), y = best(2);
    if (votes[1][static_cast<std::size_t>(x)] == 0) x = 0;
    if (votes[2][static_cast<std::size_t>(y)] == 0) y = x;
    if (votes[1][static_cast<std::size_t>(x)] == 0) x = y;
    if (x != 0 || y != 0) {
      out.push_back({note, kArpeggio, static_cast<std::uint8_t>(x << 4 | y), true});
    }
  }
  // Slides: the steps per tick that best fit the frames' positions, from where the chip
  // is after the row's note.
  Channel start = ch;
  StartRow(start, note, 0, 0, fineTune);
  const double from = SlidePosition(start.base);
  // Over the row, and over the ticks after it, which a slide written again goes on through.
  std::array<double, 3> steps{};
  for (const int end : {t.ticks, t.horizon}) {
    double num = 0, den = 0, lastStep = 0;
    for (int k = 0; k < end; ++k) {
      if (!t.valid[static_cast<std::size_t>(k)]) continue;
      const double d = t.position[static_cast<std::size_t>(k)] - from;
      num += (k + 1) * d;
      den += double(k + 1) * (k + 1);
      lastStep = d / (k + 1);
    }
    if (end == t.ticks) {
      steps[0] = den > 0 ? num / den : 0;
      steps[1] = lastStep;
    } else {
      steps[2] = den > 0 ? num / den : 0;
    }
  }
  for (const double step : steps) {
    const long s = std::lround(std::abs(step));
    if (s < 1) continue;
    const std::uint8_t v = static_cast<std::uint8_t>(std::min(s, 255L));
    const std::uint8_t effect = step > 0 ? kSlideUp : kSlideDown;
    out.push_back({note, effect, v, true});
    // The player slides on the note's own tick already, so a fast slide is a step ahead of
    // the voice all along; a note one or two semitones before the voice's first meets it.
    if (note != 0) {
      for (const int ahead : {1, 2}) {
        const int n = note + (effect == kSlideDown ? ahead : -ahead);
        if (n >= 1 && n <= kTopNote) out.push_back({static_cast<std::uint8_t>(n), effect, v, true});
      }
    }
  }
  // Tone portamento to the semitone where the row ends: a note reached without a new gate
  // (legato, or the end of a slide) is no new attack.
  if (!attack) {
    int last = -1;
    for (int k = t.ticks - 1; k >= 0; --k) {
      if (t.valid[static_cast<std::size_t>(k)]) {
        last = k;
        break;
      }
    }
    const std::uint8_t goal = t.noteByte[static_cast<std::size_t>(last)];
    if (goal != ch.note ||
        std::abs(opl_freq::HeardPitch(ch.base) - t.pitch[static_cast<std::size_t>(last)]) > 0.5) {
      const double distance =
          std::abs(SlidePosition(Tuned(opl_freq::NoteFreq(goal), fineTune)) - from);
      // The SID's own rate where it slides, and a jump where it steps.
      int first = -1;
      for (int k = 0; k < t.ticks; ++k) {
        if (t.valid[static_cast<std::size_t>(k)] &&
            t.noteByte[static_cast<std::size_t>(k)] == goal) {
          first = k;
          break;
        }
      }
      const long rate = std::lround(distance / std::max(1, first + 1));
      for (const long v : {rate, 255L}) {
        out.push_back(
            {goal, kTonePortamento, static_cast<std::uint8_t>(std::clamp(v, 1L, 255L)), true});
      }
    }
  }
}

// Vibrato: a swing around the note, tried at every speed and depth (the player's vibrato
// runs through 64 steps of its position, `speed` a tick, and moves the frequency number by up
// to depth * 255 / 128; its position starts again after a row without one, and runs on over
// rows that keep it).
void AddVibratos(std::uint8_t note, std::vector<Candidate>& out) {
  for (int speed = 1; speed < 16; ++speed) {
    for (int depth = 1; depth < 16; ++depth) {
      out.push_back({note, kVibrato, static_cast<std::uint8_t>(speed << 4 | depth), true});
    }
  }
}

// The instrument bytes of the two drums: the noise patch (the modulator fed back at full
// strength) with a short envelope that dies away while the key is held, as a drum does; the
// low one with its modulator at the lowest multiplier, which gives a dull thud.
InstrumentBytes DrumInstrument(bool low) {
  InstrumentBytes b = MakeInstrument({WaveClass::kNoise, 0x08, 0x08});
  b[slot::kCarAttackDecay] = low ? 0xF8 : 0xF9;
  b[slot::kCarSustainRelease] = 0xF7;  // sustain level 15: silent once decayed
  b[slot::kModAttackDecay] = 0xF6;
  b[slot::kModSustainRelease] = 0xF7;
  b[slot::kCarCharacter] = static_cast<std::uint8_t>(b[slot::kCarCharacter] & 0xDF);
  if (low)
    b[slot::kModCharacter] = static_cast<std::uint8_t>((b[slot::kModCharacter] & 0xF0) | 0x01);
  return b;
}
// The tonal drum: a sine carrier that dies away while the key is held, its pitch clear, and a
// modulator fed back at full strength that dies at once, the noise of the drum's attack.
InstrumentBytes TonalDrumInstrument() {
  InstrumentBytes b = MakeInstrument({WaveClass::kTriangle, 0x08, 0x08});
  b[slot::kModCharacter] = 0x02;  // no sustain, factor 2 (the doubled 1)
  b[slot::kCarCharacter] = 0x02;
  b[slot::kModLevel] = 0x10;
  b[slot::kModAttackDecay] = 0xF9;  // the noise: gone within some 50 ms
  b[slot::kModSustainRelease] = 0xFF;
  b[slot::kCarAttackDecay] = 0xF7;  // 96 dB in some 600 ms: a hit, not a held note
  b[slot::kCarSustainRelease] = 0xF7;
  b[slot::kModWaveform] = 0x00;
  b[slot::kCarWaveform] = 0x00;
  b[slot::kConnection] = 0x0E;
  return b;
}
// The frames after a drum's noise in which a pitched sweep still belongs to it.
constexpr std::size_t kDrumSweepFrames = 4;
// Noise below this pitch (register $1168, the table's middle C) is a low drum.
constexpr double kLowDrumBelow = 60.0;
// The notes the drums are played at: low C-3 and high C-6 of the table's names.
constexpr std::uint8_t kLowDrumNote = 36 - 11;
constexpr std::uint8_t kHighDrumNote = 72 - 11;

// How many ways of playing a channel the planner keeps from row to row. One is a greedy
// choice, which cannot start a slide whose use shows only rows later.
constexpr std::size_t kBeam = 8;

// What one channel's plan counts, added to the plan's figures once every channel is planned.
struct ChannelCounts {
  std::uint32_t arpeggioRows = 0, slideRows = 0, portamentoRows = 0, vibratoRows = 0;
  std::uint32_t legatoNotes = 0, caughtNotes = 0, restartNotes = 0;
  std::uint32_t drumHits = 0, drumsWritten = 0;
  std::uint32_t pitchedFrames = 0, pitchKept = 0;
  void AddTo(EffectPlan& plan) const {
    plan.arpeggioRows += arpeggioRows;
    plan.slideRows += slideRows;
    plan.portamentoRows += portamentoRows;
    plan.vibratoRows += vibratoRows;
    plan.legatoNotes += legatoNotes;
    plan.caughtNotes += caughtNotes;
    plan.restartNotes += restartNotes;
    plan.drumHits += drumHits;
    plan.drumsWritten += drumsWritten;
    plan.pitchedFrames += pitchedFrames;
    plan.pitchKept += pitchKept;
  }
};

// The ways that one way of playing leads to over a row, remembered within a channel's plan.
// Tunes repeat their bars: a row whose frames and starting note were met before, tried from a
// way whose player state was met there, gives the same cells at the same costs, in the same
// order, so they are taken from here instead of being tried again (on the shared tunes about
// seven of ten tries). A row's key holds what the ways tried depend on: its frames over the
// ticks judged, its note, drum and gate, and the way's player state; the rest of the plan's
// inputs (speed, tuning, fine tune, the effects option) are those of every plan that shares
// the memo (PlanMemory keeps one for each).
class RowMemo {
 public:
  struct Result {
    Candidate chosen;
    Played played;
  };
  // What a way gave: its results, `count` of them from `first` on (see At), and whether the
  // first of them narrowed the beam to itself (a row its plain cell plays right).
  struct Entry {
    std::uint32_t first = 0, count = 0;
    bool narrowed = false;
  };

  // The row's part of the key, once per row.
  void StartRow(const std::vector<Frame>& frames, std::size_t line0, int horizon, std::uint8_t note,
                bool drum, bool gate, bool inDrum) {
    rowLength_ = 0;
    Put(static_cast<std::uint8_t>(horizon));
    Put(note);
    Put(static_cast<std::uint8_t>(drum | gate << 1 | inDrum << 2));
    for (int k = 0; k < horizon; ++k) {
      const Frame& f = frames[line0 + static_cast<std::size_t>(k)];
      Put(static_cast<std::uint8_t>(f.frequency));
      Put(static_cast<std::uint8_t>(f.frequency >> 8));
      Put(f.control);
      Put(f.gateOn);
    }
    rowHash_ = Hash(kHashStart, key_.data(), rowLength_);
  }

  // The entry of the way with this player state (first: the beam's first way, which alone
  // may narrow the beam or try vibratos), or null; after null, what the way gives may be
  // recorded by Add and kept by Remember.
  const Entry* Find(const Channel& model, bool first) {
    SetWay(model, first);
    if (const auto found = index_.find(hash_); found != index_.end()) {
      const Stored& stored = entries_[found->second];
      // Another key of the same hash is tried again, and not remembered.
      if (stored.keyLength == length_ &&
          std::memcmp(keys_.data() + stored.keyAt, key_.data(), length_) == 0) {
        return &stored.entry;
      }
    }
    return nullptr;
  }
  // Whether what the way tried gives goes into the memo (until it fills up): Add then
  // returns its place there, for At. A way's results lie together in one chunk.
  bool Recording() {
    if (used_ % kChunk + kMaxWay > kChunk) used_ += kChunk - used_ % kChunk;
    if (used_ + kMaxWay > kMaxResults) return false;
    if (used_ / kChunk == chunks_.size()) chunks_.emplace_back().reserve(kChunk);
    recordFrom_ = used_;
    return true;
  }
  std::uint32_t Add(const Candidate& chosen, const Played& played) {
    chunks_[used_ / kChunk].push_back({chosen, played});
    return static_cast<std::uint32_t>(used_++);
  }
  const Result& At(std::uint32_t at) const { return chunks_[at / kChunk][at % kChunk]; }
  // Keeps what the way last looked up gave (after Recording() said yes). What the memo
  // cannot keep (a key whose hash another key has) stays in its chunk without an entry.
  void Remember(bool narrowed) {
    if (!index_.emplace(hash_, static_cast<std::uint32_t>(entries_.size())).second) return;
    Stored s;
    s.keyAt = static_cast<std::uint32_t>(keys_.size());
    s.keyLength = length_;
    s.entry = {static_cast<std::uint32_t>(recordFrom_),
               static_cast<std::uint32_t>(used_ - recordFrom_), narrowed};
    keys_.insert(keys_.end(), key_.begin(), key_.begin() + length_);
    entries_.push_back(s);
  }

 private:
  // At most about 12 MB of results a channel, taken 768 KB at a time as the plan goes on: a
  // 900-second table stops remembering after some minutes of rows and tries its later rows
  // as before.
  static constexpr std::size_t kMaxResults = std::size_t{1} << 18;
  static constexpr std::size_t kChunk = std::size_t{1} << 14;
  // More than one way gives: its candidates for every semitone of a row, and the vibratos.
  static constexpr std::size_t kMaxWay = 1024;
  static_assert(kMaxResults % kChunk == 0 && kMaxWay <= kChunk);
  // The row's fields (3 bytes and 4 a tick), the way's state and the first-way mark.
  static constexpr std::size_t kMaxKey = 3 + 4 * (16 + kHorizon) + sizeof(Channel) + 1;

  struct Stored {
    std::uint32_t keyAt = 0;
    std::uint32_t keyLength = 0;
    Entry entry;
  };

  void Put(std::uint8_t byte) { key_[rowLength_++] = byte; }
  void SetWay(const Channel& model, bool first) {
    length_ = rowLength_;
    const std::uint8_t state[] = {static_cast<std::uint8_t>(model.base),
                                  static_cast<std::uint8_t>(model.base >> 8),
                                  static_cast<std::uint8_t>(model.out),
                                  static_cast<std::uint8_t>(model.out >> 8),
                                  model.note,
                                  model.keyedOff,
                                  model.effect,
                                  model.value,
                                  model.lastEffect,
                                  model.lastValue,
                                  model.arpState,
                                  model.arpNote,
                                  model.arpAdd1,
                                  model.arpAdd2,
                                  static_cast<std::uint8_t>(model.portaFreq),
                                  static_cast<std::uint8_t>(model.portaFreq >> 8),
                                  model.portaSpeed,
                                  model.vibPos,
                                  model.vibSpeed,
                                  model.vibDepth,
                                  first};
    static_assert(sizeof state <= sizeof(Channel) + 1);
    std::memcpy(key_.data() + length_, state, sizeof state);
    length_ += static_cast<std::uint32_t>(sizeof state);
    hash_ = Hash(rowHash_, state, sizeof state);
  }
  // Eight bytes at a time, each word multiplied in (the key's bytes are little more than a
  // hundred, hashed once a row and once a way).
  static constexpr std::uint64_t kHashStart = 0xCBF29CE484222325u;
  static std::uint64_t Hash(std::uint64_t h, const std::uint8_t* bytes, std::size_t n) {
    const auto mix = [&h](std::uint64_t word) {
      h = (h ^ word) * 0x9E3779B97F4A7C15u;
      h ^= h >> 29;
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      mix(word);
    }
    std::uint64_t last = 0;  // the tail, with the length in its top byte
    std::memcpy(&last, bytes + i, n - i);
    mix(last ^ (std::uint64_t{n} << 56));
    return h;
  }

  std::array<std::uint8_t, kMaxKey> key_{};
  std::uint32_t rowLength_ = 0, length_ = 0;
  std::uint64_t rowHash_ = 0, hash_ = 0;
  std::size_t used_ = 0;        // places taken in the chunks, the unused ends of chunks included
  std::size_t recordFrom_ = 0;  // the first place of the way being recorded
  std::unordered_map<std::uint64_t, std::uint32_t> index_;
  std::vector<Stored> entries_;
  std::vector<std::uint8_t> keys_;
  std::vector<std::vector<Result>> chunks_;  // each of kChunk places, reserved when begun
};

}  // namespace

// Defined here, in the file that alone uses it, beside the planner's own types.
struct PlanMemory::Rows {
  RowMemo memo;
};

PlanMemory::PlanMemory() = default;
PlanMemory::~PlanMemory() = default;

PlanMemory::Rows& PlanMemory::ChannelRows(std::uint8_t speed, double tuning, std::int8_t fineTune,
                                          bool effects, std::size_t channel) {
  std::unique_ptr<Rows>& rows = rows_[{speed, tuning, fineTune, effects, channel}];
  if (!rows) rows = std::make_unique<Rows>();
  return *rows;
}

namespace {

// Plans one channel: the drums where its gates open on noise, and the effects of every row,
// searched over the rows with a beam of the cheapest ways so far.
void PlanChannel(EffectPlan& plan, ChannelCounts& counts, std::size_t ch,
                 const std::vector<Frame>& frames, const std::vector<std::uint16_t>& firstLines,
                 const std::vector<std::array<std::uint8_t, kMaxChipVoices>>& ruleNotes,
                 const InstrumentPlan& instruments, ConversionSettings settings, double tuning,
                 RowMemo& memo) {
  const EffectOptions& options = plan.options;
  const std::int8_t fineTune = plan.fineTune;
  const std::size_t rows = firstLines.size();
  // What each row gives before any effect: its note (or key-off, or drum), whether a gate
  // opened in it after its first line, and for notes that the note rule does not give, the
  // instrument of the channel's last pitched note.
  struct RowStart {
    std::uint8_t note = 0;
    bool drum = false, gate = false;
    bool inDrum = false;  // the row begins in a drum's sound
    std::uint8_t instrument = 0;
  };
  std::vector<RowStart> starts(rows);
  std::uint8_t first = 0;
  for (const InstrumentPlan::RowCells& rc : instruments.rows) {
    if (first == 0) first = rc.instrument[ch];
  }
  std::uint8_t pitched = first;
  bool inDrum = false;  // the voice plays a drum since its last gate-on
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t line0 = firstLines[r];
    EffectPlan::Cell& cell = plan.rows[r][ch];
    RowStart& rs = starts[r];
    rs.note = ruleNotes[r][ch];
    if (r < instruments.rows.size() && instruments.rows[r].keyOff[ch]) rs.note = kKeyOff;
    if (r < instruments.rows.size() && instruments.rows[r].instrument[ch] != 0) {
      pitched = instruments.rows[r].instrument[ch];
    }
    rs.instrument = pitched;
    // Drums: a gate-on on noise in the row, where the note rule found no pitched note before
    // it.
    std::optional<std::size_t> drumLine, noteGate;
    for (std::size_t line = line0; line < line0 + settings.Speed && line < frames.size(); ++line) {
      if (!frames[line].gateOn) continue;
      if (frames[line].control & kNoiseBit) {
        if (!drumLine && !noteGate) drumLine = line;
      } else if (!noteGate) {
        noteGate = line;
      }
    }
    if (drumLine) {
      ++counts.drumHits;
      if (options.drums && plan.lowDrum != 0 &&
          (rs.note == 0 || rs.note == kKeyOff || !noteGate || *noteGate > *drumLine)) {
        const bool low = SidPitch(frames[*drumLine].frequency) < kLowDrumBelow;
        cell.setNote = true;
        cell.note = low ? kLowDrumNote : kHighDrumNote;
        cell.instrument = low ? plan.lowDrum : plan.highDrum;
        // A drum whose noise turns into a pitched sweep (a tom, a kick) is the tonal drum,
        // started on the sweep's first semitone, which its slide then follows.
        for (std::size_t line = *drumLine + 1;
             line <= *drumLine + kDrumSweepFrames && line < frames.size(); ++line) {
          if (frames[line].gateOn || !(frames[line].control & kGateBit)) break;
          if (Pitched(frames[line])) {
            cell.note = NoteByteOf(SidPitch(frames[line].frequency), tuning);
            cell.instrument = plan.tonalDrum;
            break;
          }
        }
        ++counts.drumsWritten;
        rs.note = cell.note;
        rs.drum = true;
      }
    }
    rs.inDrum = inDrum;
    if (noteGate && !rs.drum) inDrum = false;
    if (rs.drum) inDrum = true;
    rs.gate = noteGate.has_value();
  }

  struct Way {
    Channel model;
    double cost = 0;       // of the rows so far
    std::int32_t at = -1;  // its last row's entry in `trail`
  };
  struct Step {
    Candidate chosen;
    bool caught = false;
    std::int32_t parent = -1;
  };
  std::vector<Step> trail;
  std::vector<Way> ways = {Way{}};
  // A way tried over a row: its rank (its cost so far and a look at the ticks after the
  // row), the way it goes on from, and its cell and costs, in the memo or in `scratch`. The
  // beam sorts these 16 bytes and builds a way only for those it keeps.
  struct Tried {
    double rank;
    std::uint32_t at;
    std::uint16_t from;  // in `ways`
    bool remembered;     // `at` is in the memo
  };
  std::vector<Tried> next;
  std::vector<RowMemo::Result> scratch;
  std::vector<Way> before;  // the ways the row's tries go on from
  std::vector<Candidate> candidates;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t line0 = firstLines[r];
    const RowStart& rs = starts[r];
    RowTarget target;
    target.ticks = settings.Speed;
    const int horizon = std::max<int>(settings.Speed, kHorizon);
    for (int k = 0; k < horizon; ++k) {
      const std::size_t line = line0 + static_cast<std::size_t>(k);
      // The ticks after the row end where the voice's next note begins.
      if (line >= frames.size() || (k >= settings.Speed && frames[line].gateOn)) break;
      target.horizon = k + 1;
      if (!Pitched(frames[line])) continue;
      target.valid[static_cast<std::size_t>(k)] = true;
      const double pitch = SidPitch(frames[line].frequency);
      target.pitch[static_cast<std::size_t>(k)] = pitch;
      target.semitone[static_cast<std::size_t>(k)] = static_cast<int>(std::floor(pitch + 0.5));
      target.noteByte[static_cast<std::size_t>(k)] = NoteByteOf(pitch, tuning);
      target.position[static_cast<std::size_t>(k)] = SlidePosition(pitch);
      if (k < settings.Speed) ++target.validCount;
    }
    // In a drum's sound the note is the drum's: its pitched sweep is followed by effects, but
    // never by another note.
    const bool drumSound = rs.drum || (rs.inDrum && !rs.gate);
    const bool plan_effects =
        options.effects && target.validCount > 0 && (rs.note != kKeyOff || rs.gate);
    // A gate that opens after the row's first line is a note the note rule loses; it starts
    // at the row's start instead.
    const bool caught =
        plan_effects && !drumSound && (rs.note == 0 || rs.note == kKeyOff) && rs.gate;
    const std::uint8_t note = plan_effects && rs.note == kKeyOff ? 0 : rs.note;
    // The semitones of the row's frames, the first first.
    std::array<std::uint8_t, 16> heard{};
    std::size_t n = 0;
    if (plan_effects) {
      if (note != 0) heard[n++] = note;
      for (int k = 0; k < target.ticks; ++k) {
        if (!target.valid[static_cast<std::size_t>(k)]) continue;
        const std::uint8_t b = target.noteByte[static_cast<std::size_t>(k)];
        if (std::find(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(n), b) ==
            heard.begin() + static_cast<std::ptrdiff_t>(n)) {
          heard[n++] = b;
        }
      }
    }
    next.clear();
    scratch.clear();
    if (options.rememberRows) {
      memo.StartRow(frames, line0, target.horizon, rs.note, rs.drum, rs.gate, rs.inDrum);
    }
    for (std::size_t w = 0; w < ways.size(); ++w) {
      const Way& way = ways[w];
      const auto from = static_cast<std::uint16_t>(w);
      const RowMemo::Entry* known = nullptr;
      if (options.rememberRows) known = memo.Find(way.model, w == 0);
      if (known != nullptr) {
        if (known->narrowed) {
          next.clear();
          next.push_back({way.cost, known->first, from, true});
          break;
        }
        for (std::uint32_t at = known->first; at < known->first + known->count; ++at) {
          const Played& p = memo.At(at).played;
          next.push_back({way.cost + p.row + p.after, at, from, true});
        }
        continue;
      }
      const bool recording = options.rememberRows && memo.Recording();
      // Where the cell and its costs are kept, for the sort.
      const auto keep = [&](const Candidate& c, const Played& p) {
        if (recording) return memo.Add(c, p);
        scratch.push_back({c, p});
        return static_cast<std::uint32_t>(scratch.size() - 1);
      };
      const auto narrow = [&](const Candidate& c, const Played& p) {
        next.clear();
        next.push_back({way.cost, keep(c, p), from, recording});
      };
      const auto put = [&](const Candidate& c, const Played& p) {
        next.push_back({way.cost + p.row + p.after, keep(c, p), from, recording});
      };
      candidates.clear();
      if (!plan_effects) {
        candidates.push_back({rs.note, 0, 0, false, false});
      } else if (drumSound) {
        AddCandidates(way.model, note, note != 0, target, fineTune, candidates);
        std::erase_if(candidates, [&](const Candidate& c) { return c.note != note; });
      } else if (note != 0 || caught) {
        // The note of the gate-on line may be a frame's flourish (an octave above, say); the
        // row's other semitones are tried as the note too.
        for (std::size_t i = 0; i < n; ++i) {
          AddCandidates(way.model, heard[i], true, target, fineTune, candidates);
        }
      } else {
        AddCandidates(way.model, 0, false, target, fineTune, candidates);
        // Where the channel is silent or far off, a new attack on the row's first semitone
        // (at a price: the SID's gate did not open).
        const std::size_t before = candidates.size();
        AddCandidates(way.model, heard[0], true, target, fineTune, candidates);
        for (std::size_t i = before; i < candidates.size(); ++i) candidates[i].restart = true;
      }
      double best = std::numeric_limits<double>::max();
      Candidate bestCandidate = candidates.front();
      const auto take = [&](const Candidate& c, const Played& p) {
        if (p.row < best) {
          best = p.row;
          bestCandidate = c;
        }
        put(c, p);
      };
      const auto add = [&](const Candidate& c) {
        take(c, Evaluate(way.model, c, target, fineTune));
      };
      // Where the cheapest way plays the row and the ticks after it right as it stands, so
      // does nothing else better: the beam narrows to it (most rows of a tune are held notes).
      std::size_t first = 0;
      if (w == 0) {
        const Played plain = Evaluate(way.model, candidates.front(), target, fineTune);
        if (plain.row + plain.after < 1e-9) {
          narrow(candidates.front(), plain);
          if (recording) memo.Remember(true);
          break;
        }
        take(candidates.front(), plain);
        first = 1;
      }
      for (std::size_t i = first; i < candidates.size(); ++i) add(candidates[i]);
      // A vibrato is tried only where nothing plainer comes within a quarter semitone a tick,
      // and from the cheapest way alone.
      if (w == 0 && plan_effects && best > 0.0625 * target.validCount + 0.02 &&
          target.validCount >= 3) {
        candidates.clear();
        AddVibratos(bestCandidate.note, candidates);
        if (drumSound) candidates.clear();
        for (Candidate& c : candidates) {
          c.restart = bestCandidate.restart;
          add(c);
        }
      }
      if (recording) memo.Remember(false);
    }
    // The cheapest ways, by their cost so far and a look at the ticks after the row, one of
    // each state.
    const auto byRank = [](const Tried& a, const Tried& b) { return a.rank < b.rank; };
    // Ways of one state crowd the front, so more than the beam's width are put in order.
    const std::size_t ordered = std::min(next.size(), 4 * kBeam);
    std::partial_sort(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(ordered), next.end(),
                      byRank);
    before.swap(ways);
    ways.clear();
    for (std::size_t k = 0; k < ordered && ways.size() < kBeam; ++k) {
      const Tried& t = next[k];
      const RowMemo::Result& x = t.remembered ? memo.At(t.at) : scratch[t.at];
      bool same = false;
      for (const Way& kept : ways) same = same || SameState(kept.model, x.played.end);
      if (same) continue;
      const Way& way = before[t.from];
      trail.push_back(Step{x.chosen, caught, way.at});
      ways.push_back(
          Way{x.played.end, way.cost + x.played.row, static_cast<std::int32_t>(trail.size() - 1)});
    }
  }
  if (rows == 0) return;

  // The cheapest way, row by row from its end.
  const Way* best = &ways.front();
  for (const Way& w : ways) {
    if (w.cost < best->cost) best = &w;
  }
  std::int32_t at = best->at;
  std::vector<Candidate> path(rows);
  for (std::size_t r = rows; r-- > 0 && at >= 0;) {
    const Step& step = trail[static_cast<std::size_t>(at)];
    at = step.parent;
    path[r] = step.chosen;
    if (!options.effects) continue;
    EffectPlan::Cell& cell = plan.rows[r][ch];
    const Candidate& chosen = step.chosen;
    if (starts[r].drum) {
      cell.effect = chosen.hasEffect ? chosen.effect : 0;
      cell.parameter = chosen.hasEffect ? chosen.value : 0;
      continue;
    }
    const std::uint8_t rule = ruleNotes[r][ch];
    if (step.caught && chosen.note != 0) ++counts.caughtNotes;
    if (chosen.restart) ++counts.restartNotes;
    if (chosen.note != rule && !(chosen.note == kKeyOff && starts[r].note == kKeyOff)) {
      cell.setNote = true;
      cell.note = chosen.note;
    }
    // A note the note rule did not give has no instrument of the plan: it takes the
    // channel's last pitched one (after a drum the channel holds the drum's).
    if ((step.caught || chosen.restart) && chosen.note != 0) cell.instrument = starts[r].instrument;
    if (!chosen.hasEffect) continue;
    cell.effect = chosen.effect;
    cell.parameter = chosen.value;
    switch (chosen.effect) {
      case kArpeggio:
        ++counts.arpeggioRows;
        break;
      case kSlideUp:
      case kSlideDown:
        ++counts.slideRows;
        break;
      case kTonePortamento:
        ++counts.portamentoRows;
        if (chosen.note != 0) ++counts.legatoNotes;
        break;
      case kVibrato:
        ++counts.vibratoRows;
        break;
      default:
        break;
    }
  }
  if (!options.effects) return;
  // The plan played as the tracker's player plays it, against the voice's frames.
  Channel replay;
  for (std::size_t r = 0; r < rows; ++r) {
    const Candidate& c = path[r];
    StartRow(replay, c.note, c.hasEffect ? c.effect : 0, c.hasEffect ? c.value : 0, fineTune);
    for (std::size_t k = 0; k < settings.Speed; ++k) {
      const std::uint16_t f = Tick(replay, fineTune);
      const std::size_t line = firstLines[r] + k;
      if (line >= frames.size() || !Pitched(frames[line])) continue;
      ++counts.pitchedFrames;
      if (!replay.keyedOff && std::floor(opl_freq::HeardPitch(f) + 0.5) ==
                                  std::floor(SidPitch(frames[line].frequency) + 0.5)) {
        ++counts.pitchKept;
      }
    }
  }
}

}  // namespace

EffectPlan PlanEffects(ChipTables chips, ConversionSettings settings, EffectOptions options,
                       const InstrumentPlan& instruments) {
  EffectPlan plan;
  plan.options = options;
  if (!options.effects && !options.drums && !options.emptyChannels) return plan;
  chips = chips.first(std::min(chips.size(), std::size_t{kMaxSidChips}));
  const std::size_t channels = chips.size() * kVoiceCount;
  std::uint16_t lineCount = 0;
  for (const DumpStore* table : chips) lineCount = std::max(lineCount, table->DumpLineCount);
  std::uint32_t rowCount = RowCount(lineCount, settings.Speed, settings.LineSkip);
  if (options.rowLimit != 0) rowCount = std::min(rowCount, options.rowLimit);
  plan.rows.resize(rowCount);
  if (!options.effects && !options.drums) return plan;

  std::vector<std::vector<Frame>> voices(channels);
  for (std::size_t ch = 0; ch < channels; ++ch) {
    voices[ch] =
        ReadVoice(*chips[ch / kVoiceCount], lineCount, kVoiceColumnWidth * (ch % kVoiceCount));
  }

  // The tune's tuning: the median offset of its pitched frames from the nearest semitone.
  // A tune off standard pitch keeps its intervals, so one fine tune for every instrument
  // brings it back. The fine tune adds frequency-number steps, which are worth more of a
  // semitone at C than at B, so it is the median over the frames of the steps each needs.
  double tuning = 0;
  if (options.effects) {
    std::vector<double> offsets;
    for (const auto& frames : voices) {
      for (std::size_t line = kHeadingLines; line < frames.size(); ++line) {
        if (!Pitched(frames[line])) continue;
        const double p = SidPitch(frames[line].frequency);
        offsets.push_back(p - std::round(p));
      }
    }
    const auto median = [](std::vector<double>& v) {
      auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
      std::nth_element(v.begin(), mid, v.end());
      return *mid;
    };
    if (!offsets.empty()) tuning = median(offsets);
    // Within 5 cents nobody hears it; the fine tune is then left alone.
    if (std::abs(tuning) >= 0.05 && instruments.options.instruments) {
      std::vector<double> steps;
      for (const auto& frames : voices) {
        for (std::size_t line = kHeadingLines; line < frames.size(); ++line) {
          if (!Pitched(frames[line])) continue;
          const std::uint8_t note = NoteByteOf(SidPitch(frames[line].frequency), tuning);
          steps.push_back((opl_freq::NoteFreq(note) & 0x3FF) * (std::exp2(tuning / 12.0) - 1.0));
        }
      }
      plan.fineTune = static_cast<std::int8_t>(std::clamp(std::lround(median(steps)), -127L, 127L));
    } else {
      tuning = 0;
    }
    plan.tuningCents = tuning * 100.0;
  }
  const std::int8_t fineTune = plan.fineTune;

  // Instruments: the plan's, with the fine tune, and the drums after them.
  std::size_t nextSlot = instruments.instruments.size() + 1;
  if (instruments.options.instruments || options.drums) {
    plan.block = instruments.block;
    plan.block.resize(slot::kBlockSize, 0);
    if (options.drums && nextSlot + 2 <= slot::kSlots) {
      plan.lowDrum = static_cast<std::uint8_t>(nextSlot++);
      plan.highDrum = static_cast<std::uint8_t>(nextSlot++);
      plan.tonalDrum = static_cast<std::uint8_t>(nextSlot++);
      const InstrumentBytes tonal = TonalDrumInstrument();
      std::copy(
          tonal.begin(), tonal.end(),
          plan.block.begin() + static_cast<std::ptrdiff_t>((plan.tonalDrum - 1u) * slot::kSize));
      const InstrumentBytes low = DrumInstrument(true), high = DrumInstrument(false);
      std::copy(
          low.begin(), low.end(),
          plan.block.begin() + static_cast<std::ptrdiff_t>((plan.lowDrum - 1u) * slot::kSize));
      std::copy(
          high.begin(), high.end(),
          plan.block.begin() + static_cast<std::ptrdiff_t>((plan.highDrum - 1u) * slot::kSize));
    }
    for (std::size_t i = 0; i + 1 < nextSlot; ++i) {
      plan.block[i * slot::kSize + slot::kFineTune] = static_cast<std::uint8_t>(fineTune);
    }
  }

  // The note rule's notes and the rows' first lines, as the writer walks them.
  std::vector<std::array<std::uint8_t, kMaxChipVoices>> ruleNotes(plan.rows.size());
  std::vector<std::uint16_t> firstLines(plan.rows.size());
  {
    std::size_t r = 0;
    WalkChipRows(chips, settings.Speed, settings.LineSkip,
                 [&](std::uint16_t first, const ChipRowNotes& notes, bool) {
                   if (r >= firstLines.size()) return;
                   firstLines[r] = first;
                   for (std::size_t ch = 0; ch < channels; ++ch) {
                     ruleNotes[r][ch] = a2t::MapNote(notes.voice[ch]);
                   }
                   ++r;
                 });
  }
  // The channels are planned apart from each other, each into its own cells and counts, so
  // they may be planned side by side; the counts are added in channel order.
  std::vector<ChannelCounts> counts(channels);
  // Each channel's rows are remembered apart, so that channels planned side by side share
  // nothing; the memory's map is looked up before they start.
  std::vector<std::unique_ptr<RowMemo>> ownMemos;
  std::vector<RowMemo*> memos(channels);
  for (std::size_t ch = 0; ch < channels; ++ch) {
    if (options.memory != nullptr) {
      memos[ch] =
          &options.memory->ChannelRows(settings.Speed, tuning, fineTune, options.effects, ch).memo;
    } else {
      memos[ch] = ownMemos.emplace_back(std::make_unique<RowMemo>()).get();
    }
  }
  const auto plan_channel = [&](std::size_t ch) {
    PlanChannel(plan, counts[ch], ch, voices[ch], firstLines, ruleNotes, instruments, settings,
                tuning, *memos[ch]);
  };
  const std::size_t threads = std::min<std::size_t>(std::max(options.threads, 1u), channels);
  if (threads <= 1) {
    for (std::size_t ch = 0; ch < channels; ++ch) plan_channel(ch);
  } else {
    std::atomic<std::size_t> nextChannel{0};
    std::vector<std::exception_ptr> failures(threads);
    const auto work = [&](std::size_t worker) {
      try {
        for (std::size_t ch; (ch = nextChannel.fetch_add(1)) < channels;) plan_channel(ch);
      } catch (...) {
        failures[worker] = std::current_exception();
        nextChannel = channels;
      }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
      // A thread the system will not give leaves its channels to the others.
      try {
        helpers.emplace_back(work, t);
      } catch (const std::system_error&) {
        break;
      }
    }
    work(0);
    for (std::thread& t : helpers) t.join();
    for (const std::exception_ptr& f : failures) {
      if (f) std::rethrow_exception(f);
    }
  }
  for (const ChannelCounts& c : counts) c.AddTo(plan);
  return plan;
}

a2t::A2tAdditions EffectPlan::Additions(const InstrumentPlan& instruments,
                                        std::uint32_t firstRow) const {
  a2t::A2tAdditions a = instruments.Additions(firstRow);
  if (!options.effects && !options.drums && !options.emptyChannels) return a;
  if (!block.empty()) a.instrumentBlock = block;
  a.loopAfterMusic = options.loopAfterMusic;
  auto before = std::move(a.editRow);
  a.editRow = [this, firstRow, before = std::move(before)](
                  std::uint32_t partRow, std::span<std::uint8_t, a2t::kRowSize> cells) {
    if (before) before(partRow, cells);
    const std::size_t row = std::size_t{firstRow} + partRow;
    if (row >= rows.size()) return;
    const auto& rc = rows[row];
    for (std::size_t ch = 0; ch < rc.size(); ++ch) {
      std::uint8_t* cell = cells.data() + ch * a2t::kCellSize;
      if (options.emptyChannels && cell[a2t_cell::kNote] == a2t::kEmptyChannelNote) {
        cell[a2t_cell::kNote] = 0;
      }
      const Cell& c = rc[ch];
      if (c.setNote) {
        cell[a2t_cell::kNote] = c.note;
        // A note chosen instead of the note rule's keeps the instrument of the row; a cell
        // that had no note gets the channel's last one from the tracker itself.
      }
      if (c.instrument != 0) cell[a2t_cell::kInstrument] = c.instrument;
      cell[a2t_cell::kEffect] = c.effect;
      cell[a2t_cell::kParameter] = c.parameter;
    }
  };
  return a;
}

GridChoice ChooseGridForEffects(ChipTables chips, const NoteTable& gates,
                                std::optional<std::uint8_t> speed, std::optional<std::uint8_t> skip,
                                unsigned threads, PlanMemory* memory) {
  const GridChoice plain = ChooseGrid(gates, speed, skip);
  if (speed || gates.Total() == 0) return plain;
  // The speeds that keep enough notes, largest first, each with its best skip.
  std::vector<GridChoice> keeping;
  for (int s = kMaxSpeed; s >= kMinSpeed; --s) {
    const GridChoice g = ChooseGrid(gates, static_cast<std::uint8_t>(s), skip);
    if (100ull * g.caught >= std::uint64_t{kGridTargetPercent} * g.total) keeping.push_back(g);
  }
  if (keeping.size() < 2) return plain;
  // The first minute: 3,000 frames, in rows of the speed.
  constexpr std::uint32_t kJudgedFrames = 3000;
  const auto share = [&](const GridChoice& g) {
    const ConversionSettings settings{g.speed, g.skip};
    const InstrumentPlan none = PlanInstruments(chips, settings, {});
    EffectOptions o;
    o.effects = true;
    o.rowLimit = kJudgedFrames / g.speed + 1;
    o.threads = threads;
    o.memory = memory;
    const EffectPlan p = PlanEffects(chips, settings, o, none);
    return p.pitchedFrames == 0 ? 1.0 : double(p.pitchKept) / p.pitchedFrames;
  };
  // The smallest of them follows the pitch best (or nearly: a longer row may catch a note
  // a shorter one misses); from the largest down, the first that comes near it.
  constexpr double kNear = 0.05;
  // No share is above 1, so a largest that comes near 1 comes near any: the smallest, the
  // costliest plan of all (the most rows, each judged over at least kHorizon ticks), is then
  // not needed.
  const double largest = share(keeping.front());
  if (largest >= 1.0 - kNear) return keeping.front();
  const double reference = share(keeping.back());
  if (largest >= reference - kNear) return keeping.front();
  for (std::size_t i = 1; i + 1 < keeping.size(); ++i) {
    if (share(keeping[i]) >= reference - kNear) return keeping[i];
  }
  return keeping.back();
}

}  // namespace tovarel
