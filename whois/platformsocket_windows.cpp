#include "platformsocket.h"

#include "widetext.h"

// Winsock 2 before windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

static_assert(std::is_same_v<NativeSocket, SOCKET>);
static_assert(WSAHOST_NOT_FOUND == 11001 && WSATRY_AGAIN == 11002 && WSANO_DATA == 11004,
              "resolvecause.cpp maps Winsock's codes by number");

namespace {

// Winsock is started once, on first use, and left running for the life of
// the process: a resolver thread abandoned at its bound may still be inside
// GetAddrInfoW when the process ends, and WSACleanup would pull Winsock
// from under it.
int startWinsock()
{
    static const int started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return started;
}

SocketStatus statusOf(int code)
{
    switch (code) {
    case 0:
        return {SocketFault::None, 0};
    case WSAEWOULDBLOCK: // what a non-blocking connect says while it goes on
    case WSAEINPROGRESS:
        return {SocketFault::InProgress, code};
    case WSAECONNREFUSED:
        return {SocketFault::Refused, code};
    case WSAETIMEDOUT:
        return {SocketFault::TimedOut, code};
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN:
        return {SocketFault::NoRoute, code};
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return {SocketFault::Reset, code};
    default:
        return {SocketFault::Other, code};
    }
}

struct LocalFreer
{
    void operator()(wchar_t *text) const { ::LocalFree(text); }
};

std::atomic<int> addressListsHeld{0};

// Owns the resolver's list of addresses, counted while held.
struct AddrInfoFreer
{
    void operator()(ADDRINFOW *list) const
    {
        ::FreeAddrInfoW(list);
        --addressListsHeld;
    }
};

bool isAscii(std::wstring_view text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

// How many labels name has: its full stops, the ideographic ones among
// them, and one.
std::size_t labelCount(std::wstring_view name)
{
    return 1 + static_cast<std::size_t>(std::count_if(name.begin(), name.end(), [](wchar_t c) {
               return c == L'.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61;
           }));
}

// name's ASCII form, the only one DNS knows (empty when name cannot be
// written as an international name): converted here rather than left to
// GetAddrInfoW, which says no more than "Nonrecoverable error" when it
// cannot. A character that stands for a full stop and more, such as U+2488
// "1.", is in no name: where the system's conversion lets it through, the
// extra label shows it. An ASCII name is left as it is, as on Linux.
std::wstring asciiHostName(const std::wstring &name, DWORD *error)
{
    if (isAscii(name))
        return name;
    const int length = static_cast<int>(name.size());
    const int size = ::IdnToAscii(0, name.c_str(), length, nullptr, 0);
    std::wstring ascii(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    if (size <= 0 || ::IdnToAscii(0, name.c_str(), length, ascii.data(), size) != size) {
        *error = ::GetLastError();
        return {};
    }
    if (labelCount(ascii) != labelCount(name)) {
        *error = ERROR_INVALID_NAME;
        return {};
    }
    return ascii;
}

} // namespace

std::string socketErrorText(int code)
{
    wchar_t *buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreer> owned(buffer);
    std::string text = length > 0 ? utf8FromWide(std::wstring_view(buffer, length)) : std::string();
    // The system's texts end in a full stop and a line break ("Invalid
    // argument.\r\r\n" under Wine); the message that quotes them has its own.
    while (!text.empty() && std::strchr(" .\r\n", text.back()))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

int heldAddressLists()
{
    return addressListsHeld.load();
}

NativeSocket openStreamSocket(int family, SocketStatus *status)
{
    if (const int error = startWinsock()) {
        *status = statusOf(error);
        return InvalidSocket;
    }
    SOCKET socket =
        ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        *status = statusOf(::WSAGetLastError());
        return InvalidSocket;
    }
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
        *status = statusOf(::WSAGetLastError());
        ::closesocket(socket);
        return InvalidSocket;
    }
    *status = {};
    return socket;
}

void closeSocket(NativeSocket socket)
{
    ::closesocket(socket);
}

SocketStatus startConnect(NativeSocket socket, const SocketAddress &address)
{
    if (::connect(socket, reinterpret_cast<const sockaddr *>(address.bytes.data()), address.length)
        == 0)
        return {};
    return statusOf(::WSAGetLastError());
}

SocketStatus connectOutcome(NativeSocket socket)
{
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size) != 0)
        error = ::WSAGetLastError();
    return statusOf(error);
}

Readiness waitForConnects(const std::vector<NativeSocket> &sockets, int ms,
                          std::vector<bool> *settled, SocketStatus *status)
{
    // select(), not WSAPoll: before Windows 10 version 2004, WSAPoll never
    // reports a connect that failed, and a refused address would wait out
    // its whole bound. A failed connect is in the exception set.
    static_assert(MaxConnectsWaitedFor <= FD_SETSIZE);
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    for (const NativeSocket socket : sockets) {
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
    }
    timeval wait{};
    wait.tv_sec = ms / 1000;
    wait.tv_usec = (ms % 1000) * 1000;
    const int n = ::select(0, nullptr, &writable, &failed, &wait);
    if (n == 0)
        return Readiness::TimedOut;
    if (n < 0) {
        *status = statusOf(::WSAGetLastError());
        return Readiness::Failed;
    }
    settled->assign(sockets.size(), false);
    for (std::size_t i = 0; i < sockets.size(); ++i)
        (*settled)[i] = FD_ISSET(sockets[i], &writable) || FD_ISSET(sockets[i], &failed);
    return Readiness::Ready;
}

Readiness waitForSocket(NativeSocket socket, bool forWriting, int ms, SocketStatus *status)
{
    WSAPOLLFD p{};
    p.fd = socket;
    p.events = forWriting ? POLLWRNORM : POLLRDNORM;
    const int n = ::WSAPoll(&p, 1, ms);
    if (n > 0)
        return Readiness::Ready;
    if (n == 0)
        return Readiness::TimedOut;
    *status = statusOf(::WSAGetLastError());
    return Readiness::Failed;
}

std::ptrdiff_t sendSome(NativeSocket socket, const char *data, std::size_t size,
                        SocketStatus *status)
{
    const int n = ::send(socket, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    if (n != SOCKET_ERROR)
        return n;
    const int error = ::WSAGetLastError();
    *status =
        error == WSAEWOULDBLOCK ? SocketStatus{SocketFault::WouldBlock, error} : statusOf(error);
    return -1;
}

std::ptrdiff_t receiveSome(NativeSocket socket, char *data, std::size_t size, SocketStatus *status)
{
    const int n = ::recv(socket, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    if (n != SOCKET_ERROR)
        return n;
    const int error = ::WSAGetLastError();
    *status =
        error == WSAEWOULDBLOCK ? SocketStatus{SocketFault::WouldBlock, error} : statusOf(error);
    return -1;
}

AddressLookup lookUpAddresses(const std::string &name, std::uint16_t port, bool literalOnly)
{
    AddressLookup lookup;
    if (const int error = startWinsock()) {
        lookup.cause = ResolveCause::SystemError;
        lookup.systemText = socketErrorText(error);
        return lookup;
    }
    std::wstring wideName = wideFromUtf8(name);
    if (!literalOnly) {
        DWORD idnError = 0;
        wideName = asciiHostName(wideName, &idnError);
        if (wideName.empty() && !name.empty()) {
            lookup.cause = idnError == ERROR_INVALID_NAME ? ResolveCause::ForbiddenCharacter
                                                          : ResolveCause::SystemError;
            lookup.systemText = socketErrorText(static_cast<int>(idnError));
            return lookup;
        }
    }
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // No AI_NUMERICSERV, which GetAddrInfoW does not document; the port is
    // a number all the same.
    hints.ai_flags = literalOnly ? AI_NUMERICHOST : 0;
    ADDRINFOW *list = nullptr;
    const int error =
        ::GetAddrInfoW(wideName.c_str(), std::to_wstring(port).c_str(), &hints, &list);
    if (error != 0) {
        lookup.cause = causeOfWinsockError(error);
        lookup.systemText = socketErrorText(error);
        return lookup;
    }
    ++addressListsHeld;
    const std::unique_ptr<ADDRINFOW, AddrInfoFreer> owned(list);
    for (const ADDRINFOW *info = list; info; info = info->ai_next) {
        if (info->ai_addrlen > sizeof(SocketAddress::bytes))
            continue;
        SocketAddress address;
        std::memcpy(address.bytes.data(), info->ai_addr, info->ai_addrlen);
        address.length = static_cast<int>(info->ai_addrlen);
        address.family = info->ai_family;
        lookup.addresses.push_back(address);
    }
    if (lookup.addresses.empty())
        lookup.cause = ResolveCause::DoesNotExist;
    return lookup;
}
