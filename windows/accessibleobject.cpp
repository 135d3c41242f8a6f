#include "accessibleobject.h"

HRESULT toBstr(const std::wstring &text, BSTR *out)
{
    if (!out)
        return E_INVALIDARG;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT AccessibleBase::QueryInterface(REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible))
        *object = static_cast<IAccessible *>(this);
    else if (riid == __uuidof(IOleWindow))
        *object = static_cast<IOleWindow *>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG AccessibleBase::AddRef()
{
    return ++m_references;
}

ULONG AccessibleBase::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT AccessibleBase::GetTypeInfoCount(UINT *count)
{
    if (!count)
        return E_INVALIDARG;
    *count = 0;
    return S_OK;
}

HRESULT AccessibleBase::GetTypeInfo(UINT, LCID, ITypeInfo **info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT AccessibleBase::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *)
{
    return E_NOTIMPL;
}

HRESULT AccessibleBase::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                               UINT *)
{
    return E_NOTIMPL;
}

HRESULT AccessibleBase::GetWindow(HWND *window)
{
    if (!window)
        return E_INVALIDARG;
    *window = m_window;
    return S_OK;
}

HRESULT AccessibleBase::ContextSensitiveHelp(BOOL)
{
    return E_NOTIMPL;
}

HRESULT AccessibleBase::get_accParent(IDispatch **parent)
{
    if (parent)
        *parent = nullptr;
    return S_FALSE;
}

HRESULT AccessibleBase::get_accChildCount(long *count)
{
    if (!count)
        return E_INVALIDARG;
    *count = 0;
    return S_OK;
}

HRESULT AccessibleBase::get_accChild(VARIANT, IDispatch **object)
{
    if (object)
        *object = nullptr;
    return E_INVALIDARG;
}

HRESULT AccessibleBase::get_accName(VARIANT, BSTR *name)
{
    if (name)
        *name = nullptr;
    return S_FALSE;
}

HRESULT AccessibleBase::get_accValue(VARIANT, BSTR *value)
{
    if (value)
        *value = nullptr;
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT AccessibleBase::get_accDescription(VARIANT, BSTR *description)
{
    if (description)
        *description = nullptr;
    return S_FALSE;
}

HRESULT AccessibleBase::get_accRole(VARIANT, VARIANT *role)
{
    if (!role)
        return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = ROLE_SYSTEM_CLIENT;
    return S_OK;
}

HRESULT AccessibleBase::get_accState(VARIANT, VARIANT *state)
{
    if (!state)
        return E_INVALIDARG;
    state->vt = VT_I4;
    state->lVal = 0;
    return S_OK;
}

HRESULT AccessibleBase::get_accHelp(VARIANT, BSTR *help)
{
    if (help)
        *help = nullptr;
    return S_FALSE;
}

HRESULT AccessibleBase::get_accHelpTopic(BSTR *file, VARIANT, long *topic)
{
    if (file)
        *file = nullptr;
    if (topic)
        *topic = 0;
    return S_FALSE;
}

HRESULT AccessibleBase::get_accKeyboardShortcut(VARIANT, BSTR *shortcut)
{
    if (shortcut)
        *shortcut = nullptr;
    return S_FALSE;
}

HRESULT AccessibleBase::get_accFocus(VARIANT *focus)
{
    if (!focus)
        return E_INVALIDARG;
    focus->vt = VT_EMPTY;
    return S_FALSE;
}

HRESULT AccessibleBase::get_accSelection(VARIANT *selection)
{
    if (!selection)
        return E_INVALIDARG;
    selection->vt = VT_EMPTY;
    return S_FALSE;
}

HRESULT AccessibleBase::get_accDefaultAction(VARIANT, BSTR *action)
{
    if (action)
        *action = nullptr;
    return S_FALSE;
}

HRESULT AccessibleBase::accSelect(long, VARIANT)
{
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT AccessibleBase::accLocation(long *left, long *top, long *width, long *height, VARIANT)
{
    for (long *part : {left, top, width, height}) {
        if (part)
            *part = 0;
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT AccessibleBase::accNavigate(long, VARIANT, VARIANT *end)
{
    if (end)
        end->vt = VT_EMPTY;
    return S_FALSE;
}

HRESULT AccessibleBase::accHitTest(long, long, VARIANT *child)
{
    if (child)
        child->vt = VT_EMPTY;
    return S_FALSE;
}

HRESULT AccessibleBase::accDoDefaultAction(VARIANT)
{
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT AccessibleBase::put_accName(VARIANT, BSTR)
{
    return E_NOTIMPL;
}

HRESULT AccessibleBase::put_accValue(VARIANT, BSTR)
{
    return E_NOTIMPL;
}
