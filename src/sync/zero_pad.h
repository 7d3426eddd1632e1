#pragma once

#include <cstdint>
#include <string>

// The decimal text of value with "0" put in front until it is at least width long; a "-" counts
// toward the length and the zeros go in front of it.
std::string ZeroPad(std::int32_t value, std::uint8_t width);
