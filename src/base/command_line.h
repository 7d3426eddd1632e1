#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a whole command line into the program's path followed by its arguments. Arguments are
// separated by runs of characters 1 to 32; a stretch in double quotes may hold blanks and the
// quotes are dropped; an empty pair of quotes where an argument would begin is skipped.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The arguments after the program's path from a C argument vector, with the same rule for empty
// ones: an argument written as "" is skipped, so the next one takes its place.
std::vector<std::string> ArgumentsOf(int argc, const char* const* argv);
