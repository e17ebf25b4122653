// SPDX-License-Identifier: MIT
// The effects and drums of an A2T module: the cells written for a voice that arpeggiates,
// vibrates, slides, moves legato or plays a drum, and the pitch the tracker's player then
// plays tick by tick, recomputed by the listening tool's own walk of the module.
#include "convert/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "a2t_play.h"
#include "convert/a2t_writer.h"
#include "convert/byte_stream.h"
#include "convert/crc32.h"
#include "convert/instruments.h"
#include "table/line_store.h"
#include "table_fixture.h"

namespace tovarel {
namespace {

// One frame of voice 1: its pitch on the MIDI scale (0: as before) and control byte.
struct VoiceFrame {
  double pitch;
  int control;  // -1: unchanged
};

std::uint16_t Register(double midi) {
  return static_cast<std::uint16_t>(
      std::lround(440.0 * std::exp2((midi - 69.0) / 12.0) * 16777216.0 / 985248.0));
}

// The table lines of voice 1 as the dump program prints them: the frequency where it
// changed, the note bare after a gate-on and in parentheses otherwise, the control byte
// where it changed.
std::vector<std::string> VoiceLines(const std::vector<VoiceFrame>& frames) {
  static const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                   "F#", "G-", "G#", "A-", "A#", "B-"};
  std::vector<std::string> lines;
  std::uint16_t freq = 0;
  int control = 0;
  for (const VoiceFrame& f : frames) {
    std::string line = testing::Voice0Line("...", "..");
    const std::uint16_t reg = f.pitch > 0 ? Register(f.pitch) : freq;
    const bool gateOn = f.control >= 0x10 && (f.control & 1) && (!(control & 1) || control < 0x10);
    if (reg != freq || gateOn) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "%04X", reg);
      line.replace(10, 4, hex);
      const long n = std::lround(f.pitch > 0 ? f.pitch : 60) - 12;
      const std::string name = std::string(kNames[n % 12]) + std::to_string(n / 12);
      line.replace(gateOn ? 16 : 15, gateOn ? 3 : 4, gateOn ? name : "(" + name);
    }
    if (f.control >= 0 && f.control != control) {
      char hex[9];
      std::snprintf(hex, sizeof hex, "%02X", f.control & 0xFF);
      line.replace(24, 2, hex, 2);
      control = f.control;
    }
    freq = reg;
    lines.push_back(line);
  }
  return lines;
}

struct EffectCase {
  std::string name;
  std::vector<VoiceFrame> frames;
  EffectOptions options;
  int row;            // the cell checked, channel 1
  int note;           // expected note byte, -1: any
  int effect;         // expected effect byte
  int parameter;      // expected parameter, -1: any
  double leastShare;  // of the pitched frames, the player on the register's semitone
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

std::vector<VoiceFrame> Held(double pitch, int frames, int control = 0x41) {
  std::vector<VoiceFrame> f{{pitch, control}};
  for (int i = 1; i < frames; ++i) f.push_back({pitch, -1});
  return f;
}

std::vector<VoiceFrame> Arpeggio() {  // C major, a note a frame, from C-4 (MIDI 60)
  std::vector<VoiceFrame> f{{60, 0x41}};
  const double chord[3] = {60, 64, 67};
  for (int i = 1; i < 24; ++i) f.push_back({chord[i % 3], -1});
  return f;
}

std::vector<VoiceFrame> Vibrato() {  // A-4, a semitone either way, 8 frames a swing
  std::vector<VoiceFrame> f{{69, 0x41}};
  for (int i = 1; i < 36; ++i) f.push_back({69 + 0.9 * std::sin(2 * M_PI * i / 8.0), -1});
  return f;
}

std::vector<VoiceFrame> SlideUp() {  // from C-4, the register rising evenly a fifth
  std::vector<VoiceFrame> f{{60, 0x41}};
  const double a = Register(60), b = Register(67);
  for (int i = 1; i < 24; ++i) {
    const double reg = a + (b - a) * i / 23.0;
    f.push_back({69 + 12 * std::log2(reg * 985248.0 / 16777216.0 / 440.0), -1});
  }
  return f;
}

std::vector<VoiceFrame> Legato() {  // C-4 held, then G-4 without a new gate
  std::vector<VoiceFrame> f = Held(60, 6);
  for (int i = 0; i < 12; ++i) f.push_back({67, -1});
  return f;
}

// A noise hit that turns into a falling tone (a tom), or a plain one that ends on noise.
std::vector<VoiceFrame> Drum(double noisePitch, bool sweep = true) {
  std::vector<VoiceFrame> f{{noisePitch, 0x81}, {noisePitch, -1}};
  if (sweep) {
    f.push_back({50, 0x11});
    for (int i = 0; i < 9; ++i) f.push_back({48.0 - 2 * i, -1});
  } else {
    f.push_back({noisePitch, 0x80});
    for (int i = 0; i < 9; ++i) f.push_back({noisePitch, -1});
  }
  return f;
}

class EffectsTest : public ::testing::TestWithParam<EffectCase> {};

// The module's bytes for voice 1's frames at speed 6, with instruments and the given options.
std::vector<std::uint8_t> Module(const DumpStore& store, EffectOptions options) {
  static const CrcTableType crc = [] {
    CrcTableType t;
    BuildCrcTable(t);
    return t;
  }();
  const DumpStore* const chips[] = {&store};
  const ConversionSettings settings{6, 0};
  const InstrumentPlan instruments = PlanInstruments(chips, settings, {true, false});
  const EffectPlan effects = PlanEffects(chips, settings, options, instruments);
  MemoryStream out;
  a2t::WriteA2tModule(out, chips, settings, crc, effects.Additions(instruments));
  return out.bytes();
}

TEST_P(EffectsTest, WritesTheEffectThatKeepsThePitch) {
  const EffectCase& c = GetParam();
  static DumpStore store;
  testing::LoadLines(VoiceLines(c.frames), store);
  const std::vector<std::uint8_t> bytes = Module(store, c.options);

  const std::size_t cell = a2t::kInstrumentBlockSize - a2t::kBlock0Size + a2t::kHeaderSize +
                           static_cast<std::size_t>(c.row) * a2t::kRowSize;
  if (c.note >= 0) {
    EXPECT_EQ(bytes[cell], c.note);
  }
  EXPECT_EQ(bytes[cell + 2], c.effect);
  if (c.parameter >= 0) {
    EXPECT_EQ(bytes[cell + 3], c.parameter);
  }

  // The player's pitch, tick by tick, against the register's semitone.
  std::string error;
  const auto module = listen::ParseA2t(bytes, error);
  ASSERT_TRUE(module) << error;
  listen::A2tChannelPlayer player(*module, 0);
  int pitched = 0, same = 0;
  for (std::size_t k = 0; k < c.frames.size(); ++k) {
    const auto tick = player.Step();
    double wanted = 0;
    int control = 0;
    for (std::size_t i = 0; i <= k; ++i) {
      if (c.frames[i].pitch > 0) wanted = c.frames[i].pitch;
      if (c.frames[i].control >= 0) control = c.frames[i].control;
    }
    if ((control & 0x80) || !(control & 1)) continue;
    ++pitched;
    same += std::lround(opl_freq::HeardPitch(tick.freq)) == std::lround(wanted) ? 1 : 0;
  }
  EXPECT_GE(same, c.leastShare * pitched) << same << " of " << pitched << " frames";
}

const EffectOptions kEffects{.effects = true};
const EffectOptions kDrums{.effects = true, .drums = true};

INSTANTIATE_TEST_SUITE_P(
    Voice, EffectsTest,
    ::testing::Values(
        // Row 0 starts the chord with its note; row 1 carries the cycle on without one.
        EffectCase{"ArpeggioFirstRow", Arpeggio(), kEffects, 0, 37, 0x00, 0x47, 1.0},
        EffectCase{"ArpeggioCarriedOn", Arpeggio(), kEffects, 1, 0, 0x00, 0x47, 1.0},
        // The swing's phase runs on from where the tracker's vibrato stands, so it meets the
        // voice's only in part; holding the note would meet it on a quarter of the frames.
        EffectCase{"Vibrato", Vibrato(), kEffects, 2, 0, 0x07, -1, 0.55},
        EffectCase{"SlideUp", SlideUp(), kEffects, 1, 0, 0x01, -1, 0.85},
        // G-4 reached without a gate: its note by tone portamento, no new attack.
        EffectCase{"Legato", Legato(), kEffects, 1, 44, 0x05, -1, 0.9},
        EffectCase{"HeldNoteNeedsNone", Held(60, 18), kEffects, 1, 0, 0x00, 0x00, 1.0},
        // A drum that turns into a falling tone: the drum starts on the tone's first semitone
        // (D-3, MIDI 50) and slides down with it, without a note of its own.
        EffectCase{"DrumWithSweep", Drum(40), kDrums, 0, 27, 0x02, -1, 0.6},
        EffectCase{"DrumSweepGoesOn", Drum(40), kDrums, 1, 0, 0x02, -1, 0.6},
        // Noise alone: the high drum's fixed note.
        EffectCase{"HighDrum", Drum(90, false), kDrums, 0, 61, 0x00, 0x00, 0.0}),
    [](const ::testing::TestParamInfo<EffectCase>& info) { return info.param.name; });

// Voice 1's lines of three patterns as the three voices of one table (the blocks of voices 2
// and 3 spliced in from the second and third).
std::vector<std::string> ThreeVoices(const std::vector<VoiceFrame>& a,
                                     const std::vector<VoiceFrame>& b,
                                     const std::vector<VoiceFrame>& c) {
  constexpr std::size_t kFirst = 10, kWidth = 28;
  const std::vector<std::string> la = VoiceLines(a), lb = VoiceLines(b), lc = VoiceLines(c);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < la.size() && i < lb.size() && i < lc.size(); ++i) {
    std::string line = la[i];
    line.replace(kFirst + kWidth, kWidth, lb[i].substr(kFirst, kWidth));
    line.replace(kFirst + 2 * kWidth, kWidth, lc[i].substr(kFirst, kWidth));
    lines.push_back(line);
  }
  return lines;
}

// Every cell of the first three channels and every count of two plans alike.
void ExpectSamePlan(const EffectPlan& one, const EffectPlan& other, const std::string& how) {
  ASSERT_EQ(one.rows.size(), other.rows.size()) << how;
  for (std::size_t r = 0; r < one.rows.size(); ++r) {
    for (std::size_t ch = 0; ch < 3; ++ch) {
      const EffectPlan::Cell &x = one.rows[r][ch], &y = other.rows[r][ch];
      EXPECT_EQ(std::tie(x.setNote, x.note, x.instrument, x.effect, x.parameter),
                std::tie(y.setNote, y.note, y.instrument, y.effect, y.parameter))
          << how << ", row " << r << ", channel " << ch;
    }
  }
  EXPECT_EQ(std::tie(one.arpeggioRows, one.slideRows, one.portamentoRows, one.vibratoRows,
                     one.legatoNotes, one.caughtNotes, one.restartNotes, one.drumsWritten,
                     one.pitchedFrames, one.pitchKept),
            std::tie(other.arpeggioRows, other.slideRows, other.portamentoRows, other.vibratoRows,
                     other.legatoNotes, other.caughtNotes, other.restartNotes, other.drumsWritten,
                     other.pitchedFrames, other.pitchKept))
      << how;
}

TEST(Effects, ChannelsPlannedSideBySideGiveThePlanOfOne) {
  static DumpStore store;
  std::vector<VoiceFrame> arpeggio = Arpeggio(), slide = SlideUp(), vibrato = Vibrato();
  for (auto* v : {&arpeggio, &slide}) {
    for (const VoiceFrame& f : Held(62, 12)) v->push_back(f);
  }
  testing::LoadLines(ThreeVoices(arpeggio, slide, vibrato), store);
  const DumpStore* const chips[] = {&store};
  const InstrumentPlan instruments = PlanInstruments(chips, {6, 0}, {true, true});
  EffectOptions options{.effects = true, .drums = true};
  const EffectPlan one = PlanEffects(chips, {6, 0}, options, instruments);
  ASSERT_GT(one.arpeggioRows, 0u);
  ASSERT_GT(one.slideRows, 0u);
  ASSERT_GT(one.vibratoRows, 0u);
  for (const unsigned threads : {2u, 3u, 8u}) {
    options.threads = threads;
    ExpectSamePlan(one, PlanEffects(chips, {6, 0}, options, instruments),
                   std::to_string(threads) + " threads");
  }
}

// A tune of a few bars, made up by a seeded generator, each voice playing them in an order of
// its own: every bar comes back after other bars, in other row positions and player states.
std::vector<VoiceFrame> RepeatedBars(unsigned seed) {
  std::uint32_t state = seed;
  const auto next = [&](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  std::vector<std::vector<VoiceFrame>> bars;
  for (int b = 0; b < 6; ++b) {
    std::vector<VoiceFrame> bar;
    for (int part = 0; part < 3; ++part) {
      const double note = 48 + next(25);
      const int length = 3 + static_cast<int>(next(10));
      const int gate = next(4) == 0 ? -1 : 0x41;  // some parts go on without a new gate
      switch (next(6)) {
        case 0:  // held
          for (int i = 0; i < length; ++i) bar.push_back({note, i == 0 ? gate : -1});
          break;
        case 1:  // arpeggio
          for (int i = 0; i < length; ++i) {
            const double chord[3] = {note, note + 3 + next(2), note + 7};
            bar.push_back({chord[i % 3], i == 0 ? gate : -1});
          }
          break;
        case 2: {  // vibrato
          const double depth = 0.2 + 0.2 * next(5), period = 4 + next(5);
          for (int i = 0; i < length; ++i) {
            bar.push_back({note + depth * std::sin(2 * M_PI * i / period), i == 0 ? gate : -1});
          }
          break;
        }
        case 3: {  // slide
          const double to = note + (next(2) == 0 ? -1.0 : 1.0) * (1 + next(7));
          for (int i = 0; i < length; ++i) {
            bar.push_back({note + (to - note) * i / length, i == 0 ? gate : -1});
          }
          break;
        }
        case 4:  // rest
          for (int i = 0; i < length; ++i) bar.push_back({note, i == 0 ? 0x40 : -1});
          break;
        default:  // drum
          for (const VoiceFrame& f : Drum(30 + next(70), next(2) == 0)) bar.push_back(f);
          break;
      }
    }
    bars.push_back(bar);
  }
  std::vector<VoiceFrame> voice;
  for (int i = 0; i < 40; ++i) {
    for (const VoiceFrame& f : bars[next(static_cast<std::uint32_t>(bars.size()))]) {
      voice.push_back(f);
    }
  }
  return voice;
}

TEST(Effects, RepeatedRowsGiveThePlanOfRowsTriedAgain) {
  for (const unsigned seed : {1u, 2u, 3u, 5u}) {
    std::vector<VoiceFrame> voices[3] = {RepeatedBars(seed), RepeatedBars(seed + 10),
                                         RepeatedBars(seed + 20)};
    const std::size_t frames = std::min({voices[0].size(), voices[1].size(), voices[2].size()});
    for (auto& v : voices) v.resize(frames);
    DumpStore store;
    testing::LoadLines(ThreeVoices(voices[0], voices[1], voices[2]), store);
    const DumpStore* const chips[] = {&store};
    PlanMemory memory;
    for (const std::uint8_t speed : {1, 2, 3, 4, 6}) {
      for (const bool playable : {false, true}) {
        const ConversionSettings settings{speed, 0};
        const InstrumentPlan instruments = PlanInstruments(chips, settings, {playable, playable});
        EffectOptions options{.effects = true, .drums = playable};
        const EffectPlan remembered = PlanEffects(chips, settings, options, instruments);
        // Rows left by plans of the first rows without instruments or drums, as the grid
        // choice plans them at every speed, then met by this plan.
        EffectOptions first{.effects = true, .rowLimit = 200};
        first.memory = &memory;
        PlanEffects(chips, settings, first, PlanInstruments(chips, settings, {}));
        options.memory = &memory;
        const EffectPlan shared = PlanEffects(chips, settings, options, instruments);
        options.memory = nullptr;
        options.rememberRows = false;
        const EffectPlan tried = PlanEffects(chips, settings, options, instruments);
        ASSERT_GT(tried.arpeggioRows + tried.slideRows + tried.vibratoRows, 0u);
        const std::string how = "seed " + std::to_string(seed) + ", speed " +
                                std::to_string(speed) + (playable ? ", playable" : "");
        ExpectSamePlan(remembered, tried, how);
        ExpectSamePlan(shared, tried, how + ", rows shared with another plan");
      }
    }
  }
}

TEST(Effects, DrumsUseTheirOwnInstruments) {
  static DumpStore store;
  testing::LoadLines(VoiceLines(Drum(40)), store);
  const DumpStore* const chips[] = {&store};
  const InstrumentPlan instruments = PlanInstruments(chips, {6, 0}, {true, false});
  const EffectPlan plan = PlanEffects(chips, {6, 0}, {.drums = true}, instruments);
  EXPECT_EQ(plan.drumHits, 1u);
  EXPECT_EQ(plan.drumsWritten, 1u);
  // The tone after the noise is the drum's: instrument 1 is its note-rule sound, the drums
  // come after it.
  EXPECT_EQ(plan.lowDrum, instruments.instruments.size() + 1);
  // Its noise turns into a falling tone: the tonal drum.
  EXPECT_EQ(plan.rows[0][0].instrument, plan.tonalDrum);
}

TEST(Effects, WithoutOptionsTheModuleIsUnchanged) {
  static DumpStore store;
  testing::LoadLines(VoiceLines(Arpeggio()), store);
  static const CrcTableType crc = [] {
    CrcTableType t;
    BuildCrcTable(t);
    return t;
  }();
  const DumpStore* const chips[] = {&store};
  const InstrumentPlan instruments = PlanInstruments(chips, {6, 0}, {true, true});
  MemoryStream plain, planned;
  a2t::WriteA2tModule(plain, chips, {6, 0}, crc, instruments.Additions());
  const EffectPlan none = PlanEffects(chips, {6, 0}, {}, instruments);
  a2t::WriteA2tModule(planned, chips, {6, 0}, crc, none.Additions(instruments));
  EXPECT_EQ(plain.bytes(), planned.bytes());
}

TEST(Effects, TuningBecomesTheInstrumentsFineTune) {
  // Every note 40 cents sharp: the fine tune lifts the module by as much.
  std::vector<VoiceFrame> frames;
  for (const double pitch : {60.4, 67.4, 64.4}) {
    for (const VoiceFrame& f : Held(pitch, 5)) frames.push_back(f);
    frames.push_back({pitch, 0x40});
  }
  static DumpStore store;
  testing::LoadLines(VoiceLines(frames), store);
  const std::vector<std::uint8_t> bytes = Module(store, kEffects);
  const auto fineTune = static_cast<std::int8_t>(bytes[a2t::kBlock0Offset + 12]);
  // 40 cents is 8 steps at C-4 (343), 12 at G-4 (514): the median of the notes played.
  EXPECT_EQ(fineTune, 10);
  std::string error;
  const auto module = listen::ParseA2t(bytes, error);
  ASSERT_TRUE(module) << error;
  listen::A2tChannelPlayer player(*module, 0);
  double miss = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const double heard = opl_freq::HeardPitch(player.Step().freq);
    if (frames[k].control != 0x40) miss += std::abs(heard - (k < 6 ? 60.4 : k < 12 ? 67.4 : 64.4));
  }
  EXPECT_LT(miss / 15, 0.06);  // the average miss, against 0.4 without the fine tune
}

TEST(Effects, PlayableEndsTheSongAfterItsMusic) {
  static DumpStore store;
  // 67 rows: patterns 0 and 1, a new note in row 64.
  std::vector<VoiceFrame> frames = Held(60, 383);
  frames.push_back({60, 0x40});
  for (const VoiceFrame& f : Held(62, 16)) frames.push_back(f);
  testing::LoadLines(VoiceLines(frames), store);
  const std::vector<std::uint8_t> bytes =
      Module(store, {.effects = true, .emptyChannels = true, .loopAfterMusic = true});
  const std::size_t order = a2t::kOrderListOffset - a2t::kBlock0Size + a2t::kInstrumentBlockSize;
  EXPECT_EQ(bytes[order], 0);
  EXPECT_EQ(bytes[order + 1], 1);
  EXPECT_EQ(bytes[order + 2], 0x80);  // back to the first entry
  // Channels 4-9 have no voice and stay blank.
  const std::size_t row0 = order + a2t::kOrderListSize;
  for (std::size_t ch = 3; ch < 9; ++ch) EXPECT_EQ(bytes[row0 + ch * 4], 0) << ch;
}

}  // namespace
}  // namespace tovarel

namespace tovarel {
namespace {

TEST(Effects, GridForEffectsFollowsThePitch) {
  // A note every 12 frames, its pitch a semitone and a half up and back down every 6 frames:
  // every grid of 12, 6, 4, 3, 2 or 1 frames keeps every note, but only a short row can slide
  // up and then down with one effect a row.
  std::vector<VoiceFrame> frames;
  for (int note = 0; note < 20; ++note) {
    frames.push_back({60, 0x41});
    for (int i = 1; i < 11; ++i) {
      const int phase = i % 6;
      frames.push_back({60 + 0.5 * (phase <= 3 ? phase : 6 - phase), -1});
    }
    frames.push_back({60, 0x40});
  }
  static DumpStore store;
  testing::LoadLines(VoiceLines(frames), store);
  const DumpStore* const chips[] = {&store};
  const NoteTable gates(chips);
  const GridChoice plain = ChooseGrid(gates, std::nullopt, std::nullopt);
  const GridChoice withEffects = ChooseGridForEffects(chips, gates, std::nullopt, std::nullopt);
  EXPECT_EQ(plain.speed, 12);
  EXPECT_LE(withEffects.speed, 6);
  EXPECT_EQ(withEffects.caught, withEffects.total);
  // A speed the musician gives is kept.
  EXPECT_EQ(ChooseGridForEffects(chips, gates, 12, std::nullopt).speed, 12);
}

TEST(Effects, GridForEffectsKeepsTheLargestWhereItFollowsThePitch) {
  // Held notes a fifth apart, a gate-on every 12 frames: the largest row that keeps the notes
  // plays every frame's pitch as well as the smallest would.
  std::vector<VoiceFrame> frames;
  for (int note = 0; note < 20; ++note) {
    const double pitch = note % 2 == 0 ? 60 : 67;
    frames.push_back({pitch, 0x41});
    for (int i = 1; i < 11; ++i) frames.push_back({pitch, -1});
    frames.push_back({pitch, 0x40});
  }
  static DumpStore store;
  testing::LoadLines(VoiceLines(frames), store);
  const DumpStore* const chips[] = {&store};
  const NoteTable gates(chips);
  EXPECT_EQ(ChooseGrid(gates, std::nullopt, std::nullopt).speed, 12);
  EXPECT_EQ(ChooseGridForEffects(chips, gates, std::nullopt, std::nullopt).speed, 12);
}

}  // namespace
}  // namespace tovarel
