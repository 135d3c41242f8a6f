#include "formscroller.h"

#include <algorithm>

namespace {

// An arrow of a scroll bar moves by this much at 96 DPI.
constexpr int LineStep = 8;

// The new position of one axis so that [low, high) is in a page of page
// pixels, moving as little as it can.
int positionShowing(int position, int low, int high, int page)
{
    if (low < 0 || high - low > page)
        return position + low;
    if (high > page)
        return position + high - page;
    return position;
}

} // namespace

// Showing one bar narrows the client area for the other, so this runs until
// nothing changes.
void FormScroller::update(HWND window, SIZE extent)
{
    for (int pass = 0; pass < 3; ++pass) {
        RECT client;
        GetClientRect(window, &client);
        const POINT page{client.right, client.bottom};
        scrollTo(window, std::clamp<LONG>(m_position.x, 0, std::max<LONG>(0, extent.cx - page.x)),
                 std::clamp<LONG>(m_position.y, 0, std::max<LONG>(0, extent.cy - page.y)));
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = extent.cx - 1;
        info.nPage = static_cast<UINT>(page.x);
        info.nPos = m_position.x;
        SetScrollInfo(window, SB_HORZ, &info, TRUE);
        info.nMax = extent.cy - 1;
        info.nPage = static_cast<UINT>(page.y);
        info.nPos = m_position.y;
        SetScrollInfo(window, SB_VERT, &info, TRUE);
        RECT after;
        GetClientRect(window, &after);
        if (after.right == client.right && after.bottom == client.bottom)
            return;
    }
}

void FormScroller::scroll(HWND window, int bar, WPARAM request, UINT dpi)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(window, bar, &info))
        return;
    const int line = MulDiv(LineStep, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
    const int last = info.nMax - static_cast<int>(info.nPage) + 1;
    int position = info.nPos;
    switch (LOWORD(request)) {
    case SB_LINEUP:
        position -= line;
        break;
    case SB_LINEDOWN:
        position += line;
        break;
    case SB_PAGEUP:
        position -= static_cast<int>(info.nPage);
        break;
    case SB_PAGEDOWN:
        position += static_cast<int>(info.nPage);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        position = info.nTrackPos;
        break;
    case SB_TOP:
        position = 0;
        break;
    case SB_BOTTOM:
        position = last;
        break;
    default:
        return;
    }
    position = std::clamp(position, 0, std::max(0, last));
    if (bar == SB_HORZ)
        scrollTo(window, position, m_position.y);
    else
        scrollTo(window, m_position.x, position);
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(window, bar, &info, TRUE);
}

void FormScroller::bringIntoView(HWND window, const RECT &bounds)
{
    RECT client;
    GetClientRect(window, &client);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    POINT wanted = m_position;
    if (GetScrollInfo(window, SB_HORZ, &info) && info.nPage > 0) {
        const int last = std::max(0, info.nMax - static_cast<int>(info.nPage) + 1);
        wanted.x = std::clamp(
            positionShowing(m_position.x, bounds.left, bounds.right, client.right), 0, last);
    }
    if (GetScrollInfo(window, SB_VERT, &info) && info.nPage > 0) {
        const int last = std::max(0, info.nMax - static_cast<int>(info.nPage) + 1);
        wanted.y = std::clamp(
            positionShowing(m_position.y, bounds.top, bounds.bottom, client.bottom), 0, last);
    }
    if (wanted.x == m_position.x && wanted.y == m_position.y)
        return;
    scrollTo(window, wanted.x, wanted.y);
    SetScrollPos(window, SB_HORZ, m_position.x, TRUE);
    SetScrollPos(window, SB_VERT, m_position.y, TRUE);
}

void FormScroller::rescale(UINT from, UINT to)
{
    m_position = POINT{MulDiv(m_position.x, static_cast<int>(to), static_cast<int>(from)),
                       MulDiv(m_position.y, static_cast<int>(to), static_cast<int>(from))};
}

void FormScroller::scrollTo(HWND window, int x, int y)
{
    const int dx = m_position.x - x;
    const int dy = m_position.y - y;
    if (dx == 0 && dy == 0)
        return;
    m_position = POINT{x, y};
    ScrollWindowEx(window, dx, dy, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}
