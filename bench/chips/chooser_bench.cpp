// SPDX-License-Identifier: MIT
// The grid chooser on a 900-second table of three SID chips: hope_3sid dumped once with -k1,
// -k2 and -k3 (outside the timing), then the notes counted by the reset rule over all nine
// voices, the grid chosen from them, and the figures of the chosen grid.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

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

// The three chips' tables, dumped on first use; empty (with the reason) when that failed.
const tovarel::ChipTables* Tables(std::string& why) {
  static tovarel::DumpStore stores[tovarel::kMaxSidChips];
  static const tovarel::DumpStore* const pointers[tovarel::kMaxSidChips] = {&stores[0], &stores[1],
                                                                            &stores[2]};
  static const tovarel::ChipTables tables(pointers, tovarel::kMaxSidChips);
  static std::string failure = [] {
    if (!fs::exists(kTune)) return "no " + kTune.string();
    for (std::uint32_t chip = 1; chip <= tovarel::kMaxSidChips; ++chip) {
      siddump::Options o;
      o.sid_path = kTune.string();
      o.seconds = kSeconds;
      o.chip = chip;
      std::ostringstream table;
      std::ostringstream err;
      if (siddump::Run(o, table, err) != 0) return "dump failed: " + err.str();
      tovarel::DumpTableParser parser(stores[chip - 1]);
      parser.Feed(table.view());
      parser.Finish();
    }
    return std::string();
  }();
  why = failure;
  return failure.empty() ? &tables : nullptr;
}

// Counting the notes: the reset rule over every line of the nine voices.
void BM_CountNotes3Chips900s(benchmark::State& state) {
  std::string why;
  const tovarel::ChipTables* tables = Tables(why);
  if (tables == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::uint32_t notes = 0;
  for (auto _ : state) {
    const tovarel::NoteTable gates(*tables);
    notes = gates.Total();
    benchmark::DoNotOptimize(notes);
  }
  state.counters["notes"] = notes;
  state.counters["lines"] = (*tables)[0]->DumpLineCount;
}

// Choosing the grid from the counted notes: every speed, every skip.
void BM_ChooseGrid3Chips900s(benchmark::State& state) {
  std::string why;
  const tovarel::ChipTables* tables = Tables(why);
  if (tables == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  const tovarel::NoteTable gates(*tables);
  tovarel::GridChoice g;
  for (auto _ : state) {
    g = tovarel::ChooseGrid(gates, std::nullopt, std::nullopt);
    benchmark::DoNotOptimize(g);
  }
  state.counters["speed"] = g.speed;
  state.counters["skip"] = g.skip;
  state.counters["kept"] = g.caught;
  state.counters["notes"] = g.total;
}

// The figures of the chosen grid, as tovarel-convert says them.
void BM_CountFigures3Chips900s(benchmark::State& state) {
  std::string why;
  const tovarel::ChipTables* tables = Tables(why);
  if (tables == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  const tovarel::GridChoice g =
      tovarel::ChooseGrid(tovarel::NoteTable(*tables), std::nullopt, std::nullopt);
  std::uint32_t written = 0;
  for (auto _ : state) {
    const tovarel::ConversionFigures f =
        tovarel::CountFigures(*tables, {g.speed, g.skip}, tovarel::OutputFormat::kA2t);
    written = f.all.written;
    benchmark::DoNotOptimize(written);
  }
  state.counters["written"] = written;
}

}  // namespace

BENCHMARK(BM_CountNotes3Chips900s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseGrid3Chips900s)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountFigures3Chips900s)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
