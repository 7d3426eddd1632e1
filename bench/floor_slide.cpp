// The slide's floor, for bench/dismissal.py: chronavo's window made and slid in bare Xlib and
// Xft, with nothing between the program and the X server. The same 169 x 42 window at the
// top-right corner, frameless and above the others, the same three lines in the same font, at
// opacity 120 of 255; per 10 ms tick one pixel to the right and one step of opacity less, both
// sent in one write, until the window is past the screen's edge, where it goes.
//
//   bench_floor_slide
//
// Speaks as bench_dismissal does: prints "window ID" once the window is shown, waits for a line
// on standard input, slides, and prints "cpu SECONDS wall SECONDS before
// SECONDS" for the slide alone and for all that came before it; the process then ends.

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 169, kHeight = 42, kLineHeight = 14;
constexpr long kTickNs = 10'000'000;
// _NET_WM_WINDOW_OPACITY is the fraction of 0xFFFFFFFF; 0x01010101 is 0xFFFFFFFF / 255.
constexpr unsigned long kOpacityUnit = 0x01010101;
const char* const kLines[] = {"old: 15.03.2024 13:00:02", "slow: 02sec ",
                              "new: 15.03.2024 13:00:05"};

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

class FloorWindow {
 public:
  explicit FloorWindow(Display* display)
      : display_(display),
        screen_(DefaultScreen(display)),
        screenWidth_(DisplayWidth(display, screen_)),
        x_(screenWidth_ - kWidth) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x0000FF;
    attributes.event_mask = ExposureMask;
    window_ = XCreateWindow(display, RootWindow(display, screen_), x_, 0, kWidth, kHeight, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                            &attributes);
    // No frame (the Motif hints' decorations off) and above the others, as the program asks.
    const long noDecorations[] = {2, 0, 0, 0, 0};
    const Atom motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, window_, motifHints, motifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(noDecorations), 5);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&above), 1);
    opacityAtom_ = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    SetOpacity();
    // Placed where it was made, not where a window manager would put it.
    XSizeHints hints{};
    hints.flags = PPosition | USPosition;
    hints.x = x_;
    XSetWMNormalHints(display, window_, &hints);

    font_ = XftFontOpenName(display, screen_, "MS Sans Serif,sans-serif:bold:pixelsize=11");
    draw_ = XftDrawCreate(display, window_, DefaultVisual(display, screen_),
                          DefaultColormap(display, screen_));
    const XRenderColor white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    XftColorAllocValue(display, DefaultVisual(display, screen_), DefaultColormap(display, screen_),
                       &white, &white_);
    XMapWindow(display, window_);
  }

  Window Id() const { return window_; }

  void PaintWhereExposed() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == Expose && event.xexpose.count == 0) Paint();
    }
  }

  // One tick: false once the window is past the edge.
  bool Step() {
    if (x_ >= screenWidth_) return false;
    ++x_;
    if (opacity_ > 0) --opacity_;
    XMoveWindow(display_, window_, x_, 0);
    SetOpacity();
    XFlush(display_);
    return true;
  }

  ~FloorWindow() {
    XftDrawDestroy(draw_);
    XftFontClose(display_, font_);
    XDestroyWindow(display_, window_);
    XFlush(display_);
  }

 private:
  void SetOpacity() {
    const unsigned long value = opacity_ * kOpacityUnit;
    XChangeProperty(display_, window_, opacityAtom_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
  }

  void Paint() {
    for (int row = 0; row < 3; ++row) {
      const auto* text = reinterpret_cast<const FcChar8*>(kLines[row]);
      const int length = static_cast<int>(std::strlen(kLines[row]));
      XGlyphInfo extents{};
      XftTextExtentsUtf8(display_, font_, text, length, &extents);
      XftDrawStringUtf8(draw_, &white_, font_, (kWidth - extents.xOff) / 2,
                        row * kLineHeight + font_->ascent, text, length);
    }
    XFlush(display_);
  }

  Display* display_;
  int screen_;
  int screenWidth_;
  int x_;
  unsigned opacity_ = 120;
  Window window_;
  Atom opacityAtom_;
  XftFont* font_;
  XftDraw* draw_;
  XftColor white_{};
};

void Sleep10msFrom(timespec& tick) {
  tick.tv_nsec += kTickNs;
  if (tick.tv_nsec >= 1'000'000'000) {
    tick.tv_nsec -= 1'000'000'000;
    ++tick.tv_sec;
  }
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, nullptr);
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("bench_floor_slide: no X display\n", stderr);
    return 2;
  }
  auto window = std::make_unique<FloorWindow>(display);
  // Shown and painted, as the others are after their first events.
  XSync(display, False);
  for (int i = 0; i < 20; ++i) {
    window->PaintWhereExposed();
    timespec pause{0, kTickNs};
    nanosleep(&pause, nullptr);
  }
  std::printf("window %lu\n", window->Id());
  std::fflush(stdout);
  std::string go;
  std::getline(std::cin, go);
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  timespec tick{};
  clock_gettime(CLOCK_MONOTONIC, &tick);
  do {
    Sleep10msFrom(tick);
    window->PaintWhereExposed();
  } while (window->Step());
  // Past the edge: the window goes, as chronavo's does at the end of its slide.
  window.reset();
  std::printf("cpu %.6f wall %.6f before %.6f\n", CpuSeconds() - cpuStart,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(),
              cpuStart);
  std::fflush(stdout);
  XCloseDisplay(display);
  return 0;
}
