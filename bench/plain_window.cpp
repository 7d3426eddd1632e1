// The peer of the start-up benchmark: chronavo's window shown the plain Qt way, after the same
// work that chronavo does before it shows: the exchange with the Time server at 127.0.0.1:37
// (connect, read the four bytes, close) and the font measured for the three lines.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFontMetrics>
#include <algorithm>

#include "plain_window.h"

namespace {

void ReadServerCount() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(37);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
    unsigned char count[4];
    for (ssize_t got = 0, n = 0; got < 4; got += n) {
      n = read(fd, count + got, sizeof count - static_cast<std::size_t>(got));
      if (n <= 0) break;
    }
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication application(argc, argv);
  ReadServerCount();
  const std::unique_ptr<QWidget> window = MakePlainWindow();
  const QFontMetrics metrics(window->font());
  int widest = 0;
  for (const char* line : kPlainLines) widest = std::max(widest, metrics.horizontalAdvance(line));
  // A line wider than the window widens it, as it would be cut off.
  if (widest > window->width()) window->setFixedWidth(widest);
  window->show();
  return QApplication::exec();
}
