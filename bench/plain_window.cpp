// The reference for the start-up benchmark: chronavo's window shown the plain Qt way.

#include "plain_window.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication application(argc, argv);
  const std::unique_ptr<QWidget> window = MakePlainWindow();
  window->show();
  return QApplication::exec();
}
