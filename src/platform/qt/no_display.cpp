#include "platform/qt/no_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include "base/printable_text.h"

namespace {

// How long the X server has to take the connection and send its setup: a local one takes
// milliseconds, a remote one over a slow link a second.
constexpr int kProbeLimitMs = 5000;

// Where the line that says why goes, once a probe was held past its limit; else standard error.
std::FILE* reasonStream = nullptr;

// What a connection to the X server gave: libxcb's error (0: it stands; -1: no answer in time),
// and what libxcb wrote on standard error meanwhile, which is the server's reason for a refusal.
struct Probe {
  int error = 0;
  std::string said;
};

// The connect on a thread of its own, with standard error a pipe meanwhile: a server that takes
// the connection and then never answers (or an authority file without end, /dev/zero) holds the
// thread, which the program leaves behind at the limit (it then ends with the reason), and the
// text that libxcb writes to standard error for a refusal is read here and never reaches the
// user's terminal raw. A thread, not a child process: a fork and a child's exit cost twice
// the connect. Called before Qt starts, while nothing else writes to standard error.
Probe ProbeTheXServer() {
  int said[2], done[2];
  if (pipe2(said, O_CLOEXEC) != 0) return {XCB_CONN_ERROR, {}};
  if (pipe2(done, O_CLOEXEC) != 0) {
    close(said[0]);
    close(said[1]);
    return {XCB_CONN_ERROR, {}};
  }
  const int standardError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (standardError < 0) {
    for (const int end : {said[0], said[1], done[0], done[1]}) close(end);
    return {XCB_CONN_ERROR, {}};
  }
  dup2(said[1], STDERR_FILENO);
  close(said[1]);
  std::thread connecting([finished = done[1]] {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    [[maybe_unused]] const ssize_t written = write(finished, &error, sizeof error);
  });
  Probe probe;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeLimitMs);
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready[] = {{said[0], POLLIN, 0}, {done[0], POLLIN, 0}};
    const int count = left.count() > 0 ? poll(ready, 2, static_cast<int>(left.count())) : 0;
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      probe.error = -1;
      break;
    }
    if (ready[0].revents != 0) {
      char chunk[256];
      const ssize_t got = read(said[0], chunk, sizeof chunk);
      if (got > 0 && probe.said.size() < 4096)
        probe.said.append(chunk, static_cast<std::size_t>(got));
      continue;  // what libxcb wrote comes before the thread is done
    }
    if (read(done[0], &probe.error, sizeof probe.error) != sizeof probe.error) {
      probe.error = XCB_CONN_ERROR;
    }
    break;
  }
  if (probe.error < 0) {
    // Held by the server for good: the thread is left behind inside libxcb, which may still write
    // to standard error. That stays the pipe, which nobody reads (it takes 64 KiB, and then holds
    // the thread), so nothing libxcb writes reaches the terminal raw; the reason goes to the
    // terminal by a stream of its own, and the program ends.
    connecting.detach();
    reasonStream = fdopen(standardError, "w");
    if (reasonStream != nullptr) return probe;
  } else {
    connecting.join();
    close(done[1]);
  }
  dup2(standardError, STDERR_FILENO);
  close(standardError);
  close(said[0]);
  close(done[0]);
  return probe;
}

// The server's reason as libxcb wrote it: without the padding of NULs and the line breaks around
// it, every other control character shown escaped.
std::string ReasonOf(std::string said) {
  while (!said.empty() && (said.back() == '\0' || static_cast<unsigned char>(said.back()) <= ' ')) {
    said.pop_back();
  }
  std::size_t start = 0;
  while (start < said.size() && static_cast<unsigned char>(said[start]) <= ' ') ++start;
  return PrintableText(std::string_view(said).substr(start));
}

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
std::function<void(const std::string&)> sayNotStarted;
std::vector<HeldMessage> held;

void PassOnHeld() {
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(message.file, message.line, message.function,
                                     message.category);
    qtsHandler(message.type, context, message.text);
  }
  held.clear();
}

// A fatal message (the window system did not start, after which Qt would abort): what Qt said
// before it, then its own diagnosis, then the program's one line, and status 1.
void HoldBackOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    held.push_back({type, context.file, context.line, context.function, context.category, text});
    return;
  }
  PassOnHeld();
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  sayNotStarted(QtWindowSystem());
  std::fflush(stderr);
  std::_Exit(1);
}

std::string DisplayName() {
  return PrintableText(qgetenv("DISPLAY").toStdString());
}

}  // namespace

bool QtOnX11() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  return platform.isEmpty() || platform == "xcb";
}

std::string QtWindowSystem() {
  if (QtOnX11()) return "X11, DISPLAY " + DisplayName();
  return "QT_QPA_PLATFORM is '" + PrintableText(qgetenv("QT_QPA_PLATFORM").toStdString()) + "'";
}

std::FILE* NoDisplayReasonStream() {
  return reasonStream != nullptr ? reasonStream : stderr;
}

std::optional<std::string> WhyNoDisplay() {
  if (!QtOnX11()) return std::nullopt;  // the window system the user chose says so itself
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return "DISPLAY is not set";
  const Probe probe = ProbeTheXServer();
  const std::string display = "DISPLAY is " + DisplayName();
  if (probe.error == 0) return std::nullopt;
  if (probe.error < 0) {
    return display + ", and no connection to the X server there stood within " +
           std::to_string(kProbeLimitMs / 1000) + " s";
  }
  if (const std::string reason = ReasonOf(probe.said); !reason.empty()) {
    return display + ", and the X server there refused the connection: " + reason;
  }
  return display + ", and no X server answers there";
}

void HoldBackQtMessages(std::function<void(const std::string& reason)> notStarted) {
  sayNotStarted = std::move(notStarted);
  qtsHandler = qInstallMessageHandler(&HoldBackOrEnd);
}

void PassOnHeldQtMessages() {
  qInstallMessageHandler(qtsHandler);
  PassOnHeld();
}
