// SPDX-License-Identifier: MIT
// The window as the user meets it: controls, defaults, tab order, fonts, the scroll bars and
// the file pickers, driven through the real widgets.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <vector>

#include "app/command_line.h"
#include "app/file_dialog.h"
#include "convert/note_table.h"
#include "modal_driver.h"
#include "window_fixture.h"

using namespace tovarel::window;
using testing_window::ControlRect;
using testing_window::WindowHarness;

Q_DECLARE_METATYPE(ScrollCode)

namespace {

const char* const kInstructionLines[] = {
    "Quick Instructions: This \"converter\" writes down Gate-On events with notes.",
    "Nothing more, nothing less. First set the SIDDUMP controls. ",
    ("The songlength of each HVSC tune is written in the file SONGLENGTHS.TXT in your HVSC's "
     "document directory"),
    "Click on SID -> TXT and follow the onscreen instructions.",
    "Then set the destined tracker speed and how many lines should be skipped at start.",
    "And finally, after selecting your output file, apply preasure to the TXT -> PATTERN button,",
    "load in ADT2 or SYNDER, insert instruments & missing notes - use the siddump!",
    "",
};

ScrollBar* Bar(TForm1& form, int number) {
  ScrollBar* bars[] = {form.ScrollBar1, form.ScrollBar2, form.ScrollBar3, form.ScrollBar4};
  return bars[number - 1];
}

// Runs one user input on a bar: a key ("Right", "End", ...) or a click on one of its parts.
void Input(ScrollBar* bar, const QString& what) {
  static const std::pair<const char*, Qt::Key> keys[] = {
      {"Right", Qt::Key_Right}, {"Left", Qt::Key_Left},     {"Up", Qt::Key_Up},
      {"Down", Qt::Key_Down},   {"PgDn", Qt::Key_PageDown}, {"PgUp", Qt::Key_PageUp},
      {"Home", Qt::Key_Home},   {"End", Qt::Key_End}};
  for (const auto& [name, key] : keys) {
    if (what == QLatin1String(name)) {
      bar->setFocus();
      QTest::keyClick(bar, key);
      return;
    }
  }
  static const std::pair<const char*, QStyle::SubControl> parts[] = {
      {"TroughRight", QStyle::SC_ScrollBarAddPage},
      {"TroughLeft", QStyle::SC_ScrollBarSubPage},
      {"ArrowRight", QStyle::SC_ScrollBarAddLine},
      {"ArrowLeft", QStyle::SC_ScrollBarSubLine}};
  for (const auto& [name, part] : parts) {
    if (what == QLatin1String(name)) {
      QTest::mouseClick(bar, Qt::LeftButton, {}, ControlRect(bar, part).center());
      return;
    }
  }
  QFAIL(qPrintable("unknown input " + what));
}

QString Join(const std::vector<std::pair<ScrollCode, int>>& calls) {
  static const char* const names[] = {"LineUp", "LineDown", "PageUp", "PageDown", "Position",
                                      "Track",  "Top",      "Bottom", "EndScroll"};
  QStringList parts;
  for (const auto& [code, p] : calls) {
    parts << QStringLiteral("%1 %2").arg(QLatin1String(names[static_cast<int>(code)])).arg(p);
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(harness_.Open()); }
  void cleanup() { harness_.Close(); }

  void startsWithDefaults() {
    TForm1& f = harness_.form();
    QCOMPARE(f.windowTitle(), QStringLiteral("Tovarel note converter"));
    QCOMPARE(f.Label1->text(), QStringLiteral("Song 1"));
    QCOMPARE(f.Label2->text(), QStringLiteral("Song length 60s"));
    QCOMPARE(f.Label3->text(), QStringLiteral("Speed 6"));
    QCOMPARE(f.Label4->text(), QStringLiteral("Line skip 0"));
    QCOMPARE(int{SongIndex}, 0);
    QCOMPARE(int{SongLength}, 60);
    QCOMPARE(int{Speed}, 6);
    QCOMPARE(int{LineSkip}, 0);
    QVERIFY(f.Edit1->text().isEmpty() && f.Edit2->text().isEmpty() && f.Edit3->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), f.Memo1);
    QCOMPARE(f.Memo1->textCursor().hasSelection(), false);
    // Started from another folder than the program's: StartDir is that folder.
    QCOMPARE(StartDir, QDir::currentPath());
    QVERIFY(StartDir != QCoreApplication::applicationDirPath());

    const QStringList lines = testing_window::MemoLines(f.Memo1);
    QCOMPARE(lines.size(), 11);  // ten lines, the last one ended by a break
    for (int i = 0; i < 8; ++i) QCOMPARE(lines[i], QString::fromUtf8(kInstructionLines[i]));
    QVERIFY(!lines[8].isEmpty() && !lines[9].isEmpty());
    QVERIFY(lines[10].isEmpty());
  }

  void isAFixedCentredToolWindow() {
    TForm1& f = harness_.form();
    QCOMPARE(f.size(), QSize(581, 487));
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QCOMPARE(f.windowType(), Qt::Tool);
    QVERIFY(!(f.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(f.windowFlags() & Qt::WindowCloseButtonHint);
    const QPoint screenCentre = f.screen()->availableGeometry().center();
    QVERIFY2((f.geometry().center() - screenCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("window at %1,%2").arg(f.x()).arg(f.y())));
  }

  void controlsStandWhereTheLayoutPutsThem() {
    TForm1& f = harness_.form();
    struct Place {
      QWidget* widget;
      QWidget* parent;
      QRect geometry;  // an empty size: a label, sized by its caption
      const char* caption;
    };
    const Place places[] = {
        {f.Memo1, &f, {3, 295, 570, 184}, nullptr},
        {f.GroupBox1, &f, {8, 8, 567, 161}, "SIDDUMP Controls"},
        {f.Button3, f.GroupBox1, {8, 23, 103, 21}, "Input SID File"},
        {f.Edit1, f.GroupBox1, {117, 23, 441, 21}, nullptr},
        {f.Button4, f.GroupBox1, {8, 58, 103, 21}, "Output TXT File"},
        {f.Edit2, f.GroupBox1, {117, 59, 441, 21}, nullptr},
        {f.Label1, f.GroupBox1, {8, 89, 0, 0}, nullptr},
        {f.ScrollBar1, f.GroupBox1, {117, 90, 441, 12}, nullptr},
        {f.Label2, f.GroupBox1, {8, 109, 0, 0}, nullptr},
        {f.ScrollBar2, f.GroupBox1, {117, 110, 441, 12}, nullptr},
        {f.Button1, f.GroupBox1, {8, 133, 550, 21}, "SID -> TXT"},
        {f.GroupBox2, &f, {8, 175, 567, 116}, "Pattern Converter Controls"},
        {f.Button5, f.GroupBox2, {8, 23, 103, 21}, "Output Pattern File"},
        {f.Edit3, f.GroupBox2, {117, 23, 441, 21}, nullptr},
        {f.Label3, f.GroupBox2, {8, 52, 0, 0}, nullptr},
        {f.ScrollBar3, f.GroupBox2, {117, 53, 441, 12}, nullptr},
        {f.Label4, f.GroupBox2, {8, 70, 0, 0}, nullptr},
        {f.ScrollBar4, f.GroupBox2, {117, 71, 441, 12}, nullptr},
        {f.Button2, f.GroupBox2, {8, 89, 241, 21}, "TXT -> ADT2 PATTERN"},
        {f.Button6, f.GroupBox2, {317, 89, 241, 21}, "TXT -> SYNDER PATTERN"},
    };
    for (const Place& p : places) {
      const QString name = p.caption ? QString::fromUtf8(p.caption)
                                     : QString::fromUtf8(p.widget->metaObject()->className());
      QVERIFY2(p.widget->parentWidget() == p.parent, qPrintable(name));
      if (p.geometry.width() == 0) {
        QCOMPARE(p.widget->pos(), p.geometry.topLeft());
        // The label fits its caption: no wider than needed, no narrower than the text.
        auto* label = qobject_cast<QLabel*>(p.widget);
        QCOMPARE(label->size(), label->sizeHint());
      } else {
        QVERIFY2(p.widget->geometry() == p.geometry, qPrintable(name));
      }
      if (auto* button = qobject_cast<QPushButton*>(p.widget)) {
        QCOMPARE(button->text(), QString::fromUtf8(p.caption));
        QVERIFY(!button->isDefault() && !button->autoDefault());
      }
      if (auto* box = qobject_cast<QGroupBox*>(p.widget)) {
        QCOMPARE(box->title(), QString::fromUtf8(p.caption));
      }
    }
    struct Range {
      ScrollBar* bar;
      int min, max, position, largeChange;
    };
    for (const Range& r : {Range{f.ScrollBar1, 0, 255, 0, 1}, Range{f.ScrollBar2, 1, 900, 60, 60},
                           Range{f.ScrollBar3, 1, 15, 6, 1}, Range{f.ScrollBar4, 0, 255, 0, 1}}) {
      QCOMPARE(r.bar->orientation(), Qt::Horizontal);
      QCOMPARE(r.bar->minimum(), r.min);
      QCOMPARE(r.bar->maximum(), r.max);
      QCOMPARE(r.bar->value(), r.position);
      QCOMPARE(r.bar->LargeChange(), r.largeChange);
    }
  }

  void tabVisitsEveryControlInOrder() {
    TForm1& f = harness_.form();
    const std::vector<QWidget*> expected = {f.Button1, f.Button3,    f.Button4,    f.Edit1,
                                            f.Edit2,   f.ScrollBar1, f.ScrollBar2, f.Button5,
                                            f.Edit3,   f.ScrollBar3, f.ScrollBar4, f.Button2,
                                            f.Button6, f.CheckBox1,  f.Memo1};
    QCOMPARE(QApplication::focusWidget(), f.Memo1);
    for (QWidget* next : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
  }

  // The memo's font is judged by what matters, one advance for every character of a table,
  // not by whether the face calls itself fixed-pitch (Noto Sans Mono does not).
  void memoFontCheckMeasuresTheAdvances_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("oneAdvance");
    QTest::newRow("DejaVu Sans, proportional") << "DejaVu Sans" << false;
    QTest::newRow("Tahoma, proportional") << "Tahoma" << false;
    QTest::newRow("DejaVu Sans Mono") << "DejaVu Sans Mono" << true;
    QTest::newRow("Noto Sans Mono") << "Noto Sans Mono" << true;
  }

  void memoFontCheckMeasuresTheAdvances() {
    QFETCH(QString, family);
    QFETCH(bool, oneAdvance);
    QFont font(family);
    font.setPixelSize(9);
    if (QFontInfo(font).family() != family) QSKIP(qPrintable(family + " is not installed"));
    QCOMPARE(HasOneAdvance(font), oneAdvance);
  }

  void commandLineIsRead_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("fileOrError");
    const int window = 0, help = 1, version = 2, error = 3;
    QTest::newRow("nothing") << QStringList{} << window << "";
    QTest::newRow("a tune") << QStringList{"a b.sid"} << window << "a b.sid";
    QTest::newRow("a tune named like an option")
        << QStringList{"--", "-x.sid"} << window << "-x.sid";
    QTest::newRow("help") << QStringList{"--help"} << help << "";
    QTest::newRow("h beside a tune") << QStringList{"t.sid", "-h"} << help << "";
    QTest::newRow("version") << QStringList{"--version"} << version << "";
    QTest::newRow("unknown option") << QStringList{"--nope"} << error << "unknown option --nope";
    QTest::newRow("two tunes") << QStringList{"a.sid", "b.sid"} << error << "one SID file at most";
    QTest::newRow("help after --") << QStringList{"--", "--help"} << window << "--help";
  }

  void commandLineIsRead() {
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, fileOrError);
    const CommandLine line = ParseCommandLine(arguments);
    QCOMPARE(static_cast<int>(line.action), action);
    QCOMPARE(line.action == CommandLine::Action::kError ? line.error : line.file, fileOrError);
  }

  // --help and --version print on standard output and end without a display.
  void helpAndVersionNeedNoDisplay() {
    const QString program = QCoreApplication::applicationDirPath() + "/tovarel";
    if (!QFile::exists(program)) QSKIP("no tovarel beside the test program");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& arg : {QStringLiteral("--help"), QStringLiteral("--version")}) {
      QProcess process;
      process.setProcessEnvironment(environment);
      process.start(program, {arg});
      QVERIFY(process.waitForFinished(10000));
      QCOMPARE(process.exitStatus(), QProcess::NormalExit);
      QCOMPARE(process.exitCode(), 0);
      const QString out = QString::fromUtf8(process.readAllStandardOutput());
      QVERIFY2(out.startsWith(arg == "--help" ? "Usage: tovarel [FILE.sid]\n" : "tovarel 0."),
               qPrintable(out));
      QVERIFY(process.readAllStandardError().isEmpty());
    }
  }

  void fontsAreTahomaAndAFixedPitchMemo() {
    TForm1& f = harness_.form();
    QCOMPARE(f.font().pixelSize(), 11);
    QCOMPARE(f.Button1->font().pixelSize(), 11);
    if (QFile::exists(QString::fromUtf8(kTahomaFile))) {
      QCOMPARE(QFontInfo(f.Label1->font()).family(), QStringLiteral("Tahoma"));
    }
    const QFontInfo memo(f.Memo1->font());
    QCOMPARE(memo.pixelSize(), 9);
    // Every column of the table stands under the one above.
    const QFontMetrics metrics(f.Memo1->font());
    const int width = metrics.horizontalAdvance(QStringLiteral("iiii"));
    for (const char* text : {"MMMM", "....", "||||", "#-#-", "0123"}) {
      QVERIFY2(metrics.horizontalAdvance(QString::fromLatin1(text)) == width,
               qPrintable(memo.family() + QStringLiteral(": ") + QString::fromLatin1(text)));
    }
  }

  void memoIsAReadOnlyViewWithoutWrap() {
    TForm1& f = harness_.form();
    QVERIFY(f.Memo1->isReadOnly());
    QCOMPARE(f.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(f.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QString before = f.Memo1->toPlainText();
    QTest::keyClicks(f.Memo1, QStringLiteral("typed"));
    QTest::keyClick(f.Memo1, Qt::Key_Delete);
    QCOMPARE(f.Memo1->toPlainText(), before);
  }

  void scrollBarsSetLabelAndSetting_data() {
    QTest::addColumn<int>("bar");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("caption");
    auto row = [](const char* name, int bar, QStringList inputs, int value, const char* caption) {
      QTest::newRow(name) << bar << inputs << value << QString::fromUtf8(caption);
    };
    row("song: End gives song 256", 1, {"End"}, 255, "Song 256");
    row("song: Right and Down raise", 1, {"Right", "Right", "Down"}, 3, "Song 4");
    row("song: Left at the left end", 1, {"Left"}, 0, "Song 1");
    row("song: right arrow button", 1, {"ArrowRight", "ArrowRight"}, 2, "Song 3");
    row("length: trough click adds 60", 2, {"TroughRight"}, 120, "Song length 120s");
    row("length: trough click at 900", 2, {"End", "TroughRight"}, 900, "Song length 900s");
    row("length: left end", 2, {"Home"}, 1, "Song length 1s");
    row("length: PgDn PgDn PgUp", 2, {"PgDn", "PgDn", "PgUp"}, 120, "Song length 120s");
    row("length: trough left at 60", 2, {"TroughLeft", "TroughLeft"}, 1, "Song length 1s");
    row("speed: left end is 1", 3, {"Home", "Left"}, 1, "Speed 1");
    row("speed: left arrow never 0", 3,
        {"ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft"},
        1, "Speed 1");
    row("speed: right end", 3, {"End", "Right"}, 15, "Speed 15");
    row("skip: PgDn by 1", 4, {"PgDn", "TroughRight"}, 2, "Line skip 2");
    row("skip: Up lowers", 4, {"Right", "Up"}, 0, "Line skip 0");
    row("skip: right end", 4, {"End"}, 255, "Line skip 255");
  }

  void scrollBarsSetLabelAndSetting() {
    QFETCH(int, bar);
    QFETCH(QStringList, inputs);
    QFETCH(int, value);
    QFETCH(QString, caption);
    TForm1& f = harness_.form();
    ScrollBar* b = Bar(f, bar);
    for (const QString& input : inputs) Input(b, input);
    QCOMPARE(b->value(), value);
    QLabel* labels[] = {f.Label1, f.Label2, f.Label3, f.Label4};
    QCOMPARE(labels[bar - 1]->text(), caption);
    QCOMPARE(labels[bar - 1]->size(), labels[bar - 1]->sizeHint());
    const int settings[] = {SongIndex, SongLength, Speed, LineSkip};
    QCOMPARE(settings[bar - 1], value);
  }

  // Each input reaches the handler with its code and the position the bar is about to take,
  // while the bar still holds the old one; every action ends with the position repeated.
  void handlerSeesEachPositionBeforeTheBarTakesIt_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("calls");
    QTest::newRow("Right") << "Right"
                           << "LineDown 61 (60), EndScroll 61 (61)";
    QTest::newRow("Left") << "Left"
                          << "LineUp 59 (60), EndScroll 59 (59)";
    QTest::newRow("PgDn") << "PgDn"
                          << "PageDown 120 (60), EndScroll 120 (120)";
    QTest::newRow("PgUp limited") << "PgUp"
                                  << "PageUp 1 (60), EndScroll 1 (1)";
    QTest::newRow("Home") << "Home"
                          << "Top 1 (60), EndScroll 1 (1)";
    QTest::newRow("End") << "End"
                         << "Bottom 900 (60), EndScroll 900 (900)";
    QTest::newRow("trough") << "TroughRight"
                            << "PageDown 120 (60), EndScroll 120 (120)";
    QTest::newRow("arrow") << "ArrowLeft"
                           << "LineUp 59 (60), EndScroll 59 (59)";
  }

  void handlerSeesEachPositionBeforeTheBarTakesIt() {
    QFETCH(QString, input);
    QFETCH(QString, calls);
    ScrollBar* bar = harness_.form().ScrollBar2;
    QStringList seen;
    auto handler = bar->OnScroll;
    bar->OnScroll = [&](ScrollCode code, int& p) {
      seen << QStringLiteral("%1 (%2)").arg(Join({{code, p}})).arg(bar->value());
      handler(code, p);
    };
    Input(bar, input);
    QCOMPARE(seen.join(QStringLiteral(", ")), calls);
  }

  void dragMovesTheLabelAtEveryStep() {
    TForm1& f = harness_.form();
    ScrollBar* bar = f.ScrollBar1;
    std::vector<std::pair<ScrollCode, int>> calls;
    auto handler = bar->OnScroll;
    bar->OnScroll = [&](ScrollCode code, int& p) {
      calls.push_back({code, p});
      handler(code, p);
    };
    const QPoint start = ControlRect(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    QStringList captions;
    for (int dx = 40; dx <= 160; dx += 40) {
      QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                       bar->mapToGlobal(QPointF(start + QPoint(dx, 0))), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(bar, &move);
      // The handler has run for this step: the label and the setting show the thumb's place.
      QCOMPARE(f.Label1->text(), QStringLiteral("Song %1").arg(bar->sliderPosition() + 1));
      QCOMPARE(int{SongIndex}, bar->sliderPosition());
      captions << f.Label1->text();
    }
    captions.removeDuplicates();
    QCOMPARE(captions.size(), 4);
    QVERIFY(bar->isSliderDown());
    const int last = bar->sliderPosition();
    QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(160, 0));
    QVERIFY(calls.size() >= 6);
    for (std::size_t i = 0; i + 2 < calls.size(); ++i) QCOMPARE(calls[i].first, ScrollCode::Track);
    QCOMPARE(Join({calls.end() - 2, calls.end()}),
             Join({{ScrollCode::Position, last}, {ScrollCode::EndScroll, last}}));
    QCOMPARE(bar->value(), last);
  }

  // While a table is loaded, Label5 says how many of its notes the current grid writes and
  // which grid the chooser picks, and follows both bars; it stands on GroupBox2's top edge,
  // whole, beside the caption and above every control. A click on it moves both bars to that
  // grid, through their own handlers: captions, settings, highlight and figure follow.
  void figureFollowsTheGrid() {
    const QString table = QStringLiteral(TOVAREL_SHARED_DIR "/tables/monty_on_the_run.a0.t60.txt");
    if (!QFile::exists(table)) QSKIP("no ../shared/tables");
    TForm1& f = harness_.form();
    QVERIFY(f.Label5->isHidden());
    f.LoadDumpTable(table);
    tovarel::DumpStore store;
    tovarel::LoadDumpTable(table.toStdString(), store);
    const tovarel::NoteTable notes(store);
    const tovarel::GridChoice best = tovarel::ChooseGrid(notes, std::nullopt, std::nullopt);
    QVERIFY(notes.Total() > 100);
    const auto expected = [&](int speed, int skip) {
      return QStringLiteral("%1 of %2 notes written - speed %3, skip %4 keeps %5")
          .arg(notes.Caught(static_cast<std::uint8_t>(speed), static_cast<std::uint8_t>(skip)))
          .arg(notes.Total())
          .arg(best.speed)
          .arg(best.skip)
          .arg(best.caught);
    };
    QVERIFY(f.Label5->isVisible());
    QCOMPARE(f.Label5->text(), expected(6, 0));
    struct Move {
      int bar;
      const char* input;
      int speed, skip;
    };
    for (const Move& m : {Move{3, "Left", 5, 0}, Move{3, "Home", 1, 0}, Move{4, "Right", 1, 1},
                          Move{3, "End", 15, 1}, Move{4, "PgDn", 15, 2}, Move{3, "Left", 14, 2}}) {
      Input(Bar(f, m.bar), QString::fromLatin1(m.input));
      QCOMPARE(int{Speed}, m.speed);
      QCOMPARE(int{LineSkip}, m.skip);
      QCOMPARE(f.Label5->text(), expected(m.speed, m.skip));
      // Whole, inside the group's frame, clear of its caption and of every control.
      QCOMPARE(f.Label5->parentWidget(), f.GroupBox2);
      QVERIFY(f.Label5->width() >= f.Label5->sizeHint().width());
      const QRect figure = f.Label5->geometry();
      QVERIFY(figure.left() >= 8 +
                                   f.GroupBox2->fontMetrics().horizontalAdvance(
                                       QStringLiteral("Pattern Converter Controls")) +
                                   8);
      QVERIFY(figure.right() < f.GroupBox2->width());
      for (QWidget* control :
           {static_cast<QWidget*>(f.Button5), static_cast<QWidget*>(f.Edit3),
            static_cast<QWidget*>(f.ScrollBar3), static_cast<QWidget*>(f.Label3)}) {
        QVERIFY(!figure.intersects(control->geometry()));
      }
    }
    QCOMPARE(f.size(), QSize(581, 487));
    QTest::mouseClick(f.Label5, Qt::LeftButton);
    QCOMPARE(int{Speed}, 8);
    QCOMPARE(int{LineSkip}, 0);
    QCOMPARE(f.ScrollBar3->value(), 8);
    QCOMPARE(f.ScrollBar4->value(), 0);
    QCOMPARE(f.Label3->text(), QStringLiteral("Speed 8"));
    QCOMPARE(f.Label4->text(), QStringLiteral("Line skip 0"));
    QCOMPARE(f.Label5->text(),
             QStringLiteral("395 of 412 notes written - speed 8, skip 0 keeps 395"));
    // The highlight: the first row, the store's lines 2 to 9.
    QCOMPARE(testing_window::LineOf(f.Memo1, f.Memo1->textCursor().selectionStart()), 2);
    QCOMPARE(testing_window::LineOf(f.Memo1, f.Memo1->textCursor().selectionEnd()), 10);
    // A right click does nothing.
    Input(Bar(f, 3), QStringLiteral("Left"));
    QTest::mouseClick(f.Label5, Qt::RightButton);
    QCOMPARE(int{Speed}, 7);
    // A table without notes says so; one without lines hides the figure.
    QVERIFY(testing_window::WriteFile(
        harness_.Path("t.txt"), testing_window::TableFile(0) + std::string(109, ' ') + "\r\n"));
    f.LoadDumpTable(harness_.Path("t.txt"));
    QCOMPARE(f.Label5->text(), QStringLiteral("The table holds no notes"));
    QVERIFY(testing_window::WriteFile(harness_.Path("five.txt"), "1\n2\n3\n4\n5\n"));
    f.LoadDumpTable(harness_.Path("five.txt"));
    QVERIFY(f.Label5->isHidden());
  }

  void barsWithoutTableLeaveTheMemoAlone() {
    TForm1& f = harness_.form();
    QTextCursor cursor = f.Memo1->textCursor();
    cursor.setPosition(10);
    cursor.setPosition(30, QTextCursor::KeepAnchor);
    f.Memo1->setTextCursor(cursor);
    const QString text = f.Memo1->toPlainText();
    for (ScrollBar* bar : {f.ScrollBar3, f.ScrollBar4}) {
      bar->setFocus();
      QTest::keyClick(bar, Qt::Key_Right);
      QCOMPARE(QApplication::focusWidget(), bar);
      QCOMPARE(f.Memo1->toPlainText(), text);
      QCOMPARE(f.Memo1->textCursor().anchor(), 10);
      QCOMPARE(f.Memo1->textCursor().position(), 30);
    }
    QCOMPARE(int{Speed}, 7);
    QCOMPARE(int{LineSkip}, 1);
  }

  // Before any table the highlight selects the same character positions in the
  // instructions: from 222 for 666 characters, counting two per line break.
  void clickBeforeAnyTableHighlightsTheInstructions() {
    TForm1& f = harness_.form();
    QString crlf;
    for (const QString& line : testing_window::MemoLines(f.Memo1)) crlf += line + "\r\n";
    crlf.chop(2);  // the empty last line has no break
    const QString expected =
        crlf.mid(222, 666).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    f.Edit1->setFocus();
    QTest::mouseClick(f.Memo1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(QApplication::focusWidget(), f.Memo1);
    QCOMPARE(testing_window::SelectedText(f.Memo1), expected);
  }

  // The selection shows only while the memo has the focus.
  void selectionIsHiddenWithoutFocus() {
    TForm1& f = harness_.form();
    QTest::mouseClick(f.Memo1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    const QColor highlight = f.Memo1->palette().color(QPalette::Active, QPalette::Highlight);
    auto highlighted = [&] {
      const QImage image = f.Memo1->viewport()->grab().toImage();
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          if (image.pixelColor(x, y) == highlight) return true;
        }
      }
      return false;
    };
    QVERIFY(highlighted());
    f.Edit1->setFocus();
    QVERIFY(!f.Memo1->hasFocus());
    QVERIFY(!highlighted());
    QVERIFY(f.Memo1->textCursor().hasSelection());
  }

  void typedPathsOpenTheDialogsAndCancelKeepsThem_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("Edit1 and Input SID File") << 1;
    QTest::newRow("Edit2 and Output TXT File") << 2;
    QTest::newRow("Edit3 and Output Pattern File") << 3;
  }

  void typedPathsOpenTheDialogsAndCancelKeepsThem() {
    QFETCH(int, which);
    TForm1& f = harness_.form();
    QLineEdit* edits[] = {f.Edit1, f.Edit2, f.Edit3};
    QPushButton* buttons[] = {f.Button3, f.Button4, f.Button5};
    QLineEdit* edit = edits[which - 1];
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("typed name.xyz"));
    ModalDriver driver;
    QString seen;
    driver.Expect(ModalDriver::Cancel(&seen));
    QTest::mouseClick(buttons[which - 1], Qt::LeftButton);
    QVERIFY(driver.AllStepsRun());
    QCOMPARE(seen, QStringLiteral("typed name.xyz"));
    QCOMPARE(edit->text(), QStringLiteral("typed name.xyz"));
  }

  void dialogsAreSetUpAsTheirFields_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("mode");
    QTest::newRow("SID") << 1 << QStringList{"C64 SID file (*.SID)"} << "SID"
                         << int{QFileDialog::AcceptOpen};
    QTest::newRow("TXT") << 2 << QStringList{"Text file (*.TXT)"} << "TXT"
                         << int{QFileDialog::AcceptSave};
    QTest::newRow("pattern") << 3
                             << QStringList{"SYNDER Song (*.SNG)",
                                            "AdlibTracker ][ Tiny Module (*.A2T)"}
                             << "SNG" << int{QFileDialog::AcceptSave};
  }

  void dialogsAreSetUpAsTheirFields() {
    QFETCH(int, which);
    QFETCH(QStringList, filters);
    QFETCH(QString, suffix);
    QFETCH(int, mode);
    TForm1& f = harness_.form();
    QPushButton* buttons[] = {f.Button3, f.Button4, f.Button5};
    ModalDriver driver;
    QStringList gotFilters;
    QString gotSuffix, selected, directory;
    int gotMode = -1, fileMode = -1;
    bool native = true;
    driver.Expect(ModalDriver::Inspect([&](QFileDialog* d) {
      gotFilters = d->nameFilters();
      gotSuffix = d->defaultSuffix();
      selected = d->selectedNameFilter();
      gotMode = d->acceptMode();
      fileMode = d->fileMode();
      native = !d->testOption(QFileDialog::DontUseNativeDialog);
      directory = d->directory().absolutePath();
    }));
    QTest::mouseClick(buttons[which - 1], Qt::LeftButton);
    QCOMPARE(gotFilters, filters);
    QCOMPARE(selected, filters.first());
    QCOMPARE(gotSuffix, suffix);
    QCOMPARE(gotMode, mode);
    QCOMPARE(fileMode, mode == QFileDialog::AcceptOpen ? int{QFileDialog::ExistingFile}
                                                       : int{QFileDialog::AnyFile});
    QVERIFY(!native);
    QCOMPARE(QDir(directory).canonicalPath(), QDir::current().canonicalPath());
  }

  // The capital masks match "tune.sid" as they would on Windows.
  void masksMatchEitherCase() {
    TForm1& f = harness_.form();
    for (const char* name : {"tune.sid", "LOUD.SID", "notes.txt"}) {
      QVERIFY(testing_window::WriteFile(harness_.Path(QString::fromUtf8(name)), "x"));
    }
    ModalDriver driver;
    QStringList shown;
    driver.Expect(ModalDriver::Inspect([&](QFileDialog* d) {
      auto* view = d->findChild<QListView*>(QStringLiteral("listView"));
      if (view == nullptr) return;
      for (int i = 0; i < 200 && shown.size() < 2; ++i) {
        QTest::qWait(10);
        shown.clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
          const QModelIndex index = view->model()->index(row, 0, root);
          if (view->model()->flags(index) & Qt::ItemIsEnabled) shown << index.data().toString();
        }
      }
    }));
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    shown.sort();
    QCOMPARE(shown, (QStringList{"LOUD.SID", "tune.sid"}));
  }

  void choosingAFilePutsItsFullPathIntoTheEdit_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("result");
    QTest::newRow("SID, existing") << 1 << "tune.sid" << true << "tune.sid";
    QTest::newRow("TXT, new, suffix added") << 2 << "dump" << false << "dump.TXT";
    QTest::newRow("TXT, existing, overwrite") << 2 << "old.TXT" << true << "old.TXT";
    QTest::newRow("pattern, new") << 3 << "song.a2t" << false << "song.a2t";
  }

  void choosingAFilePutsItsFullPathIntoTheEdit() {
    QFETCH(int, which);
    QFETCH(QString, typed);
    QFETCH(bool, exists);
    QFETCH(QString, result);
    TForm1& f = harness_.form();
    if (exists) QVERIFY(testing_window::WriteFile(harness_.Path(typed), "x"));
    QLineEdit* edits[] = {f.Edit1, f.Edit2, f.Edit3};
    QPushButton* buttons[] = {f.Button3, f.Button4, f.Button5};
    ModalDriver driver;
    driver.Expect(ModalDriver::TypeFile(typed));
    if (which != 1) driver.Expect(ModalDriver::Button(QMessageBox::Yes));  // create/overwrite
    QTest::mouseClick(buttons[which - 1], Qt::LeftButton);
    QVERIFY(driver.AllStepsRun());
    QCOMPARE(driver.Unexpected(), 0);
    QCOMPARE(QFileInfo(edits[which - 1]->text()).absoluteFilePath(),
             QFileInfo(harness_.Path(result)).absoluteFilePath());
    QVERIFY(QFileInfo(edits[which - 1]->text()).isAbsolute());
    if (which == 2) {
      QCOMPARE(driver.Boxes().size(), std::size_t{1});
      QVERIFY(driver.Boxes()[0].text.contains(exists ? "already exists" : "does not exist"));
    }
  }

  // The save dialogs as the platform's own: a name typed without an extension gets the
  // chosen filter's, and Enter answers the question whether to create the file with Yes.
  void saveDialogsTakeTheChosenFiltersExtension_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("downs");  // Down keys in the filter list
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("TXT") << 2 << 0 << "fresh"
                         << "fresh.TXT";
    QTest::newRow("pattern, SNG filter") << 3 << 0 << "song"
                                         << "song.SNG";
    QTest::newRow("pattern, A2T filter") << 3 << 1 << "song"
                                         << "song.A2T";
    QTest::newRow("pattern, A2T filter, own extension") << 3 << 1 << "song.sng"
                                                        << "song.sng";
  }

  void saveDialogsTakeTheChosenFiltersExtension() {
    QFETCH(int, which);
    QFETCH(int, downs);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    TForm1& f = harness_.form();
    QLineEdit* edit = which == 2 ? f.Edit2 : f.Edit3;
    ModalDriver driver;
    driver.Expect([downs, typed](QWidget* w) {
      if (auto* combo = w->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        combo->setFocus();
        for (int i = 0; i < downs; ++i) QTest::keyClick(combo, Qt::Key_Down);
      }
      ModalDriver::TypeFile(typed)(w);
    });
    driver.Expect([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    QTest::mouseClick(which == 2 ? f.Button4 : f.Button5, Qt::LeftButton);
    QVERIFY(driver.AllStepsRun());
    QCOMPARE(driver.Unexpected(), 0);
    QCOMPARE(driver.Boxes().size(), std::size_t{1});
    QVERIFY2(driver.Boxes()[0].text.contains(result + "\nThis file does not exist."),
             qPrintable(driver.Boxes()[0].text));
    QCOMPARE(QFileInfo(edit->text()).absoluteFilePath(),
             QFileInfo(harness_.Path(result)).absoluteFilePath());
  }

  // What the pickers refuse: a missing file to open, a folder that does not exist, and a
  // new file the user does not want created. The edit keeps its text.
  void dialogsRefuseWhatTheyMust_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::newRow("missing SID") << 1 << "missing.sid" << int{QMessageBox::Ok};
    QTest::newRow("TXT in a missing folder") << 2 << "no/such/dir/x.TXT" << int{QMessageBox::Ok};
    QTest::newRow("TXT not created") << 2 << "new.TXT" << int{QMessageBox::No};
    QTest::newRow("pattern in a missing folder") << 3 << "nowhere/x.SNG" << int{QMessageBox::Ok};
  }

  void dialogsRefuseWhatTheyMust() {
    QFETCH(int, which);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    TForm1& f = harness_.form();
    QLineEdit* edits[] = {f.Edit1, f.Edit2, f.Edit3};
    QPushButton* buttons[] = {f.Button3, f.Button4, f.Button5};
    edits[which - 1]->setText(QStringLiteral("kept"));
    ModalDriver driver;
    driver.Expect(ModalDriver::TypeFile(typed));
    driver.Expect(ModalDriver::Button(static_cast<QMessageBox::StandardButton>(answer)));
    driver.Expect(ModalDriver::Cancel());
    QTest::mouseClick(buttons[which - 1], Qt::LeftButton);
    QVERIFY(driver.AllStepsRun());
    QCOMPARE(driver.Boxes().size(), std::size_t{1});
    QCOMPARE(edits[which - 1]->text(), QStringLiteral("kept"));
    QVERIFY(!QFile::exists(harness_.Path(typed)));
  }

  // Last: it runs the application's event loop, which closing the window must end.
  void closingTheWindowEndsTheProgram() {
    TForm1& f = harness_.form();
    QTimer::singleShot(0, &f, [&f] { f.close(); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });  // never ended
    QCOMPARE(QApplication::exec(), 0);
  }

 private:
  WindowHarness harness_;
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
