#pragma once

#include <functional>
#include <memory>
#include <string>

#include "forms/backend.h"

// The Linux window system: Qt Widgets on X11. Makes the Qt application; under a Wayland session
// it asks for X11 (XWayland), where a window can place itself. Leaves Qt's own high-DPI scaling
// off: the form scales itself to the screen's resolution. Where the window system does not start
// after all (one the user chose with QT_QPA_PLATFORM, say), noDisplay is told why, and the program
// ends with status 1 where Qt would abort.
std::unique_ptr<FormBackend> MakeQtBackend(
    int& argc, char** argv, const std::function<void(const std::string& reason)>& noDisplay);
