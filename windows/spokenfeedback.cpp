#include "spokenfeedback.h"

#include "accessibility.h"
#include "accessibleobject.h"
#include "idwhois.h"
#include "whoismain.h"
#include "widetext.h"

#include <uiautomationcore.h>

#include <stdexcept>

namespace {

constexpr LONG AnnouncementId = 1;
constexpr UINT RowsDue = WM_APP + 1;
constexpr const wchar_t *QueueClass = L"WhoisLookup.SpokenFeedback";
// UI Automation's NotificationKind_ActionCompleted and
// NotificationProcessing_ImportantMostRecent.
constexpr int ActionCompleted = 2;
constexpr int ImportantMostRecent = 1;

template <class Function>
Function procedure(HMODULE module, const char *name)
{
    // Through void (*)(), which converts to any function type.
    return module
        ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
        : nullptr;
}

} // namespace

// The announcement as Active Accessibility shows it: an alert named by its
// message, a child of the window's client area that is never on the screen.
class Announcement final : public AccessibleBase
{
public:
    using AccessibleBase::AccessibleBase;

    std::wstring message;

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override
    {
        return AccessibleObjectFromWindow(window(), static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IDispatch), reinterpret_cast<void **>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override
    {
        if (child.vt != VT_I4 || child.lVal != CHILDID_SELF)
            return E_INVALIDARG;
        return toBstr(message, name);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override
    {
        if (child.vt != VT_I4 || child.lVal != CHILDID_SELF || !role)
            return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_ALERT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override
    {
        if (child.vt != VT_I4 || child.lVal != CHILDID_SELF || !state)
            return E_INVALIDARG;
        state->vt = VT_I4;
        state->lVal = STATE_SYSTEM_READONLY;
        return S_OK;
    }
};

SpokenFeedback::SpokenFeedback(TfmMain &form)
    : m_form(form)
{
    const auto instance =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(form.Handle, GWLP_HINSTANCE));
    WNDCLASSEXW queueClass{};
    queueClass.cbSize = sizeof queueClass;
    queueClass.lpfnWndProc = queueProc;
    queueClass.hInstance = instance;
    queueClass.lpszClassName = QueueClass;
    if (!RegisterClassExW(&queueClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("The window's spoken feedback could not be registered.");
    m_queue.reset(CreateWindowExW(0, QueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr));
    if (!m_queue)
        throw std::runtime_error("The window's spoken feedback could not be created.");
    m_announcement = new Announcement(form.Handle);
    SetWindowLongPtrW(m_queue.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    registerAccessibleObject(form.Handle, AnnouncementId, m_announcement);

    // Looked up, not imported: Windows before 10 1709 and Wine lack it,
    // and an import would keep the program from starting there.
    m_automation = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    m_hostProvider = procedure<HostProviderFromHwnd>(m_automation, "UiaHostProviderFromHwnd");
    m_raiseNotification =
        procedure<RaiseNotificationEvent>(m_automation, "UiaRaiseNotificationEvent");

    // A lookup that fails says why in its box instead.
    form.OnRowsAdded = [this](TControl * /*sender*/) { rowsArrived(); };
    form.OnServerApplied = [this](TControl * /*sender*/) { announceServer(); };
}

SpokenFeedback::~SpokenFeedback()
{
    m_form.OnRowsAdded = nullptr;
    m_form.OnServerApplied = nullptr;
    unregisterAccessibleObject(m_form.Handle, AnnouncementId);
    m_announcement->Release();
    SetWindowLongPtrW(m_queue.get(), GWLP_USERDATA, 0);
    m_queue.reset();
    if (m_automation)
        FreeLibrary(m_automation);
}

LRESULT CALLBACK SpokenFeedback::queueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *feedback = reinterpret_cast<SpokenFeedback *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (feedback && message == RowsDue) {
        feedback->announceRows();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Said once the rows are all in the box, which takes them from the event
// loop too (memo.h): as many as it shows then, which are fewer if it ran
// out of room (and its failure's box says so).
void SpokenFeedback::rowsArrived()
{
    if (m_rowsDue)
        return;
    m_rowsDue = PostMessageW(m_queue.get(), RowsDue, 0, 0) != FALSE;
    if (!m_rowsDue)
        announceRows();
}

void SpokenFeedback::announceRows()
{
    m_rowsDue = false;
    // An empty reply, or one blank row, leaves nothing to read.
    const int rows = m_form.meResults->RowCount();
    if (rows == 0 || GetWindowTextLengthW(m_form.meResults->Handle) == 0)
        return;
    const std::wstring box = accessibleName(m_form.meResults->Handle);
    announce(rows == 1 ? box + L", 1 row" : box + L", " + std::to_wstring(rows) + L" rows",
             L"WhoisLookup.Rows");
}

void SpokenFeedback::announceServer()
{
    announce(L"WHOIS server set to " + wideFromUtf8(m_form.IdWhois->Host), L"WhoisLookup.Server");
}

void SpokenFeedback::announce(const std::wstring &message, const wchar_t *activity)
{
    m_announcement->message = message;
    if (!notify(message, activity))
        NotifyWinEvent(EVENT_SYSTEM_ALERT, m_form.Handle, AnnouncementId, CHILDID_SELF);
}

bool SpokenFeedback::notify(const std::wstring &message, const wchar_t *activity)
{
    if (!m_hostProvider || !m_raiseNotification)
        return false;
    IRawElementProviderSimple *provider = nullptr;
    if (FAILED(m_hostProvider(m_form.Handle, &provider)) || !provider)
        return false;
    BSTR text = SysAllocStringLen(message.data(), static_cast<UINT>(message.size()));
    BSTR id = SysAllocString(activity);
    const bool raised = text && id
        && SUCCEEDED(m_raiseNotification(provider, ActionCompleted, ImportantMostRecent, text, id));
    SysFreeString(text);
    SysFreeString(id);
    provider->Release();
    return raised;
}
