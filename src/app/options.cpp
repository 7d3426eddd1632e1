/*
 * Turns the arguments after the program's path into one StartOptions, and words the answers to
 * help and to mistakes. ParseOptions reads from left to right and keeps query and noWindow aside,
 * since they give an action only once everything is read. Help, version and an unknown option
 * return at once through finish, so nothing after them is read and the server stays the default
 * one. Otherwise TimeServer reads the collected arguments, and a mistake it finds outranks the
 * query and no-window actions.
 */
#include "app/options.h"

#include "base/printable_text.h"
#include "sync/default_host.h"

namespace {

// The length of the UTF-8 character that begins at text[at]: its first byte and the continuation
// bytes (10xxxxxx) after it.
std::size_t CharacterLength(const std::string& text, std::size_t at) {
  // The byte at the start counts whatever it is, so the result is at least 1. For "-é" (2D C3 A9)
  // with at = 1, end passes A9 and stops at 3, which gives 2.
  std::size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end - at;
}

}  // namespace

StartOptions ParseOptions(const std::vector<std::string>& arguments) {
  StartOptions options;
  bool optionsEnded = false, query = false, noWindow = false;
  // The first of help and version ends the reading; an unknown option ends it too.
  const auto finish = [&options](StartOptions::Action action, std::string option = {}) {
    // Returns a copy of what was gathered so far: verbose and the arguments read before this point
    // stay in it.
    options.action = action;
    options.unknownOption = std::move(option);
    return options;
  };
  for (const std::string& argument : arguments) {
    // A lone "-" has to be caught here: in the letter loop below it would have no letters and
    // vanish without a word.
    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      options.arguments.push_back(argument);
    } else if (argument == "--") {
      // Only the first "--" is dropped; a second one meets optionsEnded above and is kept as an
      // argument.
      optionsEnded = true;
    } else if (argument == "--help") {
      return finish(StartOptions::kHelp);
    } else if (argument == "--version") {
      return finish(StartOptions::kVersion);
    } else if (argument == "--query") {
      query = true;
    } else if (argument == "--no-window") {
      noWindow = true;
    } else if (argument == "--verbose") {
      options.verbose = true;
    } else if (argument.starts_with("--")) {
      // Must follow the known long options. The argument is reported whole, so "--query=1" is
      // unknown under that full text.
      return finish(StartOptions::kUnknownOption, argument);
    } else {
      // Stepping by single bytes is enough: the known letters take one byte each, and anything
      // else returns. "-qv" sets query, then verbose; "-qh" sets query, then returns kHelp, which
      // makes query count for nothing.
      for (std::size_t at = 1; at < argument.size(); ++at) {
        const char letter = argument[at];
        if (letter == 'h') return finish(StartOptions::kHelp);
        if (letter == 'V') return finish(StartOptions::kVersion);
        // A "-" among joined letters is named as it stands: "--" would read as the end of the
        // options. Any other letter is named whole, however many bytes it takes.
        if (letter == '-') return finish(StartOptions::kUnknownOption, "-");
        if (letter == 'q') {
          query = true;
        } else if (letter == 'v') {
          options.verbose = true;
        } else {
          return finish(StartOptions::kUnknownOption,
                        "-" + argument.substr(at, CharacterLength(argument, at)));
        }
      }
    }
  }
  // Asking only and setting without a window contradict each other, in either order.
  if (query && noWindow) return finish(StartOptions::kConflictingOptions);
  // Read after the conflict check, so --query with --no-window is reported even when the host is
  // bad too.
  options.server = TimeServer(options.arguments);
  if (!options.server.choice.mistake.empty()) return finish(StartOptions::kNoServer);
  // At most one of the two flags is set by now, so the order of these lines does not matter; with
  // neither, action keeps its default, kRun.
  if (query) options.action = StartOptions::kQuery;
  if (noWindow) options.action = StartOptions::kNoWindow;
  return options;
}

std::string UsageText() {
  // The first piece is made a std::string because + cannot join two plain literals; the pieces
  // after the host are joined to it in turn.
  return std::string(
             "Usage: chronavo [OPTION]... [--] [TIMESERVER]\n"
             "Sets the clock from TIMESERVER (default ") +
         kDefaultTimeHost +
         ") and shows the old time, the\n"
         "offset and the new time in a window for a few seconds, and prints them.\n"
         "TIMESERVER is one of\n"
         "  HOST                  the Time protocol (RFC 868) on TCP port 37\n"
         "  time://HOST[:PORT]    the Time protocol on PORT\n"
         "  ntp://HOST[:PORT]     NTP (SNTPv4) on UDP PORT, 123 unless given: to the\n"
         "                        millisecond, and where port 37 is closed\n"
         "  nts://HOST[:PORT]     NTP authenticated by NTS (RFC 8915): its key exchange\n"
         "                        over TLS 1.3 on TCP PORT, 4460 unless given; no one on\n"
         "                        the path can set the clock, and nothing is set where\n"
         "                        the server or its certificate fails a check\n"
         "HOST is a name or an IPv4 or IPv6 address; an IPv6 address takes brackets\n"
         "when a port follows (ntp://[::1]:123). Every address of a name is tried, IPv6\n"
         "and IPv4. Setting the clock needs the right to change the system time, or\n"
         "polkit's consent through systemd's time service.\n"
         "\n"
         "  -q, --query      ask the server and print the three lines; set nothing\n"
         "      --no-window  set the clock and print the three lines, with no window and\n"
         "                   no display (for cron, a service, ssh)\n"
         "  -v, --verbose    say on standard error which address answered, and over NTP\n"
         "                   its stratum, the offset and the delay\n"
         "  -h, --help       show this text\n"
         "  -V, --version    show the version\n"
         "\n"
         "Exit status: 0 after a run, also when the window reports a failure; 1 without\n"
         "a display; with --query 0 when the server answered and 1 when it did not; with\n"
         "--no-window 0 when the clock was set and 1 when it was not; 1 when standard\n"
         "output could not be written; 2 for an unknown option, --query with\n"
         "--no-window, or a TIMESERVER that names no server.\n";
}

const char* ConflictingOptionsText() {
  return "chronavo: --query and --no-window cannot be used together\n";
}

// Both texts pass through PrintableText, as the argument is whatever the user typed.
std::string NoServerText(const std::string& argument, const std::string& mistake) {
  return "chronavo: '" + PrintableText(argument) + "' names no time server (" +
         PrintableText(mistake) +
         "); give HOST, time://HOST[:PORT], ntp://HOST[:PORT] or nts://HOST[:PORT]\n";
}

std::string UnknownOptionText(const std::string& option) {
  return "chronavo: unknown option '" + PrintableText(option) +
         "'\nTry 'chronavo --help' for more information.\n";
}
