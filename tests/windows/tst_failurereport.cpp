// How a failure in one of the window's event handlers reaches the person:
// through the installed report, and with none, to the debugger's output,
// caught here as a debugger sees it (the exception OutputDebugString raises).
#include "failurereport.h"

#include <windows.h>

#include <doctest/doctest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> &debuggerOutput()
{
    static std::vector<std::string> output;
    return output;
}

LONG CALLBACK seeDebuggerOutput(EXCEPTION_POINTERS *exception)
{
    const EXCEPTION_RECORD &record = *exception->ExceptionRecord;
    if (record.NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_C) {
        debuggerOutput().emplace_back(
            reinterpret_cast<const char *>(record.ExceptionInformation[1]));
    } else if (record.ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C) {
        const std::wstring wide(reinterpret_cast<const wchar_t *>(record.ExceptionInformation[1]));
        debuggerOutput().emplace_back(wide.begin(), wide.end()); // ASCII here
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

class DebuggerWatch
{
public:
    DebuggerWatch()
        : m_handler(AddVectoredExceptionHandler(1, seeDebuggerOutput))
    {
        debuggerOutput().clear();
    }
    DebuggerWatch(const DebuggerWatch &) = delete;
    DebuggerWatch &operator=(const DebuggerWatch &) = delete;
    ~DebuggerWatch() { RemoveVectoredExceptionHandler(m_handler); }

    bool saw(const std::string &text) const
    {
        for (const std::string &line : debuggerOutput()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    void *m_handler;
};

} // namespace

TEST_CASE("a failure goes to the installed report, and only there")
{
    const DebuggerWatch watch;
    std::vector<std::string> reported;
    setFailureReport([&](const std::exception &e) { reported.emplace_back(e.what()); });
    dispatchEvent([] { throw std::runtime_error("the lookup failed"); });
    setFailureReport(nullptr);
    CHECK(reported == std::vector<std::string>{"the lookup failed"});
    CHECK_FALSE(watch.saw("the lookup failed"));
}

TEST_CASE("with no report installed, a failure goes to the debugger's output")
{
    const DebuggerWatch watch;
    setFailureReport(nullptr);
    CHECK_NOTHROW(dispatchEvent([] { throw std::runtime_error("nobody to tell"); }));
    CHECK(watch.saw("nobody to tell"));
}
