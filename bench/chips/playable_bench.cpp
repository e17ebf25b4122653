// SPDX-License-Identifier: MIT
// What a playable module costs over the notes alone: a 900-second table of a tune (dumped
// once, outside the timing) converted into an A2T module in memory, plain and with
// --playable's plans (instruments, key-offs, effects, drums). The grid is the chooser's, as
// tovarel-convert takes it; the counters give the rows and the effect rows written. The
// side-by-side case plans the channels on every processor, as one conversion does, and is
// timed by the clock on the wall. The grid for effects is the choice that --playable makes
// without a speed: the grids that keep the notes judged by the pitch their plans keep over
// the first minute, on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "convert/a2t_writer.h"
#include "convert/byte_stream.h"
#include "convert/crc32.h"
#include "convert/effects.h"
#include "convert/instruments.h"
#include "convert/note_table.h"
#include "siddump/options.h"
#include "siddump/run.h"
#include "table/line_store.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSeconds = 900;

// The tune's 900-second table, dumped on first use; null where the tune is missing.
const tovarel::DumpStore* Table(const std::string& tune) {
  static tovarel::DumpStore store;
  static std::string loaded;
  if (loaded == tune) return &store;
  const fs::path path = fs::path(TOVAREL_SHARED_DIR) / "sids" / (tune + ".sid");
  if (!fs::exists(path)) return nullptr;
  siddump::Options o;
  o.sid_path = path.string();
  o.seconds = kSeconds;
  std::ostringstream table, err;
  if (siddump::Run(o, table, err) != 0) return nullptr;
  tovarel::DumpTableParser parser(store);
  parser.Feed(table.view());
  parser.Finish();
  loaded = tune;
  return &store;
}

void Convert(benchmark::State& state, const std::string& tune, bool playable,
             unsigned threads = 1) {
  const tovarel::DumpStore* table = Table(tune);
  if (table == nullptr) {
    state.SkipWithError(("no 900 s table of " + tune).c_str());
    return;
  }
  tovarel::CrcTableType crc;
  tovarel::BuildCrcTable(crc);
  const tovarel::DumpStore* const tables[] = {table};
  const tovarel::GridChoice grid =
      tovarel::ChooseGrid(tovarel::NoteTable(tables), std::nullopt, std::nullopt);
  const tovarel::ConversionSettings settings{grid.speed, grid.skip};
  std::uint32_t effectRows = 0;
  tovarel::MemoryStream module;
  for (auto _ : state) {
    module.Clear();
    const tovarel::InstrumentPlan instruments =
        tovarel::PlanInstruments(tables, settings, {playable, playable});
    tovarel::EffectOptions options{playable, playable, playable, playable};
    options.threads = threads;
    const tovarel::EffectPlan effects =
        tovarel::PlanEffects(tables, settings, options, instruments);
    tovarel::a2t::WriteA2tModule(module, tables, settings, crc, effects.Additions(instruments));
    benchmark::DoNotOptimize(module.bytes().data());
    effectRows =
        effects.arpeggioRows + effects.slideRows + effects.portamentoRows + effects.vibratoRows;
  }
  state.counters["rows"] = tovarel::RowCount(table->DumpLineCount, grid.speed, grid.skip);
  state.counters["effect_rows"] = effectRows;
}

void BM_GridForEffects(benchmark::State& state, const char* tune) {
  const tovarel::DumpStore* table = Table(tune);
  if (table == nullptr) {
    state.SkipWithError(("no 900 s table of " + std::string(tune)).c_str());
    return;
  }
  const tovarel::DumpStore* const tables[] = {table};
  const tovarel::NoteTable gates(tables);
  tovarel::GridChoice grid;
  for (auto _ : state) {
    grid = tovarel::ChooseGridForEffects(tables, gates, std::nullopt, std::nullopt, 1);
    benchmark::DoNotOptimize(grid);
  }
  state.counters["speed"] = grid.speed;
}

void BM_Plain900s(benchmark::State& state, const char* tune) { Convert(state, tune, false); }
void BM_Playable900s(benchmark::State& state, const char* tune) { Convert(state, tune, true); }
void BM_PlayableSideBySide900s(benchmark::State& state, const char* tune) {
  Convert(state, tune, true, std::max(std::thread::hardware_concurrency(), 1u));
}

}  // namespace

BENCHMARK_CAPTURE(BM_Plain900s, monty_on_the_run, "monty_on_the_run")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Playable900s, monty_on_the_run, "monty_on_the_run")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayableSideBySide900s, monty_on_the_run, "monty_on_the_run")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Plain900s, lightforce, "lightforce")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GridForEffects, monty_on_the_run, "monty_on_the_run")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GridForEffects, lightforce, "lightforce")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GridForEffects, darwin, "darwin")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Playable900s, lightforce, "lightforce")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
