#ifndef FORMSCROLLER_H
#define FORMSCROLLER_H

#include <windows.h>

// How a window scrolls its contents when it is smaller than they are: the
// scroll bars show while the client area is smaller than the contents'
// extent, their arrows move by a step in proportion to the density, and a
// control that takes the focus by the keyboard is brought into view.
// Every size is in pixels at the window's density.
class FormScroller
{
public:
    // The contents' top-left corner lies this far above and to the left of
    // the client area's.
    POINT position() const { return m_position; }

    // Shows, hides and sets the scroll bars of window for contents of size
    // extent, scrolling back what a larger client area has room for.
    void update(HWND window, SIZE extent);
    // Carries out a WM_HSCROLL (bar SB_HORZ) or WM_VSCROLL (SB_VERT).
    void scroll(HWND window, int bar, WPARAM request, UINT dpi);
    // Scrolls as little as brings bounds (in client coordinates) into view,
    // its top-left corner first when it is larger than the client area.
    void bringIntoView(HWND window, const RECT &bounds);
    // The same place in the contents at another density; the window's
    // children are not moved.
    void rescale(UINT from, UINT to);

private:
    void scrollTo(HWND window, int x, int y);

    POINT m_position{};
};

#endif // FORMSCROLLER_H
