#include "controls.h"

#include "widetext.h"

TEdit::TEdit(HWND handle)
    : TControl(handle)
{
    // An edit box takes 30,000 characters unless told otherwise, and cuts
    // a longer paste without a word; zero lifts the limit to the largest.
    SendMessageW(Handle, EM_SETLIMITTEXT, 0, 0);
}

std::string TEdit::Text() const
{
    const int length = GetWindowTextLengthW(Handle);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(Handle, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied));
    return utf8FromWide(text);
}
