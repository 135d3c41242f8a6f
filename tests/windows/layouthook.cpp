// A message hook of the Windows test's own (inputmethodprobe.exe watch),
// which runs in the window's thread after each message sent there: each
// time it sees the thread's active keyboard layout change, it appends the layout, in hex, as a line
// to the file named in that process's WHOISLOOKUP_TEST_LAYOUT_LOG; the first line is the layout it
// found.

#include <windows.h>

#include <cstdio>

namespace {

HKL seen = nullptr;

void note(HKL layout)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"WHOISLOOKUP_TEST_LAYOUT_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char line[32];
    const int size = std::snprintf(
        line, sizeof line, "%08llx\n",
        static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(layout) & 0xFFFFFFFFu));
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    CallWndRetProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0) {
        HKL layout = GetKeyboardLayout(0);
        if (layout != seen) {
            seen = layout;
            note(layout);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
