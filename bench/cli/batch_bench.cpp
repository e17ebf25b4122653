// SPDX-License-Identifier: MIT
// tovarel-convert over a batch, as a script runs it: every song of every shared tune, 60 s
// each, into a scratch folder, one song at a time (-j1) and side by side on every processor
// (the default). Whole processes, timed on the wall clock (the point of -j is the wall time);
// the counters give the modules written and the jobs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Tunes() {
  std::vector<std::string> tunes;
  const fs::path sids = fs::path(TOVAREL_SHARED_DIR) / "sids";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(sids, ec)) {
    if (e.path().extension() == ".sid") tunes.push_back(e.path().string());
  }
  return tunes;
}

// Runs the program with `args`, its output and messages thrown away; its exit status.
int Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) == -1) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_AllSongs(benchmark::State& state) {
  const std::vector<std::string> tunes = Tunes();
  if (tunes.empty()) {
    state.SkipWithError("../shared/sids is not here");
    return;
  }
  const fs::path out = fs::temp_directory_path() / ("tovarel_batch_" + std::to_string(getpid()));
  int jobs = static_cast<int>(state.range(0));
  if (jobs == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    jobs = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  }
  std::vector<std::string> args = {TOVAREL_CONVERT_BINARY, "-j" + std::to_string(jobs),
                                   "--all-songs", "-o", out.string()};
  args.insert(args.end(), tunes.begin(), tunes.end());
  std::size_t modules = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    state.ResumeTiming();
    Spawn(args);  // one BASIC tune of the set cannot be played: status 1
    state.PauseTiming();
    modules = static_cast<std::size_t>(
        std::distance(fs::directory_iterator(out), fs::directory_iterator()));
    state.ResumeTiming();
  }
  fs::remove_all(out);
  state.counters["modules"] = static_cast<double>(modules);
  state.counters["jobs"] = jobs;
}
// 1: one at a time; 0: the default, every processor.
BENCHMARK(BM_AllSongs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
