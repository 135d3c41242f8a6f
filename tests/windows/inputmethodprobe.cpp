// Works the input methods of the Windows test's Wine prefix from outside
// the program:
//   inputmethodprobe.exe install FILE NAME
//     installs the input method in FILE under NAME (ImmInstallIMEW) and
//     prints its layout;
//   inputmethodprobe.exe leave CAPTION
//     asks the window's focused control to take the first layout that is
//     no input method, as a person's switch of layouts does
//     (WM_INPUTLANGCHANGEREQUEST), and prints that layout.

#include <windows.h>

#include <imm.h>

#include <cstdio>
#include <vector>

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
    if (argc == 3 && lstrcmpW(argv[1], L"leave") == 0) {
        HWND window = FindWindowW(nullptr, argv[2]);
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        if (!window || !GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread)
            || !thread.hwndFocus) {
            std::fputs("inputmethodprobe: no focused control\n", stderr);
            return 1;
        }
        const int count = GetKeyboardLayoutList(0, nullptr);
        std::vector<HKL> layouts(static_cast<std::size_t>(count > 0 ? count : 0));
        const int listed = GetKeyboardLayoutList(count, layouts.data());
        for (int i = 0; i < listed; ++i) {
            if (ImmIsIME(layouts[static_cast<std::size_t>(i)]))
                continue;
            PostMessageW(thread.hwndFocus, WM_INPUTLANGCHANGEREQUEST, 0,
                         reinterpret_cast<LPARAM>(layouts[static_cast<std::size_t>(i)]));
            std::printf("%08llx\n",
                        static_cast<unsigned long long>(
                            reinterpret_cast<ULONG_PTR>(layouts[static_cast<std::size_t>(i)])));
            return 0;
        }
        std::fputs("inputmethodprobe: no layout but input methods\n", stderr);
        return 1;
    }
    std::fputs("usage: inputmethodprobe install FILE NAME | leave CAPTION\n", stderr);
    return 2;
}
