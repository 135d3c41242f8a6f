// Works the input methods of the Windows test's Wine prefix from outside
// the program:
//   inputmethodprobe.exe install FILE NAME
//     installs the input method in FILE under NAME (ImmInstallIMEW) and
//     prints its layout;
//   inputmethodprobe.exe leave CAPTION LAYOUT
//     asks the window's focused control to take LAYOUT (hex), as a
//     person's switch of layouts does (WM_INPUTLANGCHANGEREQUEST), and
//     returns once it has;
//   inputmethodprobe.exe watch CAPTION HOOK
//     hooks the window's thread with HOOK (layouthook.dll), which notes
//     each change of the thread's active layout, until its input ends.
//     The first line, "ready", says the hook is in place.

#include <windows.h>

#include <imm.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t **argv)
{
    if (argc == 4 && lstrcmpW(argv[1], L"install") == 0) {
        HKL layout = ImmInstallIMEW(argv[2], argv[3]);
        if (!layout) {
            std::fprintf(stderr, "inputmethodprobe: ImmInstallIMEW failed (%lu)\n", GetLastError());
            return 1;
        }
        std::printf("%08llx\n",
                    static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(layout)));
        return 0;
    }
    if (argc == 4 && lstrcmpW(argv[1], L"leave") == 0) {
        HWND window = FindWindowW(nullptr, argv[2]);
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        if (!window || !GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread)
            || !thread.hwndFocus) {
            std::fputs("inputmethodprobe: no focused control\n", stderr);
            return 1;
        }
        const auto layout = static_cast<ULONG_PTR>(wcstoull(argv[3], nullptr, 16));
        // Sent, so that the layout has changed when this returns.
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(thread.hwndFocus, WM_INPUTLANGCHANGEREQUEST, 0,
                                 static_cast<LPARAM>(layout), SMTO_BLOCK, 10000, &result))
            return 1;
        return 0;
    }
    if (argc == 4 && lstrcmpW(argv[1], L"watch") == 0) {
        HWND window = FindWindowW(nullptr, argv[2]);
        HMODULE hook = LoadLibraryW(argv[3]);
        auto *procedure = hook ? reinterpret_cast<HOOKPROC>(
                              reinterpret_cast<void (*)()>(GetProcAddress(hook, "CallWndRetProc")))
                               : nullptr;
        HHOOK installed = window && procedure
            ? SetWindowsHookExW(WH_CALLWNDPROCRET, procedure, hook,
                                GetWindowThreadProcessId(window, nullptr))
            : nullptr;
        if (!installed) {
            std::fputs("inputmethodprobe: the window's thread cannot be hooked\n", stderr);
            return 1;
        }
        // Something for the hook to see at once.
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, nullptr);
        std::puts("ready");
        std::fflush(stdout);
        char ignored[64];
        DWORD read = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &read, nullptr)
               && read > 0) {
        }
        UnhookWindowsHookEx(installed);
        return 0;
    }
    std::fputs(
        "usage: inputmethodprobe install FILE NAME | leave CAPTION LAYOUT | watch CAPTION HOOK\n",
        stderr);
    return 2;
}
