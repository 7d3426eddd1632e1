#pragma once

#include "base/formats.h"

// The date and time formats of the user's LC_TIME locale ("C" when it cannot be loaded).
FormatSettings PosixFormatSettings();
