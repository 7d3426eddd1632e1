#pragma once

#include <cstdint>
#include <span>

// Overwrites bytes with zeros in a way the compiler keeps: for keys and cookies a run no longer
// needs.
void Wipe(std::span<std::uint8_t> bytes);
