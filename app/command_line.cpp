// SPDX-License-Identifier: MIT
#include "app/command_line.h"

namespace tovarel::window {

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine line;
  QStringList files;
  bool options = true;
  for (const QString& arg : arguments) {
    if (options && arg == QLatin1String("--")) {
      options = false;
    } else if (options && (arg == QLatin1String("-h") || arg == QLatin1String("--help"))) {
      return {CommandLine::Action::kHelp, {}, {}};
    } else if (options && arg == QLatin1String("--version")) {
      return {CommandLine::Action::kVersion, {}, {}};
    } else if (options && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
      if (line.error.isEmpty()) line.error = QStringLiteral("unknown option ") + arg;
    } else {
      files << arg;
    }
  }
  if (line.error.isEmpty() && files.size() > 1) {
    line.error = QStringLiteral("one SID file at most");
  }
  if (!line.error.isEmpty()) {
    line.action = CommandLine::Action::kError;
  } else if (!files.isEmpty()) {
    line.file = files.front();
  }
  return line;
}

}  // namespace tovarel::window
