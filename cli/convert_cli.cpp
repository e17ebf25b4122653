#include "cli/convert_cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "cli/files.h"
#include "cli/message_text.h"
#include "cli/report.h"
#include "cli/session.h"
#include "cli/song_dump.h"
#include "cli/songlengths.h"
#include "cli/texts.h"
#include "common/io_error.h"
#include "common/sid_chips.h"
#include "convert/a2t_writer.h"
#include "convert/crc32.h"
#include "convert/figures.h"
#include "convert/gate_ons.h"
#include "convert/sng_writer.h"
#include "convert/texts.h"
#include "dump/dump_store.h"

namespace tovarel::cli {

namespace {

namespace fs = std::filesystem;

constexpr int kDefaultSeconds = 60;

// Converts the loaded tables (one per SID chip, chip 1 first) into `output` ("-": standard
// output). `song` is 0 for a table and where songs are not counted (no --all-songs).
void ConvertTable(Session& run, const std::string& input, int song, const std::string& output,
                  ChipTables chips) {
  const std::string name = (input == "-" ? std::string(texts::kCliStandardInput) : Shown(input)) +
                           (song > 0 ? " song " + std::to_string(song) : "");
  if (chips[0]->DumpLineCount == 0) {
    throw CliError(name + ": " + std::string(texts::kCliEmptyTable));
  }
  const GridChoice grid =
      ChooseGrid(GateOnTable(chips), run.options.FixedSpeed(), run.options.FixedSkip());
  const ConversionSettings settings{grid.speed, grid.skip};
  const OutputFormat format = *run.options.format;
  const bool a2t = format == OutputFormat::kA2t;
  const ConversionFigures figures = CountFigures(chips, settings, format);
  if (!run.options.FixedSpeed() || !run.options.FixedSkip()) {
    const std::string said = GridLine(settings, figures);
    run.Line(run.options.outputDir ? name + ": " + said : said);
  }
  static const CrcTableType crc = [] {
    CrcTableType t;
    BuildCrcTable(t);
    return t;
  }();
  std::uint32_t noChannel = 0;  // notes of a voice the format has no channel for
  const auto write = [&](ByteStream& stream) {
    if (a2t) {
      a2t::WriteA2tModule(stream, chips, settings, crc);
    } else {
      noChannel = sng::WriteSngSong(stream, chips, settings);
    }
  };
  if (output == "-" || IsSpecialFile(output)) {
    // In memory first: the A2T checksum is patched after the patterns are written, and a
    // pipe or a device can be neither positioned nor read back.
    MemoryStream memory;
    write(memory);
    const std::string_view bytes(reinterpret_cast<const char*>(memory.bytes().data()),
                                 memory.bytes().size());
    if (output != "-") {
      WriteSpecialFile(output, bytes);
    } else {
      run.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      run.out.flush();
      if (!run.out) {
        throw IoError(texts::kIoWrite, "(standard output)", std::strerror(errno ? errno : EIO));
      }
    }
  } else {
    OutputFile file(output);
    write(file.stream());
    file.Commit();
  }
  if (noChannel > 0) {
    run.Warning(name, std::string(texts::kCliSngNoChannelA) + Counted(noChannel, "note", "notes") +
                          std::string(texts::kCliSngNoChannelB));
  }
  if (figures.all.notes == 0) run.Warning(name, NoNoteText(figures));
  if (run.options.report != ReportFormat::kNone) {
    WriteReport(run.out, run.options.report, {input, song, output, format, settings, figures});
  }
  if (!run.options.outputDir) {
    run.Line(std::string(texts::kConversionDone) + ": " + Shown(output));
  }
}

// The SID chips a tune header declares (version at offset 4, the address bytes of v3/v4).
int DeclaredChipCount(const std::string& tune) {
  if (tune.size() < kThirdSidByte + 1) return 1;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(tune[at]); };
  const unsigned version = static_cast<unsigned>(byte(4) << 8 | byte(5));
  return DeclaredChips(version, byte(kSecondSidByte), byte(kThirdSidByte)).count;
}

// The songs of a tune header (offset 14, 16-bit big-endian); 1 when the header has none.
int SongCount(const std::string& tune) {
  if (tune.size() < 16) return 1;
  const int n = (static_cast<unsigned char>(tune[14]) << 8) | static_cast<unsigned char>(tune[15]);
  return n < 1 ? 1 : (n > 256 ? 256 : n);
}

struct Outcome {
  std::string output;
  std::string failure;  // empty: written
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
int SongSeconds(Session& run, const std::string& name, const std::string& tune, int song) {
  if (!run.options.lengthAuto) return run.options.length.value_or(kDefaultSeconds);
  if (!run.songLengths) {
    const std::string path =
        run.options.songLengths
            ? *run.options.songLengths
            : (fs::path(run.env().hvscBase) / "DOCUMENTS" / "Songlengths.md5").string();
    run.songLengths = LoadSongLengths(path);
    if (run.songLengths->malformedLines() > 0) {
      run.Warning(Shown(path), std::to_string(run.songLengths->malformedLines()) + " " +
                                   std::string(texts::kCliMalformedSongLengths));
    }
  }
  const std::vector<int>* songs = run.songLengths->Find(Md5Hex(tune));
  if (songs == nullptr) {
    if (song <= 1) run.Warning(name, std::string(texts::kCliNotInSongLengths));
    return kDefaultSeconds;
  }
  if (static_cast<std::size_t>(song) > songs->size()) {
    run.Warning(
        name, "song " + std::to_string(song) + ": " + std::string(texts::kCliSongNotInSongLengths));
    return kDefaultSeconds;
  }
  return (*songs)[static_cast<std::size_t>(song - 1)];
}

// One INPUT: read once, then dumped (per song) and converted. `output` is the single mode's
// OUTPUT, empty in batch runs.
std::vector<Outcome> ConvertInput(Session& run, const std::string& input, const std::string& output,
                                  std::set<std::string>& outputsSeen) {
  static DumpStore stores[kMaxSidChips];  // 45,001 slots each, set aside once
  DumpStore& store = stores[0];
  const DumpStore* const tables[kMaxSidChips] = {&stores[0], &stores[1], &stores[2]};
  const std::string name = input == "-" ? std::string(texts::kCliStandardInput) : Shown(input);
  std::vector<Outcome> outcomes;
  const auto attempt = [&](const std::string& out, const auto& body) {
    Outcome outcome{out, ""};
    try {
      if (!outputsSeen.insert(fs::absolute(out).lexically_normal().string()).second) {
        throw CliError(Shown(out) + ": " + std::string(texts::kCliOutputTwice));
      }
      std::error_code ec;
      if (out != "-" && input != "-" && fs::equivalent(input, out, ec)) {
        throw CliError(Shown(out) + ": " + std::string(texts::kCliOutputIsInput));
      }
      body();
      if (run.options.outputDir && !run.env().errIsTerminal) {
        run.Line(std::string(texts::kCliWritten) + ": " + Shown(out));
      }
    } catch (const std::exception& e) {
      outcome.failure = OneLine(e.what());
      run.Line(outcome.failure);
    }
    outcomes.push_back(outcome);
  };

  LoadedInput loaded;
  try {
    loaded = LoadInputFile(input, store);
  } catch (const std::exception& e) {
    outcomes.push_back({output, OneLine(e.what())});
    run.Line(outcomes.back().failure);
    return outcomes;
  }
  if (!loaded.tune) {
    if (const auto option = run.options.TuneOnlyGiven()) {
      outcomes.push_back({output, name + ": " + *option + " " + std::string(texts::kCliTuneOnly)});
      run.Line(outcomes.back().failure);
      return outcomes;
    }
    const std::string out = output.empty() ? OutputName(run.options, input, 0) : output;
    attempt(out, [&] { ConvertTable(run, input, 0, out, ChipTables(tables, 1)); });
    return outcomes;
  }
  std::unique_ptr<TempFile> tune;
  try {
    tune = TempFile::Create(run.env().tempDir, "tovarel-tune-");
    WriteWhole(*tune, loaded.tuneBytes);
  } catch (const std::exception& e) {
    outcomes.push_back({output, name + ": " + OneLine(e.what())});
    run.Line(outcomes.back().failure);
    return outcomes;
  }
  // Every chip the header declares, or as many as --chips asks for. One chip is dumped as the
  // dump program shows it by default, so that its table, and the module, stay as they were.
  const int declared = DeclaredChipCount(loaded.tuneBytes);
  const int chips = std::min(declared, run.options.chips.value_or(declared));
  if (run.options.chips && *run.options.chips > declared) {
    run.Warning(name, std::string(texts::kCliFewerChipsA) + std::to_string(*run.options.chips) +
                          std::string(texts::kCliFewerChipsB) +
                          Counted(static_cast<std::uint32_t>(declared), "SID chip", "SID chips") +
                          std::string(texts::kCliFewerChipsC) + std::to_string(chips));
  }
  const int first = run.options.allSongs ? 1 : run.options.song.value_or(1);
  const int last = run.options.allSongs ? SongCount(loaded.tuneBytes) : first;
  for (int song = first; song <= last; ++song) {
    const std::string out =
        output.empty() ? OutputName(run.options, input, run.options.allSongs ? song : 0) : output;
    const std::string songName =
        run.options.allSongs ? name + " song " + std::to_string(song) : name;
    attempt(out, [&] {
      const int seconds = SongSeconds(run, name, loaded.tuneBytes, song);
      for (int chip = 1; chip <= chips; ++chip) {
        DumpSong(run, chip > 1 ? songName + " chip " + std::to_string(chip) : songName,
                 tune->path(), song, seconds, stores[chip - 1], chips > 1 ? chip : 0);
      }
      ConvertTable(run, input, run.options.allSongs ? song : 0, out,
                   ChipTables(tables, static_cast<std::size_t>(chips)));
    });
  }
  return outcomes;
}

}  // namespace

CliEnvironment ProcessEnvironment(const std::string& programDir) {
  CliEnvironment env;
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
  Session run{o, out, err, false, std::nullopt};
  std::set<std::string> outputsSeen;

  if (!o.outputDir) {
    std::error_code ec;
    if (o.files[0] != "-" && o.files[1] != "-" && fs::equivalent(o.files[0], o.files[1], ec)) {
      err << kPrefix << Shown(o.files[1]) << ": " << texts::kCliOutputIsInput << "\n";
      return kExitUsage;
    }
    // A tune-only option on a table is a usage error here, as it is for the whole command.
    const std::vector<Outcome> outcomes = ConvertInput(run, o.files[0], o.files[1], outputsSeen);
    for (const Outcome& r : outcomes) {
      if (r.failure.find(std::string(texts::kCliTuneOnly)) != std::string::npos &&
          o.TuneOnlyGiven()) {
        return kExitUsage;
      }
      if (!r.failure.empty()) return kExitFailure;
    }
    return kExitOk;
  }

  // One by one: the dump program is the slow part and runs on its own core, and one at a
  // time keeps the messages and the progress in the order of the inputs.
  std::error_code ec;
  fs::create_directories(*o.outputDir, ec);
  std::vector<Outcome> all;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    run.Progress(i, o.files.size(), o.files[i]);
    for (Outcome& r : ConvertInput(run, o.files[i], "", outputsSeen)) {
      all.push_back(std::move(r));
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
