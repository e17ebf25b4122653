// SPDX-License-Identifier: MIT
// A file picker that keeps its file name between uses, like the Windows dialog
// components: Execute() opens a modal, non-native QFileDialog on FileName and, when the user
// chooses a file, sets FileName to its full path; a cancel leaves FileName as it was.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace tovarel::window {

class FileDialog : public QObject {
  Q_OBJECT

 public:
  enum class Kind {
    Open,  // an existing file in an existing folder
    Save,  // an existing folder; asks before overwriting and before creating a file
  };

  // filters: "Description (*.EXT)", the first one chosen at start; defaultExt without the dot.
  FileDialog(Kind kind, QStringList filters, QString defaultExt, QObject* parent);

  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& name) { fileName_ = name; }
  Kind DialogKind() const { return kind_; }
  const QStringList& Filters() const { return filters_; }
  const QString& DefaultExt() const { return defaultExt_; }

  // Runs the dialog modally over `owner`; true when a file was chosen.
  bool Execute(QWidget* owner);

 private:
  Kind kind_;
  QStringList filters_;
  QString defaultExt_;
  QString fileName_;
};

}  // namespace tovarel::window
