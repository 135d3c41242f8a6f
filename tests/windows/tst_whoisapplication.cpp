// The report of a failure in the system's message box: the failure's
// message as given, and a fixed one where that cannot be converted for the
// box (memory ran out: here every allocation of the reporting thread fails
// while it reports); the report itself never fails. The box is read and
// dismissed from another thread; where no box can be shown (no display),
// the text goes to the debugger's output, caught as a debugger sees it.
#include "whoisapplication.h"

#include <windows.h>

#include <doctest/doctest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

thread_local bool allocationsFail = false;

// Every allocation of this thread fails while it lives.
class OutOfMemory
{
public:
    OutOfMemory() { allocationsFail = true; }
    ~OutOfMemory() { allocationsFail = false; }
    OutOfMemory(const OutOfMemory &) = delete;
    OutOfMemory &operator=(const OutOfMemory &) = delete;
};

} // namespace

void *operator new(std::size_t size)
{
    if (allocationsFail)
        throw std::bad_alloc();
    if (void *block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept
{
    std::free(block);
}

void operator delete(void *block, std::size_t /*size*/) noexcept
{
    std::free(block);
}

namespace {

std::vector<std::wstring> &debuggerOutput()
{
    static std::vector<std::wstring> output;
    return output;
}

LONG CALLBACK seeDebuggerOutput(EXCEPTION_POINTERS *exception)
{
    const EXCEPTION_RECORD &record = *exception->ExceptionRecord;
    if (record.NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    // Raised on the reporting thread: the debugger's memory is its own.
    const bool failing = allocationsFail;
    allocationsFail = false;
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C) {
        debuggerOutput().emplace_back(
            reinterpret_cast<const wchar_t *>(record.ExceptionInformation[1]));
    } else if (record.ExceptionCode == DBG_PRINTEXCEPTION_C) {
        const std::string narrow(reinterpret_cast<const char *>(record.ExceptionInformation[1]));
        debuggerOutput().emplace_back(narrow.begin(), narrow.end()); // ASCII here
    }
    allocationsFail = failing;
    return EXCEPTION_CONTINUE_SEARCH;
}

// What the report showed: the text of the message box titled caption,
// which it dismisses, or else what went to the debugger's output (as
// ASCII: Wine hands it on in the system's code page).
class ReportWatch
{
public:
    explicit ReportWatch(std::wstring caption)
        : m_caption(std::move(caption)),
          m_handler(AddVectoredExceptionHandler(1, seeDebuggerOutput)),
          m_thread([this] { watch(); })
    {
        debuggerOutput().clear();
    }
    ~ReportWatch()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        RemoveVectoredExceptionHandler(m_handler);
    }
    ReportWatch(const ReportWatch &) = delete;
    ReportWatch &operator=(const ReportWatch &) = delete;

    // Once the report has returned; in ASCII, as the messages here are.
    std::string shown()
    {
        m_done = true;
        m_thread.join();
        const std::wstring text = !m_boxText.empty() ? m_boxText
            : debuggerOutput().empty()               ? std::wstring()
                                                     : debuggerOutput().back();
        return {text.begin(), text.end()};
    }

private:
    void watch()
    {
        while (!m_done) {
            if (HWND box = FindWindowW(L"#32770", m_caption.c_str())) {
                std::wstring text(4096, L'\0');
                text.resize(static_cast<std::size_t>(
                    GetDlgItemTextW(box, 0xFFFF, text.data(), static_cast<int>(text.size()))));
                m_boxText = text;
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(20);
        }
    }

    std::wstring m_caption;
    void *m_handler;
    std::atomic<bool> m_done{false};
    std::wstring m_boxText;
    std::thread m_thread;
};

} // namespace

TEST_CASE("a failure's message is shown as given")
{
    TApplication application(GetModuleHandleW(nullptr));
    ReportWatch watch(L"tst_whoisapplication");
    application.ShowException(std::runtime_error("The connection to whois.kr port 43 was reset."));
    CHECK(watch.shown() == "The connection to whois.kr port 43 was reset.");
}

TEST_CASE("with no memory to convert its message, the report shows a fixed one and never fails")
{
    TApplication application(GetModuleHandleW(nullptr));
    ReportWatch watch(L"tst_whoisapplication");
    const std::runtime_error failure("The connection to whois.kr port 43 was reset.");
    {
        const OutOfMemory outOfMemory;
        CHECK_NOTHROW(application.ShowException(failure));
    }
    CHECK(
        watch.shown()
        == "Something failed, and what failed could not be shown: the system had no room for it.");
}
