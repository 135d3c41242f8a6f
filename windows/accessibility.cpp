#include "accessibility.h"

#include "accessibleobject.h"
#include "eventdispatch.h"
#include "resources.h"
#include "speedbutton.h"
#include "windowclass.h"

#include <map>
#include <utility>

namespace {

// UI Automation's UIA_E_ELEMENTNOTENABLED; MinGW-w64's header for it,
// uiautomationcoreapi.h, does not compile as C++ (a parameter named new).
constexpr auto ElementNotEnabled = static_cast<HRESULT>(0x80040200);

bool isChild(VARIANT child)
{
    return child.vt != VT_I4 || child.lVal != CHILDID_SELF;
}

std::wstring className(HWND window)
{
    wchar_t name[64] = {};
    const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

// The program's string id, or nothing.
std::wstring programString(HWND window, int id)
{
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    const wchar_t *text = nullptr;
    // With no buffer, the string in place; it is not NUL-terminated.
    const int length =
        LoadStringW(instance, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring(text, static_cast<std::size_t>(length))
                              : std::wstring();
}

enum class Kind { Other, Label, Field, Button };

Kind kindOf(HWND control)
{
    const std::wstring name = className(control);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    if (sameClassName(name, TSpeedButton::ClassName))
        return Kind::Button;
    if (sameClassName(name, L"Button")) {
        const LONG_PTR type = style & BS_TYPEMASK;
        return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ? Kind::Button : Kind::Other;
    }
    if (sameClassName(name, L"Edit"))
        return Kind::Field;
    if (sameClassName(name, L"Static"))
        return Kind::Label;
    return Kind::Other;
}

// A control as the system's proxy describes it, with what the program
// knows better put over it.
class AccessibleControl final : public AccessibleBase
{
public:
    AccessibleControl(HWND control, IAccessible *standard)
        : AccessibleBase(control),
          m_standard(standard),
          m_kind(kindOf(control))
    {
    }
    ~AccessibleControl() override { m_standard->Release(); }
    AccessibleControl(const AccessibleControl &) = delete;
    AccessibleControl &operator=(const AccessibleControl &) = delete;

    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override
    {
        const std::wstring own = isChild(child) ? std::wstring() : accessibleName(window());
        return own.empty() ? m_standard->get_accName(child, name) : toBstr(own, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR *description) override
    {
        const std::wstring own = isChild(child)
            ? std::wstring()
            : programString(window(), GetDlgCtrlID(window()) + IDS_ACCESSIBLE_DESCRIPTION);
        return own.empty() ? m_standard->get_accDescription(child, description)
                           : toBstr(own, description);
    }
    // A field's value is the system's: its whole text.
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override
    {
        return m_standard->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override
    {
        if (isChild(child) || m_kind == Kind::Other)
            return m_standard->get_accRole(child, role);
        if (!role)
            return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = m_kind == Kind::Label ? ROLE_SYSTEM_STATICTEXT
            : m_kind == Kind::Field        ? ROLE_SYSTEM_TEXT
                                           : ROLE_SYSTEM_PUSHBUTTON;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR *action) override
    {
        if (isChild(child) || m_kind != Kind::Button)
            return m_standard->get_accDefaultAction(child, action);
        return toBstr(L"Press", action);
    }
    // Answers at once: the press runs from the event loop, once the screen
    // reader has its answer, as a click does. A press the click's dispatch
    // would refuse (under a modal box, inside another handler;
    // eventdispatch.h) is refused now, and the screen reader told so: with
    // UI Automation's "not enabled", which its proxy hands on to its
    // clients and which is a failure to every caller of Active
    // Accessibility.
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        if (isChild(child) || m_kind != Kind::Button)
            return m_standard->accDoDefaultAction(child);
        if (!eventAllowed(window()))
            return ElementNotEnabled;
        const WPARAM command = MAKEWPARAM(GetDlgCtrlID(window()), BN_CLICKED);
        if (!PostMessageW(GetParent(window()), WM_COMMAND, command,
                          reinterpret_cast<LPARAM>(window())))
            return HRESULT_FROM_WIN32(GetLastError());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override
    {
        return m_standard->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long *count) override
    {
        return m_standard->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch **object) override
    {
        return m_standard->get_accChild(child, object);
    }
    // Only what Tab reaches takes the focus: never a label or the lookup
    // button, which the system's proxy calls focusable.
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override
    {
        const HRESULT result = m_standard->get_accState(child, state);
        if (SUCCEEDED(result) && !isChild(child) && state && state->vt == VT_I4
            && !(GetWindowLongPtrW(window(), GWL_STYLE) & WS_TABSTOP))
            state->lVal &= ~static_cast<LONG>(STATE_SYSTEM_FOCUSABLE);
        return result;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR *help) override
    {
        return m_standard->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT child, long *topic) override
    {
        return m_standard->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR *shortcut) override
    {
        return m_standard->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *focus) override
    {
        return m_standard->get_accFocus(focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *selection) override
    {
        return m_standard->get_accSelection(selection);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override
    {
        return m_standard->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long *left, long *top, long *width, long *height,
                                          VARIANT child) override
    {
        return m_standard->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT *end) override
    {
        return m_standard->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT *child) override
    {
        return m_standard->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override
    {
        return m_standard->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        return m_standard->put_accValue(child, value);
    }

private:
    IAccessible *m_standard;
    Kind m_kind;
};

std::map<std::pair<HWND, LONG>, IAccessible *> &registry()
{
    static std::map<std::pair<HWND, LONG>, IAccessible *> objects;
    return objects;
}

// Interfaces by __uuidof: MinGW-w64's oleacc import library gives
// IID_IAccessible as oleacc.dll's data, which a static link gets wrong.
LRESULT answer(IAccessible *object, WPARAM flags)
{
    const LRESULT result = LresultFromObject(__uuidof(IAccessible), flags, object);
    return result > 0 ? result : 0;
}

} // namespace

std::wstring accessibleName(HWND control)
{
    return programString(control, GetDlgCtrlID(control) + IDS_ACCESSIBLE_NAME);
}

LRESULT accessibleObject(HWND window, WPARAM flags, LPARAM objectId)
{
    const auto id = static_cast<LONG>(static_cast<DWORD>(objectId));
    if (id > 0) {
        const auto found = registry().find({window, id});
        return found == registry().end() ? 0 : answer(found->second, flags);
    }
    if (id != OBJID_CLIENT || !(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD))
        return 0;
    IAccessible *standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                         reinterpret_cast<void **>(&standard)))
        || !standard)
        return 0;
    auto *control = new (std::nothrow) AccessibleControl(window, standard);
    if (!control) {
        standard->Release();
        return 0;
    }
    const LRESULT result = answer(control, flags);
    control->Release();
    return result;
}

void registerAccessibleObject(HWND window, LONG objectId, IAccessible *object)
{
    object->AddRef();
    IAccessible *&slot = registry()[{window, objectId}];
    if (slot)
        slot->Release();
    slot = object;
}

void unregisterAccessibleObject(HWND window, LONG objectId)
{
    const auto found = registry().find({window, objectId});
    if (found == registry().end())
        return;
    found->second->Release();
    registry().erase(found);
}

ComApartment::ComApartment()
    : m_joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

ComApartment::~ComApartment()
{
    if (m_joined)
        CoUninitialize();
}
