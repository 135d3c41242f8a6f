#ifndef SOCKETDESCRIPTOR_H
#define SOCKETDESCRIPTOR_H

#include "platformsocket.h"

#include <utility>

// Owns one socket and closes it when it goes, so that no way out of a
// lookup, a thrown failure among them, leaves a socket open.
class SocketDescriptor
{
public:
    SocketDescriptor() = default;
    explicit SocketDescriptor(NativeSocket socket)
        : m_socket(socket)
    {
    }
    ~SocketDescriptor() { reset(); }

    SocketDescriptor(SocketDescriptor &&other) noexcept
        : m_socket(std::exchange(other.m_socket, InvalidSocket))
    {
    }
    SocketDescriptor &operator=(SocketDescriptor &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_socket, InvalidSocket));
        return *this;
    }
    SocketDescriptor(const SocketDescriptor &) = delete;
    SocketDescriptor &operator=(const SocketDescriptor &) = delete;

    bool isValid() const { return m_socket != InvalidSocket; }
    NativeSocket get() const { return m_socket; }

    void reset(NativeSocket socket = InvalidSocket)
    {
        if (m_socket != InvalidSocket)
            closeSocket(m_socket);
        m_socket = socket;
    }

private:
    NativeSocket m_socket = InvalidSocket;
};

#endif // SOCKETDESCRIPTOR_H
