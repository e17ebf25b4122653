// SPDX-License-Identifier: MIT
// The window's speed, offscreen: from start to the first paint, and from the user's OK to
// the shown table with its highlight for a full 45,001-line table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>

#include "app/form1.h"
#include "app/memo.h"
#include "table/memo_view.h"

namespace {

using tovarel::window::TForm1;

// Counts paint events of one widget.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void WaitForPaint(const PaintWatch& watch, int before) {
  while (watch.paints == before) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double g_coldStartMs = 0;  // QApplication, fonts, window and its first paint, once

void BM_ColdStartToFirstPaint(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(g_coldStartMs / 1000.0);
}
BENCHMARK(BM_ColdStartToFirstPaint)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A new window each time, in the running application: build, FormCreate, show, first paint.
void BM_WindowToFirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    auto form = std::make_unique<TForm1>();
    PaintWatch watch(form.get());
    form->show();
    WaitForPaint(watch, 0);
    state.PauseTiming();
    form.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowToFirstPaint)->Unit(benchmark::kMillisecond);

std::string FullTableFile() {
  std::string text;
  for (int i = 0; i < 5; ++i) text += "preamble\r\n";
  std::string line(109, ' ');
  for (int i = 0; i < 45001; ++i) {
    const std::string number = std::to_string(100000 + i);
    line.replace(2, number.size(), number);
    line.replace(16, 3, "C#4");
    line.replace(24, 2, i % 8 == 0 ? "41" : "40");
    text += line;
    text += "\r\n";
  }
  return text;
}

// After the user's OK: the load into the store, the 200 memo lines, the highlight and the
// memo's repaint.
void BM_OkToShownTable(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("table.txt"));
  {
    const std::string bytes = FullTableFile();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
      state.SkipWithError("cannot write the table");
      return;
    }
  }
  TForm1 form;
  form.show();
  form.activateWindow();
  QCoreApplication::processEvents();
  PaintWatch watch(form.Memo1->viewport());
  for (auto _ : state) {
    const int before = watch.paints;
    form.LoadDumpTable(path);
    WaitForPaint(watch, before);
  }
  state.counters["lines"] = tovarel::window::DumpTable.DumpLineCount;
}
BENCHMARK(BM_OkToShownTable)->Unit(benchmark::kMillisecond);

// One step of the line-skip bar with a table loaded: label, setting, highlight, repaint.
void BM_ScrollStepHighlight(benchmark::State& state) {
  TForm1 form;
  form.show();
  tovarel::window::DumpTable.Clear();
  for (int i = 0; i < 300; ++i) tovarel::window::DumpTable.Append(std::string(109, 'x'));
  const std::string text = tovarel::MemoTableText(tovarel::window::DumpTable);
  form.Memo1->setPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  PaintWatch watch(form.Memo1->viewport());
  int skip = 0;
  for (auto _ : state) {
    const int before = watch.paints;
    skip = (skip + 1) % 200;
    form.ScrollBar4Scroll(tovarel::window::ScrollCode::LineDown, skip);
    WaitForPaint(watch, before);
  }
}
BENCHMARK(BM_ScrollStepHighlight)->Unit(benchmark::kMicrosecond);

// The offscreen platform warns about every raise(); only errors are worth printing here.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  qInstallMessageHandler(QuietMessages);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  {
    TForm1 form;
    PaintWatch watch(&form);
    form.show();
    WaitForPaint(watch, 0);
    g_coldStartMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
