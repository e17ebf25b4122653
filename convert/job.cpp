// SPDX-License-Identifier: MIT
#include "convert/job.h"

#include <memory>
#include <stdexcept>

#include "common/sid_chips.h"
#include "convert/a2t_parts.h"
#include "convert/a2t_writer.h"
#include "convert/byte_stream.h"
#include "convert/crc32.h"
#include "convert/sng_writer.h"

namespace tovarel {

namespace {

const CrcTableType& Crc() {
  static const CrcTableType crc = [] {
    CrcTableType t;
    BuildCrcTable(t);
    return t;
  }();
  return crc;
}

}  // namespace

std::optional<TableFault> CheckTables(ChipTables chips) {
  if (chips.empty() || chips[0]->DumpLineCount == 0) return TableFault::kEmpty;
  if (chips[0]->DumpLineCount <= kHeadingLines) return TableFault::kNoFrames;
  return std::nullopt;
}

Conversion RunConversion(ChipTables chips, const ConversionRequest& request) {
  if (CheckTables(chips) == TableFault::kEmpty) {
    throw std::invalid_argument("conversion without a table");
  }
  Conversion c;
  const NoteTable gates(chips);
  const bool a2t = request.format == OutputFormat::kA2t;
  // With effects, a grid is also judged by the pitch its rows' effects keep.
  // The grid choice's plans leave the rows they tried for the module's plan.
  PlanMemory memory;
  c.grid = a2t && request.effects ? ChooseGridForEffects(chips, gates, request.speed, request.skip,
                                                         request.threads, &memory)
                                  : ChooseGrid(gates, request.speed, request.skip);
  c.gridChosen = !request.speed || !request.skip;
  c.settings = {c.grid.speed, c.grid.skip};
  c.figures = CountFigures(chips, c.settings, request.format);
  if (a2t) {
    c.instruments = PlanInstruments(chips, c.settings, {request.instruments, request.noteOffs});
    EffectOptions effects;
    effects.effects = request.effects;
    effects.drums = request.drums;
    effects.emptyChannels = effects.loopAfterMusic = request.playable;
    effects.threads = request.threads;
    effects.memory = &memory;
    c.effects = PlanEffects(chips, c.settings, effects, c.instruments);
  }
  // `firstRow`: the row of the whole conversion that the tables' first row is.
  const auto write = [&](ChipTables tables, ConversionSettings s, std::uint32_t firstRow) {
    MemoryStream out;
    if (a2t) {
      a2t::WriteA2tModule(out, tables, s, Crc(), c.effects.Additions(c.instruments, firstRow));
    } else {
      sng::WriteSngSong(out, tables, s);
    }
    c.files.push_back(std::move(out.bytes()));
  };
  if (a2t && request.split) {
    // Every chip's table is cut at the same rows; each part is converted alone.
    std::unique_ptr<DumpStore> parts[kMaxSidChips];
    const DumpStore* partTables[kMaxSidChips] = {};
    for (std::size_t k = 0; k < chips.size(); ++k) {
      parts[k] = std::make_unique<DumpStore>();
      partTables[k] = parts[k].get();
    }
    for (std::uint32_t k = 0; k < a2t::PartCount(c.figures.rows); ++k) {
      ConversionSettings partSettings = c.settings;
      for (std::size_t chip = 0; chip < chips.size(); ++chip) {
        partSettings = a2t::PartTable(*chips[chip], c.settings, k, *parts[chip]);
      }
      write(ChipTables(partTables, chips.size()), partSettings, k * a2t::kRowsPerModule);
    }
  } else {
    write(chips, c.settings, 0);
  }
  ConversionWarnings& w = c.warnings;
  if (a2t && !request.split) {
    w.notesBeyondHeader = c.figures.all.beyondHeader;
    w.patternsBeyondHeader = c.figures.beyondHeader;
  }
  w.notesWithoutChannel = c.figures.all.noChannel;
  w.noNote = c.figures.all.written + c.figures.all.steps == 0;
  w.hiddenGates = FindHiddenGates(gates);
  return c;
}

}  // namespace tovarel
