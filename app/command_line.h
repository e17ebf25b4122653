// SPDX-License-Identifier: MIT
// The window's command line: `tovarel [FILE.sid]`, `--help`, `--version`.
#pragma once

#include <QString>
#include <QStringList>

namespace tovarel::window {

struct CommandLine {
  enum class Action { kWindow, kHelp, kVersion, kError };
  Action action = Action::kWindow;
  QString file;   // kWindow: the SID file to start with, or empty
  QString error;  // kError: one line, without the program's name
};

// `arguments` without the program's name. --help and --version win wherever they stand
// before "--", so that they are answered even next to options that Qt takes.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace tovarel::window
