// The smallest Win32 program with the lookup window's kinds of controls at
// the same places and the same caption: the floor for the Windows
// program's start-up under Wine.

#include <windows.h>

namespace {

// Destroying the window posts WM_QUIT, which ends the message loop and so the program; all other
// messages get the default handling.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void add(HWND parent, const wchar_t *className, const wchar_t *text, DWORD style, int x, int y,
         int width, int height)
{
    // The child's handle is not kept and it takes no control id; nothing here addresses a control
    // again.
    CreateWindowExW(0, className, text, style | WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                    nullptr, nullptr, nullptr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    // A system colour brush is owned by the system and is not deleted.
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = L"MinimalWindow";
    RegisterClassExW(&windowClass);
    // Position and size are in pixels, frame included, as the lookup window has them.
    HWND window = CreateWindowExW(0, L"MinimalWindow", L"WhoIs Lookup", WS_OVERLAPPEDWINDOW, 252,
                                  218, 655, 440, nullptr, nullptr, instance, nullptr);
    add(window, L"Static", L"Domain", SS_LEFT, 8, 16, 36, 13);
    add(window, L"Static", L"Results", SS_LEFT, 8, 40, 35, 13);
    add(window, L"Button", L"?", BS_PUSHBUTTON, 544, 11, 23, 22);
    add(window, L"Edit", L"", ES_AUTOHSCROLL | WS_BORDER, 56, 12, 481, 21);
    add(window, L"Edit", L"", ES_MULTILINE | ES_AUTOVSCROLL | WS_BORDER, 6, 56, 641, 257);
    add(window, L"Button", L"Button1", BS_PUSHBUTTON, 296, 352, 75, 25);
    add(window, L"Edit", L"Edit1", ES_AUTOHSCROLL | WS_BORDER, 128, 352, 145, 21);
    ShowWindow(window, SW_SHOW);
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and -1 on error; the > 0 test ends the loop on both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Turns key presses into character messages, so the edit fields take typing.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
