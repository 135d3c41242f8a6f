#include "formkeyboard.h"

#include "eventdispatch.h"

LRESULT defaultButton(HWND focus, const TControl *focused)
{
    if (focus && dynamic_cast<const TButton *>(focused))
        return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
    return 0;
}

LRESULT dialogCode(const TControl &component, LRESULT systemCode, const MSG *key)
{
    if (!key || key->message != WM_KEYDOWN)
        return systemCode;
    if (dynamic_cast<const TEdit *>(&component) && key->wParam == VK_RETURN)
        return systemCode | DLGC_WANTMESSAGE;
    if (key->wParam == VK_TAB || key->wParam == VK_ESCAPE)
        return systemCode & ~static_cast<LRESULT>(DLGC_WANTMESSAGE);
    return systemCode;
}

bool keyPress(TEdit &field, wchar_t &key)
{
    if (field.OnKeyPress) {
        const TKeyPressEvent handler = field.OnKeyPress;
        if (!dispatchControlEvent(field.Handle, [&] { handler(&field, key); }))
            return false;
    }
    return key != L'\0' && key != L'\r';
}
