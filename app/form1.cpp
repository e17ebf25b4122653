#include "app/form1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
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
std::uint16_t SongLength = 60;
std::uint8_t Speed = 6;
std::uint8_t LineSkip = 0;
QString StartDir;
DumpStore DumpTable;
QString DumpTablePath;
CrcTableType CrcTable{};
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

// Lucida Console where installed; otherwise a fixed-pitch face, never a proportional one, so
// the columns of the table stand under each other.
QFont MemoFont() {
  QFont font(QStringLiteral("Lucida Console"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(kMemoFontPixels);
  if (!QFontInfo(font).fixedPitch()) {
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
  const QString inStartDir = QDir(StartDir).filePath(name);
  if (QFileInfo(inStartDir).isFile()) return inStartDir;
  return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

DumpStart StartDumpTool(const QString& sidPath, const QString& txtPath) {
  // Created or emptied here, for reading too: a file that the load could not read later
  // is refused now, before the dump program runs and before the view is emptied.
  {
    QFile txt(txtPath);
    if (!txt.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
      throw IoError(texts::kIoCreate, txtPath.toStdString(), txt.errorString().toStdString());
    }
  }  // closed: from now on only the dump program writes it
  DumpStart start;
  start.program = DumpProgramPath();
  // Started directly, never through a shell: the SID path is one argument, whatever it holds.
  QStringList arguments;
  for (const std::string& a : DumpArguments(SongIndex, SongLength, sidPath.toStdString())) {
    arguments << QString::fromStdString(a);
  }
  start.run = DumpRun::Start(start.program, arguments, txtPath, &start.reason);
  return start;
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
  SetCaption(Label2, texts::kSongLengthPrefix, 60, texts::kSongLengthSuffix);
  ScrollBar2 = MakeBar(GroupBox1, {117, 110, 441, 12}, 1, 900, 60, 60);

  GroupBox2 = new QGroupBox(Text(texts::kGroupConverter), this);
  GroupBox2->setStyleSheet(groupStyle);
  GroupBox2->setGeometry(8, 175, 567, 116);
  Button5 = MakeButton(GroupBox2, texts::kOutputPatternFile, {8, 23, 103, 21});
  Edit3 = MakeEdit(GroupBox2, {117, 23, 441, 21});
  Label3 = MakeLabel(GroupBox2, 8, 52);
  SetCaption(Label3, texts::kSpeedPrefix, 6);
  ScrollBar3 = MakeBar(GroupBox2, {117, 53, 441, 12}, 1, 15, 6, 1);
  Label4 = MakeLabel(GroupBox2, 8, 70);
  SetCaption(Label4, texts::kLineSkipPrefix, 0);
  ScrollBar4 = MakeBar(GroupBox2, {117, 71, 441, 12}, 0, 255, 0, 1);
  Button2 = MakeButton(GroupBox2, texts::kToA2t, {8, 89, 241, 21});
  Button6 = MakeButton(GroupBox2, texts::kToSng, {317, 89, 241, 21});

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
  SongLength = 60;
  SongIndex = 0;
  Speed = 6;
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
  if (DumpTable.DumpLineCount != 0) ShowFirstRowHighlight();
}

void TForm1::ScrollBar4Scroll(ScrollCode, int& ScrollPos) {
  SetCaption(Label4, texts::kLineSkipPrefix, ScrollPos);
  LineSkip = static_cast<std::uint8_t>(ScrollPos);
  if (DumpTable.DumpLineCount != 0) ShowFirstRowHighlight();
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
  // Emptying the TXT file first would destroy the tune before the dump program reads it.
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
  // The user's OK, however the box is closed, is the only sign that the table is complete.
  ShowBox(QMessageBox::NoIcon, Text(texts::kPressOkWhenDone));
  ReportDumpRun(*start.run);
  start.run->Release();
  LoadDumpTable(Edit2->text());
}

void TForm1::ReportDumpRun(DumpRun& run) {
  // A program still running is not waited for: the load reads what it has written so far.
  if (!run.HasEnded()) return;
  QString message = run.ErrorOutput();
  if (run.Failed()) {
    if (message.isEmpty()) {
      message = run.Crashed() ? Text(texts::kDumpCrashed)
                              : Text(texts::kDumpFailedStatus) + QString::number(run.ExitCode());
    }
    ShowBox(QMessageBox::Critical, message);
  } else if (!message.isEmpty()) {
    ShowBox(QMessageBox::Information, message);  // warnings; the table is complete
  }
}

void TForm1::LoadDumpTable(const QString& path) {
  Memo1->clear();
  try {
    tovarel::LoadDumpTable(FileSystemPath(path), DumpTable);
  } catch (const IoError& error) {
    // Unless the file could not be opened, the store now holds (part of) its table.
    if (!std::string_view(error.what()).starts_with(texts::kIoOpen)) DumpTablePath = path;
    throw;
  }
  DumpTablePath = path;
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

void TForm1::Button2Click() {
  const QString path = Edit3->text();
  if (RefuseConversion(path)) return;
  a2t::WriteA2tFile(FileSystemPath(path), DumpTable, {Speed, LineSkip}, CrcTable);
  ShowBox(QMessageBox::NoIcon, Text(texts::kConversionDone));
}

void TForm1::Button6Click() {
  const QString path = Edit3->text();
  if (RefuseConversion(path)) return;
  sng::WriteSngFile(FileSystemPath(path), DumpTable, {Speed, LineSkip});
  ShowBox(QMessageBox::NoIcon, Text(texts::kConversionDone));
}

}  // namespace tovarel::window
