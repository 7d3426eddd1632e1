// The reference for the start-up benchmark: a Qt program that only maps a frameless window of
// chronavo's size at the top-right corner.

#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication application(argc, argv);
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  window.setFixedSize(169, 42);
  window.move(QGuiApplication::primaryScreen()->geometry().width() - 169, 0);
  window.show();
  return QApplication::exec();
}
