#ifndef STAGEBOUND_H
#define STAGEBOUND_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

// The deadline of a whole exchange on the steady clock. One too far off for
// the clock to hold is none, and leaves the stages their own bounds.
class Deadline
{
public:
    using Clock = std::chrono::steady_clock;

    static Deadline after(std::chrono::milliseconds span)
    {
        Deadline deadline;
        const Clock::time_point now = Clock::now();
        const auto room =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
        if (span < room) {
            deadline.m_unbounded = false;
            deadline.m_at = now + std::max(span, std::chrono::milliseconds(0));
        }
        return deadline;
    }
    static Deadline unbounded() { return {}; }

    bool isUnbounded() const { return m_unbounded; }
    bool hasExpired() const { return !m_unbounded && Clock::now() >= m_at; }
    // What is left, in ms, never below zero; the largest count when unbounded.
    std::int64_t remainingMs() const
    {
        if (m_unbounded)
            return std::numeric_limits<std::int64_t>::max();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_at - Clock::now());
        return std::max<std::int64_t>(left.count(), 0);
    }

private:
    Deadline() = default;

    bool m_unbounded = true;
    Clock::time_point m_at{};
};

// A wait in ms as poll() takes it: never negative, which would mean no
// bound, and never past what an int holds.
inline int pollWaitMs(std::int64_t ms)
{
    return static_cast<int>(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<int>::max()));
}

// How long one stage may wait: its own bound, cut short by the deadline of
// the whole exchange.
inline int stageWaitMs(std::chrono::milliseconds stageBound, const Deadline &deadline)
{
    return pollWaitMs(std::min<std::int64_t>(stageBound.count(), deadline.remainingMs()));
}

#endif // STAGEBOUND_H
