// SPDX-License-Identifier: MIT
// "SID -> TXT" and the table view, driven through the window with a
// fake dump program in the window's StartDir.
#include "app/dump_run.h"

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <csignal>

#include "common/io_error.h"
#include "convert/a2t_writer.h"
#include "convert/figures.h"
#include "convert/note_table.h"
#include "convert/sng_writer.h"
#include "modal_driver.h"
#include "window_fixture.h"

using namespace tovarel::window;
using testing_window::MemoLines;
using testing_window::SelectedText;
using testing_window::SlotText;
using testing_window::WindowHarness;

namespace {

// The fake records its arguments (NUL-separated), prints table.txt from its folder and
// stderr.txt to its error output. It renames its record last, so the record's presence means
// the table is complete. With a file "delay" beside it, it first sleeps a second; it ends
// with the status in a file "status", or killed where there is a file "crash".
constexpr const char* kFakeDump = R"sh(#!/bin/sh
dir=$(dirname "$0")
[ -f "$dir/delay" ] && sleep 1
: > "$dir/args.part"
for a in "$@"; do printf '%s\000' "$a" >> "$dir/args.part"; done
[ -f "$dir/table.txt" ] && cat "$dir/table.txt"
[ -f "$dir/stderr.txt" ] && cat "$dir/stderr.txt" >&2
mv "$dir/args.part" "$dir/args"
[ -f "$dir/crash" ] && kill -KILL $$
[ -f "$dir/status" ] && exit "$(cat "$dir/status")"
exit 0
)sh";

QString Shared(const QString& path) {
  return QDir(QStringLiteral(TOVAREL_SHARED_DIR)).filePath(path);
}

// Root may write any file. For the cases about permissions the window works under the file
// system identity of an ordinary user (Linux), so that it meets them as a user would; the
// scratch folder is opened to that user. Nothing changes for a test not run as root.
class OrdinaryUserFiles {
 public:
  explicit OrdinaryUserFiles(const QString& folder) {
    if (::geteuid() != 0) return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadOther | QFile::ExeOther);
    root_ = true;
    // The group too: root's group would meet the group's (empty) permissions.
    previousGroup_ = ::setfsgid(kNobody);
    previous_ = ::setfsuid(kNobody);
    // Each call returns the identity it replaced: a second one tells whether the first took.
    works_ = ::setfsuid(kNobody) == static_cast<int>(kNobody) &&
             ::setfsgid(kNobody) == static_cast<int>(kNobody);
  }
  ~OrdinaryUserFiles() {
    if (!root_) return;
    ::setfsuid(static_cast<uid_t>(previous_));
    ::setfsgid(static_cast<gid_t>(previousGroup_));
  }
  bool Works() const { return !root_ || works_; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool root_ = false;
  bool works_ = false;
  int previous_ = 0;
  int previousGroup_ = 0;
};

// The box after a conversion of `store`: "Conversion done", and where the file holds fewer
// of the table's notes than it has, what it holds and the grid that the chooser picks, by the
// core's own count.
QString DoneText(const tovarel::DumpStore& store, tovarel::ConversionSettings settings,
                 tovarel::OutputFormat format) {
  const tovarel::NoteTable notes(store);
  const tovarel::GridChoice best = tovarel::ChooseGrid(notes, std::nullopt, std::nullopt);
  const std::uint32_t written = tovarel::CountFigures(store, settings, format).all.written;
  if (written >= notes.Total()) return QStringLiteral("Conversion done");
  QString text = QStringLiteral("Conversion done\n\nThe file holds %1 of the table's %2 notes.")
                     .arg(written)
                     .arg(notes.Total());
  if (best.caught > written) {
    text += QStringLiteral(" Speed %1, line skip %2 would keep %3.")
                .arg(best.speed)
                .arg(best.skip)
                .arg(best.caught);
  }
  return text;
}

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
    // The fake stands where the window looks first: beside its executable.
    ProgramDir = harness_.DirPath();
    DumpTimeLimitMs = tovarel::kDumpTimeLimitMs;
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
    // A dump program started by mistake would write its record before it ends: wait for every
    // run to end (none when nothing was started), then look.
    QTRY_COMPARE(DumpRun::Running(), 0);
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
    // A name that would read as an option reaches the program as "./" and the name.
    QTest::newRow("leading dash") << "-rf tune.sid" << QStringList{}
                                  << QStringList{"-a0", "-t60", "./-rf tune.sid"};
    QTest::newRow("option-like name")
        << "-t5.sid" << QStringList{} << QStringList{"-a0", "-t60", "./-t5.sid"};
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
    QCOMPARE(got, args.size() == 3 ? args : args + QStringList{sid});
  }

  // The whole way: dump, view with its highlight, settings by scrolling, both converters,
  // each file equal to the core's for the same table and settings.
  void endToEnd() {
    TForm1& f = harness_.form();
    const std::string table = testing_window::TableFile(300);
    QVERIFY(testing_window::WriteFile(harness_.Path("table.txt"), table));
    // An existing, longer TXT file is replaced by the new table.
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
      QCOMPARE(done.Boxes()[0].text,
               DoneText(reference, settings,
                        out.button == f.Button2 ? tovarel::OutputFormat::kA2t
                                                : tovarel::OutputFormat::kSng));
      QVERIFY(
          done.Boxes()[0].text.startsWith(QStringLiteral("Conversion done\n\nThe file holds ")));
      QCOMPARE(int{done.Boxes()[0].icon}, int{QMessageBox::NoIcon});
      QCOMPARE(done.Boxes()[0].title, QStringLiteral("Tovarel"));
      // Room for the caption beside a window manager's buttons: openbox cut it to "T... el"
      // in the 144 pixels that the text alone needs.
      QVERIFY2(done.Boxes()[0].width >= 200, qPrintable(QString::number(done.Boxes()[0].width)));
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

  // An OK pressed while the program still runs is followed by a wait for it: the table is
  // loaded whole.
  void earlyOkWaitsForTheWholeTable() {
    TForm1& f = harness_.form();
    QVERIFY(testing_window::WriteFile(harness_.Path("table.txt"), testing_window::TableFile(30)));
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
    QCOMPARE(driver.Boxes().size(), std::size_t{1});
    QCOMPARE(int{DumpTable.DumpLineCount}, 32);
    QCOMPARE(testing_window::ReadFile(harness_.Path("out.txt")),
             QByteArray::fromStdString(testing_window::TableFile(30)));
    QCOMPARE(DumpRun::Running(), 0);
  }

  // A program still running when the wait ends is stopped and reported; the TXT file, the
  // store and the view stay as they were, and no scratch file is left.
  void dumpPastTheTimeLimitIsStoppedAndReported() {
    TForm1& f = harness_.form();
    const std::string earlier = testing_window::TableFile(10);
    QVERIFY(testing_window::WriteFile(harness_.Path("out.txt"), earlier));
    f.LoadDumpTable(harness_.Path("out.txt"));
    const QString shown = f.Memo1->toPlainText();
    QVERIFY(testing_window::WriteFile(harness_.Path("table.txt"), testing_window::TableFile(30)));
    QVERIFY(testing_window::WriteFile(harness_.Path("delay"), ""));
    DumpTimeLimitMs = 200;
    f.Edit1->setText(QStringLiteral("tune.sid"));
    f.Edit2->setText(QStringLiteral("out.txt"));
    ModalDriver driver;
    driver.Expect(ModalDriver::Ok());
    driver.Expect(ModalDriver::Ok());
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QCOMPARE(driver.Boxes().size(), std::size_t{2});
    QCOMPARE(int{driver.Boxes()[1].icon}, int{QMessageBox::Critical});
    QCOMPARE(driver.Boxes()[1].text,
             QStringLiteral("SIDDUMP did not finish within 0.2 seconds and was stopped. The "
                            "TXT-File was not changed."));
    QCOMPARE(DumpRun::Running(), 0);
    QCOMPARE(testing_window::ReadFile(harness_.Path("out.txt")),
             QByteArray::fromStdString(earlier));
    QCOMPARE(int{DumpTable.DumpLineCount}, 12);
    QCOMPARE(f.Memo1->toPlainText(), shown);
    QCOMPARE(ScratchFiles(), QStringList());
  }

  // The dump program beside the window's executable runs, never one of that name in the
  // folder the window was started from; that one only where none stands beside it.
  void dumpProgramBesideTheWindowComesFirst_data() {
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("planted");
    QTest::newRow("both") << true << true;
    QTest::newRow("only beside") << true << false;
    QTest::newRow("only in the start folder") << false << true;
    QTest::newRow("neither") << false << false;
  }

  void dumpProgramBesideTheWindowComesFirst() {
    QFETCH(bool, beside);
    QFETCH(bool, planted);
    TForm1& f = harness_.form();
    const QString bin = harness_.Path("bin");
    QVERIFY(QDir().mkdir(bin));
    ProgramDir = bin;
    if (beside) {
      QVERIFY(QFile::copy(harness_.Path("siddump"), bin + "/siddump"));
      QVERIFY(testing_window::WriteFile(bin + "/table.txt", testing_window::TableFile(7)));
    }
    if (!planted) QVERIFY(QFile::remove(harness_.Path("siddump")));
    QVERIFY(testing_window::WriteFile(harness_.Path("table.txt"), testing_window::TableFile(3)));
    f.Edit1->setText(QStringLiteral("tune.sid"));
    f.Edit2->setText(QStringLiteral("out.txt"));
    ModalDriver driver;
    driver.Expect(ModalDriver::Ok());
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QCOMPARE(driver.Boxes().size(), std::size_t{1});
    if (!beside && !planted) {
      QCOMPARE(driver.Boxes()[0].text,
               "Cannot start program \"" + bin + "/siddump\": No such file or directory");
      return;
    }
    QCOMPARE(QFile::exists(bin + "/args"), beside);
    QCOMPARE(QFile::exists(harness_.Path("args")), !beside);
    QCOMPARE(int{DumpTable.DumpLineCount}, beside ? 9 : 5);
  }

  // A later, shorter table never shows lines of the earlier one. A TXT file that cannot be
  // opened for the load shows the error; the earlier table stays in the store and converts.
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

    // A TXT file gone by the time of the load: the open error, the memo left empty, and the
    // store keeps the short table, which still converts.
    bool thrown = false;
    try {
      f.LoadDumpTable(harness_.Path("gone.txt"));
    } catch (const tovarel::IoError& error) {
      thrown = true;
      QCOMPARE(QString::fromUtf8(error.what()),
               "Cannot open file \"" + harness_.Path("gone.txt") + "\": No such file or directory");
    }
    QVERIFY(thrown);
    QCOMPARE(f.Memo1->toPlainText(), QString());
    QCOMPARE(int{DumpTable.DumpLineCount}, 12);
    f.Edit3->setText(harness_.Path("kept.sng"));
    ModalDriver driver;
    driver.Expect(ModalDriver::Ok());
    QTest::mouseClick(f.Button6, Qt::LeftButton);
    QCOMPARE(driver.Boxes().size(), std::size_t{1});
    QVERIFY(driver.Boxes()[0].text.startsWith(QStringLiteral("Conversion done")));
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

  // The TXT file cannot be created or emptied: the system's reason with the path at once, and
  // nothing else happens: no program, no "Press OK" box, the shown table, the store and the
  // file stay as they were.
  void txtFileThatCannotBeWrittenStopsAtOnce_data() {
    QTest::addColumn<QString>("txt");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "no such folder/out.txt"
                                    << "No such file or directory";
    QTest::newRow("a folder") << "folder.txt"
                              << "Is a directory";
    QTest::newRow("read-only file") << "read-only.txt"
                                    << "Permission denied";
    QTest::newRow("unreadable file") << "unreadable.txt"
                                     << "Permission denied";
    QTest::newRow("read-only folder") << "locked/out.txt"
                                      << "Permission denied";
  }

  void txtFileThatCannotBeWrittenStopsAtOnce() {
    QFETCH(QString, txt);
    QFETCH(QString, reason);
    TForm1& f = harness_.form();
    const QString path = harness_.Path(txt);
    QVERIFY(testing_window::WriteFile(harness_.Path("earlier.txt"), testing_window::TableFile(10)));
    f.LoadDumpTable(harness_.Path("earlier.txt"));
    const QString shown = f.Memo1->toPlainText();
    QByteArray before;
    if (txt == "folder.txt") QVERIFY(QDir().mkdir(path));
    if (txt == "locked/out.txt") {
      QVERIFY(QDir().mkdir(harness_.Path("locked")));
      QVERIFY(QFile::setPermissions(harness_.Path("locked"), QFile::ReadOwner | QFile::ExeOwner |
                                                                 QFile::ReadOther |
                                                                 QFile::ExeOther));
    }
    if (txt.endsWith("able.txt") || txt == "read-only.txt") {
      QVERIFY(testing_window::WriteFile(path, testing_window::TableFile(3)));
      before = testing_window::ReadFile(path);
      QVERIFY(QFile::setPermissions(path, txt == "read-only.txt"
                                              ? QFile::ReadOwner | QFile::ReadOther
                                              : QFile::WriteOwner | QFile::WriteOther));
    }
    f.Edit1->setText(QStringLiteral("tune.sid"));
    f.Edit2->setText(path);
    ModalDriver driver;
    driver.Expect(ModalDriver::Ok());
    {
      OrdinaryUserFiles user(harness_.DirPath());
      if (!user.Works()) QSKIP("cannot take an ordinary user's file permissions as root");
      QTest::mouseClick(f.Button1, Qt::LeftButton);
    }
    QCOMPARE(driver.Boxes().size(), std::size_t{1});
    QCOMPARE(driver.Boxes()[0].title, QStringLiteral("Tovarel"));
    QCOMPARE(int{driver.Boxes()[0].icon}, int{QMessageBox::Critical});
    QCOMPARE(driver.Boxes()[0].text, "Cannot create file \"" + path + "\": " + reason);
    QTRY_COMPARE(DumpRun::Running(), 0);  // as above: a run started by mistake ends first
    QVERIFY(!QFile::exists(harness_.Path("args")));
    QCOMPARE(f.Memo1->toPlainText(), shown);
    QCOMPARE(int{DumpTable.DumpLineCount}, 12);
    if (!before.isEmpty()) {
      QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
      QCOMPARE(testing_window::ReadFile(path), before);
    }
  }

  // A dump program that cannot be started: its full path and the system's reason, and neither
  // the "Press OK" box nor the load.
  void dumpProgramThatCannotStartIsReported() {
    TForm1& f = harness_.form();
    QVERIFY(QFile::setPermissions(harness_.Path("siddump"), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(testing_window::WriteFile(harness_.Path("earlier.txt"), testing_window::TableFile(10)));
    f.LoadDumpTable(harness_.Path("earlier.txt"));
    const QString shown = f.Memo1->toPlainText();
    f.Edit1->setText(QStringLiteral("tune.sid"));
    f.Edit2->setText(QStringLiteral("out.txt"));
    ModalDriver driver;
    driver.Expect(ModalDriver::Ok());
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QCOMPARE(driver.Boxes().size(), std::size_t{1});
    QCOMPARE(driver.Boxes()[0].title, QStringLiteral("Tovarel"));
    QCOMPARE(int{driver.Boxes()[0].icon}, int{QMessageBox::Critical});
    // Found in StartDir, so not looked for beside the executable.
    QCOMPARE(driver.Boxes()[0].text,
             "Cannot start program \"" + QDir::currentPath() + "/siddump\": Permission denied");
    QCOMPARE(f.Memo1->toPlainText(), shown);
    QCOMPARE(int{DumpTable.DumpLineCount}, 12);
  }

  // Started from a folder without the dump program, the window runs the one beside its own
  // executable: a real tune dumped, loaded and converted, equal to the reference table.
  void realDumpFromAnotherFolder() {
    const QString tune = Shared("sids/monty_on_the_run.sid");
    const QString reference = Shared("tables/monty_on_the_run.a0.t60.txt");
    if (!QFile::exists(tune) || !QFile::exists(reference)) QSKIP("no ../shared/sids or tables");
    if (const char* why = UseRealDump()) QSKIP(why);
    TForm1& f = harness_.form();
    f.Edit1->setText(tune);
    f.Edit2->setText(QStringLiteral("out.txt"));
    ModalDriver driver;
    driver.Expect(ModalDriver::OkWhen([] { return DumpRun::Running() == 0; }));
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QCOMPARE(driver.Boxes().size(), std::size_t{1});  // no failure, no warning
    QVERIFY2(!QFile::exists(harness_.Path("args")), "the program in the start folder ran");
    QCOMPARE(testing_window::ReadFile(harness_.Path("out.txt")),
             testing_window::ReadFile(reference));

    tovarel::DumpStore expected;
    tovarel::LoadDumpTable(reference.toStdString(), expected);
    QCOMPARE(int{DumpTable.DumpLineCount}, 3002);  // two headings, 60 s of 50 frames
    QCOMPARE(DumpTable.DumpLineCount, expected.DumpLineCount);
    for (std::size_t i = 0; i < expected.DumpLineCount; ++i) {
      QVERIFY(DumpTable.Line(i) == expected.Line(i));
    }
    QCOMPARE(testing_window::MemoLines(f.Memo1)[2].toStdString(), std::string(expected.Line(2)));

    f.Edit3->setText(harness_.Path("out.a2t"));
    driver.Expect(ModalDriver::Ok());
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QCOMPARE(driver.Boxes().size(), std::size_t{2});
    // The default grid loses most of this tune's notes, and the box says so.
    QCOMPARE(driver.Boxes()[1].text, DoneText(expected, {6, 0}, tovarel::OutputFormat::kA2t));
    QVERIFY(driver.Boxes()[1].text.contains(QStringLiteral(" would keep ")));
    tovarel::CrcTableType crc;
    tovarel::BuildCrcTable(crc);
    tovarel::a2t::WriteA2tFile(harness_.Path("ref.a2t").toStdString(), expected, {6, 0}, crc);
    QVERIFY(testing_window::ReadFile(harness_.Path("out.a2t")) ==
            testing_window::ReadFile(harness_.Path("ref.a2t")));
  }

  // After the OK: the program's failure in an error box, its warnings in an information box,
  // as it wrote them (as plain text, only the beginning of a long output); then the load.
  void dumpProgramMessagesAfterTheOk_data() {
    QTest::addColumn<QString>("sid");  // "real:" and a tune for the real program
    QTest::addColumn<QByteArray>("errors");
    QTest::addColumn<QString>("ending");  // the fake's: a status, or "crash"
    QTest::addColumn<int>("icon");        // -1: no box after the OK
    QTest::addColumn<QString>("text");
    const int info = QMessageBox::Information, error = QMessageBox::Critical;
    QTest::newRow("real: a text file as tune") << "real:notes.sid" << QByteArray() << "" << error
                                               << "Error: not a SID file (no PSID or RSID magic)";
    // The program's own words, as it writes them when run alone (empty text below).
    QTest::newRow("real: a BASIC tune")
        << "real:" + Shared("sids/c_prg_ex01_basic.sid") << QByteArray() << "" << error << "";
    QTest::newRow("fails silently")
        << "tune.sid" << QByteArray() << "3" << error << "SIDDUMP failed with exit status 3";
    QTest::newRow("killed") << "tune.sid" << QByteArray() << "crash" << error
                            << "SIDDUMP ended abnormally";
    QTest::newRow("warns in markup")
        << "tune.sid" << QByteArray("Warning: <b>not bold</b> & \"kept\"\r\n\n") << "0" << info
        << "Warning: <b>not bold</b> & \"kept\"";
    QByteArray many;
    QStringList first;
    for (int i = 1; i <= 30; ++i) {
      many += "Error: line " + QByteArray::number(i) + "\n";
      if (i <= 20) first << QStringLiteral("Error: line %1").arg(i);
    }
    QTest::newRow("long output cut")
        << "tune.sid" << many << "1" << error << first.join('\n') + "\n...";
    QTest::newRow("silent success") << "tune.sid" << QByteArray() << "0" << -1 << "";
  }

  void dumpProgramMessagesAfterTheOk() {
    QFETCH(QString, sid);
    QFETCH(QByteArray, errors);
    QFETCH(QString, ending);
    QFETCH(int, icon);
    QFETCH(QString, text);
    TForm1& f = harness_.form();
    if (sid.startsWith("real:")) {
      sid = sid.mid(5);
      if (sid == "notes.sid") {
        QVERIFY(testing_window::WriteFile(harness_.Path(sid), std::string(200, 'x')));
      }
      if (!QFile::exists(sid)) QSKIP("no ../shared/sids");  // relative: in the scratch folder
      if (const char* why = UseRealDump()) QSKIP(why);
      if (text.isEmpty()) {
        QProcess alone;
        alone.start(QCoreApplication::applicationDirPath() + "/siddump",
                    {QStringLiteral("-a0"), QStringLiteral("-t60"), sid});
        QVERIFY(alone.waitForFinished());
        QVERIFY(alone.exitCode() != 0);
        text = QString::fromUtf8(alone.readAllStandardError()).trimmed();
        QVERIFY2(text.startsWith("Error: "), qPrintable(text));
      }
    } else {
      QVERIFY(testing_window::WriteFile(harness_.Path("table.txt"), testing_window::TableFile(3)));
      if (!errors.isEmpty()) {
        QVERIFY(testing_window::WriteFile(harness_.Path("stderr.txt"), errors.toStdString()));
      }
      QVERIFY(testing_window::WriteFile(harness_.Path(ending == "crash" ? "crash" : "status"),
                                        ending.toStdString()));
    }
    // A good table from an earlier dump, which only a complete new one may replace.
    const std::string earlier = testing_window::TableFile(10);
    QVERIFY(testing_window::WriteFile(harness_.Path("out.txt"), earlier));
    f.LoadDumpTable(harness_.Path("out.txt"));
    const QString shown = f.Memo1->toPlainText();
    f.Edit1->setText(sid);
    f.Edit2->setText(QStringLiteral("out.txt"));
    ModalDriver driver;
    driver.Expect(ModalDriver::OkWhen([] { return DumpRun::Running() == 0; }));
    if (icon >= 0) driver.Expect(ModalDriver::Ok());
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QCOMPARE(driver.Unexpected(), 0);
    QCOMPARE(driver.Boxes().size(), std::size_t{icon >= 0 ? 2u : 1u});
    if (icon >= 0) {
      const BoxRecord& box = driver.Boxes()[1];
      QCOMPARE(box.title, QStringLiteral("Tovarel"));
      QCOMPARE(int{box.icon}, icon);
      QCOMPARE(box.text, text);
      QCOMPARE(box.format, Qt::PlainText);
      QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    QCOMPARE(ScratchFiles(), QStringList());
    if (icon == QMessageBox::Critical) {
      // A failed dump: the TXT file byte for byte, the store and the view as they were.
      QCOMPARE(testing_window::ReadFile(harness_.Path("out.txt")),
               QByteArray::fromStdString(earlier));
      QCOMPARE(int{DumpTable.DumpLineCount}, 12);
      QCOMPARE(f.Memo1->toPlainText(), shown);
      return;
    }
    // Warnings or none: the new table replaces the old one and is loaded.
    QCOMPARE(testing_window::ReadFile(harness_.Path("out.txt")),
             QByteArray::fromStdString(testing_window::TableFile(3)));
    QCOMPARE(int{DumpTable.DumpLineCount}, 5);
    QCOMPARE(testing_window::MemoLines(f.Memo1).size(), 201);
  }

 private:
  // The real dump program, beside the test's executable as beside the window's. The fake
  // stays in the scratch folder (StartDir), where it must not run. Gives the reason to skip,
  // or nothing.
  const char* UseRealDump() {
    ProgramDir = QCoreApplication::applicationDirPath();
    if (!QFile::exists(ProgramDir + "/siddump")) return "no siddump beside the test program";
    return nullptr;
  }

  // Scratch files that a dump or a conversion left in the scratch folder.
  QStringList ScratchFiles() const {
    return QDir(harness_.DirPath())
        .entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
  }

  WindowHarness harness_;
};

QTEST_MAIN(DumpRunTest)
#include "dump_run_test.moc"
