#include "failurereport.h"

#include "widetext.h"

#include <windows.h>

#include <utility>

namespace {

FailureReport &installedReport()
{
    static FailureReport report;
    return report;
}

} // namespace

void setFailureReport(FailureReport report)
{
    installedReport() = std::move(report);
}

void reportFailure(const std::exception &failure)
{
    if (installedReport())
        installedReport()(failure);
    else
        OutputDebugStringW(wideFromUtf8(failure.what()).c_str());
}
