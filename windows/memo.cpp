#include "memo.h"

#include "rowdisplay.h"

namespace {

// Posted to the box itself, whose procedure the form has replaced, so the
// system's edit box never sees it.
constexpr UINT CatchUpMessage = WM_APP + 1;

} // namespace

TMemo::TMemo(HWND handle)
    : TControl(handle)
{
    // An edit box takes 30,000 characters unless told otherwise; a reply
    // may run to the client's 8 MiB. Zero lifts the limit to the largest.
    SendMessageW(Handle, EM_SETLIMITTEXT, 0, 0);
}

void TMemo::Clear()
{
    m_pending.clear();
    SetWindowTextW(Handle, L"");
    m_hasRows = false;
}

// Each row is taken at once, but the box catches up once, when the event
// loop next runs, which is before anything is painted or any input is
// handled. Row by row, the box takes each in time proportional to all
// before it: 10,000 rows took 9 s under Wine, and a rich edit box 14 s;
// at once, 100,000 rows take about 4 s there.
void TMemo::Add(std::string_view row)
{
    if (m_hasRows || GetWindowTextLengthW(Handle) > 0)
        m_pending += L"\r\n";
    m_pending += displayedRow<wchar_t>(row);
    m_hasRows = true;
    if (!m_catchUpDue) {
        // A full message queue refuses the post: then the box catches up
        // now, row by row, rather than never.
        m_catchUpDue = PostMessageW(Handle, CatchUpMessage, 0, 0) != FALSE;
        if (!m_catchUpDue)
            catchUp();
    }
}

bool TMemo::handleMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    if (message != CatchUpMessage)
        return false;
    catchUp();
    return true;
}

void TMemo::catchUp()
{
    m_catchUpDue = false;
    if (m_pending.empty())
        return;
    const int end = GetWindowTextLengthW(Handle);
    SendMessageW(Handle, EM_SETSEL, end, end);
    // Not undoable: the rows are the program's output, not an edit.
    SendMessageW(Handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(m_pending.c_str()));
    m_pending.clear();
    m_pending.shrink_to_fit();
}
