#pragma once

// The benchmarks' reference: chronavo's window made the plain Qt way. A frameless, stay-on-top
// window of 169 x 42 at the top-right corner with the same three lines in the same font (white,
// bold, 11 pixels, on blue), at opacity 120 of 255.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <memory>

inline constexpr const char* kPlainLines[] = {"old: 15.03.2024 13:00:02", "slow: 02sec ",
                                              "new: 15.03.2024 13:00:05"};

inline std::unique_ptr<QWidget> MakePlainWindow() {
  auto window = std::make_unique<QWidget>(
      nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  window->setAutoFillBackground(true);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 255));
  palette.setColor(QPalette::WindowText, QColor(255, 255, 255));
  window->setPalette(palette);
  QFont font("MS Sans Serif");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  font.setBold(true);
  window->setFont(font);
  window->setFixedSize(169, 42);
  for (int row = 0; row < 3; ++row) {
    auto* label = new QLabel(kPlainLines[row], window.get());
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(0, 14 * row, 169, 14);
  }
  window->setWindowOpacity(120 / 255.0);
  window->move(QGuiApplication::primaryScreen()->geometry().width() - 169, 0);
  return window;
}
