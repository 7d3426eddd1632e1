#pragma once

#include <string>

#include "app/mainform.h"

// The Linux program's lines for a terminal or a log.

// An error report's text on standard error, as the box shows it; its CR LF a line break.
void PrintReport(const std::string& text);
// The window's lines that hold text, one per line on standard output.
void PrintLines(const TMainForm& form);
// One exchange with the server that the arguments name, the clock read and left alone, no window:
// the three lines on standard output and exit status 0, or the reason on standard error and 1.
int Query(const MainFormSystem& system);
