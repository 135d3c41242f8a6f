#ifndef FAILUREREPORT_H
#define FAILUREREPORT_H

#include <exception>
#include <functional>
#include <utility>

// How a failure raised in one of a window's event handlers reaches the
// person: whoever runs the windows (the application object) installs the
// report; the windows hand their failures to it, since none may unwind
// through the toolkit's or the system's code that called the handler.
// Built into each window (see CMakeLists.txt), which keeps its own log.
using FailureReport = std::function<void(const std::exception &failure)>;

// Installs report as the way failures are reported; an empty one removes it.
void setFailureReport(FailureReport report);

// Reports failure through the installed report. With none installed, the
// failure goes to the window's log, so it is never lost.
void reportFailure(const std::exception &failure);

// The window's log, for a failure no report takes: each window defines it
// for its system (its failurelog.cpp).
void logUnreportedFailure(const std::exception &failure);

// Whether an event handler is running (see dispatchEvent). What the event
// loop hands out meanwhile, as under the report of the handler's failure,
// must not start another.
bool handlerRunning();

// Marks a handler as running for as long as it lives.
class RunningHandler
{
public:
    RunningHandler();
    ~RunningHandler();
    RunningHandler(const RunningHandler &) = delete;
    RunningHandler &operator=(const RunningHandler &) = delete;
};

// Runs handler; a failure ends it and is reported.
template <class Handler>
void dispatchEvent(Handler &&handler)
{
    const RunningHandler running;
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &e) {
        reportFailure(e);
    }
}

#endif // FAILUREREPORT_H
