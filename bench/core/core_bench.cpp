// SPDX-License-Identifier: MIT
// Loading a 900-second table (45,001 lines of 109 characters) and writing it as an A2T module
// and an SNG song at Speed 1 (about 700 A2T patterns), through real files; choosing the grid
// for it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "convert/a2t_writer.h"
#include "convert/figures.h"
#include "convert/note_table.h"
#include "convert/sng_writer.h"

namespace {

namespace fs = std::filesystem;

// A table line of the dump program's layout; every third frame starts a note on each voice.
std::string TableLine(int frame) {
  static const char* const kNotes[] = {"C-4", "D#4", "G-3", "A#5", "F-2", "B-4"};
  char line[128];
  const bool gate = frame % 3 == 0;
  std::snprintf(line, sizeof line,
                "| %5d | 1168  %s B0  %s 0F00 800 | 2000  %s ..  %s .... ... | ....  %s ..  %s "
                ".... ... | 0400 F2 Low F |",
                frame, kNotes[frame % 6], gate ? "41" : "40", kNotes[(frame + 2) % 6],
                gate ? "11" : "..", kNotes[(frame + 4) % 6], gate ? "21" : "20");
  return line;
}

const fs::path& TablePath() {
  static const fs::path path = [] {
    const fs::path p = fs::temp_directory_path() / "tovarel_bench_table.txt";
    std::ofstream out(p, std::ios::binary);
    out << "Load address: $1000 Init address: $1000 Play address: $1003\n"
           "Calling initroutine with subtune 0\n"
           "Calling playroutine for 45000 frames, starting from frame 0\n"
           "Middle C frequency is $1168\n\n";
    out << "| Frame | Freq Note/Abs WF ADSR Pul | Freq Note/Abs WF ADSR Pul | Freq Note/Abs WF "
           "ADSR Pul | FCut RC Typ V |\n";
    out << "+-------+---------------------------+---------------------------+------------------"
           "---------+---------------+\n";
    for (int frame = 0; frame < 44999; ++frame) out << TableLine(frame) << "\n";
    return p;
  }();
  return path;
}

tovarel::DumpStore& Store() {
  static tovarel::DumpStore store;
  return store;
}

void BM_LoadTable(benchmark::State& state) {
  for (auto _ : state) {
    tovarel::LoadDumpTable(TablePath().string(), Store());
    benchmark::DoNotOptimize(Store().DumpLineCount);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fs::file_size(TablePath())));
}
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMillisecond);

void BM_LoadAndWriteA2tSpeed1(benchmark::State& state) {
  tovarel::CrcTableType crc;
  tovarel::BuildCrcTable(crc);
  const std::string out = (fs::temp_directory_path() / "tovarel_bench.a2t").string();
  for (auto _ : state) {
    tovarel::LoadDumpTable(TablePath().string(), Store());
    tovarel::a2t::WriteA2tFile(out, Store(), {1, 0}, crc);
  }
  state.counters["patterns"] = static_cast<double>((fs::file_size(out) - 176) / 2304);
}
BENCHMARK(BM_LoadAndWriteA2tSpeed1)->Unit(benchmark::kMillisecond);

void BM_WriteA2tSpeed1(benchmark::State& state) {
  tovarel::LoadDumpTable(TablePath().string(), Store());
  tovarel::CrcTableType crc;
  tovarel::BuildCrcTable(crc);
  const std::string out = (fs::temp_directory_path() / "tovarel_bench.a2t").string();
  for (auto _ : state) tovarel::a2t::WriteA2tFile(out, Store(), {1, 0}, crc);
}
BENCHMARK(BM_WriteA2tSpeed1)->Unit(benchmark::kMillisecond);

void BM_WriteSngSpeed1(benchmark::State& state) {
  tovarel::LoadDumpTable(TablePath().string(), Store());
  const std::string out = (fs::temp_directory_path() / "tovarel_bench.sng").string();
  for (auto _ : state) tovarel::sng::WriteSngFile(out, Store(), {1, 0});
}
BENCHMARK(BM_WriteSngSpeed1)->Unit(benchmark::kMillisecond);

// Choosing speed and skip for a full table: finding the gate-ons, then every speed and phase.
// It runs before each conversion that is not given both, so it must cost little next to one.
void BM_ChooseGrid(benchmark::State& state) {
  tovarel::LoadDumpTable(TablePath().string(), Store());
  for (auto _ : state) {
    const tovarel::NoteTable gates(Store());
    const tovarel::GridChoice g = tovarel::ChooseGrid(gates, std::nullopt, std::nullopt);
    benchmark::DoNotOptimize(g.caught);
  }
}
BENCHMARK(BM_ChooseGrid)->Unit(benchmark::kMillisecond);

// The same conversion's figures for the report: another walk of the rows.
void BM_CountFigures(benchmark::State& state) {
  tovarel::LoadDumpTable(TablePath().string(), Store());
  for (auto _ : state) {
    const auto f = tovarel::CountFigures(Store(), {6, 0}, tovarel::OutputFormat::kA2t);
    benchmark::DoNotOptimize(f.rows);
  }
}
BENCHMARK(BM_CountFigures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
