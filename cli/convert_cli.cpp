// SPDX-License-Identifier: MIT
#include "cli/convert_cli.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/cleanup.h"
#include "cli/files.h"
#include "cli/message_text.h"
#include "cli/report.h"
#include "cli/session.h"
#include "cli/song_dump.h"
#include "cli/songlengths.h"
#include "cli/texts.h"
#include "common/file_replace.h"
#include "common/io_error.h"
#include "common/sid_chips.h"
#include "common/tune_header.h"
#include "convert/a2t_parts.h"
#include "convert/a2t_writer.h"
#include "convert/crc32.h"
#include "convert/effects.h"
#include "convert/figures.h"
#include "convert/instruments.h"
#include "convert/job.h"
#include "convert/note_table.h"
#include "convert/sng_writer.h"
#include "convert/texts.h"
#include "dump/dump_program.h"
#include "table/line_store.h"

namespace tovarel::cli {

namespace {

namespace fs = std::filesystem;

// "out/Tune.a2t", 2 -> "out/Tune-2.a2t".
std::string PartName(const std::string& output, std::uint32_t part) {
  const fs::path p(output);
  return (p.parent_path() /
          (p.stem().string() + "-" + std::to_string(part) + p.extension().string()))
      .string();
}

ConversionRequest Request(const ConvertOptions& o) {
  ConversionRequest r;
  r.format = *o.format;
  r.speed = o.FixedSpeed();
  r.skip = o.FixedSkip();
  r.instruments = o.instruments;
  r.noteOffs = o.noteOffs;
  r.effects = o.effects;
  r.drums = o.drums;
  r.playable = o.playable;
  r.split = o.split;
  // Songs converted side by side keep one thread each; a conversion that runs alone plans its
  // channels on every processor.
  const bool sideBySide = o.outputDir && o.Jobs() > 1 && (o.files.size() > 1 || o.allSongs);
  r.threads = sideBySide ? 1u : static_cast<unsigned>(std::max(o.environment.cores, 1));
  return r;
}

// Converts the loaded tables (one per SID chip, chip 1 first) into `output` ("-": standard
// output). `song` is 0 for a table and where songs are not counted (no --all-songs).
void ConvertTable(Session& run, const std::string& input, int song, const std::string& output,
                  ChipTables chips) {
  const std::string name = (input == "-" ? std::string(texts::kCliStandardInput) : Shown(input)) +
                           (song > 0 ? " song " + std::to_string(song) : "");
  if (const auto fault = CheckTables(chips)) {
    throw CliError(
        name + ": " +
        std::string(*fault == TableFault::kEmpty ? texts::kCliEmptyTable : texts::kCliNoFrames));
  }
  const ConvertOptions& o = run.options;
  const Conversion c = RunConversion(chips, Request(o));
  if (c.gridChosen) {
    std::string said = GridLine(c.settings, c.figures);
    if (c.effects.options.effects && c.effects.caughtNotes > 0) {
      said += "; --effects writes " + Grouped(c.effects.caughtNotes) + " lost at their row's start";
    }
    run.Line(o.outputDir ? name + ": " + said : said);
  }
  // --playable dumps a tune with --gate-ons as well.
  if (!o.gateOns && !o.playable && c.warnings.hiddenGates.voices != 0) {
    run.Line(name + ": " + HiddenGatesText(c.warnings.hiddenGates));
  }
  std::vector<std::string> written;
  if (o.split) {
    for (std::size_t k = 0; k < c.files.size(); ++k) {
      written.push_back(PartName(output, static_cast<std::uint32_t>(k + 1)));
      ReplaceFile(written.back(), c.files[k]);
    }
    // Parts of an earlier, longer conversion would pass for parts of this one.
    if (const auto older = PartsAbove(output, static_cast<std::uint32_t>(written.size()));
        !older.empty()) {
      std::string names;
      for (const std::string& n : older) names += (names.empty() ? "" : ", ") + Shown(n);
      run.Warning(name, OlderPartsText(older.size(), written.size(), names));
    }
  } else if (output == "-") {
    const std::vector<std::uint8_t>& bytes = c.files[0];
    run.out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    run.out.flush();
    if (!run.out) {
      throw IoError(texts::kIoWrite, "(standard output)", std::strerror(errno ? errno : EIO));
    }
    written.push_back(output);
  } else {
    ReplaceFile(output, c.files[0]);
    written.push_back(output);
  }
  const ConversionWarnings& w = c.warnings;
  if (w.notesBeyondHeader > 0) {
    run.Warning(name, Counted(w.notesBeyondHeader, "note lies", "notes lie") + " in the " +
                          Counted(w.patternsBeyondHeader, "pattern", "patterns") +
                          " past the 64 that the module's header describes, which the tracker "
                          "does not play (--split writes one module per 64 patterns)");
  }
  if (w.notesWithoutChannel > 0) {
    run.Warning(name, SngNoChannelText(w.notesWithoutChannel));
  }
  if (w.noNote) run.Warning(name, NoNoteText(c.figures));
  if (o.report != ReportFormat::kNone) {
    WriteReport(
        run.out, o.report,
        {input, song, output, *o.format, c.settings, c.figures,
         o.split ? static_cast<std::uint32_t>(written.size()) : 0, &c.instruments, &c.effects});
    run.out.flush();
    if (!run.out) {
      throw IoError(texts::kIoWrite, "(standard output)", std::strerror(errno ? errno : EIO));
    }
  }
  for (const std::string& file : written) {
    if (!o.outputDir) {
      run.Line(std::string(texts::kConversionDone) + ": " + Shown(file));
    } else if (!run.env().errIsTerminal) {
      run.Line(std::string(texts::kCliWritten) + ": " + Shown(file));
    }
  }
}

struct Outcome {
  std::string output;
  std::string failure;  // empty: written
  // A tune-only option given for a table: a usage error of the whole command in single mode.
  bool tuneOnlyOnTable = false;
};

std::string OutputName(const ConvertOptions& o, const std::string& input, int song) {
  std::string stem = input == "-" ? "stdin" : fs::path(input).stem().string();
  if (song > 0) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%02d", song);
    stem += suffix;
  }
  stem += *o.format == OutputFormat::kA2t ? ".a2t" : ".sng";
  return (fs::path(*o.outputDir) / stem).string();
}

// Seconds to dump for each song, from --length, the song-length list, or the default.
int SongSeconds(Session& run, const std::string& name, const std::string& tune, int song,
                bool firstOfTune) {
  if (!run.options.lengthAuto)
    return run.options.length.value_or(static_cast<int>(kDefaultSongSeconds));
  const std::vector<int>* songs = run.songLengths->Find(Md5Hex(tune));
  if (songs == nullptr) {
    if (firstOfTune) run.Warning(name, std::string(texts::kCliNotInSongLengths));
    return static_cast<int>(kDefaultSongSeconds);
  }
  if (static_cast<std::size_t>(song) > songs->size()) {
    run.Warning(
        name, "song " + std::to_string(song) + ": " + std::string(texts::kCliSongNotInSongLengths));
    return static_cast<int>(kDefaultSongSeconds);
  }
  return (*songs)[static_cast<std::size_t>(song - 1)];
}

// A song's or a table's conversion that may run beside others: it says everything through
// the Session it is given and returns its outcomes.
struct Step {
  std::function<std::vector<Outcome>(Session&)> work;
};

// Whether a file starts as a tune does; false where it cannot be read (the conversion of the
// input then says why, in its turn).
bool StartsAsTune(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char magic[4] = {};
  const bool tune = std::fread(magic, 1, 4, file) == 4 &&
                    (std::string_view(magic, 4) == "PSID" || std::string_view(magic, 4) == "RSID");
  std::fclose(file);
  return tune;
}

bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// A tune's bytes and its nameless copy for the dump program, shared by its songs.
struct LoadedTune {
  std::string bytes;
  std::unique_ptr<UnnamedFile> file;
};

// One INPUT: read once, then dumped (per song) and converted. `output` is the single mode's
// OUTPUT, empty in batch runs. With `later`, what may run beside others (each song of a tune,
// a table) is handed back as steps instead of being done; what the input says before them
// goes to `run` now.
std::vector<Outcome> ConvertInput(Session& run, const std::string& input, const std::string& output,
                                  std::set<std::string>& outputsSeen, std::vector<Step>* later) {
  const std::string name = input == "-" ? std::string(texts::kCliStandardInput) : Shown(input);
  std::vector<Outcome> outcomes;
  // The checks of an output run now, in the order of the inputs; the work now or later.
  const auto attempt = [&](const std::string& out, std::function<void(Session&)> body) {
    Outcome outcome{out, ""};
    try {
      if (!outputsSeen.insert(fs::absolute(out).lexically_normal().string()).second) {
        throw CliError(Shown(out) + ": " + std::string(texts::kCliOutputTwice));
      }
      std::error_code ec;
      if (out != "-" && input != "-" && fs::equivalent(input, out, ec)) {
        throw CliError(Shown(out) + ": " + std::string(texts::kCliOutputIsInput));
      }
    } catch (const std::exception& e) {
      outcome.failure = OneLine(e.what());
      run.Line(outcome.failure);
      outcomes.push_back(outcome);
      return;
    }
    const bool split = run.options.split;
    auto work = [outcome, body = std::move(body), split](Session& s) mutable {
      try {
        if (outcome.output != "-") CheckOutput(outcome.output, split);  // before the dump
        body(s);
      } catch (const std::exception& e) {
        outcome.failure = OneLine(e.what());
        s.Line(outcome.failure);
      }
      return std::vector<Outcome>{outcome};
    };
    if (later != nullptr) {
      later->push_back({std::move(work)});
    } else {
      for (Outcome& o : work(run)) outcomes.push_back(std::move(o));
    }
  };

  // A table is read by its own step: a batch of tables is never all in memory at once. Its
  // output is claimed now, in the order of the inputs.
  if (later != nullptr && input != "-" && Readable(input) && !StartsAsTune(input)) {
    const std::string out = OutputName(run.options, input, 0);
    if (!outputsSeen.insert(fs::absolute(out).lexically_normal().string()).second) {
      outcomes.push_back({out, Shown(out) + ": " + std::string(texts::kCliOutputTwice)});
      run.Line(outcomes.back().failure);
      return outcomes;
    }
    later->push_back({[input, out](Session& s) {
      std::set<std::string> seen;
      return ConvertInput(s, input, out, seen, nullptr);
    }});
    return outcomes;
  }

  auto store = std::make_unique<DumpStore>();
  LoadedInput loaded;
  try {
    loaded = LoadInputFile(input, *store);
  } catch (const std::exception& e) {
    outcomes.push_back({output, OneLine(e.what())});
    run.Line(outcomes.back().failure);
    return outcomes;
  }
  if (!loaded.tune) {
    if (const auto option = run.options.TuneOnlyGiven()) {
      outcomes.push_back(
          {output, name + ": " + *option + " " + std::string(texts::kCliTuneOnly), true});
      run.Line(outcomes.back().failure);
      return outcomes;
    }
    const std::string out = output.empty() ? OutputName(run.options, input, 0) : output;
    std::shared_ptr<DumpStore> table = std::move(store);
    attempt(out, [input, out, table](Session& s) {
      const DumpStore* const tables[] = {table.get()};
      ConvertTable(s, input, 0, out, ChipTables(tables, 1));
    });
    return outcomes;
  }
  store.reset();
  auto tune = std::make_shared<LoadedTune>();
  tune->bytes = std::move(loaded.tuneBytes);
  try {
    tune->file = UnnamedFile::Create(run.env().tempDir);
    tune->file->Write(tune->bytes);
  } catch (const std::exception& e) {
    outcomes.push_back({output, name + ": " + OneLine(e.what())});
    run.Line(outcomes.back().failure);
    return outcomes;
  }
  // Every chip the header declares, or as many as --chips asks for. Each chip of a multi-chip
  // tune is asked for by number, so the dump program does not warn of the chips it leaves out;
  // a tune of one chip is dumped as always. Chip 1's table is the same either way.
  const TuneFacts facts = ReadTuneFacts(tune->bytes).value_or(TuneFacts{});
  const int declared = facts.chips;
  const int chips = std::min(declared, run.options.chips.value_or(declared));
  if (run.options.chips && *run.options.chips > declared) {
    run.Warning(name, FewerChipsText(*run.options.chips, declared, chips));
  }
  // Without --song, the song that every player starts with.
  const int first = run.options.allSongs ? 1 : run.options.song.value_or(facts.startSong);
  const int last = run.options.allSongs ? facts.songCount : first;
  if (run.options.allSongs && facts.headerSongs > last) {
    run.Warning(name, SongsBeyondText(static_cast<std::uint64_t>(facts.headerSongs), last));
  }
  if (!run.options.allSongs) {
    run.Line(name + ": song " + std::to_string(first) + " of " + std::to_string(facts.songCount));
  }
  const bool allSongs = run.options.allSongs;
  for (int song = first; song <= last; ++song) {
    const std::string out =
        output.empty() ? OutputName(run.options, input, allSongs ? song : 0) : output;
    const std::string songName = allSongs ? name + " song " + std::to_string(song) : name;
    attempt(out, [=](Session& s) {
      const int seconds = SongSeconds(s, name, tune->bytes, song, song == first);
      std::vector<DumpStore> stores(static_cast<std::size_t>(chips));
      const DumpStore* tables[kMaxSidChips] = {};
      for (int chip = 1; chip <= chips; ++chip) {
        DumpStore& store = stores[static_cast<std::size_t>(chip - 1)];
        DumpSong(s, chip > 1 ? songName + " chip " + std::to_string(chip) : songName,
                 tune->file->path(), song, seconds, store, declared > 1 ? chip : 0);
        tables[chip - 1] = &store;
      }
      ConvertTable(s, input, allSongs ? song : 0, out,
                   ChipTables(tables, static_cast<std::size_t>(chips)));
    });
  }
  return outcomes;
}

// The batch's steps on `jobs` threads, each dump in a process of its own. The inputs are
// planned one by one on this thread, a few steps ahead of the workers, so that a long batch
// never holds more than a few tunes open; what each step says is written out in the order of
// the inputs, as one at a time would write it, and the progress line counts finished steps.
std::vector<Outcome> ConvertSideBySide(Session& run, std::set<std::string>& outputsSeen, int jobs) {
  const ConvertOptions& o = run.options;
  struct Piece {
    std::ostringstream out, err;
    std::vector<Outcome> outcomes;
    std::function<std::vector<Outcome>(Session&)> work;  // empty: said while planning
    bool done = false;
  };
  std::deque<Piece> pieces;  // grows at its end only: a worker's piece stays where it is
  std::deque<Piece*> queue;
  std::mutex mutex;
  std::condition_variable changed;
  bool planned = false;
  std::size_t steps = 0, stepsDone = 0;

  // The signals wait for this thread, which takes them between its steps (below); the workers
  // are born with them blocked. A handler could run while a worker has started a dump program
  // and not yet registered it.
  const SignalsBlocked signalsWait;
  const sigset_t ending = EndingSignals();
  std::vector<std::thread> workers;
  const auto worker = [&] {
    for (;;) {
      Piece* piece = nullptr;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !queue.empty() || planned; });
        if (queue.empty()) return;
        piece = queue.front();
        queue.pop_front();
      }
      Session s{o, piece->out, piece->err, false, run.songLengths};
      std::vector<Outcome> outcomes;
      try {
        outcomes = piece->work(s);
      } catch (const std::exception& e) {
        outcomes.push_back({"", OneLine(e.what())});
        s.Line(outcomes.back().failure);
      }
      const std::lock_guard lock(mutex);
      piece->outcomes = std::move(outcomes);
      piece->done = true;
      ++stepsDone;
      changed.notify_all();
    }
  };
  for (int i = 0; i < jobs; ++i) {
    // Threads the system will not give leave the batch to those it gave; without one, the
    // batch cannot run.
    try {
      workers.emplace_back(worker);
    } catch (const std::system_error&) {
      if (workers.empty()) throw;
      break;
    }
  }

  std::vector<Outcome> all;
  std::size_t next = 0, written = 0;
  std::unique_lock lock(mutex);
  for (;;) {
    // Everything finished in front of the first unfinished piece is said now.
    while (written < pieces.size() && pieces[written].done) {
      Piece& p = pieces[written++];
      run.ClearProgress();
      run.err << p.err.str();
      run.out << p.out.str();
      for (Outcome& r : p.outcomes) all.push_back(std::move(r));
      p = {};
    }
    run.out.flush();
    if (next < o.files.size()) {
      run.Progress(stepsDone, steps + (o.files.size() - next), o.files[next]);
    }
    if (next < o.files.size() && steps - stepsDone < 2 * static_cast<std::size_t>(jobs)) {
      lock.unlock();
      auto plan = std::make_unique<Piece>();
      std::vector<Step> planSteps;
      {
        Session s{o, plan->out, plan->err, false, run.songLengths};
        plan->outcomes = ConvertInput(s, o.files[next], "", outputsSeen, &planSteps);
      }
      lock.lock();
      ++next;
      Piece& said = pieces.emplace_back();
      said.out << plan->out.str();
      said.err << plan->err.str();
      said.outcomes = std::move(plan->outcomes);
      said.done = true;
      for (Step& step : planSteps) {
        Piece& p = pieces.emplace_back();
        p.work = std::move(step.work);
        queue.push_back(&p);
        ++steps;
      }
      if (next == o.files.size()) planned = true;
      changed.notify_all();
      continue;
    }
    if (next == o.files.size() && written == pieces.size()) break;
    changed.wait_for(lock, std::chrono::milliseconds(20));
    const timespec now{0, 0};
    if (const int sig = sigtimedwait(&ending, nullptr, &now); sig > 0) {
      lock.unlock();
      EndBySignal(sig);  // returns where the signal is ignored
      lock.lock();
    }
  }
  planned = true;
  changed.notify_all();
  lock.unlock();
  for (std::thread& t : workers) t.join();
  run.Progress(stepsDone, steps, "");
  return all;
}

}  // namespace

CliEnvironment ProcessEnvironment(const std::string& programDir) {
  CliEnvironment env;
  cpu_set_t cores;
  CPU_ZERO(&cores);
  env.cores = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
  env.programDir = programDir;
  env.tempDir = TemporaryFolder();
  if (const char* hvsc = std::getenv("HVSC_BASE")) env.hvscBase = hvsc;
  env.errIsTerminal = ::isatty(2) == 1;
  return env;
}

int Run(const ConvertOptions& o, std::ostream& out, std::ostream& err) {
  if (o.lengthAuto && !o.songLengths && o.environment.hvscBase.empty()) {
    err << kPrefix << texts::kCliNoSongLengths << " (--help for usage)\n";
    return kExitUsage;
  }
  Session run{o, out, err, false, nullptr};
  std::set<std::string> outputsSeen;

  // What can fail before the first input is read and dumped fails here: the output's folder
  // and the song-length list.
  if (!o.outputDir) {
    std::error_code ec;
    if (o.files[0] != "-" && o.files[1] != "-" && fs::equivalent(o.files[0], o.files[1], ec)) {
      err << kPrefix << Shown(o.files[1]) << ": " << texts::kCliOutputIsInput << "\n";
      return kExitUsage;
    }
    const std::string& output = o.files[1];
    try {
      if (output != "-") CheckOutput(output, o.split);
    } catch (const IoError& e) {
      run.Line(e.what());
      return kExitFailure;
    }
  } else {
    std::error_code ec;
    if (!fs::is_directory(*o.outputDir, ec)) {
      run.Line(Shown(*o.outputDir) + ": " +
               std::string(fs::exists(*o.outputDir, ec) ? texts::kCliNotAFolder
                                                        : texts::kCliNoOutputFolder));
      return kExitFailure;
    }
    errno = 0;
    if (::faccessat(AT_FDCWD, o.outputDir->c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      run.Line(Shown(*o.outputDir) + ": " + std::strerror(errno));
      return kExitFailure;
    }
  }
  if (o.lengthAuto) {
    const std::string path =
        o.songLengths
            ? *o.songLengths
            : (fs::path(o.environment.hvscBase) / "DOCUMENTS" / "Songlengths.md5").string();
    try {
      run.songLengths = std::make_shared<const SongLengthList>(LoadSongLengths(path));
    } catch (const std::exception& e) {
      run.Line(OneLine(e.what()));
      return kExitFailure;
    }
    if (run.songLengths->malformedLines() > 0) {
      run.Warning(Shown(path), Counted(run.songLengths->malformedLines(), "malformed line skipped",
                                       "malformed lines skipped"));
    }
  }

  if (!o.outputDir) {
    // A tune-only option on a table is a usage error here, as it is for the whole command.
    const std::vector<Outcome> outcomes =
        ConvertInput(run, o.files[0], o.files[1], outputsSeen, nullptr);
    for (const Outcome& r : outcomes) {
      if (r.tuneOnlyOnTable) {
        return kExitUsage;
      }
      if (!r.failure.empty()) return kExitFailure;
    }
    return kExitOk;
  }

  std::vector<Outcome> all;
  if (o.Jobs() > 1) {
    all = ConvertSideBySide(run, outputsSeen, o.Jobs());
  } else {
    // One by one, the messages and the progress in the order of the inputs.
    for (std::size_t i = 0; i < o.files.size(); ++i) {
      run.Progress(i, o.files.size(), o.files[i]);
      for (Outcome& r : ConvertInput(run, o.files[i], "", outputsSeen, nullptr)) {
        all.push_back(std::move(r));
      }
    }
  }
  run.Progress(o.files.size(), o.files.size(), "");
  run.ClearProgress();
  std::size_t failed = 0;
  for (const Outcome& r : all) failed += r.failure.empty() ? 0 : 1;
  err << kPrefix << (all.size() - failed) << " " << texts::kCliWritten << ", " << failed << " "
      << texts::kCliFailed << "\n";
  for (const Outcome& r : all) {
    if (!r.failure.empty()) err << kPrefix << texts::kCliFailed << ": " << r.failure << "\n";
  }
  return failed == 0 ? kExitOk : kExitFailure;
}

int RunConvert(std::span<const std::string> args, const CliEnvironment& env, std::ostream& out,
               std::ostream& err) {
  CommandLine c = ParseCommandLine(args);
  switch (c.action) {
    case Action::kHelp:
      out << texts::kCliUsage << std::flush;
      return out ? kExitOk : kExitFailure;
    case Action::kVersion:
      out << texts::kCliVersion << std::flush;
      return out ? kExitOk : kExitFailure;
    case Action::kError:
      err << kPrefix << c.error << " (--help for usage)\n";
      return kExitUsage;
    case Action::kConvert:
      break;
  }
  c.options.environment = env;
  return Run(c.options, out, err);
}

}  // namespace tovarel::cli
