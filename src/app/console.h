#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/run_system.h"
#include "app/time_server.h"
#include "base/console_lines.h"
#include "sync/server_choice.h"
#include "sync/sync_clock.h"

// The programs' lines for a terminal or a log: what the window shows, and why.

// An error report's text on standard error, as the box shows it, its CR LF a line break; then,
// where the text does not say why, the reason in English; and where the Time protocol found the
// server refused or silent, that NTP may reach it.
void PrintReport(ConsoleLines& lines, const std::exception& error, const std::string& text,
                 const TimeServer& server);
// On standard error: why the server gave no usable time, where the protocol told; and with
// verbose, who answered and how.
void PrintOutcomeNotes(ConsoleLines& lines, const SyncOutcome& outcome, bool verbose);
// Why a network error happened, where its German text does not say: the name service's failures
// other than an unknown name, brackets around what is no IPv6 address, and which addresses of a
// name were tried, and how each ended, when none took the connection (or NTP's query). Nothing
// for every other error.
std::optional<std::string> NetworkErrorReason(const std::exception& error,
                                              ServerChoice::Protocol protocol);
// The window's lines that hold text (TMainForm::ShownLines), one per line on standard output.
void PrintLines(ConsoleLines& lines, const std::vector<std::string>& shown);
// One exchange with the server that the arguments name, no window: the clock set as the window's
// run sets it, or only read (kCompare). The three lines on standard output and exit status 0;
// otherwise 1, with the reason on standard error, and "Error while setting time!" on standard
// output where the lines would have been.
int RunWithoutWindow(ConsoleLines& lines, const RunSystem& system, ClockAction action,
                     bool verbose);
