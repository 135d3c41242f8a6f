#ifndef HOSTCONNECT_H
#define HOSTCONNECT_H

#include "platformsocket.h"
#include "resolvecause.h"
#include "socketdescriptor.h"
#include "stagebound.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The way to a WHOIS server before the exchange: its host name resolved to
// addresses, then a TCP connection to the first of them that answers.

struct ResolvedHost
{
    ResolveCause cause = ResolveCause::DoesNotExist;
    std::vector<SocketAddress> addresses; // in the resolver's order, port set
    std::string systemText;               // for SystemError and NotStarted
};

// Resolves name (UTF-8) for port, waiting at most timeout. Address literals
// (IPv4, IPv6, IPv6 in brackets) need no lookup. Without asking the
// resolver, names under the reserved top-level domain "invalid" do not
// exist, as RFC 6761 asks; names holding a character no host name has, or a
// port after a colon, are refused.
// The system resolver has no time-out of its own, so it runs on a detached
// thread that is simply abandoned when the wait runs out; NotStarted when
// that thread cannot be started. lookUp is the resolver asked: the
// system's, or a test's stand-in.
using AddressLookupFunction = AddressLookup (*)(const std::string &name, std::uint16_t port,
                                                bool literalOnly);
ResolvedHost resolveHost(const std::string &name, std::uint16_t port,
                         std::chrono::milliseconds timeout,
                         AddressLookupFunction lookUp = lookUpAddresses);

// Connects to the first of addresses that answers, trying them in order,
// IPv6 and IPv4 alike. Each address gets perAddress at most (less when
// deadline comes first); one that refuses or times out is given up for the
// next. Returns the connected, non-blocking socket; or, when none answered,
// an invalid one and in *failure why the last address tried failed, in
// words for the failure message.
SocketDescriptor connectToFirst(const std::vector<SocketAddress> &addresses,
                                std::chrono::milliseconds perAddress, const Deadline &deadline,
                                std::string *failure);

#endif // HOSTCONNECT_H
