// SPDX-License-Identifier: MIT
// What a tune's extra SID chips cost: hope_3sid (three chips) dumped for 900 seconds and
// converted into an A2T module, once with chip 1 alone and once with all three, as
// tovarel-convert does it (a dump per chip, each table loaded into its own store, the grid
// chosen over every voice, the figures counted, the module written), in one process and in
// memory. The counters give the rows and notes written.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "convert/a2t_writer.h"
#include "convert/byte_stream.h"
#include "convert/crc32.h"
#include "convert/figures.h"
#include "convert/note_rule.h"
#include "convert/note_table.h"
#include "siddump/options.h"
#include "siddump/run.h"
#include "table/line_store.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTune = fs::path(TOVAREL_SHARED_DIR) / "sids" / "hope_3sid.sid";
constexpr std::uint32_t kSeconds = 900;

tovarel::DumpStore& Store(int chip) {
  static tovarel::DumpStore stores[tovarel::kMaxSidChips];
  return stores[chip];
}

// `chips` 1: the first chip as the dump program shows it by default; else -k1 to -k<chips>.
void DumpAndConvert(benchmark::State& state, int chips) {
  if (!fs::exists(kTune)) {
    state.SkipWithError(("no " + kTune.string()).c_str());
    return;
  }
  tovarel::CrcTableType crc;
  tovarel::BuildCrcTable(crc);
  const tovarel::DumpStore* tables[tovarel::kMaxSidChips] = {&Store(0), &Store(1), &Store(2)};
  const tovarel::ChipTables given(tables, static_cast<std::size_t>(chips));
  std::uint32_t rows = 0;
  std::uint32_t notes = 0;
  for (auto _ : state) {
    for (int c = 0; c < chips; ++c) {
      siddump::Options o;
      o.sid_path = kTune.string();
      o.seconds = kSeconds;
      o.chip = chips > 1 ? static_cast<std::uint32_t>(c + 1) : 0;
      std::ostringstream table;
      std::ostringstream err;
      if (siddump::Run(o, table, err) != 0) {
        state.SkipWithError(("dump failed: " + err.str()).c_str());
        return;
      }
      tovarel::DumpTableParser parser(Store(c));
      parser.Feed(table.view());
      parser.Finish();
    }
    const tovarel::GridChoice grid =
        tovarel::ChooseGrid(tovarel::NoteTable(given), std::nullopt, std::nullopt);
    const tovarel::ConversionSettings settings{grid.speed, grid.skip};
    const tovarel::ConversionFigures f =
        tovarel::CountFigures(given, settings, tovarel::OutputFormat::kA2t);
    tovarel::MemoryStream module;
    tovarel::a2t::WriteA2tModule(module, given, settings, crc);
    benchmark::DoNotOptimize(module.bytes().data());
    rows = f.rows;
    notes = f.all.written;
  }
  state.counters["rows"] = rows;
  state.counters["notes"] = notes;
  state.SetItemsProcessed(state.iterations() * std::int64_t{kSeconds} * 50);
}

void BM_Hope3Sid900sOneChip(benchmark::State& state) { DumpAndConvert(state, 1); }
void BM_Hope3Sid900sAllChips(benchmark::State& state) { DumpAndConvert(state, 3); }

}  // namespace

BENCHMARK(BM_Hope3Sid900sOneChip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hope3Sid900sAllChips)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
