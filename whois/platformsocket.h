#ifndef PLATFORMSOCKET_H
#define PLATFORMSOCKET_H

#include "resolvecause.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The client's one way to the system's sockets and resolver: POSIX sockets
// on Linux (platformsocket_posix.cpp), Winsock 2 on Windows
// (platformsocket_windows.cpp). The rest of the client is the same on both.

#ifdef _WIN32
using NativeSocket = std::uintptr_t; // SOCKET
constexpr NativeSocket InvalidSocket = ~NativeSocket(0);
#else
using NativeSocket = int;
constexpr NativeSocket InvalidSocket = -1;
#endif

// An address of the host with its port, as the system's sockaddr holds it.
struct SocketAddress
{
    alignas(8) std::array<unsigned char, 128> bytes{};
    int length = 0;
    int family = 0;
};

// What went wrong with a socket call, in the client's terms; code is the
// system's own (errno, or the Winsock error), for its text.
enum class SocketFault { None, InProgress, WouldBlock, Refused, TimedOut, NoRoute, Reset, Other };

struct SocketStatus
{
    SocketFault fault = SocketFault::None;
    int code = 0;
};

// The system's text for code, in UTF-8, without a final full stop.
std::string socketErrorText(int code);

// A TCP socket for family, non-blocking, not inherited by child processes.
NativeSocket openStreamSocket(int family, SocketStatus *status);
void closeSocket(NativeSocket socket);

enum class Readiness { Ready, TimedOut, Failed };

// Starts connecting: None when connected at once, InProgress when the
// connection goes on in the background, else the fault.
SocketStatus startConnect(NativeSocket socket, const SocketAddress &address);
// The most connections in progress waitForConnects takes at once (within
// what Winsock's select() holds).
constexpr std::size_t MaxConnectsWaitedFor = 32;
// Waits up to ms for any of sockets' connections in progress to be made or
// to fail; Ready with settled[i] set for each one that has.
Readiness waitForConnects(const std::vector<NativeSocket> &sockets, int ms,
                          std::vector<bool> *settled, SocketStatus *status);
// The outcome of a connection that was in progress once waitForConnects
// says it has settled.
SocketStatus connectOutcome(NativeSocket socket);

// Waits up to ms for socket to be readable (or writable); errors and
// hang-ups count as ready, and show in the next call on the socket.
Readiness waitForSocket(NativeSocket socket, bool forWriting, int ms, SocketStatus *status);

// Sends or receives what the socket takes or holds now; the bytes moved,
// 0 from receive when the peer has closed, or -1 and the fault.
std::ptrdiff_t sendSome(NativeSocket socket, const char *data, std::size_t size,
                        SocketStatus *status);
std::ptrdiff_t receiveSome(NativeSocket socket, char *data, std::size_t size, SocketStatus *status);

// The addresses of name (UTF-8) for a stream socket to port, in the
// resolver's order. literalOnly: address literals only, without asking the
// network. Names in another script are looked up by their ASCII form.
struct AddressLookup
{
    ResolveCause cause = ResolveCause::Found;
    std::vector<SocketAddress> addresses;
    std::string systemText; // for ResolveCause::SystemError
};
AddressLookup lookUpAddresses(const std::string &name, std::uint16_t port, bool literalOnly);

// How many of the resolver's lists of addresses are held now: none between
// lookups, which the suites check, so that a list never given back shows
// without a leak checker.
int heldAddressLists();

#endif // PLATFORMSOCKET_H
