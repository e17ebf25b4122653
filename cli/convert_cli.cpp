#include "cli/convert_cli.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <vector>

#include "cli/dump_process.h"
#include "convert/a2t_writer.h"
#include "convert/crc32.h"
#include "convert/sng_writer.h"
#include "dump/dump_store.h"
#include "dump/io_error.h"
#include "dump/texts.h"

namespace tovarel::cli {

namespace {

namespace fs = std::filesystem;

enum class Format { A2t, Sng };

struct Options {
  std::optional<Format> format;
  int speed = 6;              // 1..15
  int skip = 0;               // 0..255
  std::optional<int> song;    // 1..256, as the window shows it
  std::optional<int> length;  // seconds, 1..900
  std::vector<std::string> files;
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

int ParseNumber(const std::string& option, const std::string& value, int lo, int hi) {
  int n = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, n);
  if (value.empty() || ec != std::errc() || ptr != end || n < lo || n > hi) {
    throw UsageError{option + " " + value + ": " + std::string(texts::kCliOutOfRange) + " (" +
                     std::to_string(lo) + ".." + std::to_string(hi) + ")"};
  }
  return n;
}

Options ParseOptions(std::span<const std::string> args) {
  Options o;
  bool optionsEnded = false;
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
    if (const auto eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    const bool takesValue = arg == "--format" || arg == "--speed" || arg == "--skip" ||
                            arg == "--song" || arg == "--length";
    if (!takesValue) throw UsageError{arg + ": " + std::string(texts::kCliUnknownOption)};
    if (!hasValue) {
      if (i + 1 >= args.size()) throw UsageError{arg + " " + std::string(texts::kCliMissingValue)};
      value = args[++i];
    }
    if (arg == "--format") {
      const std::string f = Lower(value);
      if (f == "a2t") {
        o.format = Format::A2t;
      } else if (f == "sng") {
        o.format = Format::Sng;
      } else {
        throw UsageError{"--format " + value + ": " + std::string(texts::kCliUnknownOption)};
      }
    } else if (arg == "--speed") {
      o.speed = ParseNumber(arg, value, 1, 15);
    } else if (arg == "--skip") {
      o.skip = ParseNumber(arg, value, 0, 255);
    } else if (arg == "--song") {
      o.song = ParseNumber(arg, value, 1, 256);
    } else {
      o.length = ParseNumber(arg, value, 1, 900);
    }
  }
  if (o.files.size() != 2) throw UsageError{std::string(texts::kCliWrongArgumentCount)};
  if (!o.format) {
    const std::string ext = Lower(fs::path(o.files[1]).extension().string());
    if (ext == ".a2t") o.format = Format::A2t;
    if (ext == ".sng") o.format = Format::Sng;
    if (!o.format) throw UsageError{std::string(texts::kCliFormatUnknown)};
  }
  return o;
}

// A SID tune starts with the magic "PSID" or "RSID"; a dump table never does.
bool IsSidTune(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  if (!in.read(magic, 4)) return false;
  const std::string m(magic, 4);
  return m == "PSID" || m == "RSID";
}

// A temporary file name of our own in the system's temporary folder.
fs::path TemporaryPath(const std::string& suffix) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path p = fs::temp_directory_path() /
                       ("tovarel-" + std::to_string(rd()) + std::to_string(rd()) + suffix);
    std::error_code ec;
    if (!fs::exists(p, ec)) return p;
  }
  return fs::temp_directory_path() / ("tovarel-dump" + suffix);
}

class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& suffix) : path_(TemporaryPath(suffix)) {}
  ~TemporaryFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Dumps the tune into `table` with our dump program; throws a one-line failure text.
void DumpTune(const std::string& tune, const Options& o, const std::string& programDir,
              const std::string& table) {
#if defined(_WIN32)
  const fs::path program = fs::path(programDir) / "siddump.exe";
#else
  const fs::path program = fs::path(programDir) / "siddump";
#endif
  // A relative path that begins with a dash would read as an option to the dump program.
  const std::string tuneArg = tune.front() == '-' ? "./" + tune : tune;
  const std::vector<std::string> args = {"-a" + std::to_string(o.song.value_or(1) - 1),
                                         "-t" + std::to_string(o.length.value_or(60)), tuneArg};
  TemporaryFile errors(".err");
  const DumpProcessResult r = RunDumpProcess(program.string(), args, table, errors.str());
  if (!r.started) {
    throw std::runtime_error(tune + ": " + std::string(texts::kCliDumpNotStarted) + " " +
                             program.string());
  }
  if (r.exitStatus != 0) {
    std::string reason = FirstLine(errors.str());
    if (reason.empty()) reason = std::string(texts::kCliDumpFailed);
    throw std::runtime_error(tune + ": " + reason);
  }
}

}  // namespace

int RunConvert(std::span<const std::string> args, const std::string& programDir, std::ostream& out,
               std::ostream& err) {
  const std::string prefix = "tovarel-convert: ";
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << texts::kCliUsage;
    return kExitOk;
  }
  Options o;
  try {
    o = ParseOptions(args);
  } catch (const UsageError& e) {
    err << prefix << e.text << " (--help for usage)\n";
    return kExitUsage;
  }
  const std::string& input = o.files[0];
  const std::string& output = o.files[1];
  std::error_code ec;
  if (fs::equivalent(input, output, ec)) {  // the module would replace its own source
    err << prefix << output << ": " << texts::kCliOutputIsInput << "\n";
    return kExitUsage;
  }

  try {
    const bool tune = IsSidTune(input);
    if (!tune && (o.song || o.length)) {
      err << prefix << (o.song ? "--song" : "--length") << " " << texts::kCliTuneOnly << "\n";
      return kExitUsage;
    }
    static DumpStore store;  // 45,001 slots, set aside once
    if (tune) {
      TemporaryFile table(".txt");
      DumpTune(input, o, programDir, table.str());
      LoadDumpTable(table.str(), store);
    } else {
      LoadDumpTable(input, store);
    }
    if (store.DumpLineCount == 0) {
      err << prefix << input << ": " << texts::kCliEmptyTable << "\n";
      return kExitFailure;
    }
    const ConversionSettings settings{static_cast<std::uint8_t>(o.speed),
                                      static_cast<std::uint8_t>(o.skip)};
    if (*o.format == Format::A2t) {
      CrcTableType crc;
      BuildCrcTable(crc);
      a2t::WriteA2tFile(output, store, settings, crc);
    } else {
      sng::WriteSngFile(output, store, settings);
    }
    out << texts::kConversionDone << ": " << output << "\n";
    return kExitOk;
  } catch (const std::exception& e) {
    err << prefix << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace tovarel::cli
