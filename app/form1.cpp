// SPDX-License-Identifier: MIT
#include "app/form1.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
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
#include <QThread>
#include <algorithm>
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
#include "common/file_replace.h"
#include "common/io_error.h"
#include "common/tune_header.h"
#include "convert/a2t_writer.h"
#include "convert/conversion.h"
#include "convert/job.h"
#include "convert/sng_writer.h"
#include "convert/texts.h"
#include "dump/dump_program.h"
#include "table/memo_view.h"

namespace tovarel::window {

std::uint8_t SongIndex = 0;
std::uint16_t SongLength = kDefaultSongSeconds;
std::uint8_t Speed = kDefaultSpeed;
std::uint8_t LineSkip = 0;
QString StartDir;
QString ProgramDir;
DumpStore DumpTable;
DumpStore ChipDumpTables[kMaxSidChips - 1];
int DumpChips = 1;
bool Playable = false;
QString ShownSidPath;
QString DumpTablePath;
CrcTableType CrcTable{};
std::optional<NoteTable> DumpNotes;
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

// The first bytes of the file at `path`, as many as a tune's header holds; empty when it
// cannot be read.
std::string ReadTuneHeader(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray head = file.read(0x7C);
  return std::string(head.constData(), static_cast<std::size_t>(head.size()));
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

}  // namespace

DumpStart StartDumpTool(const QString& sidPath, const QString& txtPath, int chip) {
  DumpStart start;
  const std::string txt = FileSystemPath(txtPath);
  // The TXT file is replaced only by a complete table, but one that could not be written or
  // read later is refused now, before the dump program runs. A pipe or a device is never
  // opened or replaced.
  CheckOutput(txt);
  if (IsSpecialFile(ReplacedPath(txt))) {
    ThrowIo(texts::kIoCreate, txtPath, Text(texts::kTxtNotRegular));
  }
  start.scratch = std::make_unique<ScratchFile>(txt);
  start.program = DumpProgramPath();
  // Started directly, never through a shell: the SID path is one argument, whatever it holds.
  std::vector<std::string> options;
  if (Playable) options.push_back("-g");
  if (chip > 0) options.push_back("-k" + std::to_string(chip));
  QStringList arguments;
  for (const std::string& a :
       DumpArguments(SongIndex, SongLength, sidPath.toStdString(), options)) {
    arguments << QString::fromStdString(a);
  }
  start.run = DumpRun::Start(start.program, arguments,
                             QFile::decodeName(QByteArray::fromStdString(start.scratch->path())),
                             &start.reason);
  if (start.run == nullptr) start.scratch.reset();
  return start;
}

void ReplaceTxtFile(DumpStart& start) { start.scratch->Commit(); }

QString ChipTxtPath(const QString& txtPath, int chip) {
  const QFileInfo info(txtPath);
  const QString suffix = info.suffix();
  const QString name = info.completeBaseName() + Text(texts::kChipFileSuffix).arg(chip) +
                       (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
  return info.path() == QStringLiteral(".") && !txtPath.startsWith(QStringLiteral("./"))
             ? name
             : QDir(info.path()).filePath(name);
}

void WriteFileWhole(const QString& path, const std::vector<std::uint8_t>& bytes) {
  ReplaceFile(FileSystemPath(path), bytes, PipeOpen::kNoWait);
}

ConversionRequest WindowRequest(OutputFormat format) {
  ConversionRequest request;
  request.format = format;
  request.speed = Speed;
  request.skip = LineSkip;
  // An SNG song has no instruments or effects: it is written as ever.
  if (Playable && format == OutputFormat::kA2t) request.SetPlayable();
  request.threads = static_cast<unsigned>(std::max(QThread::idealThreadCount(), 1));
  return request;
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
  // The tune's songs, on GroupBox1's top edge as the grid figure is on GroupBox2's: beside
  // the song bar's group without moving a control.
  Label6 = new FigureLabel(GroupBox1);
  Label6->setToolTip(Text(texts::kTuneFigureTip));
  Label6->setStyleSheet(Label5->styleSheet());
  Label6->hide();
  // Between the two conversion buttons, where the group has room for it.
  CheckBox1 = new QCheckBox(Text(texts::kPlayable), GroupBox2);
  CheckBox1->setToolTip(Text(texts::kPlayableTip));
  CheckBox1->setGeometry(kPlayableBox);
  CheckBox1->setChecked(Playable);

  OpenDialog1 = new FileDialog(FileDialog::Kind::Open, {Text(texts::kSidFilter)},
                               QStringLiteral("SID"), this);
  SaveDialog1 = new FileDialog(FileDialog::Kind::Save, {Text(texts::kTxtFilter)},
                               QStringLiteral("TXT"), this);
  SaveDialog2 =
      new FileDialog(FileDialog::Kind::Save, {Text(texts::kSngFilter), Text(texts::kA2tFilter)},
                     QStringLiteral("SNG"), this);

  QWidget* const order[] = {Memo1,      Button1,    Button3,    Button4, Edit1,
                            Edit2,      ScrollBar1, ScrollBar2, Button5, Edit3,
                            ScrollBar3, ScrollBar4, Button2,    Button6, CheckBox1};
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
  connect(CheckBox1, &QCheckBox::toggled, this,
          [this] { RunHandler([this] { CheckBox1Click(); }); });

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
  Label6->OnClick = [this] { RunHandler([this] { Label6Click(); }); };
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

void TForm1::Edit1Change() {
  OpenDialog1->SetFileName(Edit1->text());
  // A TXT name made from the previous tune's follows the new tune, in the TXT's folder; a
  // name of the user's own stays.
  const QString previous = QFileInfo(ShownSidPath).completeBaseName();
  const QString next = QFileInfo(Edit1->text()).completeBaseName();
  const QFileInfo txt(Edit2->text());
  if (!Edit2->text().isEmpty() && !previous.isEmpty() && !next.isEmpty() &&
      txt.completeBaseName() == previous && next != previous) {
    const QString name = next + (txt.suffix().isEmpty() ? QString() : "." + txt.suffix());
    const QString folderPart = Edit2->text();
    const qsizetype slash = std::max(folderPart.lastIndexOf(QLatin1Char('/')),
                                     folderPart.lastIndexOf(QDir::separator()));
    Edit2->setText(folderPart.left(slash + 1) + name);
  }
  ShownSidPath = Edit1->text();
  ShowTuneFigure();
}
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
  // A song the tune does not have would play whatever its player makes of the number.
  const std::optional<TuneFacts> tune = ReadTuneFacts(ReadTuneHeader(sidPath));
  if (tune && SongIndex + 1 > tune->songCount) {
    ShowBox(QMessageBox::Information,
            Text(texts::kSongBeyondTune)
                .arg(SongIndex + 1)
                .arg(tune->songCount)
                .arg(Text(tune->songCount == 1 ? texts::kSong : texts::kSongs)));
    return;
  }
  // Each chip of a tune of several is asked for by number, its table into a file of its own;
  // a tune of one chip is dumped as always.
  const int chips = tune ? tune->chips : 1;
  std::vector<QString> txtPaths = {txtPath};
  for (int chip = 2; chip <= chips; ++chip) txtPaths.push_back(ChipTxtPath(txtPath, chip));
  std::vector<DumpStart> starts;
  const auto release = [&] {
    for (DumpStart& s : starts) {
      if (s.run != nullptr) s.run->Release();
    }
  };
  try {
    for (int chip = 1; chip <= chips; ++chip) {
      starts.push_back(StartDumpTool(sidPath, txtPaths[static_cast<std::size_t>(chip - 1)],
                                     chips > 1 ? chip : 0));
      if (starts.back().run == nullptr) {
        const DumpStart& failed = starts.back();
        ShowBox(QMessageBox::Critical, Text(texts::kCannotStartProgram) + QStringLiteral(" \"") +
                                           QDir::toNativeSeparators(failed.program) +
                                           QStringLiteral("\": ") + failed.reason);
        for (DumpStart& s : starts) {
          if (s.run != nullptr) s.run->Stop();
        }
        release();
        return;
      }
    }
  } catch (...) {
    for (DumpStart& s : starts) s.run->Stop();
    release();
    throw;  // a TXT file error ends it here
  }
  ShowBox(QMessageBox::NoIcon, Text(texts::kPressOkWhenDone));
  bool complete = true;
  for (std::size_t i = 0; i < starts.size() && complete; ++i) {
    complete = FinishDumpRun(*starts[i].run, txtPaths[i]);
  }
  if (!complete) {
    for (DumpStart& s : starts) s.run->Stop();
  }
  release();
  // Unless every table is complete, the TXT files, the store and the view stay as they were.
  if (!complete) return;
  for (DumpStart& s : starts) ReplaceTxtFile(s);
  DumpChips = 1;
  for (int chip = 2; chip <= chips; ++chip) {
    tovarel::LoadDumpTable(FileSystemPath(txtPaths[static_cast<std::size_t>(chip - 1)]),
                           ChipDumpTables[chip - 2]);
  }
  DumpChips = chips;
  LoadDumpTable(txtPath);
  if (chips > 1) {
    QString text = Text(texts::kChipTablesWritten).arg(chips);
    for (const QString& path : txtPaths) text += QLatin1Char('\n') + QDir::toNativeSeparators(path);
    ShowBox(QMessageBox::Information, text);
  }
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
    if (error.operation() != texts::kIoOpen) {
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

ChipTables LoadedTables() {
  static const DumpStore* const tables[kMaxSidChips] = {&DumpTable, &ChipDumpTables[0],
                                                        &ChipDumpTables[1]};
  return ChipTables(tables, static_cast<std::size_t>(DumpChips));
}

void CountDumpNotes() {
  DumpNotes.emplace(LoadedTables());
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

void TForm1::Convert(OutputFormat format) {
  const QString path = Edit3->text();
  if (RefuseConversion(path)) return;
  // The whole file is made in memory, then replaces the old one only when written whole.
  const Conversion c = RunConversion(LoadedTables(), WindowRequest(format));
  WriteFileWhole(path, c.files[0]);
  QString text = Text(texts::kConversionDone);
  if (DumpNotes) {
    // With effects, a gate-on between two row starts is written at its row's start.
    const std::uint32_t written =
        c.figures.all.written + (c.effects.options.effects ? c.effects.caughtNotes : 0);
    const QString lost = LostNotesText(written, BestGrid);
    if (!lost.isEmpty()) text += QStringLiteral("\n\n") + lost;
  }
  const ConversionWarnings& w = c.warnings;
  if (w.notesBeyondHeader > 0) {
    text += QStringLiteral("\n\n") + Text(texts::kBeyondHeader)
                                         .arg(w.notesBeyondHeader)
                                         .arg(Noun(w.notesBeyondHeader))
                                         .arg(w.patternsBeyondHeader);
  }
  if (w.notesWithoutChannel > 0) {
    text += QStringLiteral("\n\n") +
            Text(texts::kNoChannel).arg(w.notesWithoutChannel).arg(Noun(w.notesWithoutChannel));
  }
  ShowBox(QMessageBox::NoIcon, text);
}

void TForm1::Button2Click() { Convert(OutputFormat::kA2t); }

void TForm1::Button6Click() { Convert(OutputFormat::kSng); }

void TForm1::CheckBox1Click() { Playable = CheckBox1->isChecked(); }

void TForm1::ShowTuneFigure() {
  const std::optional<TuneFacts> tune =
      Edit1->text().isEmpty() ? std::nullopt : ReadTuneFacts(ReadTuneHeader(Edit1->text()));
  if (!tune) {
    Label6->hide();
    return;
  }
  Label6->setText(Text(texts::kTuneFigure)
                      .arg(tune->songCount)
                      .arg(Text(tune->songCount == 1 ? texts::kSong : texts::kSongs))
                      .arg(tune->startSong));
  Label6->setProperty("startSong", tune->startSong);
  Label6->adjustSize();
  Label6->move(GroupBox1->width() - kFigureRightMargin - Label6->width(), 0);
  Label6->show();
}

void TForm1::Label6Click() {
  if (Label6->isHidden()) return;
  // As if the user had dragged the song bar's thumb there.
  ScrollBar1->ScrollTo(Label6->property("startSong").toInt() - 1);
}

}  // namespace tovarel::window
