// SPDX-License-Identifier: MIT
// The tracker's own effects for what a SID voice does between its gate-ons, and drums for
// the gate-ons on noise.
//
// A SID player moves a voice's pitch every frame: slides, vibrato, arpeggios, notes reached
// without a new gate. The A2T player runs one tick per C64 frame (the module's tempo is 50)
// and applies a cell's effect on every tick of its row, so a row of `Speed` ticks can follow
// the voice's frequency frame by frame. For every row and channel the planner tries the
// effects that could reproduce the row's frames, plays each on a model of the player, and
// keeps the one whose pitch stays closest to the voice's register frequency.
//
//   const InstrumentPlan instruments = PlanInstruments(chips, settings, {true, true});
//   const EffectPlan effects = PlanEffects(chips, settings, {.effects = true, .drums = true},
//                                          instruments);
//   a2t::WriteA2tModule(out, chips, settings, crc, effects.Additions(instruments));
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "convert/a2t_writer.h"
#include "convert/conversion.h"
#include "convert/instruments.h"
#include "convert/note_rule.h"
#include "convert/note_table.h"
#include "table/line_store.h"

namespace tovarel {

// The effect numbers of a version-4 module (the tracker's old numbering).
namespace a2t_effect {
inline constexpr std::uint8_t kArpeggio = 0x00;  // xy: note, +x, +y semitones, one per tick
inline constexpr std::uint8_t kSlideUp = 0x01;   // xx added to the frequency number each tick
inline constexpr std::uint8_t kSlideDown = 0x02;
inline constexpr std::uint8_t kTonePortamento = 0x05;  // slide to the cell's note, xx a tick
inline constexpr std::uint8_t kVibrato = 0x07;         // x speed, y depth
}  // namespace a2t_effect

// Where a cell's bytes lie: note, instrument, effect, parameter.
namespace a2t_cell {
inline constexpr std::size_t kNote = 0;
inline constexpr std::size_t kInstrument = 1;
inline constexpr std::size_t kEffect = 2;
inline constexpr std::size_t kParameter = 3;
static_assert(kParameter + 1 == a2t::kCellSize);
}  // namespace a2t_cell

// What the effects planner remembers of the rows it has tried, kept from one plan to the next
// of the same tables: the grid choice's plans and the module's own plan at the chosen grid
// share the rows they both meet (a plan's result is the same with or without it). For the
// plans of one set of tables, one plan at a time.
class PlanMemory {
 public:
  PlanMemory();
  ~PlanMemory();
  PlanMemory(const PlanMemory&) = delete;
  PlanMemory& operator=(const PlanMemory&) = delete;

  struct Rows;  // one channel's rows tried at one speed and tuning
  Rows& ChannelRows(std::uint8_t speed, double tuning, std::int8_t fineTune, bool effects,
                    std::size_t channel);

 private:
  std::map<std::tuple<std::uint8_t, double, std::int8_t, bool, std::size_t>, std::unique_ptr<Rows>>
      rows_;
};

struct EffectOptions {
  bool effects = false;         // pitch effects and the tune's tuning
  bool drums = false;           // gate-ons on noise as notes of noise instruments
  bool emptyChannels = false;   // channels without a voice hold 0 instead of 127
  bool loopAfterMusic = false;  // the order list ends after the last pattern with music
  std::uint32_t rowLimit = 0;   // plans the first rows only (0: all), to judge a grid
  // Channels planned side by side on up to this many threads (the calling one included); the
  // plan is the same for any number.
  unsigned threads = 1;
  // Rows met again (a tune's repeated bars) take the ways they gave before instead of trying
  // them again; the plan is the same either way, and off only checks that.
  bool rememberRows = true;
  // Where the rows are remembered beyond this plan; null: for this plan alone.
  PlanMemory* memory = nullptr;
};

// The tracker's frequency as its player keeps it: block (octave) in bits 10-12, the
// frequency number in bits 0-9, kept between kFreqStart and kFreqEnd by the slides.
namespace opl_freq {
inline constexpr std::uint16_t kFreqStart = 0x156;
inline constexpr std::uint16_t kFreqEnd = 0x2AE;
inline constexpr std::uint16_t kFreqRange = kFreqEnd - kFreqStart;
// The frequency of note byte n (1..96) without fine tune: block (n - 1) / 12 and the
// frequency number of its semitone.
std::uint16_t NoteFreq(std::uint8_t noteByte);
std::uint16_t ShiftUp(std::uint16_t freq, std::uint16_t shift);
std::uint16_t ShiftDown(std::uint16_t freq, std::uint16_t shift);
// The pitch the listener hears, in semitones on the MIDI scale (69 = A 440 Hz): an OPL
// frequency played by our instruments, whose multipliers are doubled.
double HeardPitch(std::uint16_t freq);
// Its nearest semitone: floor(HeardPitch(freq) + 0.5).
int HeardSemitone(std::uint16_t freq);
}  // namespace opl_freq

// The pitch of a SID voice's 16-bit frequency register on a PAL C64, on the MIDI scale.
double SidPitch(std::uint16_t frequencyRegister);

// The vibrato's shape: 32 steps of half a sine, 0 to 255 and back; a vibrato's position runs
// through 64 (down, then up).
extern const std::array<std::uint8_t, 32> kVibratoTable;

struct EffectPlan {
  EffectOptions options;
  struct Cell {
    bool setNote = false;  // `note` replaces what the note rule wrote
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;  // 0: as the instrument plan has it
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;
  };
  std::vector<std::array<Cell, kMaxChipVoices>> rows;
  // The tune's tuning as every instrument's fine tune (frequency-number steps), measured
  // from the voices' pitch against standard pitch.
  std::int8_t fineTune = 0;
  double tuningCents = 0;
  // Counted over the channels: rows given each kind of effect, rows with a drum hit (a
  // gate-on on noise) and the drums written there.
  std::uint32_t arpeggioRows = 0, slideRows = 0, portamentoRows = 0, vibratoRows = 0;
  std::uint32_t legatoNotes = 0;  // new semitones reached without a gate, played by portamento
  // Gate-ons after a row's first line (which the note rule loses) written at the row's start,
  // and new attacks where a pitch jumps too far for a slide without a gate.
  std::uint32_t caughtNotes = 0, restartNotes = 0;
  std::uint32_t drumHits = 0, drumsWritten = 0;
  // Their instruments (0 without drums): noise, low and high by its frequency, and a tonal
  // drum for noise that turns into a pitched sweep.
  std::uint8_t lowDrum = 0, highDrum = 0, tonalDrum = 0;
  // With effects: the frames where a voice sounds a pitched waveform, and those where its
  // channel, as the tracker's player plays the plan, is on the voice's semitone.
  std::uint32_t pitchedFrames = 0, pitchKept = 0;
  std::vector<std::uint8_t> block;  // the instrument block with fine tune and drums, or empty

  // The writer's hook: the instrument plan's cells, then this plan's, for a table whose
  // first row is row `firstRow` of the planned one. Refers to both plans.
  a2t::A2tAdditions Additions(const InstrumentPlan& instruments, std::uint32_t firstRow = 0) const;
};

// Plans the effects over the tables of up to three chips, walked as the writer walks them.
// Without options the plan is empty and the module is byte for byte what the other plans
// give.
EffectPlan PlanEffects(ChipTables chips, ConversionSettings settings, EffectOptions options,
                       const InstrumentPlan& instruments);

// The grid for a module with effects. A longer row holds fewer cells, so it keeps a voice's
// pitch only as far as one effect a row can follow it: of the speeds that keep 95 % of the
// notes (the plain chooser's rule), the largest whose effects keep the pitch on nearly as
// many frames (5 points) as the shortest of them, judged on the table's first minute. A given
// speed is kept as given.
// `threads` as in EffectOptions.
// `memory`: where its plans leave the rows they tried, for the module's plan.
GridChoice ChooseGridForEffects(ChipTables chips, const NoteTable& gates,
                                std::optional<std::uint8_t> speed, std::optional<std::uint8_t> skip,
                                unsigned threads = 1, PlanMemory* memory = nullptr);

}  // namespace tovarel
