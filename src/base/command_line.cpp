/*
 * Splits a command line by eating it from the front, one argument per NextArgument call, and
 * filters a ready-made argument vector by the same rule for empty ones.
 */
#include "base/command_line.h"

namespace {

bool IsSeparator(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= ' ';
}

// Takes the next argument from the front of rest; an empty result means there is none.
std::string NextArgument(std::string_view& rest) {
  for (;;) {
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    // Loops because blanks or another empty pair may follow the one skipped.
    if (rest.starts_with("\"\"")) {
      rest.remove_prefix(2);
    } else {
      break;
    }
  }
  std::string argument;
  // Quotes may open in mid-argument: a"b c"d gives ab cd.
  while (!rest.empty() && rest.front() != '\0' && !IsSeparator(rest.front())) {
    if (rest.front() == '"') {
      rest.remove_prefix(1);
      // The length 2 keeps the NUL in the search set. A quote left open runs to the NUL or the end
      // of the line.
      const auto end = rest.find_first_of(std::string_view("\"\0", 2));
      argument.append(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
      if (rest.starts_with('"')) rest.remove_prefix(1);
    } else {
      argument.push_back(rest.front());
      rest.remove_prefix(1);
    }
  }
  return argument;
}

}  // namespace

std::vector<std::string> ArgumentsOf(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') arguments.emplace_back(argv[i]);
  }
  return arguments;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> parts;
  // An empty part means the line is used up, so a NUL ends the splitting too.
  for (std::string part = NextArgument(line); !part.empty(); part = NextArgument(line)) {
    parts.push_back(std::move(part));
  }
  return parts;
}
