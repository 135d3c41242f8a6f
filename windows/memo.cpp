#include "memo.h"

#include "failurereport.h"
#include "rowdisplay.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Posted to the box itself, whose procedure the form has replaced, so the
// system's edit box never sees it.
constexpr UINT CatchUpMessage = WM_APP + 1;

// The most of one line handed to the box at a time (see catchUp).
constexpr std::size_t LinePiece = 800;

bool isDelimiter(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// Words are delimited by spaces and tabs, as in the classic edit box; a
// line wraps before the word that does not fit. Under Wine the box's own
// procedure finds the breaks of its whole text anew (Uniscribe) at every
// change that wraps a line, which the pieces of catchUp would make
// quadratic.
int CALLBACK wordBreak(LPWSTR text, int current, int length, int code)
{
    switch (code) {
    case WB_ISDELIMITER:
        return current >= 0 && current < length && isDelimiter(text[current]);
    case WB_LEFT: // the start of the word before current
        current = std::min(current, length);
        if (current > 0)
            --current;
        while (current > 0 && isDelimiter(text[current]))
            --current;
        while (current > 0 && !isDelimiter(text[current - 1]))
            --current;
        return current;
    case WB_RIGHT: // the start of the word after current
        current = std::max(current, 0);
        while (current < length && !isDelimiter(text[current]))
            ++current;
        while (current < length && isDelimiter(text[current]))
            ++current;
        return current;
    default:
        return 0;
    }
}

// The rows box shows of those it was given until it ran out of room: a
// row cut short among them, not one cut before its first character.
int shownRows(HWND box)
{
    const int length = GetWindowTextLengthW(box);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(box, text.data(), length + 1)));
    const bool cutAtRowEnd = text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0;
    int rows = text.empty() || cutAtRowEnd ? 0 : 1;
    for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos;
         at = text.find(L"\r\n", at + 2))
        ++rows;
    return rows;
}

} // namespace

TMemo::TMemo(HWND handle)
    : TControl(handle)
{
    // An edit box takes 30,000 characters unless told otherwise; a reply
    // may run to the client's 8 MiB. Zero lifts the limit to the largest.
    SendMessageW(Handle, EM_SETLIMITTEXT, 0, 0);
    SendMessageW(Handle, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(wordBreak));
}

void TMemo::Clear()
{
    m_pending.clear();
    SetWindowTextW(Handle, L"");
    m_rows = 0;
}

// Each row is taken at once, but the box catches up once, when the event
// loop next runs, which is before anything is painted or any input is
// handled. Row by row, the box takes each in time proportional to all
// before it: 10,000 rows took 9 s under Wine, and a rich edit box 14 s;
// at once, 100,000 rows take about 4 s there.
void TMemo::Add(std::string_view row)
{
    if (m_rows > 0 || GetWindowTextLengthW(Handle) > 0)
        m_pending += L"\r\n";
    m_pending += displayedRow<wchar_t>(row);
    ++m_rows;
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
    dispatchEvent([this] { catchUp(); });
    return true;
}

// Short rows go to the box at once; a long line in pieces. At each place
// where a line wraps, Wine's edit box measures the whole rest of the line
// it is given (Uniscribe), so a line given whole costs in proportion to
// its square: one 64 KiB line took 49 s, 1 MB of 50,000-character lines
// 8 minutes; given in pieces, each costs in proportion to its own length.
void TMemo::catchUp()
{
    m_catchUpDue = false;
    if (m_pending.empty())
        return;
    int end = GetWindowTextLengthW(Handle);
    const auto hand = [&](std::size_t from, std::size_t to) {
        // The piece ends where a NUL stands for a moment: the box takes a
        // C string (the rows hold none, see displayedRow).
        const wchar_t after = m_pending[to];
        m_pending[to] = L'\0';
        SendMessageW(Handle, EM_SETSEL, end, end);
        // Not undoable: the rows are the program's output, not an edit.
        SendMessageW(Handle, EM_REPLACESEL, FALSE,
                     reinterpret_cast<LPARAM>(m_pending.c_str() + from));
        m_pending[to] = after;
        end += static_cast<int>(to - from);
        // The box answers nothing: a piece it had no room for (out of
        // memory; it tells only its parent, EN_ERRSPACE) shows in its length.
        if (GetWindowTextLengthW(Handle) != end) {
            m_pending.clear();
            m_rows = shownRows(Handle);
            throw std::runtime_error("The results box could not take the whole reply: the "
                                     "system gave it no room for more text.");
        }
    };
    std::size_t pieceStart = 0;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        // A row's CR LF never starts a piece: a row of exactly LinePiece
        // characters goes whole, not as one piece for each such row.
        if (m_pending[i] == L'\n')
            lineStart = i + 1;
        else if (m_pending[i] != L'\r' && i - std::max(lineStart, pieceStart) >= LinePiece) {
            hand(pieceStart, i);
            pieceStart = i;
        }
    }
    hand(pieceStart, m_pending.size());
    m_pending.clear();
    m_pending.shrink_to_fit();
}
