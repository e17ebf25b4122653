// SPDX-License-Identifier: MIT
// The two converters, "TXT -> ADT2 PATTERN" and "TXT -> SYNDER PATTERN", driven through the
// window: their refusals, the system's reasons for files they cannot write, and the pattern
// file that a failed write leaves as it was.
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <string>

#include "app/form1.h"
#include "modal_driver.h"
#include "window_fixture.h"

using namespace tovarel::window;
using testing_window::WindowHarness;

namespace {

// A limit on the size of the files this process writes, as a full disk would set one: a write
// past it fails with EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    works_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    works_ = works_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  bool Works() const { return works_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
  bool works_ = false;
};

}  // namespace

class ConvertTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(harness_.Open());
    QVERIFY(testing_window::WriteFile(harness_.Path("tune.sid"), "PSID"));
  }
  void cleanup() { harness_.Close(); }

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
    // The window goes on working. At speed 1 every note is on a row: nothing is lost,
    // and the box says only that it is done.
    f.ScrollBar3->setFocus();
    QTest::keyClick(f.ScrollBar3, Qt::Key_Home);
    QCOMPARE(int{Speed}, 1);
    f.Edit3->setText(harness_.Path("fine.a2t"));
    ModalDriver driver;
    driver.Expect(ModalDriver::Ok());
    QTest::mouseClick(f.Button2, Qt::LeftButton);
    QCOMPARE(driver.Boxes().size(), std::size_t{1});
    QCOMPARE(driver.Boxes()[0].text, QStringLiteral("Conversion done"));
    QCOMPARE(QFileInfo(harness_.Path("fine.a2t")).size(), qint64{147632});
    QCOMPARE(ScratchFiles(), QStringList());
  }

  // A write that fails part way (the disk full, here a file size limit) keeps the old pattern
  // file byte for byte and leaves no scratch file; the box names the file and the reason.
  void failedWriteKeepsTheOldPatternFile() {
    TForm1& f = harness_.form();
    QVERIFY(testing_window::WriteFile(harness_.Path("t.txt"), testing_window::TableFile(400)));
    f.LoadDumpTable(harness_.Path("t.txt"));
    const std::string old(5000, 'm');
    for (QPushButton* button : {f.Button2, f.Button6}) {
      const QString target = harness_.Path(button == f.Button2 ? "good.a2t" : "good.sng");
      QVERIFY(testing_window::WriteFile(target, old));
      f.Edit3->setText(target);
      ModalDriver driver;
      driver.Expect(ModalDriver::Ok());
      {
        FileSizeLimit limit(2000);  // both files are larger
        QVERIFY(limit.Works());
        QTest::mouseClick(button, Qt::LeftButton);
      }
      QCOMPARE(driver.Boxes().size(), std::size_t{1});
      QCOMPARE(int{driver.Boxes()[0].icon}, int{QMessageBox::Critical});
      QCOMPARE(driver.Boxes()[0].text, "Cannot write file \"" + target + "\": File too large");
      QCOMPARE(testing_window::ReadFile(target), QByteArray::fromStdString(old));
      QCOMPARE(ScratchFiles(), QStringList());
    }
  }

  // The pattern file may not be the tune (Edit1) or the table the store was loaded from,
  // however the path is spelt and whatever Edit2 names now; both files stay as they were.
  void patternFileMayNotBeTheTuneOrTheTable_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    const QString sid = QStringLiteral("The Pattern-File is the SID-File");
    const QString txt = QStringLiteral("The Pattern-File is the TXT-File");
    QTest::newRow("the tune") << "tune.sid" << sid;
    QTest::newRow("the tune, spelt otherwise") << "./sub/../tune.sid" << sid;
    QTest::newRow("a link to the tune") << "link.sid" << sid;
    QTest::newRow("a hard link to the tune") << "hard.sid" << sid;
    QTest::newRow("the loaded table") << "t.txt" << txt;
    QTest::newRow("a link to the loaded table") << "link.txt" << txt;
  }

  void patternFileMayNotBeTheTuneOrTheTable() {
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    TForm1& f = harness_.form();
    const std::string table = testing_window::TableFile(20);
    QVERIFY(testing_window::WriteFile(harness_.Path("t.txt"), table));
    QVERIFY(QDir().mkdir(harness_.Path("sub")));
    QVERIFY(QFile::link(harness_.Path("tune.sid"), harness_.Path("link.sid")));
    QVERIFY(QFile::link(harness_.Path("t.txt"), harness_.Path("link.txt")));
    QCOMPARE(::link(qPrintable(harness_.Path("tune.sid")), qPrintable(harness_.Path("hard.sid"))),
             0);
    f.LoadDumpTable(harness_.Path("t.txt"));
    f.Edit1->setText(QStringLiteral("tune.sid"));
    f.Edit2->setText(QStringLiteral("other.txt"));
    f.Edit3->setText(pattern);
    for (QPushButton* button : {f.Button2, f.Button6}) {
      ModalDriver driver;
      driver.Expect(ModalDriver::Ok());
      QTest::mouseClick(button, Qt::LeftButton);
      QCOMPARE(driver.Boxes().size(), std::size_t{1});
      QCOMPARE(driver.Boxes()[0].title, QStringLiteral("Tovarel"));
      QCOMPARE(int{driver.Boxes()[0].icon}, int{QMessageBox::Critical});
      QCOMPARE(driver.Boxes()[0].text, text);
    }
    QCOMPARE(testing_window::ReadFile(harness_.Path("tune.sid")), QByteArray("PSID"));
    QCOMPARE(testing_window::ReadFile(harness_.Path("t.txt")), QByteArray::fromStdString(table));
  }

 private:
  // Scratch files that a conversion left in the scratch folder.
  QStringList ScratchFiles() const {
    return QDir(harness_.DirPath())
        .entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
  }

  WindowHarness harness_;
};

QTEST_MAIN(ConvertTest)
#include "convert_test.moc"
