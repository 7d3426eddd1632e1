#include "platform/qt/x11_motion.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace {

xcb_window_t WindowOf(QWidget& widget) {
  return static_cast<xcb_window_t>(widget.winId());
}

// The events that the window's own moves and fades make, which it need not hear of while it moves.
constexpr std::uint32_t kOwnMotionEvents =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

// _NET_WM_WINDOW_OPACITY: the fraction of 0xFFFFFFFF, as Qt writes it; 0x01010101 is
// 0xFFFFFFFF / 255.
constexpr std::uint32_t kOpacityUnit = 0x01010101;

}  // namespace

std::unique_ptr<X11Motion> X11Motion::OnQtsConnection() {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
  return std::make_unique<X11Motion>(x11->connection());
}

X11Motion::InMotion& X11Motion::StartMotion(QWidget& widget) {
  const xcb_window_t window = WindowOf(widget);
  const auto [entry, started] = inMotion_.try_emplace(window);
  if (!started) return entry->second;
  // Once per motion, a question: the window's event mask; and the opacity's atom the first time.
  if (auto* reply = xcb_get_window_attributes_reply(
          connection_, xcb_get_window_attributes(connection_, window), nullptr)) {
    entry->second.eventMask = reply->your_event_mask;
    std::free(reply);
  }
  if (opacityAtom_ == XCB_ATOM_NONE) {
    constexpr const char* kName = "_NET_WM_WINDOW_OPACITY";
    if (auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::strlen(kName), kName), nullptr)) {
      opacityAtom_ = reply->atom;
      std::free(reply);
    }
  }
  const std::uint32_t quiet = entry->second.eventMask & ~kOwnMotionEvents;
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &quiet);
  return entry->second;
}

void X11Motion::Move(QWidget& widget, QPoint to) {
  StartMotion(widget).at = to;
  // The values are INT16 coordinates, sent as 32 bits each.
  const std::uint32_t values[] = {static_cast<std::uint32_t>(to.x()),
                                  static_cast<std::uint32_t>(to.y())};
  xcb_configure_window(connection_, WindowOf(widget), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                       values);
}

void X11Motion::SetOpacity(QWidget& widget, std::uint8_t opacity) {
  StartMotion(widget).opacity = opacity;
  const std::uint32_t value = opacity * kOpacityUnit;
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, WindowOf(widget), opacityAtom_,
                      XCB_ATOM_CARDINAL, 32, 1, &value);
}

void X11Motion::Send() {
  if (!inMotion_.empty()) xcb_flush(connection_);
}

void X11Motion::EndMotion(QWidget& widget) {
  const auto entry = inMotion_.find(WindowOf(widget));
  if (entry == inMotion_.end()) return;
  const InMotion motion = entry->second;
  inMotion_.erase(entry);
  xcb_change_window_attributes(connection_, WindowOf(widget), XCB_CW_EVENT_MASK, &motion.eventMask);
  xcb_flush(connection_);
  if (motion.at) widget.move(*motion.at);
  if (motion.opacity) widget.setWindowOpacity(*motion.opacity / 255.0);
}
