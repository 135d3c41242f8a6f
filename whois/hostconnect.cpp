#include "hostconnect.h"

#include "hostnametext.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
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

// Connects socket to address within waitMs.
SocketStatus connectWithin(NativeSocket socket, const SocketAddress &address, int waitMs)
{
    const SocketStatus started = startConnect(socket, address);
    if (started.fault != SocketFault::InProgress)
        return started;
    SocketStatus status;
    switch (waitForConnect(socket, waitMs, &status)) {
    case Readiness::Ready:
        return connectOutcome(socket);
    case Readiness::TimedOut:
        return {SocketFault::TimedOut, 0};
    case Readiness::Failed:
        break;
    }
    return status;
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

SocketDescriptor connectToFirst(const std::vector<SocketAddress> &addresses,
                                std::chrono::milliseconds perAddress, const Deadline &deadline,
                                std::string *failure)
{
    SocketStatus status{SocketFault::TimedOut, 0};
    for (const SocketAddress &address : addresses) {
        if (deadline.hasExpired())
            break;
        SocketDescriptor socket(openStreamSocket(address.family, &status));
        if (!socket.isValid())
            continue; // this address family may be off here; the next may do
        status = connectWithin(socket.get(), address, stageWaitMs(perAddress, deadline));
        if (status.fault == SocketFault::None)
            return socket;
    }
    *failure = describeConnectError(status);
    return {};
}
