// Which server, port and protocol a command-line argument names.

#include "sync/server_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(ChooseServer, TheThreeForms) {
  constexpr auto kTime = ServerChoice::kTimeProtocol;
  constexpr auto kNtp = ServerChoice::kNtp;
  constexpr auto kNts = ServerChoice::kNts;
  struct {
    const char* argument;
    ServerChoice::Protocol protocol;
    const char* host;
    std::uint16_t port;
  } const cases[] = {
      // A bare host is taken whole, colons and all, as it has always been.
      {"time.example", kTime, "time.example", 37},
      {"time.example:123", kTime, "time.example:123", 37},
      {"[::1]:123", kTime, "[::1]:123", 37},
      {"::1", kTime, "::1", 37},
      {"time://time.example", kTime, "time.example", 37},
      {"time://192.0.2.1:3737", kTime, "192.0.2.1", 3737},
      {"ntp://time.example", kNtp, "time.example", 123},
      {"ntp://time.example:12300", kNtp, "time.example", 12300},
      {"ntp://LOCALHOST", kNtp, "LOCALHOST", 123},
      {"ntp://[2001:db8::1]:123", kNtp, "[2001:db8::1]", 123},
      {"ntp://[::1]", kNtp, "[::1]", 123},
      {"ntp://::1", kNtp, "::1", 123},  // more than one colon: an address, no port
      {"ntp://2001:db8::1", kNtp, "2001:db8::1", 123},
      {"ntp://zeitmüller.test:1", kNtp, "zeitmüller.test", 1},
      {"ntp://time.example:65535", kNtp, "time.example", 65535},
      // Schemes in any case (RFC 3986); a '/' at the end, as a pasted URL has it.
      {"NTP://time.example", kNtp, "time.example", 123},
      {"Time://time.example:3737", kTime, "time.example", 3737},
      {"ntp://time.example/", kNtp, "time.example", 123},
      {"ntp://time.example:12300/", kNtp, "time.example", 12300},
      {"ntp://[::1]:123/", kNtp, "[::1]", 123},
      {"nts://time.example", kNts, "time.example", 4460},
      {"NTS://time.example:4461", kNts, "time.example", 4461},
      {"nts://[::1]", kNts, "[::1]", 4460},
      // A name's final dot is none of it, on every scheme; a bare host is taken whole.
      {"nts://time.example.", kNts, "time.example", 4460},
      {"ntp://time.example.:12300", kNtp, "time.example", 12300},
      {"time://localhost./", kTime, "localhost", 37},
      {"localhost.", kTime, "localhost.", 37},
      // A zone, as a URL writes it (RFC 6874) or as the system does.
      {"ntp://[fe80::1%25lo]:12300", kNtp, "[fe80::1%lo]", 12300},
      {"ntp://[fe80::1%lo]:12300", kNtp, "[fe80::1%lo]", 12300},
      {"time://[fe80::1%25eth0]", kTime, "[fe80::1%eth0]", 37},
      // A bare host is still taken whole.
      {"time.example/", kTime, "time.example/", 37},
  };
  for (const auto& c : cases) {
    const ServerChoice choice = ChooseServer(c.argument);
    EXPECT_EQ(choice.mistake, "") << c.argument;
    EXPECT_EQ(choice.protocol, c.protocol) << c.argument;
    EXPECT_EQ(choice.host, c.host) << c.argument;
    EXPECT_EQ(choice.port, c.port) << c.argument;
  }
}

TEST(ChooseServer, WhatNamesNoServer) {
  struct {
    const char* argument;
    const char* mistake;
  } const cases[] = {
      {"http://time.example", "unknown scheme 'http'"},
      {"Http://time.example", "unknown scheme 'Http'"},
      {"ntp://time.example/path", "'/path' after the host"},
      {"ntp://time.example:123/x?y", "'/x?y' after the host"},
      {"ntp://time.example?query", "'?query' after the host"},
      {"ntp://time.example#part", "'#part' after the host"},
      {"ntp://time.example//", "'/' after the host"},
      {"ntp://user@time.example", "a user name before the host"},
      {"ntp://user:secret@time.example:123", "a user name before the host"},
      {"://time.example", "unknown scheme ''"},
      {"ntp://time.example:0", "bad port '0'"},
      {"ntp://time.example:65536", "bad port '65536'"},
      {"ntp://time.example:12a", "bad port '12a'"},
      {"ntp://time.example:-1", "bad port '-1'"},
      {"ntp://time.example:", "no port after ':'"},
      {"ntp://[::1]:", "no port after ':'"},
      {"ntp://[::1]x", "text after ']'"},
      {"ntp://[::1", "no ']' after the address"},
      {"ntp://", "no host"},
      {"ntp://:123", "no host"},
      {"time://[]:37", "no host"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseServer(c.argument).mistake, c.mistake) << c.argument;
  }
}

}  // namespace
