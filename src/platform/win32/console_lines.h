#pragma once

#include "base/console_lines.h"

// The Windows program's lines: what the Linux program says on standard error (Said) goes to the
// program's standard error where it was given one (a file or a pipe, in UTF-8), else to the
// console of the program that started it, if any (AttachConsole). What the window shows goes
// nowhere: the window shows it.
ConsoleLines& ParentConsoleLines();
