// SPDX-License-Identifier: MIT
#include "app/figure_label.h"

#include <QMouseEvent>

namespace tovarel::window {

FigureLabel::FigureLabel(QWidget* parent) : QLabel(parent) { setCursor(Qt::PointingHandCursor); }

void FigureLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      OnClick) {
    OnClick();
  }
}

}  // namespace tovarel::window
