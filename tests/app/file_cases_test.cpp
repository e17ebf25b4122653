// SPDX-License-Identifier: MIT
// The window where a click could lose a file, hang, or pass a failure off as a success: a pipe
// or a device as the TXT or the pattern file, names as long as a folder takes, a SID file
// whose name reads as an option, a full disk during the dump. Each case runs the real dump
// program on a tiny tune in a scratch folder of its own and checks the boxes, and that no file
// changed but those the case writes. The device is a null device made in the scratch folder;
// where this process may not make one, /dev/null, but only for a user who could not replace it
// (/dev may not be written), and it is checked to be the same device afterwards.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "app/form1.h"
#include "file_watch.h"
#include "modal_driver.h"
#include "window_fixture.h"

using namespace tovarel::window;
using testing_window::WindowHarness;

namespace {

namespace fs = std::filesystem;
using tovarel::testing::FileSizeLimit;
using tovarel::testing::Snapshot;

// A PSID of version 2 whose init and play routines return at once: $1000 RTS, $1001 RTS.
std::string TinyTune() {
  std::string bytes(0x7C, '\0');
  bytes.replace(0, 4, "PSID");
  const auto be16 = [&](std::size_t at, int value) {
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value & 0xFF);
  };
  be16(0x04, 2);       // version
  be16(0x06, 0x7C);    // data offset
  be16(0x08, 0x1000);  // load
  be16(0x0A, 0x1000);  // init
  be16(0x0C, 0x1001);  // play
  be16(0x0E, 1);       // songs
  be16(0x10, 1);       // start song
  return bytes + "\x60\x60";
}

const QString kLongName = QString(251, QLatin1Char('n'));  // + 4 bytes: the most a name has

}  // namespace

class FileCasesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(harness_.Open());
    ProgramDir = QCoreApplication::applicationDirPath();
    if (!QFile::exists(ProgramDir + "/siddump")) QSKIP("no siddump beside the test program");
    QVERIFY(testing_window::WriteFile(harness_.Path("tune.sid"), TinyTune()));
    QVERIFY(testing_window::WriteFile(harness_.Path("-t5.sid"), TinyTune()));
    QVERIFY(testing_window::WriteFile(harness_.Path("old.txt"), "an older table"));
    QVERIFY(testing_window::WriteFile(harness_.Path("t.txt"), testing_window::TableFile(40)));
    QVERIFY(::mkfifo(qPrintable(harness_.Path("fifo")), 0600) == 0);
    device_.clear();
    if (::mknod(qPrintable(harness_.Path("null")), S_IFCHR | 0666, makedev(1, 3)) == 0) {
      device_ = harness_.Path("null");
    } else if (::geteuid() != 0) {
      device_ = QStringLiteral("/dev/null");
    }
  }
  void cleanup() { harness_.Close(); }

  void boxesAndFiles_data() {
    QTest::addColumn<QString>("button");     // "sid": SID -> TXT, "a2t": the A2T converter
    QTest::addColumn<QString>("sid");        // Edit1
    QTest::addColumn<QString>("target");     // Edit2 or Edit3; "DIR", "DEVICE" as below
    QTest::addColumn<bool>("reader");        // a thread reads the FIFO meanwhile
    QTest::addColumn<int>("fileLimit");      // bytes, 0 for none
    QTest::addColumn<QStringList>("boxes");  // texts, "DIR" for the scratch folder
    QTest::addColumn<QList<int>>("icons");
    QTest::addColumn<QStringList>("written");  // files of the folder that the click writes
    const int none = QMessageBox::NoIcon, error = QMessageBox::Critical;
    const QString press = QStringLiteral("Press OK when SIDDUMP has finished");
    const QString done = QStringLiteral("Conversion done");
    const QString notRegular = QStringLiteral(
        "\": not a regular file (a pipe or a device): the table could not be loaded from it");

    // A pipe nobody reads is refused at once, not waited for; a read one and a device are
    // written into; neither is replaced.
    QTest::newRow("pattern: pipe without a reader")
        << "a2t"
        << "tune.sid"
        << "DIR/fifo" << false << 0
        << QStringList{"Cannot open file \"DIR/fifo\": No such device or address"}
        << QList<int>{error} << QStringList{};
    QTest::newRow("pattern: pipe with a reader")
        << "a2t"
        << "tune.sid"
        << "DIR/fifo" << true << 0 << QStringList{done} << QList<int>{none} << QStringList{};
    QTest::newRow("pattern: device")
        << "a2t"
        << "tune.sid"
        << "DEVICE" << false << 0 << QStringList{done} << QList<int>{none} << QStringList{};
    QTest::newRow("pattern: longest name")
        << "a2t"
        << "tune.sid"
        << "DIR/" + kLongName + ".a2t" << false << 0 << QStringList{done} << QList<int>{none}
        << QStringList{kLongName + ".a2t"};
    // The table is loaded from the TXT file after the dump: a pipe or a device cannot be it.
    QTest::newRow("TXT: pipe") << "sid"
                               << "tune.sid"
                               << "DIR/fifo" << false << 0
                               << QStringList{"Cannot create file \"DIR/fifo" + notRegular}
                               << QList<int>{error} << QStringList{};
    QTest::newRow("TXT: device") << "sid"
                                 << "tune.sid"
                                 << "DEVICE" << false << 0
                                 << QStringList{"Cannot create file \"DEVICE" + notRegular}
                                 << QList<int>{error} << QStringList{};
    QTest::newRow("TXT: longest name")
        << "sid"
        << "tune.sid"
        << "DIR/" + kLongName + ".txt" << false << 0 << QStringList{press} << QList<int>{none}
        << QStringList{kLongName + ".txt"};
    QTest::newRow("SID name that reads as an option")
        << "sid"
        << "-t5.sid"
        << "DIR/old.txt" << false << 0 << QStringList{press} << QList<int>{none}
        << QStringList{"old.txt"};
    // A 60-second table is larger than the limit: the dump program's write fails, and the box
    // names the TXT file, which stays as it was.
    QTest::newRow("full disk during the dump")
        << "sid"
        << "tune.sid"
        << "DIR/old.txt" << false << 4000
        << QStringList{press, "Cannot write file \"DIR/old.txt\": File too large"}
        << QList<int>{none, error} << QStringList{};
  }

  void boxesAndFiles() {
    QFETCH(QString, button);
    QFETCH(QString, sid);
    QFETCH(QString, target);
    QFETCH(bool, reader);
    QFETCH(int, fileLimit);
    QFETCH(QStringList, boxes);
    QFETCH(QList<int>, icons);
    QFETCH(QStringList, written);
    TForm1& f = harness_.form();
    // "DIR": the scratch folder; "DEVICE": the null device.
    const QString dir = harness_.DirPath();
    if (target == "DEVICE" && device_.isEmpty()) QSKIP("cannot make a device node here");
    target.replace(QStringLiteral("DEVICE"), device_).replace(QStringLiteral("DIR"), dir);
    for (QString& box : boxes) {
      box.replace(QStringLiteral("DEVICE"), device_).replace(QStringLiteral("DIR"), dir);
    }

    // Speed 1 puts every note event of the table on a row: the box says only that it is done.
    f.LoadDumpTable(harness_.Path("t.txt"));
    f.ScrollBar3->setFocus();
    QTest::keyClick(f.ScrollBar3, Qt::Key_Home);
    QCOMPARE(int{Speed}, 1);
    f.Edit1->setText(sid);  // relative to the scratch folder, the current one
    (button == "sid" ? f.Edit2 : f.Edit3)->setText(target);

    const auto before = Snapshot(dir.toStdString());
    struct stat device {};
    QVERIFY(device_.isEmpty() || ::stat(qPrintable(device_), &device) == 0);
    // The reader is there before the click: its end of the pipe is open, so that the window
    // finds a reader however late the thread runs.
    QByteArray got;
    std::thread fifoReader;
    std::atomic<bool> clicked{false};
    if (reader) {
      const int fd = ::open(qPrintable(harness_.Path("fifo")), O_RDONLY | O_NONBLOCK);
      QVERIFY(fd >= 0);
      fifoReader = std::thread([&got, &clicked, fd] {
        char buffer[65536];
        for (bool seen = false;;) {
          pollfd p{fd, POLLIN, 0};
          ::poll(&p, 1, 50);
          const ssize_t n = ::read(fd, buffer, sizeof buffer);
          if (n > 0) {
            got.append(buffer, n);
            seen = true;
          } else if (n == 0 && (seen || clicked)) {
            break;  // the writer is done, or none came
          } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
        ::close(fd);
      });
    }
    ModalDriver driver;
    for (int i = 0; i < boxes.size(); ++i) driver.Expect(ModalDriver::Ok());
    {
      FileSizeLimit limit(static_cast<rlim_t>(fileLimit));
      QTest::mouseClick(button == "sid" ? f.Button1 : f.Button2, Qt::LeftButton);
    }
    if (fifoReader.joinable()) {
      clicked = true;  // a reader that no writer came to ends, so that a failing case ends
      fifoReader.join();
    }

    QVERIFY(!driver.TimedOut());
    QCOMPARE(qsizetype(driver.Boxes().size()), boxes.size());
    for (int i = 0; i < boxes.size(); ++i) {
      QCOMPARE(driver.Boxes()[static_cast<std::size_t>(i)].title, QStringLiteral("Tovarel"));
      QCOMPARE(driver.Boxes()[static_cast<std::size_t>(i)].text, boxes[i]);
      QCOMPARE(int{driver.Boxes()[static_cast<std::size_t>(i)].icon}, icons[i]);
    }
    if (reader) QCOMPARE(got.size(), qsizetype{147632});  // 40 rows: the 64 patterns alone
    if (sid == "-t5.sid") QCOMPARE(int{DumpTable.DumpLineCount}, 3002);  // 60 s, not 5

    auto after = Snapshot(dir.toStdString());
    for (const QString& name : written) after.erase(name.toStdString());
    for (const auto& [name, entry] : before) {
      if (written.contains(QString::fromStdString(name))) continue;
      QVERIFY2(after.count(name) == 1 && after.at(name) == entry, name.c_str());
    }
    for (const auto& file : after) QVERIFY2(before.count(file.first) == 1, file.first.c_str());
    if (!device_.isEmpty()) {
      struct stat deviceAfter {};
      QCOMPARE(::stat(qPrintable(device_), &deviceAfter), 0);
      QVERIFY(S_ISCHR(deviceAfter.st_mode));
      QCOMPARE(deviceAfter.st_rdev, device.st_rdev);
      QCOMPARE(deviceAfter.st_ino, device.st_ino);
    }
  }

 private:
  WindowHarness harness_;
  QString device_;  // a null device the cases may name, or empty
};

QTEST_MAIN(FileCasesTest)
#include "file_cases_test.moc"
