// Reads the lookup window from outside, as the Windows test needs it: run
// under Wine beside the program, it prints one line of JSON with the
// window's place and size, its client area and scroll bars, the control
// that has the focus, each control's text (WM_GETTEXT), and the text of a
// message box if one is up. It changes nothing.
//   windowprobe.exe "WhoIs Lookup"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        bytes, nullptr, nullptr);
    return result;
}

std::string quoted(const std::wstring &text)
{
    std::string out = "\"";
    for (const unsigned char c : utf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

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

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::fputs("usage: windowprobe CAPTION\n", stderr);
        return 2;
    }
    std::string json = "{";
    HWND window = FindWindowW(nullptr, argv[1]);
    if (window) {
        RECT outer;
        RECT client;
        GetWindowRect(window, &outer);
        GetClientRect(window, &client);
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
        json += "\"window\": " + rect(outer) + ", \"client\": " + rect(client)
            + ", \"hscroll\": " + ((style & WS_HSCROLL) ? "true" : "false")
            + ", \"vscroll\": " + ((style & WS_VSCROLL) ? "true" : "false")
            + ", \"enabled\": " + (IsWindowEnabled(window) ? "true" : "false") + ", \"focus\": "
            + std::to_string(thread.hwndFocus ? GetDlgCtrlID(thread.hwndFocus) : 0)
            + ", \"controls\": {";
        EnumChildWindows(window, addControl, reinterpret_cast<LPARAM>(&json));
        if (json.size() > 2 && json.compare(json.size() - 2, 2, ", ") == 0)
            json.resize(json.size() - 2);
        json += "}, ";
    }
    HWND box = FindWindowW(L"#32770", nullptr);
    if (box) {
        wchar_t text[4096] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 4096);
        json += "\"box\": {\"caption\": " + quoted(windowText(box)) + ", \"text\": " + quoted(text)
            + "}, ";
    }
    if (json.size() > 2 && json.compare(json.size() - 2, 2, ", ") == 0)
        json.resize(json.size() - 2);
    json += "}\n";
    // Bytes as they are: no CR before the LF.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), json.data(), static_cast<DWORD>(json.size()),
              &written, nullptr);
    return 0;
}
