#pragma once

#include <exception>
#include <optional>
#include <string>

#include "app/mainform.h"

// The Linux program's lines for a terminal or a log.

// An error report's text on standard error, as the box shows it, its CR LF a line break; then,
// where the text does not say why, the reason in English.
void PrintReport(const std::exception& error, const std::string& text);
// Why a network error happened, where its German text does not say: the name service's failures
// other than an unknown name. Nothing for every other error.
std::optional<std::string> NetworkErrorReason(const std::exception& error);
// The window's lines that hold text, one per line on standard output.
void PrintLines(const TMainForm& form);
// One exchange with the server that the arguments name, the clock read and left alone, no window:
// the three lines on standard output and exit status 0, or the reason on standard error and 1.
int Query(const MainFormSystem& system);
