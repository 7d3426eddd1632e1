#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

// Why the window cannot be shown: told before Qt starts, and while it starts.

// Why there is no display to show the window on, before Qt starts: DISPLAY unset, no X server
// answering at it, one that refused the connection (with its reason), or a connection that did
// not stand within a few seconds. Nothing where one answers, or where the user chose another
// window system for Qt (QT_QPA_PLATFORM), which then says so itself as it starts.
std::optional<std::string> WhyNoDisplay();
// Where the line that says why there is no display goes: standard error, or, where the X server
// held the probe past its limit, the terminal by a stream of its own, since standard error then
// stays a pipe that nobody reads (the probe, left behind, may still write there).
std::FILE* NoDisplayReasonStream();

// The window system Qt is to start, for the line that says it did not: "X11, DISPLAY :0" or
// "QT_QPA_PLATFORM is 'wayland'".
std::string QtWindowSystem();

// Holds back what Qt says from now on, while its application comes up. A window system that does
// not start is a fatal message, after which Qt would abort: what Qt said is passed on, its
// diagnosis with it, notStarted is told which window system it was, and the program ends with
// status 1.
void HoldBackQtMessages(std::function<void(const std::string& windowSystem)> notStarted);
// Once the application stands: Qt's own handler back, and every message held back passed on to it.
void PassOnHeldQtMessages();

// Whether Qt is to use X11 (xcb): the user's choice, or ours where the user made none.
bool QtOnX11();
