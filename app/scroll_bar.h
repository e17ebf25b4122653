// SPDX-License-Identifier: MIT
// A horizontal scroll bar whose handler sees every new position before the bar takes it.
//
// Each scroll notification (arrow, trough click, key, every step of a thumb drag, the
// thumb's release, and the end of every scroll action) calls OnScroll with its code and the
// position the bar is about to take, already limited to Min..Max. The handler may change the
// position; the bar takes it afterwards. While the handler runs, value() still holds the old
// position.
#pragma once

#include <QScrollBar>
#include <functional>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace tovarel::window {

enum class ScrollCode {
  LineUp,     // arrow button or key, minus SmallChange
  LineDown,   // plus SmallChange
  PageUp,     // trough click or Page Up, minus LargeChange
  PageDown,   // plus LargeChange
  Position,   // the thumb released at its place
  Track,      // the thumb dragged to its place
  Top,        // Home: Min
  Bottom,     // End: Max
  EndScroll,  // the end of a scroll action: the current position again
};

class ScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit ScrollBar(QWidget* parent);

  // Min, Max and Position as the bar starts; SmallChange is 1 for every bar of the window.
  void SetParams(int min, int max, int position, int largeChange);
  int LargeChange() const { return largeChange_; }
  // Moves the thumb to `position` as a drag that ends there would: the handler sees Position,
  // then EndScroll.
  void ScrollTo(int position);

  std::function<void(ScrollCode code, int& position)> OnScroll;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void OnAction(int action);
  // Limits P, lets the handler see it and returns what the bar is to take.
  int Notify(ScrollCode code, int position);
  int Limit(int position) const;

  int largeChange_ = 1;
  bool mousePressed_ = false;  // a press on the bar, ended by its release
  int heldKey_ = 0;            // the scrolling key held down, 0 for none
};

}  // namespace tovarel::window
