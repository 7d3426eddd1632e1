/*
 * Splits the process's wide command line as UTF-8 and drops the program's path, tolerating an
 * empty result.
 */
#include "platform/win32/command_line.h"

#include <windows.h>

#include "base/command_line.h"
#include "platform/win32/text.h"

std::vector<std::string> WindowsParams() {
  std::vector<std::string> parts = SplitCommandLine(Utf8FromWide(GetCommandLineW()));
  if (!parts.empty()) parts.erase(parts.begin());
  return parts;
}
