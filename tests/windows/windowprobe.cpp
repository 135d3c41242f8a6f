// Reads the lookup window from outside, as the Windows test needs it: run
// under Wine beside the program, it prints one line of JSON with the
// window's place and size, its client area and scroll bars, whether it is
// the foreground window, the control that has the focus, each control's
// text (WM_GETTEXT), and the text of a message box if one is up. It changes
// nothing.
//   windowprobe.exe "WhoIs Lookup"
// With a command after the caption, it acts on the window instead:
//   windowprobe.exe "WhoIs Lookup" dpi DPI
// asks the window its outer size at another density (WM_GETDPISCALEDSIZE),
// then tells it it is now on a screen of that density (WM_DPICHANGED, with
// a suggested size), as Windows does when the window moves to another
// monitor; it prints the size asked for, the frame at DPI, and the window
// as the plain probe sees it once the window has answered ("after").
// Windows draws the frame at the new density, so the client area is the
// one the window asked for; Wine keeps drawing it at the density the
// window started at, so the size suggested here is the one asked for with
// that frame in place of the frame at DPI, which gives the client area
// Windows gives.
//   windowprobe.exe "WhoIs Lookup" glyphs FACE HEIGHT
// prints which characters of each control's text have no glyph in the font.
//   windowprobe.exe "WhoIs Lookup" extent FACE HEIGHT TEXT
// prints the width of TEXT in the face (ANSI_CHARSET): {"width": N}.
//   windowprobe.exe "WhoIs Lookup" clipboard
// prints the clipboard's text as Windows programs get it: {"text": ...}.
// Other commands, each a function of its own below:
//   windowprobe.exe "WhoIs Lookup" post MESSAGE:WPARAM...
//     posts each message to the window, in order, with the window's
//     centre in screen coordinates as its point (numbers in hex or decimal)
//   windowprobe.exe "WhoIs Lookup" post-to ID MESSAGE:WPARAM:X:Y...
//     posts each message to the control ID, with X, Y (its client
//     coordinates) as its point
//   windowprobe.exe "WhoIs Lookup" command ID
//     posts the command a press of control ID posts to the window (what a
//     screen reader's press of a button posts)
//   windowprobe.exe "WhoIs Lookup" lines ID
//     {"lines": [...]}: where each line that edit box ID shows starts, as
//     an index into its text (a wrapped row is several lines)
//   windowprobe.exe "WhoIs Lookup" limit ID N
//     sets edit box ID's limit to N characters (EM_SETLIMITTEXT): what it
//     takes no more of, as when memory runs out
//   windowprobe.exe "WhoIs Lookup" enable ID 0|1
//     disables or enables control ID (EnableWindow)
//   windowprobe.exe "WhoIs Lookup" showstate
//     {"zoomed": ..., "iconic": ..., "visible": ...}
//   windowprobe.exe "WhoIs Lookup" classmodules
//     the file of the module that holds each control's window class

#include "probejson.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::wstring windowText(HWND window)
{
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(length) + 1,
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

std::string rect(const RECT &r)
{
    char out[96];
    std::snprintf(out, sizeof out, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right - r.left,
                  r.bottom - r.top);
    return out;
}

BOOL CALLBACK addControl(HWND control, LPARAM json)
{
    auto &out = *reinterpret_cast<std::string *>(json);
    RECT bounds;
    GetWindowRect(control, &bounds);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT *>(&bounds), 2);
    out += "\"" + std::to_string(GetDlgCtrlID(control))
        + "\": {\"text\": " + quoted(windowText(control)) + ", \"rect\": " + rect(bounds)
        + ", \"enabled\": " + (IsWindowEnabled(control) ? "true" : "false") + "}, ";
    return TRUE;
}

// The window's fields of the plain probe's answer, without the braces.
std::string describeWindow(HWND window)
{
    RECT outer;
    RECT client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
    std::string json = "\"window\": " + rect(outer) + ", \"client\": " + rect(client)
        + ", \"hscroll\": " + ((style & WS_HSCROLL) ? "true" : "false")
        + ", \"vscroll\": " + ((style & WS_VSCROLL) ? "true" : "false")
        + ", \"enabled\": " + (IsWindowEnabled(window) ? "true" : "false")
        + ", \"foreground\": " + (GetForegroundWindow() == window ? "true" : "false")
        + ", \"focus\": " + std::to_string(thread.hwndFocus ? GetDlgCtrlID(thread.hwndFocus) : 0)
        + ", \"controls\": {";
    EnumChildWindows(window, addControl, reinterpret_cast<LPARAM>(&json));
    if (json.compare(json.size() - 2, 2, ", ") == 0)
        json.resize(json.size() - 2);
    return json + "}";
}

// A block of memory in another process, for a message whose parameter
// points to memory of the window's own.
class RemoteBlock
{
public:
    RemoteBlock(HWND window, std::size_t size)
    {
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        m_process =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
        if (m_process)
            m_address =
                VirtualAllocEx(m_process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteBlock()
    {
        if (m_address)
            VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
        if (m_process)
            CloseHandle(m_process);
    }
    RemoteBlock(const RemoteBlock &) = delete;
    RemoteBlock &operator=(const RemoteBlock &) = delete;

    bool valid() const { return m_address != nullptr; }
    LPARAM address() const { return reinterpret_cast<LPARAM>(m_address); }
    template <class T>
    bool write(const T &value)
    {
        return WriteProcessMemory(m_process, m_address, &value, sizeof value, nullptr);
    }
    template <class T>
    bool read(T &value) const
    {
        return ReadProcessMemory(m_process, m_address, &value, sizeof value, nullptr);
    }

private:
    HANDLE m_process = nullptr;
    void *m_address = nullptr;
};

// The frame as drawn now: the outer size less the client area and its
// scroll bars, at the metrics this process has, which are the ones Wine
// draws with.
SIZE drawnFrame(HWND window)
{
    RECT outer;
    RECT client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    return SIZE{outer.right - outer.left - client.right
                    - ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0),
                outer.bottom - outer.top - client.bottom
                    - ((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0)};
}

int changeDpi(HWND window, UINT dpi)
{
    RECT outer;
    GetWindowRect(window, &outer);
    RemoteBlock block(window, sizeof(RECT));
    SIZE size{outer.right - outer.left, outer.bottom - outer.top};
    if (!block.valid() || !block.write(size)) {
        std::fputs("windowprobe: cannot reach the window's memory\n", stderr);
        return 1;
    }
    const LRESULT answered = SendMessageW(window, WM_GETDPISCALEDSIZE, dpi, block.address());
    block.read(size);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), dpi);
    const SIZE drawn = drawnFrame(window);
    const RECT suggested{outer.left, outer.top,
                         outer.left + size.cx - (frame.right - frame.left) + drawn.cx,
                         outer.top + size.cy - (frame.bottom - frame.top) + drawn.cy};
    block.write(suggested);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), block.address());
    print("{\"answered\": " + std::string(answered ? "true" : "false") + ", \"size\": ["
          + std::to_string(size.cx) + ", " + std::to_string(size.cy) + "], \"frame\": ["
          + std::to_string(frame.right - frame.left) + ", "
          + std::to_string(frame.bottom - frame.top) + "], \"after\": {" + describeWindow(window)
          + "}}");
    return 0;
}

struct GlyphWalk
{
    std::string *json;
    HFONT font;
};

BOOL CALLBACK addMissingGlyphs(HWND control, LPARAM data)
{
    const auto &walk = *reinterpret_cast<const GlyphWalk *>(data);
    const std::wstring text = windowText(control);
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, walk.font);
    std::wstring missing;
    for (const wchar_t c : text) {
        if (c == L'\r' || c == L'\n' || c == L'\t' || missing.find(c) != std::wstring::npos)
            continue;
        WORD glyph = 0;
        if (GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR
            || glyph == 0xFFFF)
            missing.push_back(c);
    }
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    *walk.json += "\"" + std::to_string(GetDlgCtrlID(control)) + "\": " + quoted(missing) + ", ";
    return TRUE;
}

// GDI objects belong to their process, so the font is made again here.
int missingGlyphs(HWND window, const wchar_t *face, int height)
{
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    HFONT made = CreateFontIndirectW(&font);
    if (!made) {
        std::fputs("windowprobe: cannot make the font\n", stderr);
        return 1;
    }
    std::string json = "{\"missing\": {";
    GlyphWalk walk{&json, made};
    EnumChildWindows(window, addMissingGlyphs, reinterpret_cast<LPARAM>(&walk));
    DeleteObject(made);
    if (json.compare(json.size() - 2, 2, ", ") == 0)
        json.resize(json.size() - 2);
    print(json + "}}");
    return 0;
}

// The advance width of text in the font: what a control of the font needs.
int textExtent(const wchar_t *face, int height, const wchar_t *text)
{
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = ANSI_CHARSET; // as the window makes its font
    std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    HFONT made = CreateFontIndirectW(&font);
    HDC dc = GetDC(nullptr);
    if (!made || !dc) {
        std::fputs("windowprobe: cannot make the font\n", stderr);
        return 1;
    }
    HGDIOBJ previous = SelectObject(dc, made);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    DeleteObject(made);
    print("{\"width\": " + std::to_string(size.cx) + "}");
    return 0;
}

// The text on the clipboard as Windows programs see it: under Wine, it
// follows the X clipboard only once Wine has heard that it changed.
int clipboardText()
{
    if (!OpenClipboard(nullptr)) {
        std::fputs("windowprobe: cannot open the clipboard\n", stderr);
        return 1;
    }
    std::wstring text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *locked = static_cast<const wchar_t *>(GlobalLock(data))) {
            text = locked;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    print("{\"text\": " + quoted(text) + "}");
    return 0;
}

// Posts what a person's clicks on the frame would queue, as the window
// manager's frame under Wine never does.
int post(HWND window, int count, wchar_t **messages)
{
    RECT outer;
    GetWindowRect(window, &outer);
    const LPARAM point = MAKELPARAM((outer.left + outer.right) / 2, (outer.top + outer.bottom) / 2);
    for (int i = 0; i < count; ++i) {
        wchar_t *end = nullptr;
        const auto message = static_cast<UINT>(std::wcstoul(messages[i], &end, 0));
        if (!end || *end != L':')
            return 2;
        const auto wParam = static_cast<WPARAM>(std::wcstoul(end + 1, nullptr, 0));
        if (!PostMessageW(window, message, wParam, point)) {
            std::fprintf(stderr, "PostMessageW failed: %lu\n", GetLastError());
            return 1;
        }
    }
    return 0;
}

// Posts what the system queues for a control, with the points given: a
// release can come with no move before it, as moves are merged.
int postTo(HWND window, int id, int count, wchar_t **messages)
{
    HWND control = GetDlgItem(window, id);
    if (!control)
        return 2;
    for (int i = 0; i < count; ++i) {
        wchar_t *end = nullptr;
        const auto message = static_cast<UINT>(std::wcstoul(messages[i], &end, 0));
        unsigned long values[3] = {};
        for (unsigned long &value : values) {
            if (!end || *end != L':')
                return 2;
            value = std::wcstoul(end + 1, &end, 0);
        }
        if (!PostMessageW(control, message, values[0], MAKELPARAM(values[1], values[2]))) {
            std::fprintf(stderr, "PostMessageW failed: %lu\n", GetLastError());
            return 1;
        }
    }
    return 0;
}

int postCommand(HWND window, int id)
{
    HWND control = GetDlgItem(window, id);
    if (!control)
        return 2;
    if (!PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                      reinterpret_cast<LPARAM>(control))) {
        std::fprintf(stderr, "PostMessageW failed: %lu\n", GetLastError());
        return 1;
    }
    return 0;
}

// Sends a message to a control, as another program can, and waits for the
// window to handle it: a line once the message is on its way, then its
// result.
int sendTo(HWND window, int id, const wchar_t *messageAndParameter)
{
    HWND control = GetDlgItem(window, id);
    wchar_t *end = nullptr;
    const auto message = static_cast<UINT>(std::wcstoul(messageAndParameter, &end, 0));
    if (!control || !end || *end != L':')
        return 2;
    const auto wParam = static_cast<WPARAM>(std::wcstoul(end + 1, nullptr, 0));
    print("{\"sending\": true}");
    const LRESULT result = SendMessageW(control, message, wParam, 0);
    print("{\"result\": " + std::to_string(result) + "}");
    return 0;
}

// Turns the system's high-contrast setting on or off, as the Ease of Access
// settings do, and says what the system then reports.
int highContrast(bool on)
{
    HIGHCONTRASTW setting{};
    setting.cbSize = sizeof setting;
    setting.dwFlags = on ? HCF_HIGHCONTRASTON : 0;
    const BOOL set = SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof setting, &setting,
                                           SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    HIGHCONTRASTW now{};
    now.cbSize = sizeof now;
    const BOOL read = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof now, &now, 0);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    print(std::string("{\"set\": ") + (set ? "true" : "false")
          + ", \"on\": " + (read && (now.dwFlags & HCF_HIGHCONTRASTON) ? "true" : "false")
          + ", \"buttonface\": [" + std::to_string(GetRValue(face)) + ", "
          + std::to_string(GetGValue(face)) + ", " + std::to_string(GetBValue(face)) + "]}");
    return 0;
}

int lineStarts(HWND window, int id)
{
    HWND box = GetDlgItem(window, id);
    if (!box)
        return 2;
    const auto count = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    std::string json = "{\"lines\": [";
    for (LRESULT line = 0; line < count; ++line) {
        json += (line ? ", " : "")
            + std::to_string(SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
    }
    print(json + "]}");
    return 0;
}

int limitText(HWND window, int id, unsigned long limit)
{
    HWND box = GetDlgItem(window, id);
    if (!box)
        return 2;
    SendMessageW(box, EM_SETLIMITTEXT, limit, 0);
    return 0;
}

int enableControl(HWND window, int id, bool enable)
{
    HWND control = GetDlgItem(window, id);
    if (!control)
        return 2;
    EnableWindow(control, enable ? TRUE : FALSE);
    return 0;
}

int showState(HWND window)
{
    print(std::string("{\"zoomed\": ") + (IsZoomed(window) ? "true" : "false")
          + ", \"iconic\": " + (IsIconic(window) ? "true" : "false")
          + ", \"visible\": " + (IsWindowVisible(window) ? "true" : "false") + "}");
    return 0;
}

BOOL CALLBACK addClassModule(HWND control, LPARAM json)
{
    auto &out = *reinterpret_cast<std::string *>(json);
    DWORD processId = 0;
    GetWindowThreadProcessId(control, &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    std::wstring file(MAX_PATH, L'\0');
    const auto module = reinterpret_cast<HMODULE>(GetClassLongPtrW(control, GCLP_HMODULE));
    const DWORD length =
        process ? K32GetModuleFileNameExW(process, module, file.data(), MAX_PATH) : 0;
    file.resize(length);
    if (process)
        CloseHandle(process);
    out += "\"" + std::to_string(GetDlgCtrlID(control)) + "\": " + quoted(file) + ", ";
    return TRUE;
}

int classModules(HWND window)
{
    std::string json = "{";
    EnumChildWindows(window, addClassModule, reinterpret_cast<LPARAM>(&json));
    if (json.size() > 2)
        json.resize(json.size() - 2);
    print(json + "}");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // Needs no window.
    if (argc == 3 && std::wstring(argv[2]) == L"highcontrast-on")
        return highContrast(true);
    if (argc == 3 && std::wstring(argv[2]) == L"highcontrast-off")
        return highContrast(false);
    if (argc == 6 && std::wstring(argv[2]) == L"extent")
        return textExtent(argv[3], std::wcstol(argv[4], nullptr, 10), argv[5]);
    if (argc >= 3) {
        HWND window = FindWindowW(nullptr, argv[1]);
        if (!window) {
            std::fputs("windowprobe: no such window\n", stderr);
            return 1;
        }
        const std::wstring command = argv[2];
        if (command == L"post")
            return post(window, argc - 3, argv + 3);
        if (command == L"post-to" && argc >= 4)
            return postTo(window, static_cast<int>(std::wcstol(argv[3], nullptr, 0)), argc - 4,
                          argv + 4);
        if (command == L"send-to" && argc == 5)
            return sendTo(window, static_cast<int>(std::wcstol(argv[3], nullptr, 0)), argv[4]);
        if (command == L"command" && argc == 4)
            return postCommand(window, static_cast<int>(std::wcstol(argv[3], nullptr, 0)));
        if (command == L"lines" && argc == 4)
            return lineStarts(window, static_cast<int>(std::wcstol(argv[3], nullptr, 0)));
        if (command == L"limit" && argc == 5)
            return limitText(window, static_cast<int>(std::wcstol(argv[3], nullptr, 0)),
                             std::wcstoul(argv[4], nullptr, 0));
        if (command == L"enable" && argc == 5)
            return enableControl(window, static_cast<int>(std::wcstol(argv[3], nullptr, 0)),
                                 std::wcstol(argv[4], nullptr, 10) != 0);
        if (command == L"showstate")
            return showState(window);
        if (command == L"classmodules")
            return classModules(window);
        if (command == L"dpi" && argc == 4)
            return changeDpi(window, static_cast<UINT>(std::wcstoul(argv[3], nullptr, 10)));
        if (command == L"clipboard")
            return clipboardText();
        if (command == L"glyphs" && argc == 5)
            return missingGlyphs(window, argv[3], std::wcstol(argv[4], nullptr, 10));
    }
    if (argc != 2) {
        std::fputs("usage: windowprobe CAPTION [highcontrast-on | highcontrast-off | dpi DPI | "
                   "glyphs FACE HEIGHT | extent FACE HEIGHT TEXT "
                   "| clipboard | post MESSAGE:WPARAM... | post-to ID MESSAGE:WPARAM:X:Y... "
                   "| enable ID 0|1 | send-to ID MESSAGE:WPARAM | command ID | lines ID | limit ID "
                   "N | showstate | classmodules]\n",
                   stderr);
        return 2;
    }
    std::string json = "{";
    HWND window = FindWindowW(nullptr, argv[1]);
    if (window)
        json += describeWindow(window) + ", ";
    HWND box = FindWindowW(L"#32770", nullptr);
    if (box) {
        wchar_t text[4096] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 4096);
        json += "\"box\": {\"caption\": " + quoted(windowText(box)) + ", \"text\": " + quoted(text)
            + "}, ";
    }
    if (json.size() > 2 && json.compare(json.size() - 2, 2, ", ") == 0)
        json.resize(json.size() - 2);
    json += "}";
    print(json);
    return 0;
}
