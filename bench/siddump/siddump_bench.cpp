// SPDX-License-Identifier: MIT
// A 900-second dump (45,000 frames) of real tunes into a stream that discards its input: the
// whole program after option parsing (load, init, play calls, table lines, buffered output).
// The counter `allocs` is the number of heap allocations of one dump; it must not grow with
// the number of frames. `--all_tunes` measures every tune of the shared folder instead of
// three; the per-frame model (PerFrame900s) is measured on every tune in any case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "siddump/options.h"
#include "siddump/run.h"

namespace {

std::atomic<long> g_allocations{0};

class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void Dump(benchmark::State& state, const std::string& path, std::uint32_t seconds,
          siddump::RunModel model = siddump::RunModel::kAuto) {
  siddump::Options options;
  options.sid_path = path;
  options.seconds = seconds;
  options.run_model = model;
  NullBuffer null;
  std::ostream out(&null);
  std::ostringstream err;
  long allocations = 0;
  for (auto _ : state) {
    const long before = g_allocations.load(std::memory_order_relaxed);
    const int status = siddump::Run(options, out, err);
    allocations = g_allocations.load(std::memory_order_relaxed) - before;
    if (status != 0) {
      state.SkipWithError(("dump failed: " + err.str()).c_str());
      break;
    }
  }
  state.counters["allocs"] = static_cast<double>(allocations);
  state.SetItemsProcessed(state.iterations() * std::int64_t{seconds} * 50);
}

}  // namespace

// Counts every allocation of the process; the benchmark reads the difference around one dump.
// gcc 12 takes the free() in a replaced operator delete for a mismatch with the built-in new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path sids = fs::path(TOVAREL_SHARED_DIR) / "sids";
  bool all = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--all_tunes") == 0) {
      all = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  std::vector<std::string> all_tunes;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(sids, ec)) {
    if (e.path().extension() == ".sid") all_tunes.push_back(e.path().stem().string());
  }
  std::sort(all_tunes.begin(), all_tunes.end());
  // A typical game tune, the heaviest player of the set (three SIDs), a small one.
  const std::vector<std::string> tunes =
      all ? all_tunes : std::vector<std::string>{"monty_on_the_run", "hope_3sid", "airwolf"};
  for (const std::string& tune : tunes) {
    const std::string path = (sids / (tune + ".sid")).string();
    if (!fs::exists(path)) continue;
    benchmark::RegisterBenchmark(("Dump900s/" + tune).c_str(), [path](benchmark::State& s) {
      Dump(s, path, 900);
    })->Unit(benchmark::kMillisecond);
  }
  // Every tune of the shared folder for 900 seconds on the per-frame model (init, then one
  // play call a frame), whatever model its header would pick: the long-standing program's
  // way, and what a comparison with it measures. Short tunes are dominated by the cost per
  // frame (the call, the registers, the table line), long ones by the 6502.
  for (const std::string& tune : all_tunes) {
    const std::string path = (sids / (tune + ".sid")).string();
    benchmark::RegisterBenchmark(("PerFrame900s/" + tune).c_str(), [path](benchmark::State& s) {
      Dump(s, path, 900, siddump::RunModel::kPerFrame);
    })->Unit(benchmark::kMillisecond);
  }
  // The tunes that need the real-time C64 (RSID, CIA-timed, play address 0), 900 seconds each
  // on that model: at most 1 s of CPU time each, 0.25 s where the tune's main program idles.
  for (const char* tune : {"prophet64_2sid", "f1_simulator", "gt_25_hertz", "burger", "young_ones",
                           "times_of_lore", "driller", "hotrod", "oversample_3", "darwin",
                           "electronic_transfer", "qix", "puggs_in_town"}) {
    const std::string path = (sids / (std::string(tune) + ".sid")).string();
    if (!fs::exists(path)) continue;
    benchmark::RegisterBenchmark(
        (std::string("RealTime900s/") + tune).c_str(),
        [path](benchmark::State& s) { Dump(s, path, 900, siddump::RunModel::kRealTime); })
        ->Unit(benchmark::kMillisecond);
  }
  // The same tune for 1 second: the allocation count must equal the 900-second one.
  const std::string monty = (sids / "monty_on_the_run.sid").string();
  if (fs::exists(monty)) {
    benchmark::RegisterBenchmark("Dump1s/monty_on_the_run", [monty](benchmark::State& s) {
      Dump(s, monty, 1);
    })->Unit(benchmark::kMillisecond);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
