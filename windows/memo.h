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
    // The rows added since the box was last cleared; once the box has run
    // out of room for them, the rows it shows (the last perhaps cut short).
    int RowCount() const { return m_rows; }

    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void catchUp();

    // Since the box was cleared: an empty box and one empty row look alike.
    int m_rows = 0;
    bool m_catchUpDue = false; // rows wait in m_pending
    std::wstring m_pending;
};

#endif // MEMO_H
