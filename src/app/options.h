#pragma once

#include <string>
#include <vector>

#include "app/time_server.h"
#include "app/version.h"

// What a start of the Linux program asks for, read as GNU programs read their options: -h and
// --help, -V and --version, -q and --query, -v and --verbose, --no-window anywhere before "--"
// (short ones may be joined, as in -qv); after "--" everything is an argument, so a host that
// begins with "-" can be given. --query and --no-window together are a mistake of the caller's,
// and so is a first argument that names no time server (an unknown scheme, a bad port).
struct StartOptions {
  enum Action {
    kRun,       // set the clock and show the window
    kQuery,     // ask the server only, print what the window would show
    kNoWindow,  // set the clock as a run does, and print what the window would show
    kHelp,      // the first of --help and --version given wins
    kVersion,
    kUnknownOption,       // an option the program does not know: unknownOption names it
    kConflictingOptions,  // --query with --no-window
    kNoServer,            // the first argument names no server: server.choice.mistake says why
  } action = kRun;
  std::vector<std::string> arguments;  // those that are no option; the first is the server
  TimeServer server;                   // what they name, read once (kNoServer: its mistake)
  std::string unknownOption;
  bool verbose = false;  // a line more on standard error: who answered, and how
};

StartOptions ParseOptions(const std::vector<std::string>& arguments);

inline constexpr const char* kVersionText = "chronavo " CHRONAVO_VERSION "\n";
// What --help prints.
std::string UsageText();
// What an unknown option gets on standard error.
std::string UnknownOptionText(const std::string& option);
// What --query with --no-window gets on standard error: one line.
const char* ConflictingOptionsText();
// What a first argument that names no server gets on standard error: one line.
std::string NoServerText(const std::string& argument, const std::string& mistake);
