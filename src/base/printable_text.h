#pragma once

#include <string>
#include <string_view>

// A text from outside (a server's reason, a service's message) as it may go to a terminal or a
// log: control characters (C0, DEL and C1, the start of every escape sequence among them) shown
// as \n, \t, \r or \xNN, and bytes that are no UTF-8 as \xNN; the rest as it stands.
std::string PrintableText(std::string_view text);
