// SPDX-License-Identifier: MIT
// One run of the dump program. Its error output goes into a scratch file and is read once it
// has ended, so the window can say what went wrong.
//
//   QString reason;
//   DumpRun* run = DumpRun::Start(program, {"-a0", "-t60", "tune.sid"}, "scratch", &reason);
//   if (run == nullptr) { /* reason: the system's text, e.g. "No such file or directory" */ }
//   ...                                   // the user confirms that it has finished
//   if (!run->HasEnded() && !run->WaitForEnd(60'000)) run->Stop();
//   if (run->Failed()) ShowError(run->ErrorOutput());
//   run->Release();                       // deletes itself, now or once it has ended
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include "dump/dump_program.h"

namespace tovarel::window {

class DumpRun final : public QObject {
  Q_OBJECT

 public:
  // The error output shown is cut after this many lines or bytes.
  static constexpr int kMaxErrorLines = 20;
  static constexpr qint64 kMaxErrorBytes = static_cast<qint64>(kDumpErrorBytes);

  // Starts `program` directly (no shell), each argument as one, its standard output into
  // `outputPath` (created, or emptied where it exists) and its standard input
  // empty. Returns nullptr when the program cannot be started, with the system's reason.
  static DumpRun* Start(const QString& program, const QStringList& arguments,
                        const QString& outputPath, QString* reason);
  ~DumpRun() override;

  // Whether the program has ended by now; looks without waiting.
  bool HasEnded();
  // Waits up to `milliseconds` for the program to end; true when it has. The window is
  // repainted meanwhile but takes no input.
  bool WaitForEnd(int milliseconds);
  // Ends the program (killed) and waits until it has gone.
  void Stop();
  // Ended with an exit status other than 0, or by a signal.
  bool Failed() const;
  bool Crashed() const { return process_.exitStatus() == QProcess::CrashExit; }
  int ExitCode() const { return process_.exitCode(); }
  // What the program wrote to its error output, without trailing blanks and line breaks; only
  // its beginning when it is long (ended by texts::kDumpOutputCut then). Read once it has ended.
  QString ErrorOutput();

  // The window is done with the run: it deletes itself once the program has ended.
  void Release();

  // How many of the dump programs started are still running.
  static int Running();

 private:
  DumpRun() = default;
  void Ended();

  QProcess process_;
  QTemporaryFile errors_;  // the program's error output
  bool released_ = false;
};

}  // namespace tovarel::window
