#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <map>

#include "platform/forms/forms.h"

namespace {

QString Text(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

QColor Colour(std::uint32_t rgb) {
  return QColor::fromRgb(static_cast<QRgb>(rgb));
}

QFont FontOf(const TFont& font, int pixelHeight) {
  QFont qfont(Text(font.Name));
  qfont.setStyleHint(QFont::SansSerif);
  qfont.setPixelSize(pixelHeight);
  qfont.setBold(font.Bold);
  return qfont;
}

// Positions of the forms are relative to the primary screen's top-left corner.
QPoint PrimaryOrigin() {
  return QGuiApplication::primaryScreen()->geometry().topLeft();
}

// The system window of a form: mouse buttons go to the form, which decides what was clicked.
class FormWidget final : public QWidget {
 public:
  FormWidget(TForm& form, FormBackend& backend)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        form_(form),
        backend_(backend) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    backend_.Dispatch([&] { form_.MouseDown(at.x(), at.y()); });
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    backend_.Dispatch([&] { form_.MouseUp(at.x(), at.y()); });
  }
  // A close from outside (the window manager, the taskbar) ends the program like the slide's.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    backend_.Dispatch([&] { form_.Close(); });
  }

 private:
  TForm& form_;
  FormBackend& backend_;
};

class QtBackend final : public FormBackend {
 public:
  QtBackend(int& argc, char** argv) : application_(argc, argv) {
    // The box of an error report may be the only window for a while; its close must not end
    // the program.
    QApplication::setQuitOnLastWindowClosed(false);
  }

  void SetApplicationTitle(const std::string& title) override {
    title_ = Text(title);
    QGuiApplication::setApplicationDisplayName(title_);
  }

  void CreateFormWindow(TForm& form) override {
    auto widget = std::make_unique<FormWidget>(form, *this);
    widget->setWindowTitle(title_);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Colour(form.Color));
    palette.setColor(QPalette::WindowText, Colour(form.Font.Color));
    widget->setPalette(palette);
    widget->setFont(FontOf(form.Font, -form.Font.Height));
    widget->setFixedSize(form.Width(), form.Height());
    widget->move(PrimaryOrigin() + QPoint(form.Left(), form.Top()));
    for (TLabel* label : form.Labels()) {
      auto* line = new QLabel(Text(label->Caption()), widget.get());
      line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      line->setWordWrap(false);
      line->setTextFormat(Qt::PlainText);
      line->setAttribute(Qt::WA_TransparentForMouseEvents);
      line->setGeometry(label->Bounds.Left, label->Bounds.Top, label->Bounds.Width,
                        label->Bounds.Height);
      lines_[label] = line;
    }
    widget->setWindowOpacity(form.AlphaBlendValue() / 255.0);
    windows_[&form] = std::move(widget);
  }

  void ShowFormWindow(TForm& form) override { windows_.at(&form)->show(); }

  void DestroyFormWindow(TForm& form) override {
    for (const TLabel* label : form.Labels()) lines_.erase(label);
    windows_.erase(&form);  // the lines are the widget's children and go with it
  }

  void MoveFormWindow(TForm& form) override {
    windows_.at(&form)->move(PrimaryOrigin() + QPoint(form.Left(), form.Top()));
  }

  void ApplyOpacity(TForm& form) override {
    windows_.at(&form)->setWindowOpacity(form.AlphaBlendValue() / 255.0);
  }

  void LabelTextChanged(TLabel& label) override {
    lines_.at(&label)->setText(Text(label.Caption()));
  }

  bool StartTimer(TTimer& timer) override {
    auto qtimer = std::make_unique<QTimer>();
    qtimer->setTimerType(Qt::PreciseTimer);
    qtimer->setInterval(timer.Interval);
    QObject::connect(qtimer.get(), &QTimer::timeout,
                     [this, &timer] { Dispatch([&] { timer.Tick(); }); });
    qtimer->start();
    const bool started = qtimer->isActive();
    timers_[&timer] = std::move(qtimer);
    return started;
  }

  void StopTimer(TTimer& timer) override { timers_.erase(&timer); }

  void ShowErrorBox(const std::string& caption, const std::string& text) override {
    QMessageBox::critical(nullptr, Text(caption), Text(text), QMessageBox::Ok);
  }

  int ScreenWidth() override { return QGuiApplication::primaryScreen()->geometry().width(); }

  int PixelsPerInch() override {
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
  }

  int TextHeight(const TForm& form, int fontHeight) override {
    return QFontMetrics(FontOf(form.Font, fontHeight)).height();
  }

  void RunLoop() override { QApplication::exec(); }

  void Terminate() override { QCoreApplication::quit(); }

 private:
  QApplication application_;
  QString title_;
  std::map<const TForm*, std::unique_ptr<FormWidget>> windows_;
  std::map<const TLabel*, QLabel*> lines_;
  std::map<const TTimer*, std::unique_ptr<QTimer>> timers_;
};

// Set before the Qt application exists; a choice the user made in the environment stands.
void PreferX11AndOwnScaling() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
}

}  // namespace

std::unique_ptr<FormBackend> MakeQtBackend(int& argc, char** argv) {
  PreferX11AndOwnScaling();
  return std::make_unique<QtBackend>(argc, argv);
}
