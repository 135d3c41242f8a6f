#include "memo.h"

#include "rowdisplay.h"

#include <string>

TMemo::TMemo(HWND handle)
    : TControl(handle)
{
    // An edit box takes 30,000 characters unless told otherwise; a reply
    // may run to the client's 8 MiB. Zero lifts the limit to the largest.
    SendMessageW(Handle, EM_SETLIMITTEXT, 0, 0);
}

void TMemo::Clear()
{
    SetWindowTextW(Handle, L"");
    m_hasRows = false;
}

void TMemo::Add(std::string_view row)
{
    const int length = GetWindowTextLengthW(Handle);
    std::wstring text;
    if (m_hasRows || length > 0)
        text = L"\r\n";
    text += displayedRow<wchar_t>(row);
    m_hasRows = true;
    SendMessageW(Handle, EM_SETSEL, length, length);
    SendMessageW(Handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}
