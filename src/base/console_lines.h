#pragma once

#include <string>

// Where a program's lines for a terminal or a log go, each without its line break.
class ConsoleLines {
 public:
  // A line of what the window shows: the Linux program's standard output.
  virtual void Shown(const std::string& line) = 0;
  // A line of why: standard error, or the console the Windows program was started from.
  virtual void Said(const std::string& line) = 0;

 protected:
  ~ConsoleLines() = default;
};
