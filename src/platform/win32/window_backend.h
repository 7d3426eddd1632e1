#pragma once

#include <memory>

#include "forms/backend.h"

// The Windows window system: a hidden application window that carries the title, the icon and
// the taskbar button, and owns layered topmost pop-ups drawn with GDI.
std::unique_ptr<FormBackend> MakeWin32Backend();
