// SPDX-License-Identifier: MIT
#include "app/memo.h"

#include <QMouseEvent>
#include <QPalette>

namespace tovarel::window {

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  // A read-only edit has no caret unless keyboard selection is allowed.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab leaves the memo for the next control instead of being swallowed.
  setTabChangesFocus(true);
  // The selection shows only while the memo has the focus: without it the text control
  // paints the selection in the inactive colours, which are made the plain text colours.
  QPalette p = palette();
  p.setBrush(QPalette::Inactive, QPalette::Highlight, p.brush(QPalette::Active, QPalette::Base));
  p.setBrush(QPalette::Inactive, QPalette::HighlightedText,
             p.brush(QPalette::Active, QPalette::Text));
  setPalette(p);
}

void Memo::mouseReleaseEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && OnClick) OnClick();
}

}  // namespace tovarel::window
