#pragma once

#include <string>

#include "base/formats.h"
#include "sync/datetime.h"

// The date by the user's short date pattern: by the system's formatter where it has one (in the
// user's calendar), else in the Gregorian calendar by the core's own.
std::string DateText(TDateTime value, const FormatSettings& formats);
// Hours, minutes and whole seconds (the part of a second dropped after rounding to the
// millisecond), by the user's time settings.
std::string TimeText(TDateTime value, const FormatSettings& formats);
