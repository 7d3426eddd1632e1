#pragma once

#include <string>
#include <vector>

#include "sync/server_choice.h"

// The time server a run asks, read once: the command line's first argument, else the built-in
// default host, and what it names.
struct TimeServer {
  TimeServer();  // the default host
  explicit TimeServer(const std::vector<std::string>& arguments);

  std::string argument;  // as given
  ServerChoice choice;
};
