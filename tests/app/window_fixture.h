// SPDX-License-Identifier: MIT
// What the window tests share: a dump table to load, a shown window started from a scratch
// folder (its StartDir), and small ways to reach the widgets.
#pragma once

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <memory>
#include <string>

#include "app/form1.h"
#include "app/memo.h"

namespace testing_window {

// A dump table line of 109 characters: the frame number, then for each voice v the note at
// positions 17..19 + 28v and the control register at 25..26 + 28v (gate on every fourth
// frame).
inline std::string TableLine(int frame) {
  std::string line(109, ' ');
  line[0] = '|';
  const std::string number = std::to_string(100000 + frame).substr(1);
  line.replace(2, number.size(), number);
  for (int v = 0; v < 3; ++v) {
    const std::size_t d = 28 * static_cast<std::size_t>(v);
    line[16 + d] = "CDEFGAB"[(frame + v) % 7];
    line[17 + d] = frame % 3 == 0 ? '#' : '-';
    line[18 + d] = static_cast<char>('1' + (frame + v) % 6);
    line[24 + d] = '4';
    line[25 + d] = (frame + v) % 4 == 0 ? '1' : '0';
  }
  line[108] = '|';
  return line;
}

// The whole TXT file: five preamble lines, two heading lines and `lines` table lines.
inline std::string TableFile(int lines) {
  std::string text;
  for (int i = 0; i < 5; ++i) text += "preamble " + std::to_string(i) + "\r\n";
  text += "| Frame | heading one" + std::string(109 - 21, '-') + "\r\n";
  text += "| Frame | heading two" + std::string(109 - 21, '=') + "\r\n";
  for (int i = 0; i < lines; ++i) text += TableLine(i) + "\r\n";
  return text;
}

// Store slot `slot` of TableFile(): the two headings, then the table lines.
inline QString SlotText(int slot) {
  if (slot == 0) return QString::fromStdString("| Frame | heading one" + std::string(88, '-'));
  if (slot == 1) return QString::fromStdString("| Frame | heading two" + std::string(88, '='));
  return QString::fromStdString(TableLine(slot - 2));
}

inline bool WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
             static_cast<qint64>(bytes.size()) &&
         file.flush();
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The memo's lines as shown.
inline QStringList MemoLines(const QPlainTextEdit* memo) {
  QStringList lines;
  for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
  return lines;
}

// The memo's selection as plain text with '\n' breaks, and its first and last memo line.
inline QString SelectedText(const QPlainTextEdit* memo) {
  return memo->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}
inline int LineOf(const QPlainTextEdit* memo, int position) {
  return memo->document()->findBlock(position).blockNumber();
}

// Where a part of a scroll bar is drawn (arrow buttons, trough, thumb).
inline QRect ControlRect(const QScrollBar* bar, QStyle::SubControl part) {
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.subControls = QStyle::SC_All;
  opt.orientation = bar->orientation();
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.singleStep = bar->singleStep();
  opt.pageStep = bar->pageStep();
  opt.upsideDown = bar->invertedAppearance();
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

// A shown window, created with a scratch folder as the current folder.
class WindowHarness {
 public:
  WindowHarness() : previous_(QDir::currentPath()) {}
  ~WindowHarness() { Close(); }

  bool Open() {
    // A fresh scratch folder for every test.
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid() || !QDir::setCurrent(dir_->path())) return false;
    // The store lives for the whole run; each test starts without a table.
    tovarel::window::DumpTable.Clear();
    tovarel::window::DumpChips = 1;
    tovarel::window::Playable = false;
    tovarel::window::ShownSidPath.clear();
    tovarel::window::SongIndex = 0;
    form_ = std::make_unique<tovarel::window::TForm1>();
    tovarel::window::Form1 = form_.get();
    form_->show();
    return QTest::qWaitForWindowActive(form_.get());
  }
  void Close() {
    tovarel::window::Form1 = nullptr;
    form_.reset();
    QDir::setCurrent(previous_);  // the scratch folder stays until the next Open()
  }

  tovarel::window::TForm1& form() { return *form_; }
  QString Path(const QString& name) const { return dir_->filePath(name); }
  QString DirPath() const { return dir_->path(); }

 private:
  QString previous_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<tovarel::window::TForm1> form_;
};

}  // namespace testing_window
