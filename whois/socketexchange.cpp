#include "socketexchange.h"

#include <algorithm>

namespace {

enum class Wait { Ready, Idle, Deadline, Error };

Wait waitFor(NativeSocket socket, bool forWriting, std::chrono::milliseconds idle,
             const Deadline &deadline, SocketStatus *status)
{
    const std::int64_t left = deadline.remainingMs();
    const bool deadlineFirst = left <= idle.count();
    switch (waitForSocket(socket, forWriting,
                          pollWaitMs(std::min<std::int64_t>(idle.count(), left)), status)) {
    case Readiness::Ready:
        return Wait::Ready;
    case Readiness::TimedOut:
        return deadlineFirst ? Wait::Deadline : Wait::Idle;
    case Readiness::Failed:
        break;
    }
    return Wait::Error;
}

ExchangeResult fromWait(Wait wait, bool sending, const SocketStatus &status)
{
    ExchangeResult result;
    switch (wait) {
    case Wait::Idle:
        result.outcome = sending ? ExchangeResult::SendTimedOut : ExchangeResult::IdleTimedOut;
        break;
    case Wait::Deadline:
        result.outcome = sending ? ExchangeResult::SendTimedOut : ExchangeResult::TimedOut;
        break;
    default:
        result.outcome = ExchangeResult::Failed;
        result.error = status.code;
        break;
    }
    return result;
}

} // namespace

ExchangeResult exchangeQuery(NativeSocket socket, const std::string &line, std::string &reply,
                             std::chrono::milliseconds idle, const Deadline &deadline,
                             std::size_t maxReplySize, ReplyShape &shape)
{
    SocketStatus status;
    for (std::size_t sent = 0; sent < line.size();) {
        const std::ptrdiff_t n = sendSome(socket, line.data() + sent, line.size() - sent, &status);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && status.fault == SocketFault::WouldBlock) {
            const Wait wait = waitFor(socket, true, idle, deadline, &status);
            if (wait != Wait::Ready)
                return fromWait(wait, true, status);
        } else {
            // The server stopped taking the query (closed or reset); what it
            // sent before that, or the reset itself, is read below.
            break;
        }
    }

    char buffer[16 * 1024];
    for (;;) {
        if (deadline.hasExpired()) // a server that never pauses still ends
            return {ExchangeResult::TimedOut, 0};
        const std::ptrdiff_t n = receiveSome(socket, buffer, sizeof buffer, &status);
        if (n > 0) {
            if (reply.size() + static_cast<std::size_t>(n) > maxReplySize)
                return {ExchangeResult::TooLarge, 0};
            switch (shape.add(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            case ReplyShape::TooManyLines:
                return {ExchangeResult::TooManyLines, 0};
            case ReplyShape::LineTooLong:
                return {ExchangeResult::LineTooLong, 0};
            case ReplyShape::Fits:
                break;
            }
            reply.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return {ExchangeResult::Complete, 0};
        } else if (status.fault == SocketFault::WouldBlock) {
            const Wait wait = waitFor(socket, false, idle, deadline, &status);
            if (wait != Wait::Ready)
                return fromWait(wait, false, status);
        } else if (status.fault == SocketFault::Reset) {
            return {ExchangeResult::Reset, 0};
        } else {
            return {ExchangeResult::Failed, status.code};
        }
    }
}
