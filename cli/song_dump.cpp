// SPDX-License-Identifier: MIT
#include "cli/song_dump.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "cli/dump_process.h"
#include "cli/files.h"
#include "cli/message_text.h"
#include "cli/texts.h"
#include "dump/dump_program.h"

namespace tovarel::cli {

void DumpSong(Session& run, const std::string& name, const std::string& tunePath, int song,
              int seconds, DumpStore& store, int chip) {
  const std::filesystem::path program =
      std::filesystem::path(run.env().programDir) / kDumpProgramName;
  std::vector<std::string> options;
  if (run.options.gateOns || run.options.playable) options.push_back("-g");
  if (run.options.model == DumpModel::kFrame) options.push_back("-r0");
  if (run.options.model == DumpModel::kRealTime) options.push_back("-r1");
  if (chip > 0) options.push_back("-k" + std::to_string(chip));
  const std::vector<std::string> args = DumpArguments(
      static_cast<unsigned>(song - 1), static_cast<unsigned>(seconds), tunePath, options);

  DumpTableParser parser(store);
  const DumpProcessResult r =
      RunDumpProcess(program.string(), args, run.env().dumpTimeLimit,
                     [&parser](std::string_view piece) { parser.Feed(piece); });
  parser.Finish();

  // The program names the tune by the copy's path; the user knows it by `name`.
  std::vector<std::string> lines;
  std::istringstream in(r.errors);
  for (std::string line; std::getline(in, line);) {
    for (std::size_t at; (at = line.find(tunePath)) != std::string::npos;) {
      line.replace(at, tunePath.size(), name);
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
  // The dump program keeps the classic spelling "Warning:" and "Error:"; here every message
  // kind is spelled as tovarel-convert's own are.
  for (std::string& line : lines) {
    for (const auto& [from, to] : {std::pair{"Warning: ", "warning: "}, {"Error: ", "error: "}}) {
      if (line.rfind(from, 0) == 0) line.replace(0, std::string_view(from).size(), to);
    }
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
      std::snprintf(limit, sizeof limit, "%g", run.env().dumpTimeLimit.count() / 1000.0);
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

}  // namespace tovarel::cli
