#ifndef FORM_H
#define FORM_H

#include "controls.h"
#include "formdescription.h"
#include "formscroller.h"
#include "handles.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A top-level window built from its stored description (a DIALOGEX
// resource whose coordinates are pixels at 96 DPI): its place, size,
// caption, font and controls, each control made into a component. It
// scales all of them to the density of the screen it is on, scrolls its
// contents when made smaller than they are, keeps a dialog's keyboard
// rules (formkeyboard.h), and hands each control's events to the handlers
// the component holds.
class TForm : public TControl
{
public:
    TForm(HINSTANCE instance, int description);
    ~TForm() override;
    TForm(const TForm &) = delete;
    TForm &operator=(const TForm &) = delete;
    TForm(TForm &&) = delete;
    TForm &operator=(TForm &&) = delete;

    // The component made from control id, which must be a Component.
    template <class Component>
    Component *component(int id) const
    {
        auto *found = dynamic_cast<Component *>(componentOf(GetDlgItem(Handle, id)));
        if (!found)
            throw std::runtime_error("The window's stored description lacks one of its controls.");
        return found;
    }

    // When set, closing the window ends the event loop.
    bool EndsRun = false;

private:
    struct ControlEntry
    {
        std::unique_ptr<TControl> component;
        RECT designed{}; // pixels at 96 DPI
        std::wstring inputMethod;
        WNDPROC systemProc = nullptr;
    };

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK controlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleControl(ControlEntry &entry, HWND control, UINT message, WPARAM wParam,
                          LPARAM lParam);

    void createControls(HINSTANCE instance, const FormDescription &description);
    void destroyWindow();
    TControl *componentOf(HWND control) const;
    int scaled(int pixels) const;
    SIZE outerSizeFor(SIZE client, UINT dpi) const;
    SIZE innerSize() const;
    SIZE innerSizeAt(UINT dpi) const;
    void applyDpi();
    void placeControls();
    void updateScrollBars();
    void bringIntoView(HWND control);
    BOOL dpiScaledSize(UINT dpi, SIZE &size) const;
    void click(HWND control);

    WindowHandle m_window;
    std::map<HWND, ControlEntry> m_controls;
    std::vector<HWND> m_tabOrder;
    FontHandle m_font;
    std::wstring m_fontName;
    int m_fontPoints = 0;
    int m_fontWeight = 0;
    bool m_fontItalic = false;
    BYTE m_fontCharset = DEFAULT_CHARSET;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    SIZE m_extent{}; // the controls' extent at 96 DPI
    UINT m_dpi = USER_DEFAULT_SCREEN_DPI;
    // The size inside the frame (the client area with its scroll bars)
    // last given the window other than by a change of density, and the
    // density then: the designed one at 96 DPI until the window is resized.
    SIZE m_chosenSize{};
    UINT m_chosenDpi = USER_DEFAULT_SCREEN_DPI;
    FormScroller m_scroller;
    HWND m_lastFocus = nullptr;
};

#endif // FORM_H
