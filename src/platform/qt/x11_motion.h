#pragma once

#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

// A window's moves and opacity sent straight to the X server over Qt's own connection, one
// request each and none that waits for an answer, while the window is in motion (a slide: a move
// and a fade every 10 ms). Qt's own way asks the server for the geometry, the tree and two
// coordinate translations after every move. While in motion the window's own echoes (the
// StructureNotify and PropertyChange events of its moves and fades) are taken out of its event
// mask, so that the server neither makes them nor Qt reads them; EndMotion puts the mask back and
// tells Qt where the window is and how opaque, once.
class X11Motion {
 public:
  // Nothing where Qt's window system is not X11 (xcb): there the plain Qt way stays.
  static std::unique_ptr<X11Motion> OnQtsConnection();

  // For a window that is shown; in screen coordinates, as QWidget::move takes them.
  void Move(QWidget& widget, QPoint to);
  void SetOpacity(QWidget& widget, std::uint8_t opacity);
  // Writes out the moves and fades queued since the last time, in one write, while a window is in
  // motion: once per tick, since Qt writes out its connection only now and then (about one tick
  // in two), and the window must move every tick.
  void Send();
  // The motion's end: the window's event mask as it was, and Qt's idea of the window brought up
  // to date; harmless for a window not in motion.
  void EndMotion(QWidget& widget);

  explicit X11Motion(xcb_connection_t* connection) : connection_(connection) {}

 private:
  struct InMotion {
    std::uint32_t eventMask = 0;  // Qt's, put back by EndMotion
    std::optional<QPoint> at;
    std::optional<std::uint8_t> opacity;
  };
  // The window's motion, started at its first move or fade: its own events out of its mask.
  InMotion& StartMotion(QWidget& widget);

  xcb_connection_t* connection_;
  xcb_atom_t opacityAtom_ = XCB_ATOM_NONE;
  std::map<xcb_window_t, InMotion> inMotion_;
};
