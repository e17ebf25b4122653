// SPDX-License-Identifier: MIT
// One conversion, as both front ends ask for it: the tune's tables (one per SID chip, chip 1
// first) and what the musician chose go in; the bytes of the module or song, the grid, the
// figures and the warnings come out. Nothing here touches a file: the window and
// tovarel-convert write the bytes where they were asked to.
//
//   ConversionRequest request;
//   request.format = OutputFormat::kA2t;
//   request.speed = 6;  // fixed; without it the grid is chosen
//   request.skip = 0;
//   request.SetPlayable();
//   const Conversion c = RunConversion(chips, request);
//   WriteFileBytes(path, c.files[0]);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/effects.h"
#include "convert/figures.h"
#include "convert/instruments.h"
#include "convert/note_rule.h"
#include "convert/note_table.h"

namespace tovarel {

struct ConversionRequest {
  OutputFormat format = OutputFormat::kA2t;
  // Fixed grid values; an empty one is chosen from the notes.
  std::optional<std::uint8_t> speed;
  std::optional<std::uint8_t> skip;
  // A2T only; an SNG song has no instruments or effects.
  bool instruments = false;  // one instrument per sound, from the table's registers
  bool noteOffs = false;     // a key-off where a voice's gate closes
  bool effects = false;      // slides, arpeggios, vibrato, portamento; the tune's tuning
  bool drums = false;        // gate-ons on noise as drum notes
  bool playable = false;     // channels without a voice hold 0; the song loops after its music
  // A2T: one module per 4,096 rows, since the tracker plays only the header's 64 patterns.
  bool split = false;
  // The effects' channels planned side by side on up to this many threads; the same bytes
  // for any number.
  unsigned threads = 1;

  // Everything that makes a module sound like the tune in the tracker.
  void SetPlayable() { instruments = noteOffs = effects = drums = playable = true; }
};

// What the bytes leave out or cannot hold, counted; the front ends put them in words.
struct ConversionWarnings {
  // A2T without split: notes in patterns past the 64 of the header, and those patterns.
  std::uint32_t notesBeyondHeader = 0;
  std::uint32_t patternsBeyondHeader = 0;
  // SNG: notes of voices that no channel of the song takes.
  std::uint32_t notesWithoutChannel = 0;
  // Not one note or step is written.
  bool noNote = false;
  // Voices whose notes change far more often than their gates open (voices == 0: none).
  HiddenGates hiddenGates;
};

struct Conversion {
  GridChoice grid;              // the notes of the table, and the grid chosen or given
  ConversionSettings settings;  // the grid the bytes are written with
  bool gridChosen = false;      // speed or skip was chosen, not given
  ConversionFigures figures;
  InstrumentPlan instruments;  // A2T: the instruments and key-offs written
  EffectPlan effects;          // A2T: the effects and drums written
  // The files' bytes: one, or with split one module per 4,096 rows in row order.
  std::vector<std::vector<std::uint8_t>> files;
  ConversionWarnings warnings;
};

// Throws std::invalid_argument without a table (CheckTables says kEmpty); a table of headings
// alone gives files without notes.
Conversion RunConversion(ChipTables chips, const ConversionRequest& request);

// Why the tables cannot be converted, or nothing: no table, or headings without a frame (the
// dump program failed before its first frame).
enum class TableFault { kEmpty, kNoFrames };
std::optional<TableFault> CheckTables(ChipTables chips);

}  // namespace tovarel
