// SPDX-License-Identifier: MIT
// Answers the modal boxes and dialogs that a handler opens, in the order they appear, and
// records every message box it meets. Modal loops block the test's own code, so each step
// runs from the event loop: a poll finds the top modal widget, when it is not the one last
// handled, and runs the next step on it from a zero timer (a step may itself open a nested
// modal loop).
//
//   ModalDriver driver;
//   driver.Expect(ModalDriver::Ok());
//   QTest::mouseClick(form.Button1, Qt::LeftButton);   // returns once the box is answered
//   QCOMPARE(driver.Boxes().size(), 1u);
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

struct BoxRecord {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::TextFormat format = Qt::AutoText;
  int width = 0;  // of the box as shown, without the window manager's frame
};

class ModalDriver {
 public:
  using Step = std::function<void(QWidget*)>;

  ModalDriver() {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start();
    // A test must never hang on a box nobody expected: close whatever is modal.
    safety_.setSingleShot(true);
    safety_.setInterval(20000);
    QObject::connect(&safety_, &QTimer::timeout, [this] {
      timedOut_ = true;
      while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    safety_.start();
  }

  void Expect(Step step) { steps_.push_back(std::move(step)); }
  const std::vector<BoxRecord>& Boxes() const { return boxes_; }
  bool AllStepsRun() const { return steps_.empty(); }
  int Unexpected() const { return unexpected_; }
  bool TimedOut() const { return timedOut_; }

  // Steps for message boxes.
  static Step Button(QMessageBox::StandardButton which) {
    return [which](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        if (QAbstractButton* b = box->button(which)) b->click();
      }
    };
  }
  static Step Ok() { return Button(QMessageBox::Ok); }
  static Step Escape() {
    return [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); };
  }
  static Step Close() {
    return [](QWidget* w) { w->close(); };
  }
  // Waits for `ready` (up to 10 s) before pressing OK: the dump program runs on its own.
  static Step OkWhen(std::function<bool()> ready) {
    return [ready](QWidget* w) {
      for (int i = 0; i < 1000 && !ready(); ++i) QTest::qWait(10);
      Ok()(w);
    };
  }

  // Steps for file dialogs: the typed name and Return, or Cancel. `seen` receives what the
  // dialog's name field held when it opened.
  static Step TypeFile(const QString& name, QString* seen = nullptr) {
    return [name, seen](QWidget* w) {
      auto* edit = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (edit == nullptr) return;
      if (seen) *seen = edit->text();
      edit->setText(name);
      QTest::keyClick(edit, Qt::Key_Return);
    };
  }
  static Step Inspect(std::function<void(QFileDialog*)> look) {
    return [look](QWidget* w) {
      if (auto* dialog = qobject_cast<QFileDialog*>(w)) look(dialog);
      w->close();
    };
  }
  static Step Cancel(QString* seen = nullptr) {
    return [seen](QWidget* w) {
      if (auto* edit = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); edit && seen) {
        *seen = edit->text();
      }
      qobject_cast<QDialog*>(w)->reject();
    };
  }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    // A widget gets a new step when it comes to the top again, e.g. a file dialog after
    // the box it opened was answered.
    if (modal == lastHandled_) return;
    // Only a widget seen on top at two polls in a row: a dialog shows through for a moment
    // between its nested box closing and its own closing.
    if (modal != candidate_) {
      candidate_ = modal;
      return;
    }
    lastHandled_ = modal;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                        box->textFormat(), box->width()});
    }
    if (steps_.empty()) {
      ++unexpected_;
      QTimer::singleShot(0, modal, [modal] { modal->close(); });
      return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    QPointer<QWidget> target(modal);
    QTimer::singleShot(0, modal, [step, target] {
      if (target) step(target);
    });
  }

  QTimer poll_;
  QTimer safety_;
  std::deque<Step> steps_;
  QPointer<QWidget> lastHandled_;
  QPointer<QWidget> candidate_;
  std::vector<BoxRecord> boxes_;
  int unexpected_ = 0;
  bool timedOut_ = false;
};
