#include "controls.h"

#include "widetext.h"

std::string TEdit::Text() const
{
    const int length = GetWindowTextLengthW(Handle);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(Handle, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied));
    return utf8FromWide(text);
}
