#include "form.h"

#include "accessibility.h"
#include "eventdispatch.h"
#include "failurereport.h"
#include "formkeyboard.h"
#include "inputmethod.h"
#include "memo.h"
#include "speedbutton.h"
#include "windowclass.h"

#include <algorithm>

namespace {

void registerFormClass(HINSTANCE instance, const std::wstring &name, WNDPROC proc)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, name.c_str(), &existing))
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = name.c_str();
    if (!RegisterClassExW(&windowClass))
        throw std::runtime_error("The window's class could not be registered with the system.");
}

// Styles that only a dialog template's reader understands.
constexpr DWORD DialogStyles = DS_SHELLFONT | DS_MODALFRAME;

// pixels at density from, in proportion at density to.
int scaledTo(int pixels, UINT to, UINT from)
{
    return MulDiv(pixels, static_cast<int>(to), static_cast<int>(from));
}

} // namespace

TForm::TForm(HINSTANCE instance, int description)
    : TControl(nullptr)
{
    const FormDescription form = loadFormDescription(instance, description);
    registerFormClass(instance, form.className, windowProc);
    m_fontName = form.fontName;
    m_fontPoints = form.fontPoints;
    m_fontWeight = form.fontWeight;
    m_fontItalic = form.fontItalic;
    m_fontCharset = form.fontCharset;

    m_style = form.style & ~DialogStyles;
    m_exStyle = form.exStyle | WS_EX_CONTROLPARENT;
    // The client area is the designed one on whatever frame the system
    // draws (Windows 10 and 11 draw a wider one than older systems).
    const SIZE client{form.bounds.right - form.bounds.left, form.bounds.bottom - form.bounds.top};
    const SIZE designed = outerSizeFor(client, USER_DEFAULT_SCREEN_DPI);
    m_window.reset(CreateWindowExW(m_exStyle, form.className.c_str(), form.caption.c_str(), m_style,
                                   form.bounds.left, form.bounds.top, designed.cx, designed.cy,
                                   nullptr, nullptr, instance, this));
    if (!m_window)
        throw std::runtime_error("The window could not be created.");
    try {
        createControls(instance, form);

        // Made at 96 DPI; on a denser screen, grown in proportion where it is.
        m_dpi = GetDpiForWindow(Handle);
        // The sizes the making gave it on the way were none of its own.
        m_chosenSize = client;
        m_chosenDpi = USER_DEFAULT_SCREEN_DPI;
        if (m_dpi != USER_DEFAULT_SCREEN_DPI) {
            const SIZE size = outerSizeFor(innerSizeAt(m_dpi), m_dpi);
            SetWindowPos(Handle, nullptr, 0, 0, size.cx, size.cy,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        applyDpi();
    } catch (...) {
        // No destructor runs for a form not made: undo what was.
        destroyWindow();
        throw;
    }
    m_lastFocus = m_tabOrder.empty() ? nullptr : m_tabOrder.front();
}

TForm::~TForm()
{
    destroyWindow();
}

// Before the components go: each control gets its own procedure back, so
// none reaches the form while the window is destroyed, then the window
// and its controls go while the components they point to still exist.
void TForm::destroyWindow()
{
    for (const auto &[handle, entry] : m_controls) {
        if (IsWindow(handle))
            SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(entry.systemProc));
    }
    m_window.reset();
}

void TForm::createControls(HINSTANCE instance, const FormDescription &description)
{
    for (const ControlDescription &control : description.controls) {
        const std::wstring text = control.text.name;
        HWND handle = CreateWindowExW(control.exStyle, control.className.c_str(), text.c_str(),
                                      control.style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, Handle,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)),
                                      instance, nullptr);
        if (!handle)
            throw std::runtime_error("A control of the window could not be created.");
        ControlEntry entry;
        entry.designed = control.bounds;
        entry.inputMethod = control.inputMethod;
        if (sameClassName(control.className, TSpeedButton::ClassName))
            entry.component = std::make_unique<TSpeedButton>(handle, instance, control.text.number);
        else if (sameClassName(control.className, L"Edit") && (control.style & ES_MULTILINE))
            entry.component = std::make_unique<TMemo>(handle);
        else if (sameClassName(control.className, L"Edit"))
            entry.component = std::make_unique<TEdit>(handle);
        else if (sameClassName(control.className, L"Button"))
            entry.component = std::make_unique<TButton>(handle);
        else
            entry.component = std::make_unique<TLabel>(handle);
        entry.systemProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(controlProc)));
        m_controls.emplace(handle, std::move(entry));
        if (control.style & WS_TABSTOP)
            m_tabOrder.push_back(handle);
        m_extent.cx = std::max<LONG>(m_extent.cx, control.bounds.right);
        m_extent.cy = std::max<LONG>(m_extent.cy, control.bounds.bottom);
    }
}

TControl *TForm::componentOf(HWND control) const
{
    const auto found = m_controls.find(control);
    return found == m_controls.end() ? nullptr : found->second.component.get();
}

int TForm::scaled(int pixels) const
{
    return scaledTo(pixels, m_dpi, USER_DEFAULT_SCREEN_DPI);
}

// The outer size of a window with this client area at dpi.
SIZE TForm::outerSizeFor(SIZE client, UINT dpi) const
{
    RECT outer{0, 0, client.cx, client.cy};
    if (!AdjustWindowRectExForDpi(&outer, m_style, FALSE, m_exStyle, dpi))
        throw std::runtime_error("The window's frame could not be measured.");
    return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

void TForm::applyDpi()
{
    LOGFONTW font{};
    font.lfHeight = -MulDiv(m_fontPoints, static_cast<int>(m_dpi), 72);
    font.lfWeight = m_fontWeight;
    font.lfItalic = m_fontItalic ? TRUE : FALSE;
    font.lfCharSet = m_fontCharset;
    m_fontName.copy(font.lfFaceName, LF_FACESIZE - 1);
    FontHandle scaledFont(CreateFontIndirectW(&font));
    if (!scaledFont)
        throw std::runtime_error("The window's font could not be created.");
    for (const auto &control : m_controls)
        SendMessageW(control.first, WM_SETFONT, reinterpret_cast<WPARAM>(scaledFont.get()), TRUE);
    // The controls have let go of the previous font.
    m_font = std::move(scaledFont);
    for (const auto &control : m_controls) {
        if (auto *button = dynamic_cast<TSpeedButton *>(control.second.component.get()))
            button->setDpi(m_dpi);
    }
    placeControls();
    updateScrollBars();
}

// Each edge is scaled, not each size: a control that ends where the
// contents end (the results box) ends where the scaled client area does,
// where its size rounded on its own could cross it by a pixel.
void TForm::placeControls()
{
    const POINT scroll = m_scroller.position();
    for (const auto &[handle, entry] : m_controls) {
        const RECT &r = entry.designed;
        MoveWindow(handle, scaled(r.left) - scroll.x, scaled(r.top) - scroll.y,
                   scaled(r.right) - scaled(r.left), scaled(r.bottom) - scaled(r.top), TRUE);
    }
}

void TForm::updateScrollBars()
{
    m_scroller.update(Handle, SIZE{scaled(m_extent.cx), scaled(m_extent.cy)});
}

// A control the focus comes to by the keyboard (Tab) or from the program
// comes into view; one clicked is in view already, and moving it under
// the pointer would move what was clicked.
void TForm::bringIntoView(HWND control)
{
    if (GetKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_RBUTTON) < 0 || GetKeyState(VK_MBUTTON) < 0)
        return;
    RECT bounds;
    if (!GetWindowRect(control, &bounds))
        return;
    MapWindowPoints(nullptr, Handle, reinterpret_cast<POINT *>(&bounds), 2);
    m_scroller.bringIntoView(Handle, bounds);
}

// The size inside the frame: the client area and the scroll bars, which
// lie outside it.
SIZE TForm::innerSize() const
{
    RECT client{};
    GetClientRect(Handle, &client);
    const LONG style = GetWindowLongW(Handle, GWL_STYLE);
    if (style & WS_VSCROLL)
        client.right += GetSystemMetricsForDpi(SM_CXVSCROLL, m_dpi);
    if (style & WS_HSCROLL)
        client.bottom += GetSystemMetricsForDpi(SM_CYHSCROLL, m_dpi);
    return SIZE{client.right, client.bottom};
}

// The size inside the frame at dpi: the chosen one in proportion, rounded
// once from it, so that moves between screens never drift a pixel at a
// time. Where the chosen size held the contents whole, this one does too:
// their edges are rounded on their own, and a size in proportion can fall
// a pixel short of them (1132 wide at 175 % is 970 at 150 %, where the
// contents end at 971).
SIZE TForm::innerSizeAt(UINT dpi) const
{
    const auto side = [&](LONG chosen, LONG contents) {
        const int size = scaledTo(chosen, dpi, m_chosenDpi);
        if (chosen < scaledTo(contents, m_chosenDpi, USER_DEFAULT_SCREEN_DPI))
            return size;
        return std::max(size, scaledTo(contents, dpi, USER_DEFAULT_SCREEN_DPI));
    };
    return SIZE{side(m_chosenSize.cx, m_extent.cx), side(m_chosenSize.cy, m_extent.cy)};
}

// The outer size at dpi, where the system would scale the outer size and
// so the frame with it.
BOOL TForm::dpiScaledSize(UINT dpi, SIZE &size) const
{
    const SIZE inner = innerSizeAt(dpi);
    RECT outer{0, 0, inner.cx, inner.cy};
    if (!AdjustWindowRectExForDpi(&outer, static_cast<DWORD>(GetWindowLongW(Handle, GWL_STYLE)),
                                  FALSE, static_cast<DWORD>(GetWindowLongW(Handle, GWL_EXSTYLE)),
                                  dpi))
        return FALSE;
    size = SIZE{outer.right - outer.left, outer.bottom - outer.top};
    return TRUE;
}

// Every click of a button comes here, however it was given; none acts
// while another handler runs or a modal box is up (eventdispatch.h).
void TForm::click(HWND control)
{
    TControl *component = componentOf(control);
    TNotifyEvent handler;
    if (auto *button = dynamic_cast<TButton *>(component))
        handler = button->OnClick;
    else if (auto *speedButton = dynamic_cast<TSpeedButton *>(component))
        handler = speedButton->OnClick;
    if (handler)
        dispatchControlEvent(control, [&] { handler(component); });
}

LRESULT CALLBACK TForm::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *form =
            static_cast<TForm *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        form->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto *form = reinterpret_cast<TForm *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    return form->handle(message, wParam, lParam);
}

LRESULT TForm::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && lParam != 0)
            click(reinterpret_cast<HWND>(lParam));
        return 0;
    case DM_GETDEFID:
        return defaultButton(GetFocus(), componentOf(GetFocus()));
    case WM_SIZE:
        // A size other than the chosen one at this density is a new choice,
        // the person's or the system's.
        if (wParam == SIZE_RESTORED) {
            const SIZE inner = innerSize();
            const SIZE expected = innerSizeAt(m_dpi);
            if (inner.cx != expected.cx || inner.cy != expected.cy) {
                m_chosenSize = inner;
                m_chosenDpi = m_dpi;
            }
        }
        updateScrollBars();
        return 0;
    case WM_HSCROLL:
        m_scroller.scroll(Handle, SB_HORZ, wParam, m_dpi);
        return 0;
    case WM_VSCROLL:
        m_scroller.scroll(Handle, SB_VERT, wParam, m_dpi);
        return 0;
    case WM_ACTIVATE:
        // The focus goes back to the control that had it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(Handle, focus))
                m_lastFocus = focus;
        } else if (m_lastFocus && !IsIconic(Handle)) {
            SetFocus(m_lastFocus);
        }
        return 0;
    case WM_GETDPISCALEDSIZE:
        return dpiScaledSize(static_cast<UINT>(wParam), *reinterpret_cast<SIZE *>(lParam));
    case WM_DPICHANGED: {
        // The person's place in the contents is kept, in proportion.
        m_scroller.rescale(m_dpi, HIWORD(wParam));
        m_dpi = HIWORD(wParam);
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(Handle, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        dispatchEvent([this] { applyDpi(); });
        return 0;
    }
    case WM_GETOBJECT:
        if (const LRESULT object = accessibleObject(Handle, wParam, lParam))
            return object;
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        m_window.release();
        if (EndsRun)
            PostQuitMessage(0);
        break;
    default:
        break;
    }
    return DefWindowProcW(Handle, message, wParam, lParam);
}

LRESULT CALLBACK TForm::controlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *form = reinterpret_cast<TForm *>(GetWindowLongPtrW(GetParent(control), GWLP_USERDATA));
    const auto found =
        form ? form->m_controls.find(control) : decltype(form->m_controls)::iterator();
    if (!form || found == form->m_controls.end())
        return DefWindowProcW(control, message, wParam, lParam);
    return form->handleControl(found->second, control, message, wParam, lParam);
}

LRESULT TForm::handleControl(ControlEntry &entry, HWND control, UINT message, WPARAM wParam,
                             LPARAM lParam)
{
    if (entry.component->handleMessage(message, wParam, lParam))
        return 0;
    auto *edit = dynamic_cast<TEdit *>(entry.component.get());
    switch (message) {
    case WM_GETDLGCODE:
        return dialogCode(*entry.component,
                          CallWindowProcW(entry.systemProc, control, message, wParam, lParam),
                          reinterpret_cast<const MSG *>(lParam));
    case WM_CHAR:
        if (edit) {
            auto key = static_cast<wchar_t>(wParam);
            if (!keyPress(*edit, key) || !IsWindow(control))
                return 0;
            wParam = key;
        }
        break;
    case WM_GETOBJECT:
        if (const LRESULT object = accessibleObject(control, wParam, lParam))
            return object;
        break;
    case WM_SETFOCUS:
        m_lastFocus = control;
        selectInputMethod(entry.inputMethod);
        bringIntoView(control);
        break;
    default:
        break;
    }
    return CallWindowProcW(entry.systemProc, control, message, wParam, lParam);
}
