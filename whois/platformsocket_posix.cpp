/*
 * Implements the platform socket layer with POSIX calls: non-blocking sockets, connects waited on
 * with poll, sends and receives, and name lookup through getaddrinfo. The socket calls pass their
 * errno through statusOf, so callers see a SocketFault with the system code kept beside it. Waits
 * compute the time left from a steady_clock end point on each pass, so a retry after a signal does
 * not stretch the bound. A lookup runs under a thread-local UTF-8 locale. Each addrinfo list it
 * gets is counted until its unique_ptr frees it, and heldAddressLists reports that count.
 */
#include "platformsocket.h"

#include <fcntl.h>
#include <locale.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <memory>

namespace {

// Zero gives None with code 0. Any code not listed becomes Other, with the code kept so that
// socketErrorText can still name it. The #if is there because where EWOULDBLOCK equals EAGAIN, a
// second case label with the same value would not compile.
SocketStatus statusOf(int code)
{
    switch (code) {
    case 0:
        return {SocketFault::None, 0};
    case EINPROGRESS:
    case EINTR: // an interrupted connect goes on in the background just the same
        return {SocketFault::InProgress, code};
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return {SocketFault::WouldBlock, code};
    case ECONNREFUSED:
        return {SocketFault::Refused, code};
    case ETIMEDOUT:
        return {SocketFault::TimedOut, code};
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        return {SocketFault::NoRoute, code};
    case ECONNRESET:
        return {SocketFault::Reset, code};
    default:
        return {SocketFault::Other, code};
    }
}

// This thread's locale, for as long as it lives, is one of UTF-8 text.
class UsingUtf8
{
public:
    // uselocale returns the thread's previous locale, which the destructor restores before it
    // frees the UTF-8 one. If newlocale fails, the thread's locale is left as it was and the
    // destructor does nothing.
    UsingUtf8()
        : m_utf8(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)),
          m_before(m_utf8 ? ::uselocale(m_utf8) : nullptr)
    {
    }
    ~UsingUtf8()
    {
        if (m_utf8) {
            ::uselocale(m_before);
            ::freelocale(m_utf8);
        }
    }
    // Copying is deleted because a copy would restore and free the same locale a second time.
    UsingUtf8(const UsingUtf8 &) = delete;
    UsingUtf8 &operator=(const UsingUtf8 &) = delete;

private:
    locale_t m_utf8;
    locale_t m_before;
};

// Raised after each successful getaddrinfo and lowered by AddrInfoFreer, so it rests at zero
// between lookups. It is atomic, so updates from different threads do not race.
std::atomic<int> addressListsHeld{0};

// Owns the resolver's list of addresses, counted while held.
struct AddrInfoFreer
{
    // unique_ptr calls its deleter only for a non-null pointer, so each decrement matches one
    // increment in lookUpAddresses.
    void operator()(addrinfo *list) const
    {
        ::freeaddrinfo(list);
        --addressListsHeld;
    }
};

// Some C libraries lack EAI_NODATA or EAI_IDN_ENCODE, hence the #ifdef around each. EAI_SYSTEM and
// all other codes become SystemError.
ResolveCause causeOfAddrInfoError(int code)
{
    switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA: // the name exists without an address
#endif
        return ResolveCause::DoesNotExist;
    case EAI_AGAIN:
        return ResolveCause::NoAnswer;
#ifdef EAI_IDN_ENCODE
    case EAI_IDN_ENCODE:
        return ResolveCause::ForbiddenCharacter;
#endif
    default:
        return ResolveCause::SystemError;
    }
}

} // namespace

int heldAddressLists()
{
    return addressListsHeld.load();
}

std::string socketErrorText(int code)
{
    return std::strerror(code);
}

NativeSocket openStreamSocket(int family, SocketStatus *status)
{
    // Setting both flags at creation makes the socket non-blocking and not inherited in one call.
    // A failure returns -1, which is InvalidSocket.
    const int socket = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    *status = statusOf(socket < 0 ? errno : 0);
    return socket;
}

void closeSocket(NativeSocket socket)
{
    ::close(socket);
}

// A non-blocking connect that is still going on fails with EINPROGRESS, which maps to InProgress.
// A connect that succeeds at once returns the default status, None.
SocketStatus startConnect(NativeSocket socket, const SocketAddress &address)
{
    if (::connect(socket, reinterpret_cast<const sockaddr *>(address.bytes.data()),
                  static_cast<socklen_t>(address.length))
        == 0)
        return {};
    return statusOf(errno);
}

SocketStatus connectOutcome(NativeSocket socket)
{
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the finished connect's error, or 0 on success. If getsockopt itself fails,
    // its own errno is reported instead.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    return statusOf(error);
}

// Each socket waits for POLLOUT. A nonzero revents, whether writable, error or hang-up, counts as
// settled, and connectOutcome then tells these apart. settled is rewritten only on Ready, with
// indexes matching sockets.
Readiness waitForConnects(const std::vector<NativeSocket> &sockets, int ms,
                          std::vector<bool> *settled, SocketStatus *status)
{
    std::vector<pollfd> polled;
    polled.reserve(sockets.size());
    for (const NativeSocket socket : sockets)
        polled.push_back({socket, POLLOUT, 0});
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Rounding up with ceil means that 0.3 ms left waits 1 ms, rather than a zero-length poll
        // that returns TimedOut early. The clamp at zero makes a retry after the end poll once
        // without waiting. For example, ms 500 interrupted after 200.4 ms leaves 300.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const int n = ::poll(polled.data(), static_cast<nfds_t>(polled.size()),
                             static_cast<int>(std::max<long long>(left.count(), 0)));
        if (n == 0)
            return Readiness::TimedOut;
        if (n > 0) {
            settled->assign(sockets.size(), false);
            for (std::size_t i = 0; i < polled.size(); ++i)
                (*settled)[i] = polled[i].revents != 0;
            return Readiness::Ready;
        }
        // Only EINTR loops, with the time that is left. Any other error ends the wait as Failed.
        if (errno != EINTR) {
            *status = statusOf(errno);
            return Readiness::Failed;
        }
    }
}

Readiness waitForSocket(NativeSocket socket, bool forWriting, int ms, SocketStatus *status)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The pollfd is rebuilt on each pass. Signals are retried here as in waitForConnects.
        pollfd p{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (n > 0)
            return Readiness::Ready;
        if (n == 0)
            return Readiness::TimedOut;
        if (errno != EINTR) {
            *status = statusOf(errno);
            return Readiness::Failed;
        }
    }
}

std::ptrdiff_t sendSome(NativeSocket socket, const char *data, std::size_t size,
                        SocketStatus *status)
{
    for (;;) {
        // With MSG_NOSIGNAL, sending to a peer that has closed fails with EPIPE (Other) instead of
        // raising SIGPIPE. EAGAIN maps to WouldBlock, so the caller waits and tries again.
        const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            *status = statusOf(errno);
            return -1;
        }
    }
}

std::ptrdiff_t receiveSome(NativeSocket socket, char *data, std::size_t size, SocketStatus *status)
{
    for (;;) {
        // A return of 0 passes through as it is, meaning the peer has closed.
        const ssize_t n = ::recv(socket, data, size, 0);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            *status = statusOf(errno);
            return -1;
        }
    }
}

AddressLookup lookUpAddresses(const std::string &name, std::uint16_t port, bool literalOnly)
{
    // The name is UTF-8 whatever the process's locale; the resolver reads a
    // name in another script in the locale's encoding, so this thread reads
    // in UTF-8 for the call.
    const UsingUtf8 utf8;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_IDN: a name in another script is looked up by its ASCII form, the
    // only one DNS knows. No AI_ADDRCONFIG: with loopback alone up it would
    // hide names that resolve to loopback.
    hints.ai_flags = AI_NUMERICSERV | (literalOnly ? AI_NUMERICHOST : AI_IDN);
    addrinfo *list = nullptr;
    const int error = ::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &list);
    AddressLookup lookup;
    if (error != 0) {
        lookup.cause = causeOfAddrInfoError(error);
        // With EAI_SYSTEM the cause is in errno, which gai_strerror does not give. errno is read
        // before any other call could change it.
        lookup.systemText = error == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(error);
        return lookup;
    }
    // The count is raised only once a list exists. owned frees the list on every way out below,
    // including an exception from push_back.
    ++addressListsHeld;
    const std::unique_ptr<addrinfo, AddrInfoFreer> owned(list);
    for (const addrinfo *info = list; info; info = info->ai_next) {
        // An entry larger than the 128 bytes of SocketAddress is skipped rather than cut.
        if (info->ai_addrlen > sizeof(SocketAddress::bytes))
            continue;
        SocketAddress address;
        std::memcpy(address.bytes.data(), info->ai_addr, info->ai_addrlen);
        address.length = static_cast<int>(info->ai_addrlen);
        address.family = info->ai_family;
        lookup.addresses.push_back(address);
    }
    // A lookup whose entries were all skipped reports DoesNotExist, like a name without an
    // address.
    if (lookup.addresses.empty())
        lookup.cause = ResolveCause::DoesNotExist;
    return lookup;
}
