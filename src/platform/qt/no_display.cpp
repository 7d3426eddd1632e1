#include "platform/qt/no_display.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>

namespace {

// A message as the handler got it; the context's texts are Qt's own, which stay.
struct HeldMessage {
  QtMsgType type;
  const char* file;
  int line;
  const char* function;
  const char* category;
  QString text;
};

QtMessageHandler qtsHandler = nullptr;
std::function<void(const std::string&)> sayNoDisplay;
std::vector<HeldMessage> held;

void HoldBackOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    held.push_back({type, context.file, context.line, context.function, context.category, text});
    return;
  }
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  sayNoDisplay(QtOnX11() ? "the X11 window system did not start"
                         : "QT_QPA_PLATFORM is '" + platform.toStdString() +
                               "', and that window system did not start");
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

bool QtOnX11() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  return platform.isEmpty() || platform == "xcb";
}

std::optional<std::string> WhyNoDisplay() {
  if (!QtOnX11()) return std::nullopt;  // the window system the user chose says so itself
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return "DISPLAY is not set";
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (!failed) return std::nullopt;
  return "DISPLAY is " + qgetenv("DISPLAY").toStdString() + ", and no X server answers there";
}

void HoldBackQtMessages(std::function<void(const std::string& reason)> noDisplay) {
  sayNoDisplay = std::move(noDisplay);
  qtsHandler = qInstallMessageHandler(&HoldBackOrEnd);
}

void PassOnHeldQtMessages() {
  qInstallMessageHandler(qtsHandler);
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(message.file, message.line, message.function,
                                     message.category);
    qtsHandler(message.type, context, message.text);
  }
  held.clear();
}
