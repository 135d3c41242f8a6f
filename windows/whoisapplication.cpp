#include "whoisapplication.h"

#include "failurereport.h"
#include "speedbutton.h"
#include "widetext.h"

TApplication *Application = nullptr;

namespace {

// The program's name, as message boxes show it: the executable's name
// without its folder and extension.
std::wstring programName()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return L"whoislookup";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    const std::size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

bool isInput(const MSG &msg)
{
    return (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
        || (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
        || (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK);
}

// As the program was started: normal, or maximised or minimised by a
// shortcut's setting or start /max. SW_SHOWDEFAULT means just that, from
// the start-up information, but Wine 8 shows it as SW_SHOWNORMAL; so the
// information is read here.
int startupShowCommand()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
}

// Reads, in the queue's order, what asks the main window to close, as the
// system's default handling would have read it: Alt+F4; the title bar's
// close button, on its release over the button after a press on it (a
// press dragged away and released elsewhere closes nothing); a double
// click on the window's icon; the close command (the window manager's
// close under Wine, the taskbar's); WM_CLOSE itself.
class CloseReading
{
public:
    explicit CloseReading(HWND window)
        : m_window(window)
    {
    }

    bool asksClose(const MSG &msg)
    {
        const bool toWindow = msg.hwnd == m_window;
        switch (msg.message) {
        case WM_SYSKEYDOWN:
            return msg.wParam == VK_F4;
        case WM_NCLBUTTONDOWN:
            m_closePressed = toWindow && msg.wParam == HTCLOSE;
            return false;
        case WM_NCLBUTTONUP: {
            const bool released = m_closePressed && toWindow && msg.wParam == HTCLOSE;
            m_closePressed = false;
            return released;
        }
        case WM_LBUTTONUP:
            m_closePressed = false;
            return false;
        case WM_NCLBUTTONDBLCLK:
            return toWindow && msg.wParam == HTSYSMENU;
        case WM_SYSCOMMAND:
            return toWindow && (msg.wParam & 0xFFF0) == SC_CLOSE;
        case WM_CLOSE:
            return toWindow;
        default:
            return false;
        }
    }

private:
    HWND m_window;
    bool m_closePressed = false;
};

} // namespace

TApplication::TApplication(HINSTANCE instance)
    : m_instance(instance),
      m_title(programName())
{
    Application = this;
    setFailureReport([this](const std::exception &e) { HandleException(e); });
}

TApplication::~TApplication()
{
    // The windows go before the application object they belong to.
    m_forms.clear();
    setFailureReport(nullptr);
    Application = nullptr;
}

void TApplication::Initialize()
{
    // A lookup holds the window until the reply is whole. The system would
    // meanwhile put a ghost in its place after five seconds, which takes
    // a click or a close itself; without it, they wait for the window.
    DisableProcessWindowsGhosting();
    TSpeedButton::registerClass(m_instance);
}

void TApplication::adoptForm(std::unique_ptr<TForm> form)
{
    if (!m_mainForm) {
        m_mainForm = form.get();
        m_mainForm->EndsRun = true;
    }
    m_forms.push_back(std::move(form));
}

void TApplication::Run()
{
    if (!m_mainForm)
        return;
    ShowWindow(m_mainForm->Handle, startupShowCommand());
    UpdateWindow(m_mainForm->Handle);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        HWND main = m_mainForm->Handle;
        if (IsWindow(main) && IsDialogMessageW(main, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void TApplication::ShowException(const std::exception &e)
{
    HWND owner = m_mainForm && IsWindow(m_mainForm->Handle) && IsWindowVisible(m_mainForm->Handle)
        ? m_mainForm->Handle
        : nullptr;
    // Never a failure of its own: the report runs where one would unwind
    // through the system's code and end the program. Its text needs memory,
    // which may be what ran out.
    std::wstring message;
    const wchar_t *text = nullptr;
    try {
        message = wideFromUtf8(e.what());
        text = message.c_str();
    } catch (...) {
        text = L"Something failed, and what failed could not be shown: the system had no room "
               L"for it.";
    }
    // Where no box can be shown, not lost. A box that could not be made is
    // 0 on Windows, -1 under Wine (a dialog's failure).
    if (MessageBoxW(owner, text, m_title.c_str(), MB_OK | MB_ICONERROR | (owner ? 0 : MB_TASKMODAL))
        <= 0)
        OutputDebugStringW(text);
}

// A close asked for while the handler held the event loop (Alt+F4 or the
// title bar's close button during a lookup) is still in the queue. Once
// the box is up the window is disabled, and the system drops a close of a
// disabled window; so what waits is taken in now: a close of the main
// window is noted instead of done, other input is dropped (a key or click
// given during the lookup; the box would drop it too), and the rest is
// handled. A press that comes meanwhile otherwise (a screen reader's, a
// message from outside) is refused where clicks are dispatched
// (eventdispatch.h): no handler runs inside the report.
bool TApplication::takeInWaitingClose()
{
    if (!m_mainForm || !IsWindow(m_mainForm->Handle))
        return false;
    CloseReading reading(m_mainForm->Handle);
    bool asked = false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (reading.asksClose(msg)) {
            asked = true;
            continue;
        }
        if (isInput(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return asked;
}

void TApplication::HandleException(const std::exception &e)
{
    const bool closeAsked = takeInWaitingClose();
    ShowException(e);
    if (closeAsked && IsWindow(m_mainForm->Handle))
        PostMessageW(m_mainForm->Handle, WM_CLOSE, 0, 0);
}
