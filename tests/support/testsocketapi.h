#ifndef TESTSOCKETAPI_H
#define TESTSOCKETAPI_H

// The few socket calls where Winsock differs from POSIX, for the tests' own
// servers: the rest of the sockets API is the same on both.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace testsocket {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket Invalid = INVALID_SOCKET;
constexpr int NoSignal = 0;
using PollEntry = WSAPOLLFD;
inline int poll(PollEntry *entries, unsigned long count, int ms)
{
    return ::WSAPoll(entries, count, ms);
}
inline void close(Socket socket)
{
    ::closesocket(socket);
}
inline bool wouldBlock()
{
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
inline bool inProgress()
{
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
inline void setNonBlocking(Socket socket)
{
    u_long on = 1;
    ::ioctlsocket(socket, FIONBIO, &on);
}
// Winsock is started once for the process and left running.
inline void start()
{
    static const int started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    (void)started;
}
#else
using Socket = int;
constexpr Socket Invalid = -1;
constexpr int NoSignal = MSG_NOSIGNAL;
using PollEntry = pollfd;
inline int poll(PollEntry *entries, nfds_t count, int ms)
{
    return ::poll(entries, count, ms);
}
inline void close(Socket socket)
{
    ::close(socket);
}
inline bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}
inline bool inProgress()
{
    return errno == EINPROGRESS;
}
inline void setNonBlocking(Socket socket)
{
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
}
inline void start()
{
}
#endif

// setsockopt for an option held in an int or a struct, whichever pointer
// type the system takes.
template <class Value>
int setOption(Socket socket, int level, int name, const Value &value)
{
    return ::setsockopt(socket, level, name, reinterpret_cast<const char *>(&value), sizeof value);
}

template <class Value>
int getOption(Socket socket, int level, int name, Value *value)
{
    socklen_t size = sizeof *value;
    return ::getsockopt(socket, level, name, reinterpret_cast<char *>(value), &size);
}

} // namespace testsocket

#endif // TESTSOCKETAPI_H
