#include "platform/qt/window_run_end.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

// Qt's accessibility bridge speaks over a connection of its own to the accessibility bus, by
// this name; there is none where no screen reader listens.
constexpr const char* kAccessibilityConnection = "a11y";
// The bus's own GetId: an answer means that all sent before the call has reached the bus, which
// passes it on whether or not the sender is still there.
constexpr int kBusAnswerLimitMs = 1000;

void WaitForAccessibilityBus() {
  const QDBusConnection bridge(QString::fromLatin1(kAccessibilityConnection));
  if (!bridge.isConnected()) return;
  bridge.call(QDBusMessage::createMethodCall(
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
              QDBus::Block, kBusAnswerLimitMs);
}

// A round trip, not a flush: the X server closes a client whose connection has gone without
// reading what is still waiting on it, so requests written just before the exit (the slide's last
// move, the window's unmapping) are lost when the server is behind.
void WaitForXServer() {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

void EndWindowRun(int status) {
  for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
  WaitForAccessibilityBus();
  WaitForXServer();
  std::fflush(nullptr);
  std::_Exit(status);
}
