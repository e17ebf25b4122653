// SPDX-License-Identifier: MIT
#include "app/dump_run.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QTimer>

#include "app/texts.h"

namespace tovarel::window {
namespace {

// Every run not yet deleted. The list is never freed: a run still going when the program
// ends is left alone, since destroying its QProcess would end the dump program with it.
QList<DumpRun*>& LiveRuns() {
  static auto* const runs = new QList<DumpRun*>;
  return *runs;
}

// Qt names the failed call before the system's text ("execvp: Permission denied").
QString SystemReason(const QString& errorString) {
  const qsizetype colon = errorString.indexOf(QLatin1String(": "));
  if (colon <= 0) return errorString;
  for (const QChar c : errorString.left(colon)) {
    if (!c.isLetterOrNumber() && c != QLatin1Char('_')) return errorString;
  }
  return errorString.mid(colon + 2);
}

void ChopTrailingSpace(QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  text.truncate(end);
}

}  // namespace

DumpRun::~DumpRun() { LiveRuns().removeOne(this); }

DumpRun* DumpRun::Start(const QString& program, const QStringList& arguments,
                        const QString& outputPath, QString* reason) {
  auto* run = new DumpRun;
  LiveRuns().append(run);
  QProcess& process = run->process_;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(outputPath, QIODevice::Truncate);
  run->errors_.setFileTemplate(
      QDir(QDir::tempPath()).filePath(QStringLiteral("tovarel-XXXXXX.err")));
  if (run->errors_.open()) {
    process.setStandardErrorFile(run->errors_.fileName());
  } else {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);  // not kept, but not lost
  }
  connect(&process, &QProcess::finished, run, [run] { run->Ended(); });
  process.start();
  if (!process.waitForStarted()) {
    if (reason != nullptr) *reason = SystemReason(process.errorString());
    delete run;
    return nullptr;
  }
  // The program holds the error file open now, and so does the run: its name can go, so
  // that nothing is left behind by a run that outlives the window.
  if (run->errors_.isOpen()) QFile::remove(run->errors_.fileName());
  return run;
}

bool DumpRun::HasEnded() {
  if (process_.state() != QProcess::NotRunning) process_.waitForFinished(0);
  return process_.state() == QProcess::NotRunning;
}

bool DumpRun::WaitForEnd(int milliseconds) {
  if (HasEnded()) return true;
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
  limit.start(milliseconds);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return HasEnded();
}

void DumpRun::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.kill();
  process_.waitForFinished(-1);
}

bool DumpRun::Failed() const { return Crashed() || ExitCode() != 0; }

QString DumpRun::ErrorOutput() {
  if (!errors_.isOpen() || !errors_.seek(0)) return {};
  const QByteArray bytes = errors_.read(kMaxErrorBytes + 1);
  bool cut = bytes.size() > kMaxErrorBytes;
  QString text = QString::fromLocal8Bit(bytes.left(kMaxErrorBytes));
  text.remove(QLatin1Char('\r'));
  ChopTrailingSpace(text);
  QStringList lines = text.split(QLatin1Char('\n'));
  if (lines.size() > kMaxErrorLines) {
    lines.resize(kMaxErrorLines);
    cut = true;
  }
  text = lines.join(QLatin1Char('\n'));
  ChopTrailingSpace(text);
  if (cut) {
    text += QLatin1Char('\n');
    text += QString::fromUtf8(texts::kDumpOutputCut.data(),
                              static_cast<qsizetype>(texts::kDumpOutputCut.size()));
  }
  return text;
}

void DumpRun::Release() {
  released_ = true;
  if (process_.state() == QProcess::NotRunning) deleteLater();
}

int DumpRun::Running() {
  int running = 0;
  for (const DumpRun* run : LiveRuns()) {
    if (run->process_.state() != QProcess::NotRunning) ++running;
  }
  return running;
}

void DumpRun::Ended() {
  if (released_) deleteLater();
}

}  // namespace tovarel::window
