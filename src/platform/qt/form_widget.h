#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <vector>

#include "forms/backend.h"

// A window of the forms layer: frameless and on top of the others; where it does not take the
// focus (a notification), shown without activation and never given the keyboard. Its mouse
// buttons and closes go to the sink, which decides what was clicked.
class FormWidget final : public QWidget {
 public:
  FormWidget(WindowId id, FormEvents& events, bool takesFocus);

  std::vector<QLabel*> lines;
  // Brings what Qt knows of the window up to date before a click is reported.
  std::function<void()> beforeClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A close from outside (the window manager, the taskbar) is the forms layer's to carry out.
  void closeEvent(QCloseEvent* event) override;
  // Esc and Enter (the main keyboard's and the keypad's) go to the sink; every other key to Qt.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  WindowId id_;
  FormEvents& events_;
};

// Makes every FormWidget speak as a notification, for as long as it lives: a screen reader reads
// such an object out when it shows, although it never takes the focus.
class NotificationAccessibility {
 public:
  NotificationAccessibility();
  ~NotificationAccessibility();
  NotificationAccessibility(const NotificationAccessibility&) = delete;
  NotificationAccessibility& operator=(const NotificationAccessibility&) = delete;
};
