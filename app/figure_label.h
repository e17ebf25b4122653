// SPDX-License-Identifier: MIT
// The grid figure on the converter group's frame: a label that takes a left click.
#pragma once

#include <QLabel>
#include <functional>

class QMouseEvent;

namespace tovarel::window {

class FigureLabel : public QLabel {
  Q_OBJECT

 public:
  explicit FigureLabel(QWidget* parent);

  // A left click released over the label.
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace tovarel::window
