#include "hostconnect.h"

#include "hostnametext.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

bool endsWithNoCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size()
        && std::equal(tail.begin(), tail.end(),
                      text.end() - static_cast<std::ptrdiff_t>(tail.size()), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a))
                              == std::tolower(static_cast<unsigned char>(b));
                      });
}

bool isReservedInvalidName(std::string_view name)
{
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    return (name.size() == 7 && endsWithNoCase(name, "invalid"))
        || endsWithNoCase(name, ".invalid");
}

// "127.0.0.1:43", "[::1]:43", "whois.kr:43": a host followed by a port,
// which the host setting cannot take (the port is a setting of its own).
bool namesAPort(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == name.size())
        return false;
    const std::string_view port = name.substr(colon + 1);
    if (!std::all_of(port.begin(), port.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    const std::string_view host = name.substr(0, colon);
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    return bracketed || (!host.empty() && host.find(':') == std::string_view::npos);
}

struct PendingLookup
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    AddressLookup lookup;
};

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return text;
}

std::string describeConnectError(const SocketStatus &status)
{
    switch (status.fault) {
    case SocketFault::Refused:
        return "the connection was refused";
    case SocketFault::TimedOut:
        return "timed out while connecting";
    case SocketFault::NoRoute:
        return "there is no route to the host (" + lowered(socketErrorText(status.code)) + ")";
    default:
        return "could not connect (" + socketErrorText(status.code) + ")";
    }
}

// How much a failure says about the server, for the message when every
// address failed: a refusal or a reset shows the host is there; a time-out
// says more than an address this machine has no route for (an IPv6 address
// on a network without IPv6), which says more than a socket of a family the
// system does not have.
int tellingness(SocketFault fault)
{
    switch (fault) {
    case SocketFault::Refused:
        return 5;
    case SocketFault::Reset:
        return 4;
    case SocketFault::TimedOut:
        return 2;
    case SocketFault::NoRoute:
        return 1;
    default:
        return 3;
    }
}

struct Attempt
{
    SocketDescriptor socket;
    Deadline givenUp; // the attempt's own bound, from its start
};

// The failures seen so far, and the most telling of them.
class ConnectFailures
{
public:
    void add(const SocketStatus &status, bool socketMade = true)
    {
        const int rank = socketMade ? tellingness(status.fault) : 0;
        if (!m_any || rank > m_rank) {
            m_any = true;
            m_rank = rank;
            m_status = status;
        }
    }
    std::string describe() const
    {
        return describeConnectError(m_any ? m_status : SocketStatus{SocketFault::TimedOut, 0});
    }

private:
    bool m_any = false;
    int m_rank = 0;
    SocketStatus m_status;
};

// Rounded up, so that a wait never wakes just before it is due; below zero
// once it is past (the wait clamps it).
std::int64_t msUntil(Deadline::Clock::time_point at, Deadline::Clock::time_point now)
{
    return std::chrono::ceil<std::chrono::milliseconds>(at - now).count();
}

} // namespace

ResolvedHost resolveHost(const std::string &name, std::uint16_t port,
                         std::chrono::milliseconds timeout, AddressLookupFunction lookUp)
{
    ResolvedHost resolved;
    if (name.empty())
        return resolved;
    if (holdsForbiddenCharacter(name)) {
        resolved.cause = ResolveCause::ForbiddenCharacter;
        return resolved;
    }

    // Before the address literals: Windows' resolver takes "[::1]:43" as one.
    if (namesAPort(name)) {
        resolved.cause = ResolveCause::PortGiven;
        return resolved;
    }
    std::string literal = name;
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']')
        literal = literal.substr(1, literal.size() - 2);
    AddressLookup numeric = lookUp(literal, port, true);
    if (numeric.cause == ResolveCause::Found) {
        resolved.cause = ResolveCause::Found;
        resolved.addresses = std::move(numeric.addresses);
        return resolved;
    }
    // Outside an address literal, brackets and colons are in no host name.
    if (name.find_first_of("[]:") != std::string::npos) {
        resolved.cause = ResolveCause::ForbiddenCharacter;
        return resolved;
    }
    if (isReservedInvalidName(name))
        return resolved;

    auto pending = std::make_shared<PendingLookup>();
    try {
        // The name by value: the thread may outlive the caller's string.
        std::thread([pending, name, port, lookUp] {
            AddressLookup lookup = lookUp(name, port, false);
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->lookup = std::move(lookup);
            pending->done = true;
            pending->finished.notify_one();
        }).detach();
    } catch (const std::system_error &e) {
        // Out of threads or of memory for one: a failure of this lookup,
        // told like any other.
        resolved.cause = ResolveCause::NotStarted;
        resolved.systemText = e.code().message();
        return resolved;
    }

    std::unique_lock<std::mutex> lock(pending->mutex);
    if (!pending->finished.wait_for(lock, timeout, [&] { return pending->done; })) {
        resolved.cause = ResolveCause::TimedOut;
        return resolved;
    }
    resolved.cause = pending->lookup.cause;
    resolved.addresses = std::move(pending->lookup.addresses);
    resolved.systemText = std::move(pending->lookup.systemText);
    return resolved;
}

std::vector<SocketAddress> interleavedByFamily(const std::vector<SocketAddress> &addresses)
{
    if (addresses.empty())
        return {};
    std::vector<const SocketAddress *> first;
    std::vector<const SocketAddress *> other;
    for (const SocketAddress &address : addresses)
        (address.family == addresses.front().family ? first : other).push_back(&address);
    std::vector<SocketAddress> order;
    order.reserve(addresses.size());
    for (std::size_t i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size())
            order.push_back(*first[i]);
        if (i < other.size())
            order.push_back(*other[i]);
    }
    return order;
}

SocketDescriptor connectToFirst(const std::vector<SocketAddress> &addresses,
                                std::chrono::milliseconds perAddress, const Deadline &deadline,
                                std::string *failure)
{
    using Clock = Deadline::Clock;
    const std::vector<SocketAddress> order = interleavedByFamily(addresses);
    std::vector<Attempt> attempts;
    ConnectFailures failures;
    std::size_t next = 0;
    Clock::time_point nextStartAt = Clock::now();
    for (;;) {
        Clock::time_point now = Clock::now();
        if (deadline.hasExpired()) {
            for (std::size_t i = 0; i < attempts.size(); ++i)
                failures.add({SocketFault::TimedOut, 0});
            break;
        }
        // Start the next attempt when it is due; one that fails at once lets
        // the one after it start at once too.
        while (next < order.size() && attempts.size() < MaxConnectsWaitedFor
               && (attempts.empty() || now >= nextStartAt)) {
            const SocketAddress &address = order[next++];
            SocketStatus status;
            SocketDescriptor socket(openStreamSocket(address.family, &status));
            if (!socket.isValid()) {
                failures.add(status, false); // this family may be off here
                continue;
            }
            status = startConnect(socket.get(), address);
            if (status.fault == SocketFault::None)
                return socket;
            if (status.fault != SocketFault::InProgress) {
                failures.add(status);
                continue;
            }
            attempts.push_back({std::move(socket), Deadline::after(perAddress)});
            nextStartAt = now + AttemptDelay;
            break;
        }
        if (attempts.empty()) {
            if (next < order.size())
                continue;
            break;
        }

        std::int64_t waitMs = deadline.remainingMs();
        for (const Attempt &attempt : attempts)
            waitMs = std::min(waitMs, attempt.givenUp.remainingMs());
        if (next < order.size() && attempts.size() < MaxConnectsWaitedFor)
            waitMs = std::min(waitMs, msUntil(nextStartAt, now));

        std::vector<NativeSocket> sockets;
        sockets.reserve(attempts.size());
        for (const Attempt &attempt : attempts)
            sockets.push_back(attempt.socket.get());
        std::vector<bool> settled;
        SocketStatus waitStatus;
        const Readiness readiness =
            waitForConnects(sockets, pollWaitMs(waitMs), &settled, &waitStatus);
        if (readiness == Readiness::Failed) {
            failures.add(waitStatus);
            break;
        }
        now = Clock::now();
        std::vector<Attempt> stillGoing;
        for (std::size_t i = 0; i < attempts.size(); ++i) {
            if (readiness == Readiness::Ready && settled[i]) {
                const SocketStatus outcome = connectOutcome(attempts[i].socket.get());
                if (outcome.fault == SocketFault::None)
                    return std::move(attempts[i].socket); // the others close with the vectors
                failures.add(outcome);
                nextStartAt = now;
            } else if (attempts[i].givenUp.hasExpired()) {
                failures.add({SocketFault::TimedOut, 0});
            } else {
                stillGoing.push_back(std::move(attempts[i]));
            }
        }
        attempts = std::move(stillGoing);
    }
    *failure = failures.describe();
    return {};
}
