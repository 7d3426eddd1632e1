// The Linux window on a real X server (Xvfb, through fixtures/on_virtual_display): after a slide
// whose moves and fades went straight to the server, Qt knows again where the window is, how
// opaque, and gets the window's events again. The server's own answers are read on Qt's
// connection.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include <xcb/xcb.h>

#include "app/mainform.h"
#include "fake_run.h"
#include "forms/application.h"
#include "platform/qt/qt_backend.h"

namespace {

FormBackend* qtBackend = nullptr;

xcb_connection_t* Connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Where the server has the window, in the root window's coordinates.
QPoint ServerPosition(xcb_window_t window) {
  xcb_connection_t* c = Connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  auto* at =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
  const QPoint position(at->dst_x, at->dst_y);
  std::free(at);
  return position;
}

std::uint32_t ServerOpacity(xcb_window_t window) {
  xcb_connection_t* c = Connection();
  auto* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 22, "_NET_WM_WINDOW_OPACITY"), nullptr);
  auto* value = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  const std::uint32_t opacity =
      xcb_get_property_value_length(value) == 4
          ? *static_cast<const std::uint32_t*>(xcb_get_property_value(value))
          : 0xFFFFFFFF;
  std::free(value);
  std::free(atom);
  return opacity;
}

std::uint32_t ServerEventMask(xcb_window_t window) {
  xcb_connection_t* c = Connection();
  auto* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  const std::uint32_t mask = attributes->your_event_mask;
  std::free(attributes);
  return mask;
}

TEST(QtOnX11, AfterTheSlideQtKnowsWhereTheWindowIs) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  FakeRun run;
  WindowSystem windows(*qtBackend);
  TApplication application(windows);
  TMainForm& form = application.CreateForm<TMainForm>(run.system);
  form.Show();
  QWidget* shown = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible()) shown = widget;
  }
  ASSERT_NE(shown, nullptr);
  const auto window = static_cast<xcb_window_t>(shown->winId());
  const std::uint32_t eventMask = ServerEventMask(window);
  ASSERT_NE(eventMask & XCB_EVENT_MASK_STRUCTURE_NOTIFY, 0u);

  form.Quit(&form);
  qtBackend->RunLoop();  // until the slide's closing tick

  const int edge = QGuiApplication::primaryScreen()->geometry().width() + 1;
  EXPECT_EQ(ServerPosition(window), QPoint(edge, 0));
  EXPECT_EQ(shown->pos(), QPoint(edge, 0));
  EXPECT_EQ(shown->windowHandle()->position(), QPoint(edge, 0));
  EXPECT_EQ(ServerOpacity(window), 0u);
  EXPECT_EQ(shown->windowOpacity(), 0.0);
  EXPECT_EQ(ServerEventMask(window), eventMask);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::unique_ptr<FormBackend> backend = MakeQtBackend(
      argc, argv,
      [](const std::string& why) { std::fprintf(stderr, "no window system: %s\n", why.c_str()); });
  qtBackend = backend.get();
  return RUN_ALL_TESTS();
}
