/*
 * Turns Qt's mouse, key and close events on a window into calls on the sink, each with the
 * window's id, and gives these windows the accessible role of a notification through a factory
 * that Qt holds while a NotificationAccessibility lives.
 */
#include "platform/qt/form_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Null leaves the object to Qt's other factories; an interface returned here belongs to Qt.
QAccessibleInterface* FormAccessible(const QString& /*className*/, QObject* object) {
  auto* widget = dynamic_cast<FormWidget*>(object);
  return widget != nullptr ? new QAccessibleWidget(widget, QAccessible::Notification) : nullptr;
}

}  // namespace

FormWidget::FormWidget(WindowId id, FormEvents& events, bool takesFocus)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           (takesFocus ? Qt::WindowFlags() : Qt::WindowDoesNotAcceptFocus)),
      id_(id),
      events_(events) {
  // A notification's map asks the window manager for no focus (no user time), and its input hint
  // says it takes none.
  setAttribute(Qt::WA_ShowWithoutActivating, !takesFocus);
}

void FormWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The hook is optional, and calling an empty std::function throws.
  if (beforeClick) beforeClick();
  const QPoint at = event->position().toPoint();
  events_.MouseDown(id_, at.x(), at.y());
}

void FormWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt keeps the mouse with the pressed widget until the release, so these coordinates may lie
  // outside the window, even below zero.
  const QPoint at = event->position().toPoint();
  events_.MouseUp(id_, at.x(), at.y());
}

void FormWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      events_.KeyDown(id_, TKey::kEscape);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      events_.KeyDown(id_, TKey::kEnter);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void FormWidget::closeEvent(QCloseEvent* event) {
  // An accepted close would hide the window at once; ignored, it stays up until the sink acts.
  event->ignore();
  events_.CloseRequested(id_);
}

NotificationAccessibility::NotificationAccessibility() {
  QAccessible::installFactory(&FormAccessible);
}

NotificationAccessibility::~NotificationAccessibility() {
  QAccessible::removeFactory(&FormAccessible);
}
