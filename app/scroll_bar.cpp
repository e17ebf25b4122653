// SPDX-License-Identifier: MIT
#include "app/scroll_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace tovarel::window {

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  // The bars take part in the tab order and answer the keys as Windows scroll bars do.
  setFocusPolicy(Qt::StrongFocus);
  // The built-in "Scroll here" menu would move the bar without telling the handler.
  setContextMenuPolicy(Qt::NoContextMenu);
  setSingleStep(1);
  // The page step also sets the thumb's length; the bars have no page, so it stays at 1 and
  // page actions move by LargeChange in OnAction.
  setPageStep(1);
  connect(this, &QAbstractSlider::actionTriggered, this, &ScrollBar::OnAction);
}

void ScrollBar::SetParams(int min, int max, int position, int largeChange) {
  setRange(min, max);
  setValue(position);
  largeChange_ = largeChange;
}

int ScrollBar::Limit(int position) const { return std::clamp(position, minimum(), maximum()); }

int ScrollBar::Notify(ScrollCode code, int position) {
  int p = Limit(position);
  if (OnScroll) OnScroll(code, p);
  return Limit(p);
}

// Called by QAbstractSlider before it takes sliderPosition() as its value; value() still
// holds the previous position. Works out P from the current position, as a Windows scroll bar
// does, rather than trusting the slider's own step sizes.
void ScrollBar::OnAction(int action) {
  const int current = value();
  ScrollCode code;
  int p;
  switch (action) {
    case SliderSingleStepAdd:
      code = ScrollCode::LineDown;
      p = current + 1;
      break;
    case SliderSingleStepSub:
      code = ScrollCode::LineUp;
      p = current - 1;
      break;
    case SliderPageStepAdd:
      code = ScrollCode::PageDown;
      p = current + largeChange_;
      break;
    case SliderPageStepSub:
      code = ScrollCode::PageUp;
      p = current - largeChange_;
      break;
    case SliderToMinimum:
      code = ScrollCode::Top;
      p = minimum();
      break;
    case SliderToMaximum:
      code = ScrollCode::Bottom;
      p = maximum();
      break;
    case SliderMove:
      code = ScrollCode::Track;
      p = sliderPosition();
      break;
    default:
      return;
  }
  setSliderPosition(Notify(code, p));
}

void ScrollBar::keyPressEvent(QKeyEvent* event) {
  // A horizontal QScrollBar lowers its value on Right; Windows raises it on Right and
  // Down alike.
  SliderAction action;
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
      action = SliderSingleStepAdd;
      break;
    case Qt::Key_Left:
    case Qt::Key_Up:
      action = SliderSingleStepSub;
      break;
    case Qt::Key_PageDown:
      action = SliderPageStepAdd;
      break;
    case Qt::Key_PageUp:
      action = SliderPageStepSub;
      break;
    case Qt::Key_Home:
      action = SliderToMinimum;
      break;
    case Qt::Key_End:
      action = SliderToMaximum;
      break;
    default:
      event->ignore();
      return;
  }
  event->accept();
  heldKey_ = event->key();
  triggerAction(action);
}

void ScrollBar::keyReleaseEvent(QKeyEvent* event) {
  if (heldKey_ != 0 && event->key() == heldKey_ && !event->isAutoRepeat()) {
    heldKey_ = 0;
    event->accept();
    setValue(Notify(ScrollCode::EndScroll, value()));
    return;
  }
  QScrollBar::keyReleaseEvent(event);
}

void ScrollBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
    mousePressed_ = true;
  }
  QScrollBar::mousePressEvent(event);
}

void ScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  const bool dragging = isSliderDown();
  QScrollBar::mouseReleaseEvent(event);
  if (!mousePressed_ || event->buttons() != Qt::NoButton) return;
  mousePressed_ = false;
  if (dragging) setValue(Notify(ScrollCode::Position, sliderPosition()));
  setValue(Notify(ScrollCode::EndScroll, value()));
}

void ScrollBar::ScrollTo(int position) {
  setValue(Notify(ScrollCode::Position, position));
  setValue(Notify(ScrollCode::EndScroll, value()));
}

void ScrollBar::wheelEvent(QWheelEvent* event) {
  // The wheel moves the thumb like a drag step; each turn ends like a scroll action.
  QScrollBar::wheelEvent(event);
  if (event->isAccepted()) setValue(Notify(ScrollCode::EndScroll, value()));
}

}  // namespace tovarel::window
