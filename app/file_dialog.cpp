// SPDX-License-Identifier: MIT
#include "app/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <utility>

#include "app/texts.h"

namespace tovarel::window {
namespace {

// The masks of the filters are written in capitals ("*.SID"). Windows matches them in any
// case; QFileDialog only does so when its QDir filter lacks CaseSensitive, which is made
// sure of here.
constexpr QDir::Filters kListing = QDir::AllEntries | QDir::AllDirs | QDir::NoDotAndDotDot;

// The extension of a filter with one plain mask: "A2T" for "... (*.A2T)"; empty for several
// masks or wildcards in the extension ("*.*").
QString PlainExtension(const QString& filter) {
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  if (open < 0 || !filter.endsWith(QLatin1Char(')'))) return {};
  const QString mask = filter.mid(open + 1, filter.size() - open - 2).trimmed();
  if (!mask.startsWith(QLatin1String("*."))) return {};
  const QString extension = mask.mid(2);
  for (const QChar c : extension) {
    if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('.') || c.isSpace() ||
        c == QLatin1Char(';')) {
      return {};
    }
  }
  return extension;
}

class PickerDialog final : public QFileDialog {
 public:
  PickerDialog(QWidget* owner, FileDialog::Kind kind) : QFileDialog(owner), kind_(kind) {}

  void accept() override {
    if (kind_ == FileDialog::Kind::Save) {
      const QStringList files = selectedFiles();
      if (!files.isEmpty()) {
        const QFileInfo info(files.first());
        if (!info.isDir() && !info.exists()) {
          // QFileDialog would accept a file in a folder that does not exist, and creates a
          // new file without a question.
          if (!QFileInfo(info.absolutePath()).isDir()) {
            QMessageBox::warning(
                this, windowTitle(),
                QString::fromUtf8(texts::kFolderMissing.data(),
                                  static_cast<qsizetype>(texts::kFolderMissing.size()))
                    .arg(files.first()));
            return;
          }
          // Yes is the default, as in the platform's dialog: Enter creates the file.
          if (QMessageBox::question(
                  this, windowTitle(),
                  QString::fromUtf8(texts::kCreatePrompt.data(),
                                    static_cast<qsizetype>(texts::kCreatePrompt.size()))
                      .arg(files.first()),
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
            return;
          }
        }
      }
    }
    QFileDialog::accept();  // asks before overwriting an existing file
  }

 private:
  FileDialog::Kind kind_;
};

}  // namespace

FileDialog::FileDialog(Kind kind, QStringList filters, QString defaultExt, QObject* parent)
    : QObject(parent),
      kind_(kind),
      filters_(std::move(filters)),
      defaultExt_(std::move(defaultExt)) {}

bool FileDialog::Execute(QWidget* owner) {
  PickerDialog dialog(owner, kind_);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFilter(kListing);
  dialog.setAcceptMode(kind_ == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(kind_ == Kind::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilters(filters_);
  if (!filters_.isEmpty()) dialog.selectNameFilter(filters_.first());
  // A name typed without an extension gets the chosen filter's where it has a plain one,
  // as the platform's dialog does, else DefaultExt.
  const auto suffixFor = [this](const QString& filter) {
    const QString extension = PlainExtension(filter);
    return extension.isEmpty() ? defaultExt_ : extension;
  };
  dialog.setDefaultSuffix(suffixFor(filters_.isEmpty() ? QString() : filters_.first()));
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog,
      [&dialog, suffixFor](const QString& filter) { dialog.setDefaultSuffix(suffixFor(filter)); });
  // The dialog starts in the current folder, or in the folder of its file name.
  dialog.setDirectory(QDir::currentPath());
  if (!fileName_.isEmpty()) dialog.selectFile(fileName_);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  fileName_ = QDir::toNativeSeparators(chosen.first());
  return true;
}

}  // namespace tovarel::window
