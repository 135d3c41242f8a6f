/*
 * Keeps the installed report and the running-handler count in function-local statics, made on
 * first use; each live RunningHandler adds one to the count.
 */
#include "failurereport.h"

namespace {

FailureReport &installedReport()
{
    static FailureReport report;
    return report;
}

int &runningHandlers()
{
    static int running = 0;
    return running;
}

} // namespace

void setFailureReport(FailureReport report)
{
    installedReport() = std::move(report);
}

void reportFailure(const std::exception &failure)
{
    // An empty std::function tests false, so a removed report falls to the log.
    if (const FailureReport &report = installedReport())
        report(failure);
    else
        logUnreportedFailure(failure);
}

bool handlerRunning()
{
    return runningHandlers() > 0;
}

RunningHandler::RunningHandler()
{
    ++runningHandlers();
}

RunningHandler::~RunningHandler()
{
    --runningHandlers();
}
