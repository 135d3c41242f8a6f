#ifndef FAILUREREPORT_H
#define FAILUREREPORT_H

#include <exception>
#include <functional>

// How a failure raised in one of the window's event handlers reaches the
// person: the application object installs the report; the windows hand
// their failures to it, since none may unwind through the system's code
// that called the handler.
using FailureReport = std::function<void(const std::exception &failure)>;

// Installs report as the way failures are reported; an empty one removes it.
void setFailureReport(FailureReport report);

// Reports failure through the installed report. With none installed, the
// failure goes to the debugger's output, so it is never lost.
void reportFailure(const std::exception &failure);

// Runs handler; a failure ends it and is reported.
template <class Handler>
void dispatchEvent(Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        reportFailure(e);
    }
}

#endif // FAILUREREPORT_H
