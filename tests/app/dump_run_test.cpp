// "SID -> TXT", the table view and the two converters, driven through the window with a
// fake dump program in the window's StartDir.
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "convert/a2t_writer.h"
#include "convert/sng_writer.h"
#include "modal_driver.h"
#include "window_fixture.h"

using namespace tovarel::window;
using testing_window::MemoLines;
using testing_window::SelectedText;
using testing_window::SlotText;
using testing_window::WindowHarness;

namespace {

// The fake records its arguments (NUL-separated) and prints table.txt from its folder. It
// renames its record last, so the record's presence means the table is complete.
// With a file "delay" beside it, it first sleeps a second.
constexpr const char* kFakeDump = R"(#!/bin/sh
dir=$(dirname "$0")
[ -f "$dir/delay" ] && sleep 1
: > "$dir/args.part"
for a in "$@"; do printf '%s\000' "$a" >> "$dir/args.part"; done
[ -f "$dir/table.txt" ] && cat "$dir/table.txt"
mv "$dir/args.part" "$dir/args"
)";

QString Lines(int first, int count) {
  QStringList lines;
  for (int i = first; i < first + count; ++i) lines << SlotText(i);
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace

class DumpRunTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(harness_.Open());
    QVERIFY(testing_window::WriteFile(harness_.Path("siddump"), kFakeDump));
    QVERIFY(QFile::setPermissions(harness_.Path("siddump"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(testing_window::WriteFile(harness_.Path("tune.sid"), "PSID"));
  }
  void cleanup() { harness_.Close(); }

  // The checks in their order; after a refusal nothing is started and nothing is created.
  void sidToTxtRefusesMissingInputs_data() {
    QTest::addColumn<QString>("sid");
    QTest::addColumn<QString>("txt");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    const int info = QMessageBox::Information, error = QMessageBox::Critical;
    QTest::newRow("both empty") << ""
                                << ""
                                << "Please select a SID-File" << info;
    QTest::newRow("no SID") << ""
                            << "out.txt"
                            << "Please select a SID-File" << info;
    QTest::newRow("no TXT") << "tune.sid"
                            << ""
                            << "Please select a TXT-File" << info;
    QTest::newRow("missing SID, no TXT") << "gone.sid"
                                         << ""
                                         << "Please select a TXT-File" << info;
    QTest::newRow("spaces only") << "   "
                                 << "out.txt"
                                 << "SID-File not found" << error;
    QTest::newRow("a folder") << "."
                              << "out.txt"
                              << "SID-File not found" << error;
    QTest::newRow("missing SID") << "gone.sid"
                                 << "out.txt"
                                 << "SID-File not found" << error;
    QTest::newRow("TXT is the SID") << "tune.sid"
                                    << "./tune.sid"
                                    << "The TXT-File is the SID-File" << error;
  }

  void sidToTxtRefusesMissingInputs() {
    QFETCH(QString, sid);
    QFETCH(QString, txt);
    QFETCH(QString, text);
    QFETCH(int, icon);
    TForm1& f = harness_.form();
    f.Edit1->setText(sid);
    f.Edit2->setText(txt);
    ModalDriver driver;
    driver.Expect(ModalDriver::Ok());
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QCOMPARE(driver.Boxes().size(), std::size_t{1});
    QCOMPARE(driver.Boxes()[0].title, QStringLiteral("Tovarel"));
    QCOMPARE(driver.Boxes()[0].text, text);
    QCOMPARE(int{driver.Boxes()[0].icon}, icon);
    QCOMPARE(driver.Boxes()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QTest::qWait(50);
    QVERIFY(!QFile::exists(harness_.Path("args")));
    QVERIFY(!QFile::exists(harness_.Path("out.txt")));
    QFile tune(harness_.Path("tune.sid"));
    QVERIFY(tune.open(QIODevice::ReadOnly));
    QCOMPARE(tune.readAll(), QByteArray("PSID"));  // the tune is never emptied
    QCOMPARE(MemoLines(f.Memo1).size(), 11);       // still the instructions
  }

  // The SID path reaches the program as one argument, unchanged, however it is spelt; the
  // song and the length follow the bars.
  void dumpProgramGetsThreeSeparateArguments_data() {
    QTest::addColumn<QString>("sid");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("defaults") << "tune.sid" << QStringList{} << QStringList{"-a0", "-t60"};
    QTest::newRow("spaces, last song, longest")
        << "my tune  here.sid" << QStringList{"1End", "2End"} << QStringList{"-a255", "-t900"};
    QTest::newRow("quotes and dollar")
        << "it's \"$HOME\" `x`.sid" << QStringList{"1Right", "2Home"} << QStringList{"-a1", "-t1"};
    QTest::newRow("semicolon and ampersand")
        << "a;b&c|d>e.sid" << QStringList{"2PgDn"} << QStringList{"-a0", "-t120"};
    QTest::newRow("leading dash") << "-rf tune.sid" << QStringList{} << QStringList{"-a0", "-t60"};
    QTest::newRow("sub folder") << "sub dir/x*.sid" << QStringList{} << QStringList{"-a0", "-t60"};
  }

  void dumpProgramGetsThreeSeparateArguments() {
    QFETCH(QString, sid);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, args);
    TForm1& f = harness_.form();
    QDir().mkpath(QFileInfo(harness_.Path(sid)).absolutePath());
    QVERIFY(testing_window::WriteFile(harness_.Path(sid), "PSID"));
    for (const QString& key : keys) {
      ScrollBar* bar = key[0] == '1' ? f.ScrollBar1 : f.ScrollBar2;
      const QString name = key.mid(1);
      const Qt::Key k = name == "End"    ? Qt::Key_End
                        : name == "Home" ? Qt::Key_Home
                        : name == "PgDn" ? Qt::Key_PageDown
                                         : Qt::Key_Right;
      bar->setFocus();
      QTest::keyClick(bar, k);
    }
    f.Edit1->setText(sid);  // relative to the current folder, as typed
    f.Edit2->setText(harness_.Path("out.txt"));
    ModalDriver driver;
    driver.Expect(ModalDriver::OkWhen([&] { return QFile::exists(harness_.Path("args")); }));
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QCOMPARE(driver.Boxes().size(), std::size_t{1});
    QCOMPARE(driver.Boxes()[0].text, QStringLiteral("Press OK when SIDDUMP has finished"));
    QCOMPARE(int{driver.Boxes()[0].icon}, int{QMessageBox::NoIcon});
    QByteArray record = testing_window::ReadFile(harness_.Path("args"));
    QVERIFY(record.endsWith('\0'));
    record.chop(1);
    QStringList got;
    for (const QByteArray& a : record.split('\0')) got << QString::fromUtf8(a);
    QCOMPARE(got, args + QStringList{sid});
  }

  // The whole way: dump, view with its highlight, settings by scrolling, both converters,
  // each file equal to the core's for the same table and settings.
  void endToEnd() {
    TForm1& f = harness_.form();
    const std::string table = testing_window::TableFile(300);
    QVERIFY(testing_window::WriteFile(harness_.Path("table.txt"), table));
    // An existing, longer TXT file is emptied before the program writes into it.
    QVERIFY(
        testing_window::WriteFile(harness_.Path("out.txt"), std::string(table.size() + 99, 'z')));
    f.Edit1->setText(harness_.Path("tune.sid"));
    f.Edit2->setText(harness_.Path("out.txt"));
    {
      ModalDriver driver;
      driver.Expect(ModalDriver::OkWhen([&] { return QFile::exists(harness_.Path("args")); }));
      QTest::mouseClick(f.Button1, Qt::LeftButton);
      QCOMPARE(driver.Boxes().size(), std::size_t{1});
    }
    QCOMPARE(testing_window::ReadFile(harness_.Path("out.txt")), QByteArray::fromStdString(table));

    // 300 table lines and two headings stored; the first 200 shown, then an empty line.
    QCOMPARE(int{DumpTable.DumpLineCount}, 302);
    const QStringList lines = MemoLines(f.Memo1);
    QCOMPARE(lines.size(), 201);
    for (int i = 0; i < 200; ++i) QCOMPARE(lines[i], SlotText(i));
    QVERIFY(lines[200].isEmpty());
    // The defaults select memo lines 2 to 7 with their breaks, the focus in the memo once
    // the window is active again after the box (the offscreen platform does not reactivate
    // it by itself).
    QCOMPARE(f.focusWidget(), f.Memo1);
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QCOMPARE(QApplication::focusWidget(), f.Memo1);
    QCOMPARE(SelectedText(f.Memo1), Lines(2, 6));

    // Speed 4 and skip 3 by scrolling; the highlight follows each step.
    f.ScrollBar3->setFocus();
    QTest::keyClick(f.ScrollBar3, Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), f.Memo1);
    QCOMPARE(SelectedText(f.Memo1), Lines(2, 5));
    QTest::mouseClick(
        f.ScrollBar3, Qt::LeftButton, {},
        testing_window::ControlRect(f.ScrollBar3, QStyle::SC_ScrollBarSubLine).center());
    QCOMPARE(int{Speed}, 4);
    for (int i = 1; i <= 3; ++i) {
      f.ScrollBar4->setFocus();
      QTest::keyClick(f.ScrollBar4, Qt::Key_Right);
      QCOMPARE(QApplication::focusWidget(), f.Memo1);
      QCOMPARE(SelectedText(f.Memo1), Lines(2 + i, 4));
    }
    QCOMPARE(int{LineSkip}, 3);

    // A click into the memo is replaced by the highlight.
    QTest::mouseClick(f.Memo1->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(SelectedText(f.Memo1), Lines(5, 4));

    tovarel::DumpStore reference;
    tovarel::LoadDumpTable(harness_.Path("table.txt").toStdString(), reference);
    tovarel::CrcTableType crc;
    tovarel::BuildCrcTable(crc);
    const tovarel::ConversionSettings settings{4, 3};
    struct Output {
      QPushButton* button;
      const char* name;
    };
    for (const Output& out : {Output{f.Button2, "out.a2t"}, Output{f.Button6, "out.sng"}}) {
      const QString mine = harness_.Path(out.name);
      const QString expected = harness_.Path(QStringLiteral("ref.") + out.name);
      if (out.button == f.Button2) {
        tovarel::a2t::WriteA2tFile(expected.toStdString(), reference, settings, crc);
      } else {
        tovarel::sng::WriteSngFile(expected.toStdString(), reference, settings);
      }
      f.Edit3->setText(mine);
      ModalDriver done;
      done.Expect(ModalDriver::Ok());
      QTest::mouseClick(out.button, Qt::LeftButton);
      QCOMPARE(done.Boxes().size(), std::size_t{1});
      QCOMPARE(done.Boxes()[0].text, QStringLiteral("Conversion done"));
      QCOMPARE(int{done.Boxes()[0].icon}, int{QMessageBox::NoIcon});
      QCOMPARE(done.Boxes()[0].title, QStringLiteral("Tovarel"));
      const QByteArray written = testing_window::ReadFile(mine);
      QVERIFY(written.size() > 1000);
      QVERIFY(written == testing_window::ReadFile(expected));
    }
  }

  // Closing the box in any way goes on to the load.
  void anyWayOfClosingTheBoxLoads_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Escape") << 0;
    QTest::newRow("close box") << 1;
  }

  void anyWayOfClosingTheBoxLoads() {
    QFETCH(int, how);
    TForm1& f = harness_.form();
    QVERIFY(testing_window::WriteFile(harness_.Path("table.txt"), testing_window::TableFile(3)));
    f.Edit1->setText(QStringLiteral("tune.sid"));
    f.Edit2->setText(QStringLiteral("out.txt"));
    ModalDriver driver;
    auto ready = [&] { return QFile::exists(harness_.Path("args")); };
    driver.Expect([how, ready](QWidget* w) {
      for (int i = 0; i < 1000 && !ready(); ++i) QTest::qWait(10);
      if (how == 0)
        ModalDriver::Escape()(w);
      else
        ModalDriver::Close()(w);
    });
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QCOMPARE(int{DumpTable.DumpLineCount}, 5);
    QCOMPARE(MemoLines(f.Memo1).size(), 201);
    QCOMPARE(MemoLines(f.Memo1)[4], SlotText(4));
    QVERIFY(MemoLines(f.Memo1)[5].isEmpty());
  }

  // The program is neither waited for nor ended: an early OK loads what the TXT file holds
  // then (nothing yet), and the program finishes after the window is gone.
  void dumpProgramRunsOnItsOwn() {
    TForm1& f = harness_.form();
    QVERIFY(testing_window::WriteFile(harness_.Path("table.txt"), testing_window::TableFile(3)));
    QVERIFY(testing_window::WriteFile(harness_.Path("delay"), ""));
    f.Edit1->setText(QStringLiteral("tune.sid"));
    f.Edit2->setText(QStringLiteral("out.txt"));
    ModalDriver driver;
    bool runningAtTheBox = false;
    driver.Expect([&](QWidget* w) {
      runningAtTheBox = !QFile::exists(harness_.Path("args"));
      ModalDriver::Ok()(w);
    });
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QVERIFY(runningAtTheBox);
    QCOMPARE(int{DumpTable.DumpLineCount}, 0);
    QCOMPARE(f.Memo1->toPlainText(), QString(200, QLatin1Char('\n')));
    const QString args = harness_.Path("args");
    const QString txt = harness_.Path("out.txt");
    harness_.Close();  // the window is destroyed; the scratch folder goes once the test ends
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(args), 5000);
    QCOMPARE(testing_window::ReadFile(txt),
             QByteArray::fromStdString(testing_window::TableFile(3)));
  }

  // A later, shorter table never shows lines of the earlier one. A TXT file that cannot be
  // created: the program is not started, the box comes all the same, and the load's error
  // shows in an error box; the earlier table stays in the store and still converts.
  void loadReplacesTheViewAndKeepsTheStoreOnOpenFailure() {
    TForm1& f = harness_.form();
    QVERIFY(testing_window::WriteFile(harness_.Path("long.txt"), testing_window::TableFile(250)));
    QVERIFY(testing_window::WriteFile(harness_.Path("short.txt"), testing_window::TableFile(10)));
    f.LoadDumpTable(harness_.Path("long.txt"));
    QCOMPARE(MemoLines(f.Memo1)[199], SlotText(199));
    f.LoadDumpTable(harness_.Path("short.txt"));
    QStringList lines = MemoLines(f.Memo1);
    QCOMPARE(lines.size(), 201);
    QCOMPARE(lines[11], SlotText(11));
    for (int i = 12; i <= 200; ++i) QVERIFY2(lines[i].isEmpty(), qPrintable(QString::number(i)));

    // Five lines or fewer: no table, 200 empty lines, and the highlight made on them (from
    // character 222, two per empty line, to the end).
    QVERIFY(testing_window::WriteFile(harness_.Path("five.txt"), "1\n2\n3\n4\n5\n"));
    f.LoadDumpTable(harness_.Path("five.txt"));
    QCOMPARE(int{DumpTable.DumpLineCount}, 0);
    QCOMPARE(f.Memo1->toPlainText(), QString(200, QLatin1Char('\n')));
    QCOMPARE(f.Memo1->textCursor().selectionStart(), 111);
    QCOMPARE(f.Memo1->textCursor().selectionEnd(), 200);
    QVERIFY(f.Memo1->hasFocus());

    f.LoadDumpTable(harness_.Path("short.txt"));

    // The TXT folder does not exist: nothing started, the box, then the open error.
    f.Edit1->setText(QStringLiteral("tune.sid"));
    f.Edit2->setText(harness_.Path("no such folder/out.txt"));
    ModalDriver driver;
    driver.Expect(ModalDriver::Ok());
    driver.Expect(ModalDriver::Ok());
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QVERIFY(driver.AllStepsRun());
    QCOMPARE(driver.Boxes().size(), std::size_t{2});
    QCOMPARE(driver.Boxes()[0].text, QStringLiteral("Press OK when SIDDUMP has finished"));
    const BoxRecord& error = driver.Boxes()[1];
    QCOMPARE(error.title, QStringLiteral("Tovarel"));
    QCOMPARE(int{error.icon}, int{QMessageBox::Critical});
    QVERIFY2(error.text.contains(harness_.Path("no such folder/out.txt")), qPrintable(error.text));
    QTest::qWait(100);
    QVERIFY(!QFile::exists(harness_.Path("args")));
    // The memo stays empty; the store keeps the short table, which still converts.
    QCOMPARE(f.Memo1->toPlainText(), QString());
    QCOMPARE(int{DumpTable.DumpLineCount}, 12);
    f.Edit3->setText(harness_.Path("kept.sng"));
    driver.Expect(ModalDriver::Ok());
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    QCOMPARE(driver.Boxes().size(), std::size_t{3});
    QCOMPARE(driver.Boxes()[2].text, QStringLiteral("Conversion done"));
  }

  void highlightAtTheEndOfTheView_data() {
    QTest::addColumn<int>("skip");
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<int>("lineCount");
    QTest::newRow("197: the last line") << 197 << 199 << 1;
    QTest::newRow("198: nothing") << 198 << 200 << 0;
    QTest::newRow("255: nothing") << 255 << 200 << 0;
  }

  void highlightAtTheEndOfTheView() {
    QFETCH(int, skip);
    QFETCH(int, firstLine);
    QFETCH(int, lineCount);
    TForm1& f = harness_.form();
    QVERIFY(testing_window::WriteFile(harness_.Path("t.txt"), testing_window::TableFile(400)));
    f.LoadDumpTable(harness_.Path("t.txt"));
    f.ScrollBar4->setFocus();
    for (int i = 0; i < skip; ++i) QTest::keyClick(f.ScrollBar4, Qt::Key_Right);
    // Each step moved the focus to the memo; the bar keeps its place all the same.
    f.ScrollBar4->setFocus();
    QTest::keyClick(f.ScrollBar4, Qt::Key_Left);
    QTest::keyClick(f.ScrollBar4, Qt::Key_Right);
    QCOMPARE(int{LineSkip}, skip);
    QCOMPARE(SelectedText(f.Memo1), lineCount ? Lines(firstLine, lineCount) : QString());
    const QTextCursor cursor = f.Memo1->textCursor();
    QCOMPARE(testing_window::LineOf(f.Memo1, cursor.selectionStart()), firstLine);
    QCOMPARE(cursor.position(), f.Memo1->document()->characterCount() - 1);  // the end
    // The caret is scrolled into view.
    QVERIFY(f.Memo1->viewport()->rect().contains(f.Memo1->cursorRect().center()));
  }

  void convertersRefuseAndReportFileErrors() {
    TForm1& f = harness_.form();
    // No path, then no table: the boxes in that order, nothing written.
    for (QPushButton* button : {f.Button2, f.Button6}) {
      f.Edit3->clear();
      ModalDriver driver;
      driver.Expect(ModalDriver::Ok());
      driver.Expect(ModalDriver::Ok());
      QTest::mouseClick(button, Qt::LeftButton);
      f.Edit3->setText(harness_.Path("p.out"));
      QTest::mouseClick(button, Qt::LeftButton);
      QCOMPARE(driver.Boxes().size(), std::size_t{2});
      QCOMPARE(driver.Boxes()[0].text, QStringLiteral("Please select a Pattern-File"));
      QCOMPARE(driver.Boxes()[1].text, QStringLiteral("Please convert a SID file"));
      QCOMPARE(int{driver.Boxes()[1].icon}, int{QMessageBox::Information});
      QVERIFY(!QFile::exists(harness_.Path("p.out")));
    }

    QVERIFY(testing_window::WriteFile(harness_.Path("t.txt"), testing_window::TableFile(40)));
    f.LoadDumpTable(harness_.Path("t.txt"));
    QDir().mkdir(harness_.Path("folder.a2t"));
    QStringList targets = {harness_.Path("folder.a2t")};
    if (::geteuid() != 0) {
      QVERIFY(testing_window::WriteFile(harness_.Path("locked.sng"), "old"));
      QVERIFY(QFile::setPermissions(harness_.Path("locked.sng"), QFile::ReadOwner));
      targets << harness_.Path("locked.sng");
    } else {
      qInfo("running as root: the read-only file case is left out");
    }
    for (const QString& target : targets) {
      for (QPushButton* button : {f.Button2, f.Button6}) {
        f.Edit3->setText(target);
        ModalDriver driver;
        driver.Expect(ModalDriver::Ok());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(driver.Boxes().size(), std::size_t{1});
        QCOMPARE(driver.Boxes()[0].title, QStringLiteral("Tovarel"));
        QCOMPARE(int{driver.Boxes()[0].icon}, int{QMessageBox::Critical});
        QVERIFY2(driver.Boxes()[0].text.contains(target), qPrintable(driver.Boxes()[0].text));
      }
    }
    // The window goes on working.
    f.Edit3->setText(harness_.Path("fine.a2t"));
    ModalDriver driver;
    driver.Expect(ModalDriver::Ok());
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QCOMPARE(driver.Boxes().size(), std::size_t{1});
    QCOMPARE(driver.Boxes()[0].text, QStringLiteral("Conversion done"));
    QCOMPARE(QFileInfo(harness_.Path("fine.a2t")).size(), qint64{147632});
  }

 private:
  WindowHarness harness_;
};

QTEST_MAIN(DumpRunTest)
#include "dump_run_test.moc"
