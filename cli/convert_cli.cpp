#include "cli/convert_cli.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "cli/dump_process.h"
#include "cli/files.h"
#include "cli/songlengths.h"
#include "cli/texts.h"
#include "common/io_error.h"
#include "convert/a2t_writer.h"
#include "convert/crc32.h"
#include "convert/gate_ons.h"
#include "convert/instruments.h"
#include "convert/sng_writer.h"
#include "convert/texts.h"
#include "dump/dump_program.h"
#include "dump/dump_store.h"

namespace tovarel::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "tovarel-convert: ";
constexpr int kDefaultSeconds = 60;

enum class Report { kNone, kText, kJson };

struct Options {
  std::optional<OutputFormat> format;
  std::optional<std::uint8_t> speed;  // a number given
  bool speedAuto = false;
  std::optional<std::uint8_t> skip;
  bool skipAuto = false;
  std::optional<int> song;  // 1..256, as the window shows it
  std::optional<int> length;
  bool lengthAuto = false;
  bool allSongs = false;
  bool gateOns = false;
  bool instruments = false;
  bool noteOffs = false;
  std::optional<std::string> model;  // the siddump argument, "" for auto
  std::optional<std::string> songLengths;
  std::optional<std::string> outputDir;
  Report report = Report::kNone;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;

  // The first option given that only a SID tune takes, or nothing.
  std::optional<std::string> TuneOnlyGiven() const {
    if (song) return "--song";
    if (length || lengthAuto) return "--length";
    if (allSongs) return "--all-songs";
    if (gateOns) return "--gate-ons";
    if (model) return "--model";
    if (songLengths) return "--songlengths";
    return std::nullopt;
  }
  // The grid values the user fixed; the others are chosen from the table.
  std::optional<std::uint8_t> FixedSpeed() const {
    if (speed) return speed;
    if (speedAuto || (!skip && !skipAuto)) return std::nullopt;  // auto, or neither given
    return std::uint8_t{6};
  }
  std::optional<std::uint8_t> FixedSkip() const {
    if (skip) return skip;
    if (skipAuto || !speed) return std::nullopt;  // --speed auto alone chooses both
    return std::uint8_t{0};
  }
};

struct UsageError {
  std::string text;
};

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A name as it appears in a message: as it is, or quoted with C escapes when it holds a
// control character, a quote or a backslash, so that every message stays one line.
std::string Shown(std::string_view name) {
  bool plain = !name.empty();
  for (unsigned char c : name) plain = plain && c >= 0x20 && c != 0x7F && c != '"' && c != '\\';
  if (plain) return std::string(name);
  std::string s = "\"";
  for (unsigned char c : name) {
    switch (c) {
      case '\n':
        s += "\\n";
        break;
      case '\r':
        s += "\\r";
        break;
      case '\t':
        s += "\\t";
        break;
      case '"':
        s += "\\\"";
        break;
      case '\\':
        s += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          s += hex;
        } else {
          s += static_cast<char>(c);
        }
    }
  }
  return s + "\"";
}

// Any other text of a message: control characters become blanks.
std::string OneLine(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return s;
}

int ParseNumber(const std::string& option, const std::string& value, int lo, int hi) {
  int n = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, n);
  if (value.empty() || (ec != std::errc() && ec != std::errc::result_out_of_range) || ptr != end) {
    throw UsageError{option + " " + Shown(value) + ": " + std::string(texts::kCliNotANumber)};
  }
  if (ec == std::errc::result_out_of_range || n < lo || n > hi) {
    throw UsageError{option + " " + Shown(value) + ": " + std::string(texts::kCliOutOfRange) +
                     " (" + std::to_string(lo) + ".." + std::to_string(hi) + ")"};
  }
  return n;
}

Options ParseOptions(std::span<const std::string> args) {
  Options o;
  bool optionsEnded = false;
  static const std::set<std::string> kWithValue = {"--format",      "--speed",      "--skip",
                                                   "--song",        "--length",     "--model",
                                                   "--songlengths", "--output-dir", "-o"};
  static const std::set<std::string> kFlags = {
      "--all-songs", "--gate-ons", "--help",        "-h",
      "--version",   "--report",   "--instruments", "--note-offs"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    } else if (arg.size() > 2 && arg.rfind("-o", 0) == 0) {
      value = arg.substr(2);  // -oDIR
      arg = "-o";
      hasValue = true;
    }
    if (arg == "--report") {
      if (!hasValue) {
        o.report = Report::kText;
      } else if (Lower(value) == "json") {
        o.report = Report::kJson;
      } else if (Lower(value) == "text") {
        o.report = Report::kText;
      } else {
        throw UsageError{"--report=" + Shown(value) + ": " + std::string(texts::kCliUnknownFormat)};
      }
      continue;
    }
    if (kFlags.count(arg) != 0) {
      if (hasValue) throw UsageError{arg + " " + std::string(texts::kCliNoValue)};
      if (arg == "--all-songs") o.allSongs = true;
      if (arg == "--gate-ons") o.gateOns = true;
      if (arg == "--instruments") o.instruments = true;
      if (arg == "--note-offs") o.noteOffs = true;
      if (arg == "--help" || arg == "-h") o.help = true;
      if (arg == "--version") o.version = true;
      continue;
    }
    if (kWithValue.count(arg) == 0) {
      throw UsageError{Shown(arg) + ": " + std::string(texts::kCliUnknownOption)};
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) throw UsageError{arg + " " + std::string(texts::kCliMissingValue)};
      value = args[++i];
    }
    const std::string lower = Lower(value);
    if (arg == "--format") {
      if (lower == "a2t") {
        o.format = OutputFormat::kA2t;
      } else if (lower == "sng") {
        o.format = OutputFormat::kSng;
      } else {
        throw UsageError{"--format " + Shown(value) + ": " + std::string(texts::kCliUnknownFormat)};
      }
    } else if (arg == "--speed") {
      o.speedAuto = lower == "auto";
      o.speed.reset();
      if (!o.speedAuto) o.speed = static_cast<std::uint8_t>(ParseNumber(arg, value, 1, 15));
    } else if (arg == "--skip") {
      o.skipAuto = lower == "auto";
      o.skip.reset();
      if (!o.skipAuto) o.skip = static_cast<std::uint8_t>(ParseNumber(arg, value, 0, 255));
    } else if (arg == "--song") {
      o.song = ParseNumber(arg, value, 1, 256);
    } else if (arg == "--length") {
      o.lengthAuto = lower == "auto";
      o.length.reset();
      if (!o.lengthAuto) o.length = ParseNumber(arg, value, 1, 900);
    } else if (arg == "--model") {
      if (lower == "auto") {
        o.model = "";
      } else if (lower == "frame") {
        o.model = "-r0";
      } else if (lower == "realtime") {
        o.model = "-r1";
      } else {
        throw UsageError{"--model " + Shown(value) + ": " + std::string(texts::kCliUnknownModel)};
      }
    } else if (arg == "--songlengths") {
      o.songLengths = value;
    } else {
      o.outputDir = value;
    }
  }
  if (o.help || o.version) return o;
  if (o.outputDir) {
    if (o.files.empty()) throw UsageError{std::string(texts::kCliNoInputs)};
    if (!o.format) throw UsageError{std::string(texts::kCliBatchFormat)};
  } else {
    if (o.allSongs) throw UsageError{std::string(texts::kCliAllSongsNeedsDir)};
    if (o.files.size() != 2) throw UsageError{std::string(texts::kCliWrongArgumentCount)};
    if (!o.format) {
      const std::string ext = Lower(fs::path(o.files[1]).extension().string());
      if (ext == ".a2t") o.format = OutputFormat::kA2t;
      if (ext == ".sng") o.format = OutputFormat::kSng;
      if (!o.format) throw UsageError{std::string(texts::kCliFormatUnknown)};
    }
    if (o.report != Report::kNone && o.files[1] == "-") {
      throw UsageError{std::string(texts::kCliReportToStdout)};
    }
  }
  if (o.song && o.allSongs) throw UsageError{std::string(texts::kCliSongAndAllSongs)};
  if (*o.format != OutputFormat::kA2t && (o.instruments || o.noteOffs)) {
    throw UsageError{std::string(o.instruments ? "--instruments " : "--note-offs ") +
                     std::string(texts::kCliA2tOnly)};
  }
  return o;
}

std::string Grouped(std::uint32_t n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return digits;
}

std::string JsonString(std::string_view s) {
  std::string j = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      j += '\\';
      j += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      j += esc;
    } else {
      j += static_cast<char>(c);
    }
  }
  return j + "\"";
}

// The command's run: its options and surroundings, and where its messages go. Every line
// on standard error goes through Line, which first clears a progress bar.
struct Session {
  const Options& options;
  const CliEnvironment& env;
  std::ostream& out;
  std::ostream& err;
  bool progressShown = false;
  std::optional<SongLengthList> songLengths;  // read at the first --length auto

  void Warning(const std::string& name, const std::string& text) {
    Line(name + ": " + std::string(texts::kCliWarning) + OneLine(text));
  }
  void Line(const std::string& text) {
    ClearProgress();
    err << kPrefix << text << "\n";
  }
  void Progress(std::size_t done, std::size_t total, const std::string& name) {
    if (!env.errIsTerminal || total < 2) return;
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = done * kWidth / total;
    err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << done
        << "/" << total << " " << OneLine(fs::path(name).filename().string()).substr(0, 40)
        << "\x1b[K" << std::flush;
    progressShown = true;
  }
  void ClearProgress() {
    if (progressShown) err << "\r\x1b[K";
    progressShown = false;
  }
};

// The dump program's table of one song, into the store.
void DumpSong(Session& run, const std::string& name, const TempFile& tune, int song, int seconds,
              DumpStore& store) {
  const fs::path program = fs::path(run.env.programDir) / kDumpProgramName;
  std::vector<std::string> options;
  if (run.options.gateOns) options.push_back("-g");
  if (run.options.model && !run.options.model->empty()) options.push_back(*run.options.model);
  const std::vector<std::string> args = DumpArguments(
      static_cast<unsigned>(song - 1), static_cast<unsigned>(seconds), tune.path(), options);

  DumpTableParser parser(store);
  const DumpProcessResult r =
      RunDumpProcess(program.string(), args, run.env.dumpTimeLimit,
                     [&parser](std::string_view piece) { parser.Feed(piece); });
  parser.Finish();

  // The program names the tune by the temporary copy's path; the user knows it by `name`.
  std::vector<std::string> lines;
  std::istringstream in(r.errors);
  for (std::string line; std::getline(in, line);) {
    for (std::size_t at; (at = line.find(tune.path())) != std::string::npos;) {
      line.replace(at, tune.path().size(), name);
    }
    if (!line.empty()) lines.push_back(line);
  }
  // The reason for a failure is the program's error line, not whatever came before it.
  std::optional<std::size_t> reason;
  const bool failed = r.end != DumpEnd::kExited || r.exitStatus != 0;
  if (failed && r.end == DumpEnd::kExited) {
    for (std::size_t i = lines.size(); i-- > 0 && !reason;) {
      if (lines[i].rfind("Error", 0) == 0) reason = i;
    }
    if (!reason && !lines.empty()) reason = lines.size() - 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != reason) run.Line(name + ": " + OneLine(lines[i]));
  }
  switch (r.end) {
    case DumpEnd::kNotStarted:
      throw CliError(name + ": " + std::string(texts::kCliDumpNotStarted) + " " +
                     Shown(program.string()) + ": " + std::strerror(r.startError));
    case DumpEnd::kSignalled: {
      const char* abbrev = sigabbrev_np(r.signal);
      throw CliError(name + ": " + std::string(texts::kCliDumpSignal) + " " +
                     (abbrev != nullptr ? "SIG" + std::string(abbrev) : std::to_string(r.signal)) +
                     " (" + strsignal(r.signal) + ")");
    }
    case DumpEnd::kTimedOut: {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", run.env.dumpTimeLimit.count() / 1000.0);
      throw CliError(name + ": " + std::string(texts::kCliDumpTimeout) + " " + limit +
                     " s and was ended");
    }
    case DumpEnd::kExited:
      if (r.exitStatus != 0) {
        throw CliError(name + ": " +
                       (reason ? OneLine(lines[*reason])
                               : std::string(texts::kCliDumpFailed) + " (exit status " +
                                     std::to_string(r.exitStatus) + ")"));
      }
  }
}

void PrintReport(Session& run, const std::string& input, int song, const std::string& output,
                 const GridChoice& grid, const ConversionFigures& f, const InstrumentPlan& plan) {
  const bool a2t = *run.options.format == OutputFormat::kA2t;
  std::ostream& out = run.out;
  if (run.options.report == Report::kJson) {
    const auto voice = [](const VoiceFigures& v) {
      return "{\"gate_ons\":" + std::to_string(v.gateOns) +
             ",\"notes\":" + std::to_string(v.notes) + ",\"lost\":" + std::to_string(v.lost) + "}";
    };
    out << "{\"input\":" << JsonString(input);
    if (song > 0) out << ",\"song\":" << song;
    out << ",\"output\":" << JsonString(output) << ",\"format\":\"" << (a2t ? "a2t" : "sng")
        << "\",\"speed\":" << int{grid.speed} << ",\"skip\":" << int{grid.skip} << ",\"voices\":["
        << voice(f.voices[0]) << "," << voice(f.voices[1]) << "," << voice(f.voices[2])
        << "],\"all\":" << voice(f.all) << ",\"rows\":" << f.rows << ",\"patterns\":" << f.patterns
        << ",\"patterns_beyond_header\":" << f.beyondHeader;
    if (plan.options.instruments) {
      out << ",\"instruments\":[";
      for (std::size_t i = 0; i < plan.instruments.size(); ++i) {
        const InstrumentPlan::Instrument& ins = plan.instruments[i];
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X%02X", ins.sound.attackDecay, ins.sound.sustainRelease);
        out << (i > 0 ? "," : "") << "{\"number\":" << i + 1 << ",\"sound\":\""
            << WaveClassName(ins.sound.wave) << "\",\"adsr\":\"" << hex
            << "\",\"notes\":" << ins.notes << "}";
      }
      out << "]";
    }
    if (plan.options.noteOffs) out << ",\"key_offs\":" << plan.keyOffs;
    out << "}\n";
    return;
  }
  char line[128];
  out << Shown(input) << (song > 0 ? " song " + std::to_string(song) : "") << " -> "
      << OneLine(output) << " (" << (a2t ? "A2T" : "SNG") << ", speed " << int{grid.speed}
      << ", skip " << int{grid.skip} << ")\n";
  out << "voice   gate-ons      notes       lost\n";
  for (int v = 0; v <= kVoiceCount; ++v) {
    const VoiceFigures& vf = v < kVoiceCount ? f.voices[static_cast<std::size_t>(v)] : f.all;
    const std::string label = v < kVoiceCount ? std::to_string(v + 1) : "all";
    std::snprintf(line, sizeof line, "%-5s %10s %10s %10s\n", label.c_str(),
                  Grouped(vf.gateOns).c_str(), Grouped(vf.notes).c_str(), Grouped(vf.lost).c_str());
    out << line;
  }
  out << "rows " << Grouped(f.rows) << ", patterns " << Grouped(f.patterns);
  if (a2t) out << ", beyond the 64 in the header " << Grouped(f.beyondHeader);
  out << "\n";
  if (plan.options.instruments) {
    out << "instrument  sound          ADSR       notes\n";
    for (std::size_t i = 0; i < plan.instruments.size(); ++i) {
      const InstrumentPlan::Instrument& ins = plan.instruments[i];
      std::snprintf(line, sizeof line, "%-11zu %-12s   %02X%02X  %10s\n", i + 1,
                    std::string(WaveClassName(ins.sound.wave)).c_str(), ins.sound.attackDecay,
                    ins.sound.sustainRelease, Grouped(ins.notes).c_str());
      out << line;
    }
  }
  if (plan.options.noteOffs) out << "key-offs " << Grouped(plan.keyOffs) << "\n";
}

// Converts the loaded table into `output` ("-": standard output).
// `song` is 0 for a table and where songs are not counted (no --all-songs).
void ConvertTable(Session& run, const std::string& input, int song, const std::string& output,
                  const DumpStore& store) {
  const std::string name = (input == "-" ? std::string(texts::kCliStandardInput) : Shown(input)) +
                           (song > 0 ? " song " + std::to_string(song) : "");
  if (store.DumpLineCount == 0) throw CliError(name + ": " + std::string(texts::kCliEmptyTable));
  const GateOnTable gates(store);
  const GridChoice grid = ChooseGrid(gates, run.options.FixedSpeed(), run.options.FixedSkip());
  if (!run.options.FixedSpeed() || !run.options.FixedSkip()) {
    std::string said =
        "speed " + std::to_string(grid.speed) + ", skip " + std::to_string(grid.skip) + ": ";
    said += grid.total == 0 ? std::string(texts::kCliNoGateOns)
                            : Grouped(grid.caught) + " of " + Grouped(grid.total) + " " +
                                  std::string(texts::kCliGateOnsOnRows);
    run.Line(run.options.outputDir ? name + ": " + said : said);
  }
  const ConversionSettings settings{grid.speed, grid.skip};
  const bool a2t = *run.options.format == OutputFormat::kA2t;
  static const CrcTableType crc = [] {
    CrcTableType t;
    BuildCrcTable(t);
    return t;
  }();
  const InstrumentPlan plan =
      a2t ? PlanInstruments(store, settings, {run.options.instruments, run.options.noteOffs})
          : InstrumentPlan{};
  const auto write = [&](ByteStream& stream) {
    if (a2t) {
      a2t::WriteA2tModule(stream, store, settings, crc, plan.Additions());
    } else {
      sng::WriteSngSong(stream, store, settings);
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
  const ConversionFigures figures = CountFigures(store, gates, settings, *run.options.format);
  if (figures.all.notes == 0) {
    run.Warning(name, std::string(texts::kCliNoNotes) + " (" + Grouped(figures.all.gateOns) +
                          " gate-ons in the table)");
  }
  if (run.options.report != Report::kNone)
    PrintReport(run, input, song, output, grid, figures, plan);
  if (!run.options.outputDir) {
    run.Line(std::string(texts::kConversionDone) + ": " + Shown(output));
  }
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

std::string OutputName(const Options& o, const std::string& input, int song) {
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
            : (fs::path(run.env.hvscBase) / "DOCUMENTS" / "Songlengths.md5").string();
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
  static DumpStore store;  // 45,001 slots, set aside once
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
      if (run.options.outputDir && !run.env.errIsTerminal) {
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
    attempt(out, [&] { ConvertTable(run, input, 0, out, store); });
    return outcomes;
  }
  std::unique_ptr<TempFile> tune;
  try {
    tune = TempFile::Create(run.env.tempDir, "tovarel-tune-");
    WriteWhole(*tune, loaded.tuneBytes);
  } catch (const std::exception& e) {
    outcomes.push_back({output, name + ": " + OneLine(e.what())});
    run.Line(outcomes.back().failure);
    return outcomes;
  }
  const int first = run.options.allSongs ? 1 : run.options.song.value_or(1);
  const int last = run.options.allSongs ? SongCount(loaded.tuneBytes) : first;
  for (int song = first; song <= last; ++song) {
    const std::string out =
        output.empty() ? OutputName(run.options, input, run.options.allSongs ? song : 0) : output;
    const std::string songName =
        run.options.allSongs ? name + " song " + std::to_string(song) : name;
    attempt(out, [&] {
      DumpSong(run, songName, *tune, song, SongSeconds(run, name, loaded.tuneBytes, song), store);
      ConvertTable(run, input, run.options.allSongs ? song : 0, out, store);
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

int RunConvert(std::span<const std::string> args, const CliEnvironment& env, std::ostream& out,
               std::ostream& err) {
  Options o;
  try {
    o = ParseOptions(args);
    if (o.lengthAuto && !o.songLengths && env.hvscBase.empty()) {
      throw UsageError{std::string(texts::kCliNoSongLengths)};
    }
  } catch (const UsageError& e) {
    err << kPrefix << OneLine(e.text) << " (--help for usage)\n";
    return kExitUsage;
  }
  if (o.help) {
    out << texts::kCliUsage;
    return kExitOk;
  }
  if (o.version) {
    out << texts::kCliVersion;
    return kExitOk;
  }
  Session run{o, env, out, err, false, std::nullopt};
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

}  // namespace tovarel::cli
