#include "platform/qt/qt_backend.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimerEvent>
#include <functional>
#include <map>
#include <memory>

#include "platform/qt/form_widget.h"
#include "platform/qt/no_display.h"
#include "platform/qt/x11_motion.h"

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

// Qt's timer events, handed straight to the program: a QTimer would put a signal and a slot in
// between on every tick of the slide. A timer is known by Qt's own number for it.
class TimerEventReceiver final : public QObject {
 public:
  explicit TimerEventReceiver(std::function<void(TimerId)> onTick) : onTick_(std::move(onTick)) {}

 private:
  void timerEvent(QTimerEvent* event) override { onTick_(static_cast<TimerId>(event->timerId())); }

  std::function<void(TimerId)> onTick_;
};

class QtBackend final : public FormBackend, private QAccessible::ActivationObserver {
 public:
  QtBackend(int& argc, char** argv) : application_(argc, argv) {
    // The box of an error report may be the only window for a while; its close must not end
    // the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QAccessible::installActivationObserver(this);
    motion_ = X11Motion::OnQtsConnection();
    FollowPrimaryScreen(QGuiApplication::primaryScreen());
    QObject::connect(&application_, &QGuiApplication::primaryScreenChanged, &application_,
                     [this](QScreen* screen) { FollowPrimaryScreen(screen); });
  }
  ~QtBackend() override { QAccessible::removeActivationObserver(this); }
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  void SetEvents(FormEvents& events) override { events_ = &events; }

  void SetApplicationTitle(const std::string& title) override {
    title_ = Text(title);
    QGuiApplication::setApplicationDisplayName(title_);
  }

  WindowId CreateFormWindow(const WindowDescription& window) override {
    const WindowId id = nextId_++;
    auto widget = std::make_unique<FormWidget>(id, *events_, window.takesFocus);
    widget->setWindowTitle(title_);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Colour(window.color));
    palette.setColor(QPalette::WindowText, Colour(window.font.Color));
    widget->setPalette(palette);
    widget->setFont(FontOf(window.font, -window.font.Height));
    widget->setFixedSize(window.bounds.Width, window.bounds.Height);
    widget->move(primary_.topLeft() + QPoint(window.bounds.Left, window.bounds.Top));
    for (const LineDescription& line : window.lines) {
      auto* label = new QLabel(Text(line.text), widget.get());
      label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      label->setWordWrap(false);
      label->setTextFormat(Qt::PlainText);
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
      label->setGeometry(line.box.Left, line.box.Top, line.box.Width, line.box.Height);
      widget->lines.push_back(label);
    }
    widget->setWindowOpacity(window.opacity / 255.0);
    widget->beforeClick = [this, shown = widget.get()] { EndMotion(*shown); };
    ShowAccessibleText(*widget, window.accessible);
    windows_[id] = std::move(widget);
    return id;
  }

  // The lines are the widget's children and go with it.
  void DestroyFormWindow(WindowId window) override {
    EndMotion(*windows_.at(window));
    windows_.erase(window);
  }

  // A window shown before the accessibility bridge is up (the run and the show come before the
  // event loop) is announced again once it is: see accessibilityActiveChanged.
  void ShowFormWindow(WindowId window) override { windows_.at(window)->show(); }

  // A shown window moves and fades straight over the X connection, where there is one.
  void MoveFormWindow(WindowId window, int left, int top) override {
    FormWidget& widget = *windows_.at(window);
    const QPoint to = primary_.topLeft() + QPoint(left, top);
    if (motion_ && widget.isVisible()) {
      motion_->Move(widget, to);
    } else {
      widget.move(to);
    }
  }

  void SetOpacity(WindowId window, std::uint8_t opacity) override {
    FormWidget& widget = *windows_.at(window);
    if (motion_ && widget.isVisible()) {
      motion_->SetOpacity(widget, opacity);
    } else {
      widget.setWindowOpacity(opacity / 255.0);
    }
  }

  void SetLineText(WindowId window, std::size_t line, const std::string& text) override {
    windows_.at(window)->lines.at(line)->setText(Text(text));
  }

  void SetAccessibleText(WindowId window, const AccessibleText& text) override {
    ShowAccessibleText(*windows_.at(window), text);
  }

  std::optional<TimerId> StartTimer(int intervalMs) override {
    const int id = timerReceiver_.startTimer(intervalMs, Qt::PreciseTimer);
    if (id == 0) return std::nullopt;
    return static_cast<TimerId>(id);
  }

  void StopTimer(TimerId timer) override { timerReceiver_.killTimer(static_cast<int>(timer)); }

  void ShowErrorBox(const std::string& caption, const std::string& text) override {
    QMessageBox::critical(nullptr, Text(caption), Text(text), QMessageBox::Ok);
  }

  int ScreenWidth() override { return primary_.width(); }

  int PixelsPerInch() override {
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
  }

  int TextHeight(const TFont& font, int characterHeight) override {
    return QFontMetrics(FontOf(font, characterHeight)).height();
  }

  // The loop's end is the end of a slide (its closing tick moves the window once more after the
  // close): Qt knows again where each window is.
  void RunLoop() override {
    QApplication::exec();
    for (const auto& [id, widget] : windows_) EndMotion(*widget);
  }

  void Terminate() override { QCoreApplication::quit(); }

 private:
  // The primary screen's place and size, as Qt is told of each change of them, so that a tick of
  // the slide asks the toolkit nothing: the windows' positions are relative to its top-left
  // corner, and the slide ends at its right edge.
  void FollowPrimaryScreen(QScreen* screen) {
    if (screen == nullptr) return;
    primary_ = screen->geometry();
    QObject::connect(screen, &QScreen::geometryChanged, &application_,
                     [this, screen](const QRect& geometry) {
                       if (screen == QGuiApplication::primaryScreen()) primary_ = geometry;
                     });
  }

  void EndMotion(FormWidget& widget) {
    if (motion_) motion_->EndMotion(widget);
  }

  static void ShowAccessibleText(QWidget& widget, const AccessibleText& text) {
    widget.setAccessibleName(Text(text.name));
    widget.setAccessibleDescription(Text(text.description));
  }

  // The bridge to the screen reader comes up with the event loop, after the windows were shown:
  // Qt's own announcement of them went nowhere. Qt tells its observers before the bridge has made
  // its connection ready, so the announcement is queued behind that, on the loop.
  void accessibilityActiveChanged(bool active) override {
    if (!active) return;
    QMetaObject::invokeMethod(
        &application_,
        [this] {
          for (const auto& [id, widget] : windows_) {
            if (!widget->isVisible()) continue;
            QAccessibleEvent shown(widget.get(), QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
          }
        },
        Qt::QueuedConnection);
  }

  QApplication application_;
  QRect primary_;
  FormEvents* events_ = nullptr;
  QString title_;
  std::uintptr_t nextId_ = 1;
  std::map<WindowId, std::unique_ptr<FormWidget>> windows_;
  TimerEventReceiver timerReceiver_{[this](TimerId timer) {
    events_->Tick(timer);
    // The tick's move and fade reach the server together.
    if (motion_) motion_->Send();
  }};
  std::unique_ptr<X11Motion> motion_;  // on X11 only
  NotificationAccessibility notifications_;
};

// Set before the Qt application exists; a choice the user made in the environment stands.
void PreferX11AndOwnScaling() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
}

}  // namespace

std::unique_ptr<FormBackend> MakeQtBackend(
    int& argc, char** argv, const std::function<void(const std::string& reason)>& notStarted) {
  PreferX11AndOwnScaling();
  HoldBackQtMessages(notStarted);
  auto backend = std::make_unique<QtBackend>(argc, argv);
  PassOnHeldQtMessages();
  // A platform that starts without a screen (linuxfb without a framebuffer, say) has nowhere to
  // show the window.
  if (QGuiApplication::primaryScreen() == nullptr) {
    notStarted(QtWindowSystem() + ", which gives no screen");
    return nullptr;
  }
  return backend;
}
