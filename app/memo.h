// SPDX-License-Identifier: MIT
// The read-only text view that shows the instructions and then the dump table.
#pragma once

#include <QPlainTextEdit>
#include <functional>

class QMouseEvent;

namespace tovarel::window {

class Memo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit Memo(QWidget* parent);

  // A left click, called after the click has placed its caret, so the handler can replace
  // that caret.
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace tovarel::window
