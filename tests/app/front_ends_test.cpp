// SPDX-License-Identifier: MIT
// The window and tovarel-convert as two ways to one result: the same module from the same
// tune and settings, one chip or several, plain or playable; the same permissions on the
// files they make; and the window's care with songs and TXT names before a dump.
#include <sys/stat.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <string>

#include "app/form1.h"
#include "convert/a2t_writer.h"
#include "convert/byte_stream.h"
#include "modal_driver.h"
#include "window_fixture.h"

using namespace tovarel::window;
using testing_window::WindowHarness;

namespace {

QString SharedTune(const char* name) {
  return QDir(QStringLiteral(TOVAREL_SHARED_DIR "/sids")).filePath(QString::fromUtf8(name));
}

// A PSID header of version 2 with `songs` songs starting at `start`, and a play routine that
// only returns: enough for the window to read and for the dump program to run.
std::string TinyTune(int songs, int start) {
  std::string t(0x7C, '\0');
  t.replace(0, 4, "PSID");
  t[5] = 2;
  t[7] = 0x7C;     // data offset
  t[0x0A] = 0x10;  // init $1000
  t[0x0C] = 0x10;  // play $1000
  t[0x0E] = static_cast<char>(songs >> 8);
  t[0x0F] = static_cast<char>(songs & 0xFF);
  t[0x11] = static_cast<char>(start);
  t.replace(0x16, 4, "Tiny");
  t += std::string("\x00\x10\x60", 3);  // load address $1000, RTS
  return t;
}

// Runs tovarel-convert beside the test with `args`; its exit status (-1: did not run).
int RunConvert(const QStringList& args, QString* err = nullptr) {
  QProcess p;
  p.start(QCoreApplication::applicationDirPath() + "/tovarel-convert", args);
  if (!p.waitForFinished(120000)) return -1;
  if (err) *err = QString::fromLocal8Bit(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

class FrontEndsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(harness_.Open());
    ProgramDir = QCoreApplication::applicationDirPath();  // the real dump program
    QVERIFY(!Form1->CheckBox1->isChecked());
  }
  void cleanup() {
    Form1->CheckBox1->setChecked(false);
    harness_.Close();
  }

  // Dumped and converted in the window, and by tovarel-convert with the same song, length,
  // speed and skip: the same bytes. Of one chip, the window's plain module is also exactly
  // the module of chip 1's table alone, as before several chips were converted.
  void sameModuleAsTheCommandLine_data() {
    QTest::addColumn<QString>("tune");
    QTest::addColumn<int>("chips");
    QTest::addColumn<bool>("playable");
    QTest::addColumn<QString>("format");
    for (const bool playable : {false, true}) {
      const char* how = playable ? " playable" : "";
      QTest::addRow("one chip%s", how) << "monty_on_the_run.sid" << 1 << playable << "a2t";
      QTest::addRow("two chips%s", how) << "prophet64_2sid.sid" << 2 << playable << "a2t";
      QTest::addRow("three chips%s", how) << "hope_3sid.sid" << 3 << playable << "a2t";
    }
    QTest::addRow("three chips sng") << "hope_3sid.sid" << 3 << false << "sng";
  }
  void sameModuleAsTheCommandLine() {
    QFETCH(QString, tune);
    QFETCH(int, chips);
    QFETCH(bool, playable);
    QFETCH(QString, format);
    const QString sid = SharedTune(tune.toUtf8().constData());
    if (!QFileInfo::exists(sid)) QSKIP("../shared/sids is not here");
    TForm1& f = harness_.form();
    f.CheckBox1->setChecked(playable);
    QCOMPARE(Playable, playable);
    f.Edit1->setText(sid);
    f.Edit2->setText(harness_.Path("tune.txt"));
    f.ScrollBar2->ScrollTo(20);  // seconds
    f.ScrollBar3->ScrollTo(3);   // speed
    f.ScrollBar4->ScrollTo(1);   // skip
    {
      ModalDriver driver;
      for (int i = 0; i < 6; ++i) driver.Expect(ModalDriver::Ok());
      QTest::mouseClick(f.Button1, Qt::LeftButton);
      QCOMPARE(DumpChips, chips);
      if (chips > 1) {
        // The last box names every TXT-File written.
        const QString said = driver.Boxes().back().text;
        QVERIFY2(said.startsWith(QStringLiteral("The tune has %1 SID chips.").arg(chips)),
                 qPrintable(said));
        QVERIFY(said.contains(harness_.Path("tune-chip2.txt")));
      }
    }
    for (int chip = 2; chip <= 3; ++chip) {
      QCOMPARE(QFileInfo::exists(harness_.Path(QStringLiteral("tune-chip%1.txt").arg(chip))),
               chip <= chips);
    }
    const QString window = harness_.Path("window." + format);
    f.Edit3->setText(window);
    {
      ModalDriver driver;
      driver.Expect(ModalDriver::Ok());
      QTest::mouseClick(format == "a2t" ? f.Button2 : f.Button6, Qt::LeftButton);
      QVERIFY(!driver.Boxes().empty());
      QVERIFY(driver.Boxes().front().text.startsWith(QStringLiteral("Conversion done")));
    }
    const QString cli = harness_.Path("cli." + format);
    QStringList args = {sid, cli, "--length", "20", "--speed", "3", "--skip", "1"};
    if (playable) args << "--playable";
    QString err;
    QCOMPARE(RunConvert(args, &err), 0);
    const QByteArray bytes = testing_window::ReadFile(window);
    QVERIFY(!bytes.isEmpty());
    QVERIFY2(bytes == testing_window::ReadFile(cli), qPrintable(err));
    if (chips == 1 && !playable) {
      tovarel::CrcTableType crc;
      tovarel::BuildCrcTable(crc);
      tovarel::MemoryStream alone;
      tovarel::a2t::WriteA2tModule(alone, DumpTable, {3, 1}, crc);
      QCOMPARE(bytes, QByteArray(reinterpret_cast<const char*>(alone.bytes().data()),
                                 static_cast<qsizetype>(alone.bytes().size())));
    }
  }

  // Under one umask, a new file gets the same permissions from either program, the TXT-File
  // too; a replaced file keeps its own.
  void permissionsAreTheCommandLines() {
    const QString table = QStringLiteral(TOVAREL_SHARED_DIR "/tables/monty_on_the_run.a0.t60.txt");
    if (!QFileInfo::exists(table)) QSKIP("../shared/tables is not here");
    const mode_t before = ::umask(027);
    TForm1& f = harness_.form();
    f.LoadDumpTable(table);
    f.Edit3->setText(harness_.Path("window.a2t"));
    {
      ModalDriver driver;
      driver.Expect(ModalDriver::Ok());
      QTest::mouseClick(f.Button2, Qt::LeftButton);
    }
    const int status = RunConvert({table, harness_.Path("cli.a2t"), "--speed", "6"});
    QVERIFY(testing_window::WriteFile(harness_.Path("old.a2t"), "old"));
    QVERIFY(QFile::setPermissions(harness_.Path("old.a2t"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    f.Edit3->setText(harness_.Path("old.a2t"));
    {
      ModalDriver driver;
      driver.Expect(ModalDriver::Ok());
      QTest::mouseClick(f.Button2, Qt::LeftButton);
    }
    ::umask(before);
    QCOMPARE(status, 0);
    const auto mode = [&](const char* name) {
      struct stat st {};
      return ::stat(harness_.Path(name).toLocal8Bit().constData(), &st) == 0
                 ? static_cast<int>(st.st_mode & 0777)
                 : -1;
    };
    QCOMPARE(mode("window.a2t"), 0640);
    QCOMPARE(mode("cli.a2t"), 0640);
    QCOMPARE(mode("old.a2t"), 0604);
    QVERIFY(testing_window::ReadFile(harness_.Path("old.a2t")) != "old");
  }

  // The tune's songs beside the song bar, which stays where the user left it; a click on the
  // figure moves the bar to the start song; a song beyond the tune is refused before any dump.
  void songsOfTheTune() {
    TForm1& f = harness_.form();
    QVERIFY(testing_window::WriteFile(harness_.Path("many.sid"), TinyTune(28, 19)));
    QVERIFY(testing_window::WriteFile(harness_.Path("one.sid"), TinyTune(1, 1)));
    QVERIFY(f.Label6->isHidden());
    f.Edit1->setText(harness_.Path("many.sid"));
    QVERIFY(f.Label6->isVisible());
    QCOMPARE(f.Label6->text(), QStringLiteral("28 songs - starts with song 19"));
    QCOMPARE(f.ScrollBar1->value(), 0);
    QTest::mouseClick(f.Label6, Qt::LeftButton);
    QCOMPARE(f.ScrollBar1->value(), 18);
    QCOMPARE(int{SongIndex}, 18);
    QCOMPARE(f.Label1->text(), QStringLiteral("Song 19"));

    f.Edit1->setText(harness_.Path("one.sid"));
    QCOMPARE(f.Label6->text(), QStringLiteral("1 song - starts with song 1"));
    f.Edit2->setText(harness_.Path("out.txt"));
    {
      ModalDriver driver;
      QTest::mouseClick(f.Button1, Qt::LeftButton);
      QCOMPARE(driver.Boxes().size(), std::size_t{1});
      QCOMPARE(
          driver.Boxes()[0].text,
          QStringLiteral("The tune has no song 19: it has 1 song. Choose a song from 1 to 1."));
    }
    QVERIFY(!QFileInfo::exists(harness_.Path("out.txt")));
    QCOMPARE(QDir(harness_.DirPath()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    f.Edit1->setText(harness_.Path("missing.sid"));
    QVERIFY(f.Label6->isHidden());
  }

  // The TXT name follows a new tune while it is the previous tune's name; a name of the
  // user's own stays.
  void txtNameFollowsTheTune_data() {
    QTest::addColumn<QString>("txtBefore");
    QTest::addColumn<QString>("txtAfter");
    QTest::addRow("previous tune's name") << "/music/tables/Alpha.txt"
                                          << "/music/tables/Beta.txt";
    QTest::addRow("no extension") << "tables/Alpha"
                                  << "tables/Beta";
    QTest::addRow("bare name") << "Alpha.TXT"
                               << "Beta.TXT";
    QTest::addRow("own name") << "/music/tables/mine.txt"
                              << "/music/tables/mine.txt";
    QTest::addRow("empty") << ""
                           << "";
  }
  void txtNameFollowsTheTune() {
    QFETCH(QString, txtBefore);
    QFETCH(QString, txtAfter);
    TForm1& f = harness_.form();
    f.Edit1->setText("/music/sids/Alpha.sid");
    f.Edit2->setText(txtBefore);
    f.Edit1->setText("/other/Beta.sid");
    QCOMPARE(f.Edit2->text(), txtAfter);
  }

 private:
  WindowHarness harness_;
};

QTEST_MAIN(FrontEndsTest)
#include "front_ends_test.moc"
