// SPDX-License-Identifier: MIT
#include "app/form1.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/dump_run.h"
#include "app/file_dialog.h"
#include "app/memo.h"
#include "app/texts.h"
#include "common/io_error.h"
#include "convert/a2t_writer.h"
#include "convert/conversion.h"
#include "convert/sng_writer.h"
#include "convert/texts.h"
#include "dump/dump_program.h"
#include "dump/dump_view.h"

namespace tovarel::window {

std::uint8_t SongIndex = 0;
std::uint16_t SongLength = kDefaultSongSeconds;
std::uint8_t Speed = kDefaultSpeed;
std::uint8_t LineSkip = 0;
QString StartDir;
QString ProgramDir;
DumpStore DumpTable;
QString DumpTablePath;
CrcTableType CrcTable{};
std::optional<GateOnTable> DumpNotes;
GridChoice BestGrid;
int DumpTimeLimitMs = kDumpTimeLimitMs;
TForm1* Form1 = nullptr;

namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// File names go to the C library in the encoding of the file system.
std::string FileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Whether two paths name one file, also through links; false where either names none.
bool SameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  std::error_code error;
  return std::filesystem::equivalent(FileSystemPath(a), FileSystemPath(b), error);
}

QPushButton* MakeButton(QWidget* parent, std::string_view caption, QRect geometry) {
  auto* button = new QPushButton(Text(caption), parent);
  button->setGeometry(geometry);
  button->setAutoDefault(false);
  return button;
}

QLineEdit* MakeEdit(QWidget* parent, QRect geometry) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(geometry);
  return edit;
}

// Labels size themselves to their caption, from their top left corner.
QLabel* MakeLabel(QWidget* parent, int left, int top) {
  auto* label = new QLabel(parent);
  label->move(left, top);
  return label;
}

void SetCaption(QLabel* label, std::string_view prefix, int number, std::string_view suffix = {}) {
  label->setText(Text(prefix) + QString::number(number) + Text(suffix));
  label->adjustSize();
}

ScrollBar* MakeBar(QWidget* parent, QRect geometry, int min, int max, int position,
                   int largeChange) {
  auto* bar = new ScrollBar(parent);
  bar->setGeometry(geometry);
  bar->SetParams(min, max, position, largeChange);
  return bar;
}

QFont WindowFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(kFontPixels);
  return font;
}

// Lucida Console where installed; otherwise a face in which the table's characters all have
// one advance, never a proportional one, so the columns of the table stand under each other.
// Whether a face calls itself fixed-pitch does not decide it: fontconfig says no for Noto
// Sans Mono, whose glyphs all have one advance.
QFont MemoFont() {
  QFont font(QStringLiteral("Lucida Console"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(kMemoFontPixels);
  if (!HasOneAdvance(font)) {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(kMemoFontPixels);
  }
  return font;
}

QString InstructionText() {
  QString text;
  for (std::string_view line : texts::kInstructions) {
    text += Text(line);
    text += QLatin1Char('\n');  // the last line ends in a break too: an empty row follows
  }
  return text;
}

}  // namespace

void AddApplicationFonts() {
  static const bool added = [] {
    if (QFile::exists(QString::fromUtf8(kTahomaFile))) {
      QFontDatabase::addApplicationFont(QString::fromUtf8(kTahomaFile));
    }
    return true;
  }();
  (void)added;
}

QString DumpProgramPath() {
  const QString name = Text(kDumpProgramName);
  const QString beside = QDir(ProgramDir).filePath(name);
  if (QFileInfo(beside).isFile()) return beside;
  const QString inStartDir = QDir(StartDir).filePath(name);
  if (QFileInfo(inStartDir).isFile()) return inStartDir;
  return beside;  // named in the error when neither is there
}

namespace {

[[noreturn]] void ThrowIo(std::string_view operation, const QString& path, const QString& reason) {
  throw IoError(operation, path.toStdString(), reason.toStdString());
}

// The file a path names: a link's target, which is replaced while the link stays. A link
// that leads nowhere is replaced itself.
QString ReplacedFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return path;
  const QString target = info.canonicalFilePath();
  return target.isEmpty() ? path : target;
}

// A new, empty file of our own beside `path` (never an existing file or a link), in which a
// file is made before it replaces the one at `path`. Its name is short and of its own, so that
// any name the folder takes can be the target's.
QString CreateScratchBeside(const QString& path) {
  const QFileInfo info(path);
  const QString stem = QStringLiteral(".tovarel-");
  for (int attempt = 0;; ++attempt) {
    const QString name =
        info.dir().filePath(stem + QString::number(QRandomGenerator::global()->generate(), 36) +
                            QStringLiteral(".tmp"));
    QFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return name;
    if (QFileInfo::exists(name) && attempt < 100) continue;  // taken: another name
    ThrowIo(texts::kIoCreate, path, file.errorString());
  }
}

// The permissions of the file that `scratch` replaces, or those of a new file.
void TakePermissions(const QString& scratch, const QString& target) {
  if (QFileInfo::exists(target)) {
    QFile::setPermissions(scratch, QFile::permissions(target));
  } else {
    QFile::setPermissions(
        scratch, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  }
}

// Whether `path` names something that exists and is neither a regular file nor a folder: a
// pipe, a device or a socket, links followed.
bool IsSpecialFile(const QString& path) {
  struct stat st {};
  return ::stat(FileSystemPath(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
         !S_ISDIR(st.st_mode);
}

// Writes `bytes` into the pipe or device at `target`. The open does not wait for a reader of a
// pipe (none: "No such device or address"); the writes then may, as a pipe's reader takes them.
void WriteSpecialFile(const QString& path, const QString& target,
                      const std::vector<std::uint8_t>& bytes) {
  errno = 0;
  const int fd = ::open(FileSystemPath(target).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowIo(texts::kIoOpen, path, QString::fromLocal8Bit(std::strerror(errno)));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    ThrowIo(texts::kIoOpen, path, QString::fromLocal8Bit(std::strerror(error)));
  }
  const char* data = reinterpret_cast<const char*>(bytes.data());
  for (std::size_t done = 0; done < bytes.size();) {
    errno = 0;
    const ssize_t n = ::write(fd, data + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const QString reason =
          n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : Text(texts::kIoShortWrite);
      ::close(fd);
      ThrowIo(texts::kIoWrite, path, reason);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    ThrowIo(texts::kIoClose, path, QString::fromLocal8Bit(std::strerror(errno)));
  }
}

void ReplaceWith(const QString& scratch, const QString& target) {
  std::error_code error;
  std::filesystem::rename(FileSystemPath(scratch), FileSystemPath(target), error);
  if (error) {
    QFile::remove(scratch);
    ThrowIo(texts::kIoWrite, target, QString::fromLocal8Bit(error.message()));
  }
}

}  // namespace

DumpStart StartDumpTool(const QString& sidPath, const QString& txtPath) {
  DumpStart start;
  start.target = ReplacedFile(txtPath);
  // The TXT file is replaced only by a complete table, but one that could not be written or
  // read later is refused now, before the dump program runs. A pipe or a device is never
  // opened or replaced.
  if (IsSpecialFile(start.target)) ThrowIo(texts::kIoCreate, txtPath, Text(texts::kTxtNotRegular));
  if (QFileInfo(start.target).exists()) {
    QFile txt(start.target);
    if (!txt.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
      ThrowIo(texts::kIoCreate, txtPath, txt.errorString());
    }
  }
  start.scratch = CreateScratchBeside(start.target);
  start.program = DumpProgramPath();
  // Started directly, never through a shell: the SID path is one argument, whatever it holds.
  QStringList arguments;
  for (const std::string& a : DumpArguments(SongIndex, SongLength, sidPath.toStdString())) {
    arguments << QString::fromStdString(a);
  }
  start.run = DumpRun::Start(start.program, arguments, start.scratch, &start.reason);
  if (start.run == nullptr) QFile::remove(start.scratch);
  return start;
}

void ReplaceTxtFile(const DumpStart& start) {
  TakePermissions(start.scratch, start.target);
  ReplaceWith(start.scratch, start.target);
}

void WriteFileWhole(const QString& path, const std::vector<std::uint8_t>& bytes) {
  const QString target = ReplacedFile(path);
  if (IsSpecialFile(target)) {
    WriteSpecialFile(path, target, bytes);
    return;
  }
  // A folder or a file that may not be written is refused as it stands, with the system's
  // reason; opening it for appending writes nothing.
  if (QFileInfo(target).exists()) {
    QFile old(target);
    if (!old.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly)) {
      ThrowIo(texts::kIoCreate, path, old.errorString());
    }
  }
  const QString scratch = CreateScratchBeside(target);
  {
    QFile file(scratch);
    const qint64 size = static_cast<qint64>(bytes.size());
    if (!file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
      QFile::remove(scratch);
      ThrowIo(texts::kIoCreate, path, file.errorString());
    }
    // A short write is followed by another, so that a full disk says why.
    const char* data = reinterpret_cast<const char*>(bytes.data());
    for (qint64 done = 0; done < size;) {
      const qint64 n = file.write(data + done, size - done);
      if (n <= 0) {
        const QString reason =
            file.error() != QFileDevice::NoError ? file.errorString() : Text(texts::kIoShortWrite);
        file.close();
        QFile::remove(scratch);
        ThrowIo(texts::kIoWrite, path, reason);
      }
      done += n;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
      QFile::remove(scratch);
      ThrowIo(texts::kIoClose, path, file.errorString());
    }
  }
  TakePermissions(scratch, target);
  ReplaceWith(scratch, target);
}

namespace {

QString Noun(std::uint32_t count) { return Text(count == 1 ? texts::kNote : texts::kNotes); }

}  // namespace

QString GridFigureText(std::uint32_t kept, const GridChoice& best) {
  if (best.total == 0) return Text(texts::kGridFigureNone);
  return Text(texts::kGridFigure)
      .arg(kept)
      .arg(best.total)
      .arg(Noun(best.total))
      .arg(best.speed)
      .arg(best.skip)
      .arg(best.caught);
}

QString LostNotesText(std::uint32_t written, const GridChoice& best) {
  if (written >= best.total) return {};
  QString text = Text(texts::kLostNotes).arg(written).arg(best.total).arg(Noun(best.total));
  if (best.caught > written) {
    text +=
        QLatin1Char(' ') + Text(texts::kBetterGrid).arg(best.speed).arg(best.skip).arg(best.caught);
  }
  return text;
}

bool HasOneAdvance(const QFont& font) {
  // Every character a table line holds: printable ASCII.
  const QFontMetrics metrics(font);
  const int advance = metrics.horizontalAdvance(QLatin1Char(' '));
  if (advance <= 0) return false;
  for (char c = '!'; c <= '~'; ++c) {
    if (metrics.horizontalAdvance(QLatin1Char(c)) != advance) return false;
  }
  return true;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Tool) {
  AddApplicationFonts();
  BuildControls();
  FormCreate();
}

void TForm1::BuildControls() {
  setWindowTitle(Text(texts::kWindowTitle));
  // A fixed tool window with only a close button. Qt lets tool windows outlive the
  // application's last window; this one ends the program when closed.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_QuitOnClose, true);
  setFixedSize(kClientWidth, kClientHeight);
  setFont(WindowFont());

  // Created in the order of the layout; the tab order is set explicitly below.
  Memo1 = new Memo(this);
  Memo1->setGeometry(3, 295, 570, 184);
  Memo1->setFont(MemoFont());
  Memo1->setPlainText(InstructionText());

  // The group boxes' captions sit on the frame's top line, as Windows draws them;
  // the default style would draw the frame below the caption instead.
  // A style sheet gives the controls inside the application's font unless it names one.
  const QString groupStyle =
      QStringLiteral(
          "QWidget { font-family: \"%1\"; font-size: %2px; }"
          "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
          "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
          " left: 8px; padding: 0px 1px; background-color: palette(window); }")
          .arg(font().family())
          .arg(kFontPixels);

  GroupBox1 = new QGroupBox(Text(texts::kGroupSiddump), this);
  GroupBox1->setStyleSheet(groupStyle);
  GroupBox1->setGeometry(8, 8, 567, 161);
  Button1 = MakeButton(GroupBox1, texts::kSidToTxt, {8, 133, 550, 21});
  Button3 = MakeButton(GroupBox1, texts::kInputSidFile, {8, 23, 103, 21});
  Button4 = MakeButton(GroupBox1, texts::kOutputTxtFile, {8, 58, 103, 21});
  Edit1 = MakeEdit(GroupBox1, {117, 23, 441, 21});
  Edit2 = MakeEdit(GroupBox1, {117, 59, 441, 21});
  Label1 = MakeLabel(GroupBox1, 8, 89);
  SetCaption(Label1, texts::kSongPrefix, 1);
  ScrollBar1 = MakeBar(GroupBox1, {117, 90, 441, 12}, 0, 255, 0, 1);
  Label2 = MakeLabel(GroupBox1, 8, 109);
  SetCaption(Label2, texts::kSongLengthPrefix, kDefaultSongSeconds, texts::kSongLengthSuffix);
  ScrollBar2 = MakeBar(GroupBox1, {117, 110, 441, 12}, kMinSongSeconds, kMaxSongSeconds,
                       kDefaultSongSeconds, 60);

  GroupBox2 = new QGroupBox(Text(texts::kGroupConverter), this);
  GroupBox2->setStyleSheet(groupStyle);
  GroupBox2->setGeometry(8, 175, 567, 116);
  Button5 = MakeButton(GroupBox2, texts::kOutputPatternFile, {8, 23, 103, 21});
  Edit3 = MakeEdit(GroupBox2, {117, 23, 441, 21});
  Label3 = MakeLabel(GroupBox2, 8, 52);
  SetCaption(Label3, texts::kSpeedPrefix, kDefaultSpeed);
  ScrollBar3 = MakeBar(GroupBox2, {117, 53, 441, 12}, kMinSpeed, kMaxSpeed, kDefaultSpeed, 1);
  Label4 = MakeLabel(GroupBox2, 8, 70);
  SetCaption(Label4, texts::kLineSkipPrefix, 0);
  ScrollBar4 = MakeBar(GroupBox2, {117, 71, 441, 12}, 0, 255, 0, 1);
  Button2 = MakeButton(GroupBox2, texts::kToA2t, {8, 89, 241, 21});
  Button6 = MakeButton(GroupBox2, texts::kToSng, {317, 89, 241, 21});
  // The figure stands on the group's top edge, right of its caption, drawn over the frame as
  // the caption is: the one place where it fits beside every control without moving one.
  Label5 = new FigureLabel(GroupBox2);
  Label5->setToolTip(Text(texts::kGridFigureTip));
  Label5->setStyleSheet(
      QStringLiteral("QLabel { background-color: palette(window); padding: 0px 2px; }"));
  Label5->hide();

  OpenDialog1 = new FileDialog(FileDialog::Kind::Open, {Text(texts::kSidFilter)},
                               QStringLiteral("SID"), this);
  SaveDialog1 = new FileDialog(FileDialog::Kind::Save, {Text(texts::kTxtFilter)},
                               QStringLiteral("TXT"), this);
  SaveDialog2 =
      new FileDialog(FileDialog::Kind::Save, {Text(texts::kSngFilter), Text(texts::kA2tFilter)},
                     QStringLiteral("SNG"), this);

  QWidget* const order[] = {Memo1,      Button1,    Button3,    Button4, Edit1,
                            Edit2,      ScrollBar1, ScrollBar2, Button5, Edit3,
                            ScrollBar3, ScrollBar4, Button2,    Button6};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    QWidget::setTabOrder(order[i], order[i + 1]);
  }
  Memo1->setFocus();  // the first control of the tab order has the focus when shown

  const auto bindClick = [this](QPushButton* button, void (TForm1::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
  };
  bindClick(Button1, &TForm1::Button1Click);
  bindClick(Button2, &TForm1::Button2Click);
  bindClick(Button3, &TForm1::Button3Click);
  bindClick(Button4, &TForm1::Button4Click);
  bindClick(Button5, &TForm1::Button5Click);
  bindClick(Button6, &TForm1::Button6Click);

  const auto bindEdit = [this](QLineEdit* edit, void (TForm1::*handler)()) {
    connect(edit, &QLineEdit::textChanged, this,
            [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
  };
  bindEdit(Edit1, &TForm1::Edit1Change);
  bindEdit(Edit2, &TForm1::Edit2Change);
  bindEdit(Edit3, &TForm1::Edit3Change);

  const auto bindBar = [this](ScrollBar* bar, void (TForm1::*handler)(ScrollCode, int&)) {
    bar->OnScroll = [this, handler](ScrollCode code, int& position) {
      RunHandler([&] { (this->*handler)(code, position); });
    };
  };
  bindBar(ScrollBar1, &TForm1::ScrollBar1Scroll);
  bindBar(ScrollBar2, &TForm1::ScrollBar2Scroll);
  bindBar(ScrollBar3, &TForm1::ScrollBar3Scroll);
  bindBar(ScrollBar4, &TForm1::ScrollBar4Scroll);

  Memo1->OnClick = [this] { RunHandler([this] { Memo1Click(); }); };
  Label5->OnClick = [this] { RunHandler([this] { Label5Click(); }); };
}

void TForm1::showEvent(QShowEvent* event) {
  // Centred on the screen when first shown, frame included where the platform knows it.
  if (!centred_) {
    centred_ = true;
    if (const QScreen* screen = this->screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  QWidget::showEvent(event);
}

template <typename Body>
void TForm1::RunHandler(Body&& body) {
  // No exception may leave a handler: a file error is shown, and the window goes on.
  try {
    body();
  } catch (const IoError& error) {
    ShowBox(QMessageBox::Critical, QString::fromLocal8Bit(error.what()));
  } catch (const std::exception& error) {
    ShowBox(QMessageBox::Critical, QString::fromLocal8Bit(error.what()));
  }
}

void TForm1::ShowBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, Text(texts::kBoxCaption), text, QMessageBox::Ok, this);
  // Paths and the dump program's messages are shown as they are, never as markup.
  box.setTextFormat(Qt::PlainText);
  // A box as narrow as "Conversion done" leaves a window manager's title bar no room for
  // the caption beside its buttons; the box sizes itself to its grid, so the grid gets a
  // row as wide as the caption needs.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(kMinBoxWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
}

void TForm1::FormCreate() {
  StartDir = QDir::currentPath();
  ProgramDir = QCoreApplication::applicationDirPath();
  SongLength = kDefaultSongSeconds;
  SongIndex = 0;
  Speed = kDefaultSpeed;
  LineSkip = 0;
  BuildCrcTable(CrcTable);
}

void TForm1::Button3Click() {
  OpenDialog1->Execute(this);  // a cancel leaves the dialog's name, which the edit receives
  Edit1->setText(OpenDialog1->FileName());
}

void TForm1::Button4Click() {
  SaveDialog1->Execute(this);
  Edit2->setText(SaveDialog1->FileName());
}

void TForm1::Button5Click() {
  SaveDialog2->Execute(this);
  Edit3->setText(SaveDialog2->FileName());
}

void TForm1::Edit1Change() { OpenDialog1->SetFileName(Edit1->text()); }
void TForm1::Edit2Change() { SaveDialog1->SetFileName(Edit2->text()); }
void TForm1::Edit3Change() { SaveDialog2->SetFileName(Edit3->text()); }

void TForm1::ScrollBar1Scroll(ScrollCode, int& ScrollPos) {
  SetCaption(Label1, texts::kSongPrefix, ScrollPos + 1);
  SongIndex = static_cast<std::uint8_t>(ScrollPos);
}

void TForm1::ScrollBar2Scroll(ScrollCode, int& ScrollPos) {
  SetCaption(Label2, texts::kSongLengthPrefix, ScrollPos, texts::kSongLengthSuffix);
  SongLength = static_cast<std::uint16_t>(ScrollPos);
}

void TForm1::ScrollBar3Scroll(ScrollCode, int& ScrollPos) {
  SetCaption(Label3, texts::kSpeedPrefix, ScrollPos);
  Speed = static_cast<std::uint8_t>(ScrollPos);
  if (DumpTable.DumpLineCount != 0) {
    ShowFirstRowHighlight();
    ShowGridFigure();
  }
}

void TForm1::ScrollBar4Scroll(ScrollCode, int& ScrollPos) {
  SetCaption(Label4, texts::kLineSkipPrefix, ScrollPos);
  LineSkip = static_cast<std::uint8_t>(ScrollPos);
  if (DumpTable.DumpLineCount != 0) {
    ShowFirstRowHighlight();
    ShowGridFigure();
  }
}

void TForm1::Button1Click() {
  const QString sidPath = Edit1->text();
  const QString txtPath = Edit2->text();
  if (sidPath.isEmpty()) {
    ShowBox(QMessageBox::Information, Text(texts::kSelectSidFile));
    return;
  }
  if (txtPath.isEmpty()) {
    ShowBox(QMessageBox::Information, Text(texts::kSelectTxtFile));
    return;
  }
  // A folder counts as no file.
  const QFileInfo sid(sidPath);
  if (!sid.exists() || sid.isDir()) {
    ShowBox(QMessageBox::Critical, Text(texts::kSidFileNotFound));
    return;
  }
  // The table would replace the tune it was made from.
  if (SameFile(txtPath, sidPath)) {
    ShowBox(QMessageBox::Critical, Text(texts::kTxtFileIsSidFile));
    return;
  }
  const DumpStart start = StartDumpTool(sidPath, txtPath);  // a TXT file error ends it here
  if (start.run == nullptr) {
    ShowBox(QMessageBox::Critical, Text(texts::kCannotStartProgram) + QStringLiteral(" \"") +
                                       QDir::toNativeSeparators(start.program) +
                                       QStringLiteral("\": ") + start.reason);
    return;
  }
  ShowBox(QMessageBox::NoIcon, Text(texts::kPressOkWhenDone));
  const bool complete = FinishDumpRun(*start.run, txtPath);
  start.run->Release();
  if (!complete) {
    // The TXT file, the store and the view stay as they were.
    QFile::remove(start.scratch);
    return;
  }
  ReplaceTxtFile(start);
  LoadDumpTable(txtPath);
}

bool TForm1::FinishDumpRun(DumpRun& run, const QString& txtPath) {
  // Only a dump program that has ended tells whether its table is complete. Ours needs well
  // under a second; the window waits for it with the busy cursor and takes no input meanwhile.
  if (!run.HasEnded()) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ended = run.WaitForEnd(DumpTimeLimitMs);
    QGuiApplication::restoreOverrideCursor();
    if (!ended) {
      run.Stop();
      ShowBox(QMessageBox::Critical, Text(texts::kDumpTimedOut).arg(DumpTimeLimitMs / 1000.0));
      return false;
    }
  }
  QString message = run.ErrorOutput();
  if (run.Failed()) {
    if (message.isEmpty()) {
      message = run.Crashed() ? Text(texts::kDumpCrashed)
                              : Text(texts::kDumpFailedStatus) + QString::number(run.ExitCode());
    }
    // The program's standard output is the scratch file beside the TXT file: a write that
    // failed there (a full disk) is said of the TXT file, with the system's reason.
    QStringList lines = message.split(QLatin1Char('\n'));
    const QString failed = Text(texts::kDumpOutputFailed);
    if (lines.last().startsWith(failed)) {
      const QString rest = lines.last().mid(failed.size());
      const QString reason =
          rest.startsWith(QStringLiteral(": ")) ? rest.mid(2) : Text(texts::kIoShortWrite);
      lines.last() = QString::fromLocal8Bit(
          IoError(texts::kIoWrite, txtPath.toStdString(), reason.toStdString()).what());
      message = lines.join(QLatin1Char('\n'));
    }
    ShowBox(QMessageBox::Critical, message);
    return false;
  }
  if (!message.isEmpty()) ShowBox(QMessageBox::Information, message);  // warnings
  return true;
}

void TForm1::LoadDumpTable(const QString& path) {
  Memo1->clear();
  try {
    tovarel::LoadDumpTable(FileSystemPath(path), DumpTable);
  } catch (const IoError& error) {
    // Unless the file could not be opened, the store now holds (part of) its table, and the
    // figure tells what a conversion of it would keep.
    if (!std::string_view(error.what()).starts_with(texts::kIoOpen)) {
      DumpTablePath = path;
      CountDumpNotes();
      ShowGridFigure();
    }
    throw;
  }
  DumpTablePath = path;
  CountDumpNotes();
  ShowGridFigure();
  // One character per byte, as the table was written.
  const std::string text = MemoTableText(DumpTable);
  Memo1->setPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  ShowFirstRowHighlight();
}

void TForm1::ShowFirstRowHighlight() {
  Memo1->setFocus();
  const QTextDocument* document = Memo1->document();
  std::vector<std::size_t> lengths;
  lengths.reserve(static_cast<std::size_t>(document->blockCount()));
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    lengths.push_back(static_cast<std::size_t>(block.length() - 1));  // without its break
  }
  const ViewSelection selection = FirstRowSelection(lengths, LineSkip, Speed);
  QTextCursor cursor(Memo1->document());
  cursor.setPosition(static_cast<int>(selection.start));
  cursor.setPosition(static_cast<int>(selection.end), QTextCursor::KeepAnchor);
  Memo1->setTextCursor(cursor);  // scrolls the caret, the selection's end, into view
  Memo1->ensureCursorVisible();
}

void TForm1::Memo1Click() { ShowFirstRowHighlight(); }

void TForm1::Label5Click() {
  if (DumpTable.DumpLineCount == 0 || !DumpNotes || BestGrid.total == 0) return;
  // As if the user had dragged each thumb there: the bars' handlers set the settings, the
  // captions, the highlight and this figure.
  ScrollBar3->ScrollTo(BestGrid.speed);
  ScrollBar4->ScrollTo(BestGrid.skip);
}

void CountDumpNotes() {
  DumpNotes.emplace(DumpTable);
  BestGrid = ChooseGrid(*DumpNotes, std::nullopt, std::nullopt);
}

void TForm1::ShowGridFigure() {
  if (DumpTable.DumpLineCount == 0 || !DumpNotes) {
    Label5->hide();
    return;
  }
  Label5->setText(GridFigureText(DumpNotes->Caught(Speed, LineSkip), BestGrid));
  Label5->adjustSize();
  // Right-aligned with the group's frame, on its top edge.
  Label5->move(GroupBox2->width() - kFigureRightMargin - Label5->width(), 0);
  Label5->show();
}

bool TForm1::RefuseConversion(const QString& path) {
  if (const auto message = CheckConversionInputs(FileSystemPath(path), DumpTable.DumpLineCount)) {
    ShowBox(QMessageBox::Information, Text(*message));
    return true;
  }
  // Writing the pattern file would destroy the tune, or the table it is made from.
  if (SameFile(path, Edit1->text())) {
    ShowBox(QMessageBox::Critical, Text(texts::kPatternFileIsSidFile));
    return true;
  }
  if (SameFile(path, DumpTablePath)) {
    ShowBox(QMessageBox::Critical, Text(texts::kPatternFileIsTxtFile));
    return true;
  }
  return false;
}

template <typename Writer>
void TForm1::Convert(Writer&& write, OutputFormat format) {
  const QString path = Edit3->text();
  if (RefuseConversion(path)) return;
  // The whole file is made in memory, then replaces the old one only when written whole.
  MemoryStream bytes;
  write(bytes);
  WriteFileWhole(path, bytes.bytes());
  QString text = Text(texts::kConversionDone);
  if (DumpNotes) {
    const ConversionFigures figures = CountFigures(DumpTable, {Speed, LineSkip}, format);
    const QString lost = LostNotesText(figures.all.written, BestGrid);
    if (!lost.isEmpty()) text += QStringLiteral("\n\n") + lost;
  }
  ShowBox(QMessageBox::NoIcon, text);
}

void TForm1::Button2Click() {
  Convert(
      [](ByteStream& out) {
        a2t::WriteA2tModule(out, DumpTable, {Speed, LineSkip}, CrcTable);
      },
      OutputFormat::kA2t);
}

void TForm1::Button6Click() {
  Convert(
      [](ByteStream& out) {
        sng::WriteSngSong(out, DumpTable, {Speed, LineSkip});
      },
      OutputFormat::kSng);
}

}  // namespace tovarel::window
