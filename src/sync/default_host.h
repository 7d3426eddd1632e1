#pragma once

// A public server that answers the Time protocol on TCP port 37. Its operator asks clients to
// query it no more than once every 4 seconds; this program queries once per start.
inline constexpr const char* kDefaultTimeHost = "time.nist.gov";
