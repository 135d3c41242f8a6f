// An input method of the test's own, installed in the test's Wine prefix
// under the name the window's fields ask for (ImmInstallIMEW). It converts
// nothing: it is there to be found and chosen.

#include <windows.h>

#include <imm.h>

namespace {

// From the input method interface (immdev.h), which MinGW-w64 lacks.
struct ImeInfo
{
    DWORD privateDataSize;
    DWORD property;
    DWORD conversionCaps;
    DWORD sentenceCaps;
    DWORD uiCaps;
    DWORD compositionStringCaps;
    DWORD selectCaps;
};
constexpr DWORD ImePropUnicode = 0x00080000;
constexpr const wchar_t *UiClass = L"WhoisTestImeUi";

HINSTANCE module = nullptr;

LRESULT CALLBACK uiProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
        WNDCLASSEXW ui{};
        ui.cbSize = sizeof ui;
        ui.style = CS_IME;
        ui.lpfnWndProc = uiProc;
        ui.cbWndExtra = 2 * sizeof(LONG_PTR);
        ui.hInstance = instance;
        ui.lpszClassName = UiClass;
        RegisterClassExW(&ui);
    } else if (reason == DLL_PROCESS_DETACH) {
        UnregisterClassW(UiClass, module);
    }
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI ImeInquire(ImeInfo *info, LPWSTR uiClass, DWORD /*flags*/)
{
    *info = ImeInfo{};
    info->property = ImePropUnicode;
    lstrcpyW(uiClass, UiClass);
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI ImeConfigure(HKL, HWND, DWORD, LPVOID)
{
    return FALSE;
}

__declspec(dllexport) DWORD WINAPI ImeConversionList(HIMC, LPCWSTR, LPCANDIDATELIST, DWORD, UINT)
{
    return 0;
}

__declspec(dllexport) BOOL WINAPI ImeDestroy(UINT)
{
    return TRUE;
}

__declspec(dllexport) LRESULT WINAPI ImeEscape(HIMC, UINT, LPVOID)
{
    return 0;
}

__declspec(dllexport) BOOL WINAPI ImeProcessKey(HIMC, UINT, LPARAM, const BYTE *)
{
    return FALSE;
}

__declspec(dllexport) BOOL WINAPI ImeSelect(HIMC, BOOL)
{
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI ImeSetActiveContext(HIMC, BOOL)
{
    return TRUE;
}

__declspec(dllexport) UINT WINAPI ImeToAsciiEx(UINT, UINT, const BYTE *, LPDWORD, UINT, HIMC)
{
    return 0;
}

__declspec(dllexport) BOOL WINAPI NotifyIME(HIMC, DWORD, DWORD, DWORD)
{
    return FALSE;
}

__declspec(dllexport) BOOL WINAPI ImeRegisterWord(LPCWSTR, DWORD, LPCWSTR)
{
    return FALSE;
}

__declspec(dllexport) BOOL WINAPI ImeUnregisterWord(LPCWSTR, DWORD, LPCWSTR)
{
    return FALSE;
}

__declspec(dllexport) UINT WINAPI ImeGetRegisterWordStyle(UINT, LPSTYLEBUFW)
{
    return 0;
}

__declspec(dllexport) UINT WINAPI
    ImeEnumRegisterWord(REGISTERWORDENUMPROCW, LPCWSTR, DWORD, LPCWSTR, LPVOID)
{
    return 0;
}

__declspec(dllexport) BOOL WINAPI
    ImeSetCompositionString(HIMC, DWORD, LPCVOID, DWORD, LPCVOID, DWORD)
{
    return FALSE;
}

} // extern "C"
