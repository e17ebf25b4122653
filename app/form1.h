// SPDX-License-Identifier: MIT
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
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/figure_label.h"
#include "app/scroll_bar.h"
#include "common/file_replace.h"
#include "common/sid_chips.h"
#include "convert/crc32.h"
#include "convert/figures.h"
#include "convert/job.h"
#include "convert/note_table.h"
#include "table/line_store.h"

class QCheckBox;
class QFont;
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
extern std::uint16_t SongLength;  // seconds the dump program plays, kMin..kMaxSongSeconds
extern std::uint8_t Speed;        // table lines per pattern row, kMinSpeed..kMaxSpeed
extern std::uint8_t LineSkip;     // table lines skipped before the first row, 0..255
// The current folder when the window was created.
extern QString StartDir;
// The folder of the window's own executable, set when the window is created. The dump program
// is looked for here first, then in StartDir: a program of that name planted in the folder the
// window was started from (a downloads folder) never runs in place of our own.
extern QString ProgramDir;
extern DumpStore DumpTable;
// The tables of a tune's further SID chips (chip 2, chip 3), loaded beside DumpTable by the
// dump of a tune of several chips; DumpChips says how many of the three tables the loaded
// tune has (1: DumpTable alone).
extern DumpStore ChipDumpTables[kMaxSidChips - 1];
extern int DumpChips;
// The playable option (CheckBox1) for the program's run: ADT2 modules with instruments,
// key-offs, effects and drums, and dumps with every gate-on.
extern bool Playable;
// The SID field's text as the window last saw it, so that a new tune can tell whether the TXT
// field still holds the name made from the previous one.
extern QString ShownSidPath;
// The TXT file that DumpTable was loaded from; empty before the first load.
extern QString DumpTablePath;
extern CrcTableType CrcTable;
// The note events of the loaded table and the grid that keeps the most of them at the largest
// speed (the chooser of tovarel-convert); made by every load.
extern std::optional<NoteTable> DumpNotes;
extern GridChoice BestGrid;
// How long the window waits, after the user's OK, for a dump program that is still running
// (kDumpTimeLimitMs, the same for tovarel-convert; tests shorten it).
extern int DumpTimeLimitMs;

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
  // How many of the table's notes the current grid writes, on GroupBox2's top edge; a click
  // moves the speed and line-skip bars to the grid it names.
  FigureLabel* Label5;
  // The tune's songs and start song, on GroupBox1's top edge while the SID field names a
  // tune; a click moves the song bar to the start song.
  FigureLabel* Label6;
  // The playable option, between the two conversion buttons.
  QCheckBox* CheckBox1;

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
  void Label5Click();
  void Label6Click();
  void CheckBox1Click();

  // Loads the TXT file into the store and shows its first 200 lines with the highlight.
  // Throws IoError; the memo is left empty then.
  void LoadDumpTable(const QString& path);
  // Gives Memo1 the focus and selects the lines of the first pattern row.
  void ShowFirstRowHighlight();
  // Says in Label5 what the current Speed and LineSkip keep of the loaded table's notes.
  void ShowGridFigure();
  // Says in Label6 how many songs the tune in the SID field has and which one it starts with;
  // hides it when the field names no tune.
  void ShowTuneFigure();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  template <typename Body>
  void RunHandler(Body&& body);
  void ShowBox(QMessageBox::Icon icon, const QString& text);
  // After the user's OK: waits for the dump program (bounded), shows its failure or warnings,
  // and says whether its table may replace the TXT file `txtPath`.
  bool FinishDumpRun(DumpRun& run, const QString& txtPath);
  // Converts the loaded tables, writes the file and reports it, with the notes lost where the
  // grid lost some and what the file cannot hold.
  void Convert(OutputFormat format);
  // The checks both converters make before they write; true when one refused (box shown).
  bool RefuseConversion(const QString& path);

  bool centred_ = false;
};

// The one window, created by the program entry.
extern TForm1* Form1;

// The loaded tables, chip 1 first: DumpTable, then the further chips' tables of the tune.
ChipTables LoadedTables();
// Counts the loaded tables' notes and chooses the grid that keeps the most of them.
void CountDumpNotes();

// CheckBox1's place in GroupBox2: in the gap between the two conversion buttons (ending at
// 249 and starting at 317), on their row.
inline constexpr QRect kPlayableBox{255, 91, 60, 17};

// Label5's right end stands this far inside GroupBox2's right edge, where the frame ends.
inline constexpr int kFigureRightMargin = 8;

// Adds the Tahoma font file where it is installed; quietly nothing otherwise.
void AddApplicationFonts();

// Where the dump program is: beside the window's own executable (ProgramDir) where a file of
// that name is there, else in StartDir.
QString DumpProgramPath();

// What StartDumpTool did: the program it started or tried to start, and the run, or the
// system's reason why the program could not be started; the scratch file beside the TXT file
// that receives the table and replaces the TXT file once the table is complete.
struct DumpStart {
  QString program;
  DumpRun* run = nullptr;
  QString reason;
  std::unique_ptr<ScratchFile> scratch;
};

// Checks that the TXT file may be replaced, creates a scratch file beside it and starts the
// dump program on the SID file with SongIndex and SongLength (and every gate-on where Playable
// is set), its standard output into the scratch file; `chip` 1 to 3 asks for that SID chip's
// table, 0 leaves the choice to the dump program. The TXT file itself is not touched. Throws
// IoError when the TXT file could not be written or no file can be created beside it:
// nothing is started then.
DumpStart StartDumpTool(const QString& sidPath, const QString& txtPath, int chip = 0);
// Puts the scratch file of a finished dump in the place of its TXT file (keeping the old
// file's permissions). Throws IoError; the TXT file is then as it was.
void ReplaceTxtFile(DumpStart& start);
// The TXT file of chip `chip` (2 or 3) of a tune whose chip 1 goes to `txtPath`:
// "tune-chip2.txt" beside "tune.txt".
QString ChipTxtPath(const QString& txtPath, int chip);

// Writes `bytes` as the whole file at `path`: into a new file beside it, which replaces the
// old one only when complete, so a failure (a full disk) leaves the old file as it was. A
// link is followed: its target is replaced. A pipe or a device is written into, never
// replaced, and opened without waiting: a pipe that no program reads is refused with the
// system's reason. Throws IoError.
void WriteFileWhole(const QString& path, const std::vector<std::uint8_t>& bytes);

// What the window would ask of a conversion into `format` with the current settings.
ConversionRequest WindowRequest(OutputFormat format);

// The figure shown in Label5: "2 of 1347 notes written - speed 2, skip 0 keeps 1335".
QString GridFigureText(std::uint32_t kept, const GridChoice& best);
// The second paragraph of the box after a conversion that lost notes; empty when none were.
QString LostNotesText(std::uint32_t written, const GridChoice& best);

// True when every character a dump table uses has one advance in `font`, so that the
// table's columns stand under each other.
bool HasOneAdvance(const QFont& font);

}  // namespace tovarel::window
