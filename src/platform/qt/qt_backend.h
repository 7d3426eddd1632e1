#pragma once

#include <memory>

#include "platform/forms/backend.h"

// The Linux window system: Qt Widgets on X11. Makes the Qt application; under a Wayland session
// it asks for X11 (XWayland), where a window can place itself. Leaves Qt's own high-DPI scaling
// off: the form scales itself to the screen's resolution.
std::unique_ptr<FormBackend> MakeQtBackend(int& argc, char** argv);

// Whether there is a display to make the backend on: an X display, unless the user chose another
// platform for Qt. Without one Qt would abort at start.
bool HasDisplay();
