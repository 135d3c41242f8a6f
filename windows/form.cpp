#include "form.h"

#include "accessibility.h"
#include "failurereport.h"
#include "inputmethod.h"
#include "memo.h"
#include "speedbutton.h"

#include <algorithm>

namespace {

bool sameName(const std::wstring &a, const wchar_t *b)
{
    return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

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
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = name.c_str();
    if (!RegisterClassExW(&windowClass))
        throw std::runtime_error("The window's class could not be registered with the system.");
}

// The outer size for a client area of the designed proportions at dpi.
SIZE outerSize(const FormDescription &description, UINT dpi)
{
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, description.style, FALSE, description.exStyle,
                             USER_DEFAULT_SCREEN_DPI);
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    const int designedWidth = description.bounds.right - description.bounds.left;
    const int designedHeight = description.bounds.bottom - description.bounds.top;
    RECT outer{0, 0, MulDiv(designedWidth - frameWidth, static_cast<int>(dpi), 96),
               MulDiv(designedHeight - frameHeight, static_cast<int>(dpi), 96)};
    AdjustWindowRectExForDpi(&outer, description.style, FALSE, description.exStyle, dpi);
    return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

// Styles that only a dialog template's reader understands.
constexpr DWORD DialogStyles = DS_SHELLFONT | DS_MODALFRAME;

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

    const SIZE designed = outerSize(form, USER_DEFAULT_SCREEN_DPI);
    m_window.reset(CreateWindowExW(form.exStyle | WS_EX_CONTROLPARENT, form.className.c_str(),
                                   form.caption.c_str(), form.style & ~DialogStyles,
                                   form.bounds.left, form.bounds.top, designed.cx, designed.cy,
                                   nullptr, nullptr, instance, this));
    if (!m_window)
        throw std::runtime_error("The window could not be created.");
    createControls(instance, form);

    // Made at 96 DPI; on a denser screen, grown in proportion where it is.
    m_dpi = GetDpiForWindow(Handle);
    if (m_dpi != USER_DEFAULT_SCREEN_DPI) {
        const SIZE size = outerSize(form, m_dpi);
        SetWindowPos(Handle, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    applyDpi();
    m_lastFocus = m_tabOrder.empty() ? nullptr : m_tabOrder.front();
}

TForm::~TForm()
{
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
        if (sameName(control.className, TSpeedButton::ClassName))
            entry.component = std::make_unique<TSpeedButton>(handle, instance, control.text.number);
        else if (sameName(control.className, L"Edit") && (control.style & ES_MULTILINE))
            entry.component = std::make_unique<TMemo>(handle);
        else if (sameName(control.className, L"Edit"))
            entry.component = std::make_unique<TEdit>(handle);
        else if (sameName(control.className, L"Button"))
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

void TForm::holdClose(bool hold)
{
    m_holdClose = hold;
    if (hold)
        m_closeNoted = false;
}

int TForm::scaled(int pixels) const
{
    return MulDiv(pixels, static_cast<int>(m_dpi), USER_DEFAULT_SCREEN_DPI);
}

void TForm::applyDpi()
{
    LOGFONTW font{};
    font.lfHeight = -MulDiv(m_fontPoints, static_cast<int>(m_dpi), 72);
    font.lfWeight = m_fontWeight;
    font.lfItalic = m_fontItalic ? TRUE : FALSE;
    font.lfCharSet = m_fontCharset;
    m_fontName.copy(font.lfFaceName, LF_FACESIZE - 1);
    FontHandle previous = std::move(m_font);
    m_font.reset(CreateFontIndirectW(&font));
    for (const auto &control : m_controls)
        SendMessageW(control.first, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), TRUE);
    m_scroll = POINT{0, 0};
    placeControls();
    updateScrollBars();
}

void TForm::placeControls()
{
    for (const auto &[handle, entry] : m_controls) {
        const RECT &r = entry.designed;
        MoveWindow(handle, scaled(r.left) - m_scroll.x, scaled(r.top) - m_scroll.y,
                   scaled(r.right - r.left), scaled(r.bottom - r.top), TRUE);
    }
}

// The scroll bars show when the client area is smaller than the controls'
// extent. Showing one narrows the client area for the other, so this runs
// until nothing changes.
void TForm::updateScrollBars()
{
    for (int pass = 0; pass < 3; ++pass) {
        RECT client;
        GetClientRect(Handle, &client);
        const POINT extent{scaled(m_extent.cx), scaled(m_extent.cy)};
        const POINT page{client.right, client.bottom};
        const POINT wanted{std::clamp<LONG>(m_scroll.x, 0, std::max<LONG>(0, extent.x - page.x)),
                           std::clamp<LONG>(m_scroll.y, 0, std::max<LONG>(0, extent.y - page.y))};
        scrollTo(wanted.x, wanted.y);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = extent.x - 1;
        info.nPage = static_cast<UINT>(page.x);
        info.nPos = m_scroll.x;
        SetScrollInfo(Handle, SB_HORZ, &info, TRUE);
        info.nMax = extent.y - 1;
        info.nPage = static_cast<UINT>(page.y);
        info.nPos = m_scroll.y;
        SetScrollInfo(Handle, SB_VERT, &info, TRUE);
        RECT after;
        GetClientRect(Handle, &after);
        if (after.right == client.right && after.bottom == client.bottom)
            return;
    }
}

void TForm::scrollTo(int x, int y)
{
    const int dx = m_scroll.x - x;
    const int dy = m_scroll.y - y;
    if (dx == 0 && dy == 0)
        return;
    m_scroll = POINT{x, y};
    ScrollWindowEx(Handle, dx, dy, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

void TForm::scroll(int bar, WPARAM request)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(Handle, bar, &info);
    const int line = scaled(8);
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
        scrollTo(position, m_scroll.y);
    else
        scrollTo(m_scroll.x, position);
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(Handle, bar, &info, TRUE);
}

void TForm::click(HWND control)
{
    TControl *component = componentOf(control);
    TNotifyEvent handler;
    if (auto *button = dynamic_cast<TButton *>(component))
        handler = button->OnClick;
    else if (auto *speedButton = dynamic_cast<TSpeedButton *>(component))
        handler = speedButton->OnClick;
    if (handler)
        dispatchEvent([&] { handler(component); });
}

// Enter clicks the push button that has the focus, as in a dialog; with
// the focus elsewhere there is no default button, and Enter does nothing.
LRESULT TForm::defaultButton() const
{
    HWND focus = GetFocus();
    if (focus && dynamic_cast<TButton *>(componentOf(focus)))
        return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
    return 0;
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
        return defaultButton();
    case WM_SIZE:
        updateScrollBars();
        return 0;
    case WM_HSCROLL:
        scroll(SB_HORZ, wParam);
        return 0;
    case WM_VSCROLL:
        scroll(SB_VERT, wParam);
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
    case WM_DPICHANGED: {
        m_dpi = HIWORD(wParam);
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(Handle, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        applyDpi();
        return 0;
    }
    case WM_GETOBJECT:
        if (const LRESULT object = accessibleObject(Handle, wParam, lParam))
            return object;
        break;
    case WM_CLOSE:
        if (m_holdClose) {
            m_closeNoted = true;
            return 0;
        }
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
    case WM_GETDLGCODE: {
        LRESULT code = CallWindowProcW(entry.systemProc, control, message, wParam, lParam);
        const auto *key = reinterpret_cast<const MSG *>(lParam);
        if (key && key->message == WM_KEYDOWN) {
            // The typed Enter reaches a one-line box's key-press handler;
            // Tab and Esc stay the window's in a multi-line one, which
            // otherwise takes every key.
            if (edit && key->wParam == VK_RETURN)
                code |= DLGC_WANTMESSAGE;
            else if (key->wParam == VK_TAB || key->wParam == VK_ESCAPE)
                code &= ~static_cast<LRESULT>(DLGC_WANTMESSAGE);
        }
        return code;
    }
    case WM_CHAR:
        if (edit && edit->OnKeyPress) {
            auto key = static_cast<wchar_t>(wParam);
            const TKeyPressEvent handler = edit->OnKeyPress;
            dispatchEvent([&] { handler(edit, key); });
            if (!IsWindow(control))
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
        break;
    default:
        break;
    }
    return CallWindowProcW(entry.systemProc, control, message, wParam, lParam);
}
