#pragma once

#include <cstdint>
#include <string>

// The time server that a command-line argument names, and the protocol to ask it with.
struct ServerChoice {
  enum Protocol {
    kTimeProtocol,  // RFC 868 over TCP
    kNtp,           // SNTPv4 over UDP
    kNts,           // the same, authenticated by NTS: PORT is the key exchange's
  } protocol = kTimeProtocol;
  std::string host;  // a name, an IPv4 address, or an IPv6 address (in brackets, as written)
  std::uint16_t port = 0;
  // What is wrong with an argument that names no server (an unknown scheme, a bad port, no host),
  // in English; empty when it names one.
  std::string mistake;
};

// HOST, taken whole: the Time protocol on port 37, as the argument has always been read (a colon
// and a number in it are part of the name). time://HOST[:PORT]: the Time protocol on PORT (37
// unless given). ntp://HOST[:PORT]: NTP on PORT (123 unless given). nts://HOST[:PORT]: NTP
// authenticated by NTS, its key exchange on PORT (4460 unless given). The schemes in any letter
// case; an IPv6 address takes brackets when a port follows (ntp://[::1]:123), with its zone in them
// as a URL writes it ([fe80::1%25eth0]) or as the system does ([fe80::1%eth0]); PORT is 1 to 65535;
// a '/' at the end is nothing, and so is a name's final dot. A user before the host, or a path,
// query or fragment after it, is a mistake.
ServerChoice ChooseServer(const std::string& argument);
