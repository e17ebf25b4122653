// The main window and the state of its module.
//
//   QApplication app(argc, argv);
//   tovarel::window::TForm1 form;   // builds every control, then FormCreate
//   form.show();
//   return app.exec();              // closing the window ends the program
//
// The window owns nothing of the system's state: the conversion settings, StartDir, the dump
// line store and the CRC table live in this module for the program's whole run.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "app/scroll_bar.h"
#include "convert/crc32.h"
#include "dump/dump_store.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tovarel::window {

class DumpRun;
class FileDialog;
class Memo;

// The conversion settings, set by FormCreate and afterwards only by the scroll bars.
extern std::uint8_t SongIndex;    // sub-tune handed to the dump program, 0..255, shown + 1
extern std::uint16_t SongLength;  // seconds the dump program plays, 1..900
extern std::uint8_t Speed;        // table lines per pattern row, 1..15
extern std::uint8_t LineSkip;     // table lines skipped before the first row, 0..255
// The current folder when the window was created; the dump program is looked for there
// first.
extern QString StartDir;
extern DumpStore DumpTable;
// The TXT file that DumpTable was loaded from; empty before the first load.
extern QString DumpTablePath;
extern CrcTableType CrcTable;

// Control metrics: the window's client size, its font and the memo's.
inline constexpr int kClientWidth = 581;
inline constexpr int kClientHeight = 487;
inline constexpr int kFontPixels = 11;     // Tahoma 8 pt at 96 dpi
inline constexpr int kMemoFontPixels = 9;  // Lucida Console
inline constexpr const char* kTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";
// Message boxes are at least this wide, so that a window manager's title bar shows the
// caption "Tovarel" in full beside its buttons.
inline constexpr int kMinBoxWidth = 200;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  QLineEdit* Edit1;
  FileDialog* OpenDialog1;
  FileDialog* SaveDialog1;
  QLineEdit* Edit2;
  QPushButton* Button1;
  QPushButton* Button3;
  QPushButton* Button4;
  Memo* Memo1;
  ScrollBar* ScrollBar3;
  QLineEdit* Edit3;
  QPushButton* Button5;
  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLabel* Label2;
  ScrollBar* ScrollBar1;
  ScrollBar* ScrollBar2;
  QGroupBox* GroupBox2;
  FileDialog* SaveDialog2;
  QLabel* Label3;
  ScrollBar* ScrollBar4;
  QLabel* Label4;
  QPushButton* Button2;
  QPushButton* Button6;

  // Event handlers. Each runs inside RunHandler, so no exception leaves it.
  void Button3Click();
  void Button4Click();
  void Button1Click();
  void Edit1Change();
  void Edit2Change();
  void Edit3Change();
  void FormCreate();
  void ScrollBar2Scroll(ScrollCode code, int& ScrollPos);
  void ScrollBar1Scroll(ScrollCode code, int& ScrollPos);
  void ScrollBar3Scroll(ScrollCode code, int& ScrollPos);
  void ScrollBar4Scroll(ScrollCode code, int& ScrollPos);
  void Button5Click();
  void Button2Click();
  void Button6Click();
  void Memo1Click();

  // Loads the TXT file into the store and shows its first 200 lines with the highlight.
  // Throws IoError; the memo is left empty then.
  void LoadDumpTable(const QString& path);
  // Gives Memo1 the focus and selects the lines of the first pattern row.
  void ShowFirstRowHighlight();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  template <typename Body>
  void RunHandler(Body&& body);
  void ShowBox(QMessageBox::Icon icon, const QString& text);
  // After the user's OK: the dump program's failure or warning, where it has ended.
  void ReportDumpRun(DumpRun& run);
  // The checks both converters make before they write; true when one refused (box shown).
  bool RefuseConversion(const QString& path);

  bool centred_ = false;
};

// The one window, created by the program entry.
extern TForm1* Form1;

// Adds the Tahoma font file where it is installed; quietly nothing otherwise.
void AddApplicationFonts();

// Where the dump program is: in StartDir where a file of that name is there, else beside
// the window's own executable (an installed window started from another folder).
QString DumpProgramPath();

// What StartDumpTool did: the program it started or tried to start, and the run, or the
// system's reason why the program could not be started.
struct DumpStart {
  QString program;
  DumpRun* run = nullptr;
  QString reason;
};

// Creates or empties the TXT file, then starts the dump program on the SID file with
// SongIndex and SongLength, its standard output into the TXT file. Not waited for.
// Throws IoError when the TXT file cannot be created or emptied: nothing is started then.
DumpStart StartDumpTool(const QString& sidPath, const QString& txtPath);

}  // namespace tovarel::window
