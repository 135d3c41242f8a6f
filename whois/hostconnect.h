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

// addresses reordered as RFC 8305 asks: the first address's family, then
// the other, turn about, each family in the resolver's order.
std::vector<SocketAddress> interleavedByFamily(const std::vector<SocketAddress> &addresses);

// How long an attempt to connect has alone before the next address is tried
// beside it (RFC 8305's Connection Attempt Delay).
constexpr std::chrono::milliseconds AttemptDelay{250};

// Connects to the first of addresses that answers, racing them as RFC 8305
// asks, so that an address that drops every packet costs a quarter of a
// second, not its whole bound: attempts start in interleavedByFamily's order,
// the next AttemptDelay after the last or at once when one fails, and the
// first connection made wins; every other attempt is closed before this
// returns. Each attempt is given up perAddress after its start (sooner when
// deadline comes first). Returns the connected, non-blocking socket; or,
// when none connected, an invalid one and in *failure the most telling of
// the addresses' failures, in words for the failure message.
SocketDescriptor connectToFirst(const std::vector<SocketAddress> &addresses,
                                std::chrono::milliseconds perAddress, const Deadline &deadline,
                                std::string *failure);

#endif // HOSTCONNECT_H
