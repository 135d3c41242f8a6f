#include "whoistestserver.h"

#include <chrono>
#include <cstring>

using testsocket::Socket;

namespace {

Socket bindLoopback(const char *address, int type, std::uint16_t *port)
{
    // *port 0 asks for a free port; the one bound is stored back.
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool v6 = std::strchr(address, ':') != nullptr;
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(*port);
        inet_pton(AF_INET6, address, &in6->sin6_addr);
        length = sizeof *in6;
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(*port);
        inet_pton(AF_INET, address, &in4->sin_addr);
        length = sizeof *in4;
    }
    const Socket fd = ::socket(v6 ? AF_INET6 : AF_INET, type, 0);
    if (fd == testsocket::Invalid)
        return testsocket::Invalid;
    testsocket::setOption(fd, SOL_SOCKET, SO_REUSEADDR, int(1));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0) {
        testsocket::close(fd);
        return testsocket::Invalid;
    }
    getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &length);
    *port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port
                     : reinterpret_cast<sockaddr_in *>(&storage)->sin_port);
    return fd;
}

bool waitFor(Socket fd, short events, int ms)
{
    testsocket::PollEntry p{fd, events, 0};
    return testsocket::poll(&p, 1, ms) > 0;
}

bool waitReadable(Socket fd, int ms)
{
    return waitFor(fd, POLLIN, ms);
}

// Connects to the listener's own address without blocking; true once the
// handshake completed within ms.
bool connectsWithin(Socket fd, Socket listener, int ms)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    getsockname(listener, reinterpret_cast<sockaddr *>(&storage), &length);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&storage), length) == 0)
        return true;
    if (!testsocket::inProgress())
        return false;
    int error = 0;
    return waitFor(fd, POLLOUT, ms) && testsocket::getOption(fd, SOL_SOCKET, SO_ERROR, &error) == 0
        && error == 0;
}

} // namespace

WhoisTestServer::WhoisTestServer(std::string reply, Mode mode, const char *address,
                                 std::uint16_t port)
    : m_reply(std::move(reply)),
      m_mode(mode),
      m_port(port)
{
    testsocket::start();
    m_listener = bindLoopback(address, SOCK_STREAM, &m_port);
    if (m_listener == testsocket::Invalid || m_mode == Mode::Refuse)
        return;
    if (m_mode == Mode::NeverReads) {
        // A small receive buffer, which accepted connections inherit: what
        // is sent to them soon stops.
        testsocket::setOption(m_listener, SOL_SOCKET, SO_RCVBUF, int(4096));
    }
    // Backlog 0 leaves room for about one pending connection; once our own
    // connections fill the queue, the kernel drops further handshakes.
    const bool unanswered = m_mode == Mode::Unanswered;
    if (::listen(m_listener, unanswered ? 0 : 16) != 0) {
        testsocket::close(m_listener);
        m_listener = testsocket::Invalid;
        return;
    }
    if (m_mode == Mode::NeverAccepts)
        return; // nothing of ours opens a descriptor while the test counts them
    if (unanswered) {
        for (int i = 0; i < 16; ++i) {
            const Socket fd =
                ::socket(std::strchr(address, ':') ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
            testsocket::setNonBlocking(fd);
            m_backlog.push_back(fd);
            if (!connectsWithin(fd, m_listener, 200))
                return; // the queue is full
        }
        testsocket::close(m_listener); // never filled: no use as a test of connect time-outs
        m_listener = testsocket::Invalid;
        return;
    }
    m_thread = std::thread([this] { serve(); });
}

WhoisTestServer::~WhoisTestServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (Socket fd : m_backlog)
        testsocket::close(fd);
    if (m_listener != testsocket::Invalid)
        testsocket::close(m_listener);
}

std::string WhoisTestServer::received()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_served.wait_for(lock, std::chrono::seconds(2), [this] { return m_hasReceived; });
    return m_received;
}

void WhoisTestServer::serve()
{
    while (!m_stop) {
        if (!waitReadable(m_listener, 20))
            continue;
        const Socket client = ::accept(m_listener, nullptr, nullptr);
        if (client == testsocket::Invalid)
            continue;
        testsocket::setNonBlocking(client);
        ++m_connections;
        handle(client);
        testsocket::close(client);
    }
}

void WhoisTestServer::handle(Socket client)
{
    if (m_mode == Mode::NeverReads) {
        while (!m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return;
    }
    std::string query;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_stop && query.find("\r\n") == std::string::npos
           && std::chrono::steady_clock::now() < deadline) {
        if (!waitReadable(client, 20))
            continue;
        char buffer[65536];
        const auto n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        query.append(buffer, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received = query;
        m_hasReceived = true;
    }
    m_served.notify_all();

    const auto sendAll = [&](const char *data, std::size_t size) {
        // Sends first and waits only when the socket is full, checking for
        // the stop at least every 20 ms.
        for (std::size_t sent = 0; sent < size && !m_stop;) {
            const auto n =
                ::send(client, data + sent, static_cast<int>(size - sent), testsocket::NoSignal);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (!testsocket::wouldBlock())
                return false;
            else
                waitFor(client, POLLOUT, 20);
        }
        return !m_stop;
    };

    switch (m_mode) {
    case Mode::Reply:
        sendAll(m_reply.data(), m_reply.size());
        break;
    case Mode::CloseWithoutReply:
    case Mode::Refuse:
    case Mode::Unanswered:
    case Mode::NeverReads:
    case Mode::NeverAccepts:
        break;
    case Mode::Silent:
        while (!m_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        break;
    case Mode::Drip:
        for (std::size_t i = 0; !m_reply.empty() && sendAll(&m_reply[i % m_reply.size()], 1); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        break;
    case Mode::ResetMidReply: {
        sendAll(m_reply.data(), m_reply.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const linger abortive{1, 0}; // closing now sends a reset, not a FIN
        testsocket::setOption(client, SOL_SOCKET, SO_LINGER, abortive);
        break;
    }
    case Mode::Endless: {
        // Copies of the reply sent in batches of 64 KiB: one call for each
        // copy of a short reply, each a round trip to Wine's server there,
        // made the stream so slow under Wine that a bound of lines was not
        // reached within the whole exchange's.
        std::string batch;
        while (!m_reply.empty() && batch.size() < 64 * 1024)
            batch += m_reply;
        while (!batch.empty() && sendAll(batch.data(), batch.size())) {
        }
        break;
    }
    }
}
