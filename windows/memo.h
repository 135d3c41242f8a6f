#ifndef MEMO_H
#define MEMO_H

#include "controls.h"

#include <string>
#include <string_view>

// A multi-line edit box that takes its text row by row, as 8-bit strings.
class TMemo : public TControl
{
public:
    explicit TMemo(HWND handle);

    // Removes all text.
    void Clear();
    // Appends one row after the existing text; row holds no line feed.
    void Add(std::string_view row);

    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void catchUp();

    bool m_hasRows = false;    // an empty box and one empty row look alike
    bool m_catchUpDue = false; // rows wait in m_pending
    std::wstring m_pending;
};

#endif // MEMO_H
