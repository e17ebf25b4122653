// SPDX-License-Identifier: MIT
// Arbitrary bytes as a dump table: the first two bytes pick Speed and LineSkip, the rest is
// the TXT file. Loads it, chooses a grid, writes both formats into memory and checks the
// sizes that the formats fix, the figures against each other and the parts of a split. Inputs are
// capped at 8 KiB: about 70 table lines, enough for every rule and cheap to run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "convert/a2t_parts.h"
#include "convert/a2t_writer.h"
#include "convert/figures.h"
#include "convert/instruments.h"
#include "convert/note_rule.h"
#include "convert/note_table.h"
#include "convert/sng_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMaxSize = 8192;
  if (size < 2 || size > kMaxSize) return 0;
  static tovarel::DumpStore store;
  static const tovarel::CrcTableType crc = [] {
    tovarel::CrcTableType t;
    tovarel::BuildCrcTable(t);
    return t;
  }();
  const tovarel::ConversionSettings settings{static_cast<std::uint8_t>(1 + data[0] % 15), data[1]};
  tovarel::LoadDumpTableFromBytes({reinterpret_cast<const char*>(data + 2), size - 2}, store);
  if (store.DumpLineCount > tovarel::kDumpSlotCount) std::abort();

  const std::uint32_t rows =
      tovarel::RowCount(store.DumpLineCount, settings.Speed, settings.LineSkip);
  static tovarel::MemoryStream a2t;  // kept: a module is 147 KB at least
  a2t.Clear();
  tovarel::a2t::WriteA2tModule(a2t, store, settings, crc);
  const std::size_t patterns = rows > 64 * 64 ? (rows + 63) / 64 : 64;
  if (a2t.bytes().size() != 176 + patterns * 2304) std::abort();

  // With instruments and key-offs: block 0 of 3,250 bytes in place of 13, and every
  // instrument that a cell names is one of those made.
  const tovarel::InstrumentPlan plan = tovarel::PlanInstruments(store, settings, {true, true});
  if (plan.rows.size() != rows || plan.instruments.size() > 250) std::abort();
  for (const auto& row : plan.rows) {
    for (const std::uint8_t instrument : row.instrument) {
      if (instrument > plan.instruments.size()) std::abort();
    }
  }
  static tovarel::MemoryStream withInstruments;
  withInstruments.Clear();
  tovarel::a2t::WriteA2tModule(withInstruments, store, settings, crc, plan.Additions());
  if (withInstruments.bytes().size() != a2t.bytes().size() + 3237) std::abort();

  static tovarel::MemoryStream sng;
  sng.Clear();
  tovarel::sng::WriteSngSong(sng, store, settings);
  if (sng.bytes().size() != 12 + 1032 * ((rows + 31) / 32)) std::abort();

  const tovarel::NoteTable gates(store);
  const tovarel::GridChoice grid = tovarel::ChooseGrid(gates, std::nullopt, std::nullopt);
  if (grid.caught > grid.total || grid.speed < 1 || grid.speed > 15 || grid.skip >= grid.speed) {
    std::abort();
  }
  const tovarel::ConversionFigures figures =
      tovarel::CountFigures(store, settings, tovarel::OutputFormat::kA2t);
  if (figures.rows != rows || figures.all.lost > figures.all.notes) std::abort();
  // Every note is written or lost for one reason, and nothing else.
  const tovarel::VoiceFigures& a = figures.all;
  if (a.notes != a.written + a.lost + a.noName + a.octave0 + a.noise + a.noChannel) {
    std::abort();
  }

  // The parts that --split writes hold the rows of the whole, at most 4,096 each.
  static tovarel::DumpStore part;
  std::uint32_t partRows = 0;
  for (std::uint32_t k = 0; k < tovarel::a2t::PartCount(rows); ++k) {
    const tovarel::ConversionSettings s = tovarel::a2t::PartTable(store, settings, k, part);
    const std::uint32_t n = tovarel::RowCount(part.DumpLineCount, s.Speed, s.LineSkip);
    if (n > tovarel::a2t::kRowsPerModule) std::abort();
    partRows += n;
  }
  if (partRows != rows) std::abort();
  return 0;
}
