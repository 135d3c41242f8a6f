/*
 * Runs one WHOIS query from start to end. It first checks the query and the settings, so that
 * nothing is sent when they are wrong. It then resolves the host, connects and exchanges the query
 * for the reply, all under one Deadline started from TotalTimeout. Each failure becomes an
 * EIdWhoisError whose message names the host (as visibleHostName shows it) and the port. The
 * helpers in the anonymous namespace only format numbers for those messages.
 */
#include "idwhois.h"

#include "asciifilter.h"
#include "hostconnect.h"
#include "hostnametext.h"
#include "replyshape.h"
#include "resolvecause.h"
#include "socketexchange.h"
#include "stagebound.h"
#include "whoiserror.h"

#include <string>

namespace {

// A bound in seconds, as few digits as it needs ("0.4", "-0.001", "20"),
// whatever the locale's decimal mark.
std::string seconds(std::chrono::milliseconds bound)
{
    const long long ms = bound.count();
    // The sign is taken out and one path prints both signs. 0ULL minus the value negates in
    // unsigned arithmetic, which also covers the most negative count, where negating a long long
    // would overflow.
    const unsigned long long magnitude =
        ms < 0 ? 0ULL - static_cast<unsigned long long>(ms) : static_cast<unsigned long long>(ms);
    std::string text = (ms < 0 ? "-" : "") + std::to_string(magnitude / 1000);
    if (const unsigned long long fraction = magnitude % 1000) {
        // Adding 1000 before printing keeps the leading zeros. For 1 ms, "1001" becomes "001", and
        // -1 ms reads "-0.001". For 400 ms, "1400" becomes "400" and the trailing zeros are cut to
        // "4", which reads "0.4".
        std::string digits = std::to_string(fraction + 1000).substr(1);
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text;
}

// Whole mebibytes are named as such, and anything else is given in bytes. 8388608 reads "8 MiB",
// and 65536, being under one MiB, reads "65536 bytes".
std::string sizeText(std::size_t bytes)
{
    constexpr std::size_t MiB = 1024 * 1024;
    if (bytes >= MiB && bytes % MiB == 0)
        return std::to_string(bytes / MiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Being noreturn lets each failing case of the switch below end in fail with no break. why carries
// no final full stop, because this adds it.
[[noreturn]] void fail(const std::string &host, std::uint16_t port, const std::string &why)
{
    throw EIdWhoisError("WHOIS query to \"" + visibleHostName(host) + "\" port "
                        + std::to_string(port) + " failed: " + why + ".");
}

} // namespace

std::string TIdWhois::WhoIs(const std::string &query)
{
    // The query is one protocol line; its own line breaks would let the
    // text typed by the user become further lines of the exchange.
    if (query.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        fail(Host, Port, "the query contains a line break or a NUL character, so nothing was sent");
    if (Host.empty())
        fail(Host, Port, "no WHOIS server host is set");
    // A time-out of zero or below would end its stage before it began; the
    // whole exchange's would lift the deadline instead. Refused, not guessed.
    const struct
    {
        std::chrono::milliseconds value;
        const char *stage;
    } timeouts[] = {
        {ResolveTimeout, "name resolution"},
        {ConnectTimeout, "connecting"},
        {ReadTimeout, "silence while sending or waiting"},
        {TotalTimeout, "the whole exchange"},
    };
    // The table is checked in order, so the first bound at or below zero is the one named. A
    // ReadTimeout of -1 ms gives "the time-out for silence while sending or waiting is -0.001 s".
    for (const auto &timeout : timeouts) {
        if (timeout.value.count() <= 0)
            fail(Host, Port,
                 std::string("the time-out for ") + timeout.stage + " is " + seconds(timeout.value)
                     + " s, and a time-out must be above zero, so nothing was sent");
    }

    // The deadline starts only after the checks, so it covers resolving, connecting and the
    // exchange.
    const Deadline deadline = Deadline::after(TotalTimeout);

    // stageWaitMs derives the wait for resolution from ResolveTimeout and this deadline.
    const ResolvedHost resolved =
        resolveHost(Host, Port, std::chrono::milliseconds(stageWaitMs(ResolveTimeout, deadline)));
    if (resolved.cause != ResolveCause::Found)
        fail(Host, Port, resolveCauseText(resolved.cause, resolved.systemText));

    std::string connectFailure;
    // connectToFirst takes both the per-address bound and the deadline. When the socket it returns
    // is not valid, it has written the reason into connectFailure.
    const SocketDescriptor socket =
        connectToFirst(resolved.addresses, ConnectTimeout, deadline, &connectFailure);
    if (!socket.isValid())
        fail(Host, Port, connectFailure);

    std::string reply;
    ReplyShape shape(MaxReplyLines, MaxLineLength);
    // CRLF, the protocol's line end, is appended here. The check above ensures it is the only line
    // break in what is sent. shape carries the line limits, which come back as TooManyLines or
    // LineTooLong.
    const ExchangeResult exchange = exchangeQuery(socket.get(), query + "\r\n", reply, ReadTimeout,
                                                  deadline, MaxReplySize, shape);
    switch (exchange.outcome) {
    case ExchangeResult::Complete:
        break;
    case ExchangeResult::SendTimedOut:
        fail(Host, Port, "timed out while sending the query");
    case ExchangeResult::IdleTimedOut:
        fail(Host, Port,
             "timed out waiting for the reply: nothing arrived for " + seconds(ReadTimeout) + " s");
    case ExchangeResult::TimedOut:
        fail(Host, Port,
             "timed out waiting for the reply: the whole exchange took longer than "
                 + seconds(TotalTimeout) + " s");
    case ExchangeResult::Reset:
        fail(Host, Port, "the connection was reset before the reply was complete");
    case ExchangeResult::TooLarge:
        fail(Host, Port, "the reply is too large (more than " + sizeText(MaxReplySize) + ")");
    case ExchangeResult::TooManyLines:
        fail(Host, Port,
             "the reply has too many lines to show (more than " + std::to_string(MaxReplyLines)
                 + ")");
    case ExchangeResult::LineTooLong:
        fail(Host, Port,
             "the reply has a line too long to show (more than " + sizeText(MaxLineLength) + ")");
    case ExchangeResult::Failed:
        fail(Host, Port, "the connection failed: " + socketErrorText(exchange.error));
    }

    // The filter runs after the exchange, so the size and line limits apply to the bytes as they
    // were received.
    if (ASCIIFilter)
        reply = asciiFiltered(std::move(reply));
    return reply;
}
