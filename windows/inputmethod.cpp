#include "inputmethod.h"

#include <windows.h>

#include <imm.h>

#include <cwchar>
#include <vector>

namespace {

// A name longer than this is no input method's.
constexpr DWORD LongestName = 256;

// What a call wrote into buffer, up to its terminating NUL, which some
// calls count in the length they give and some do not.
std::wstring textIn(const std::vector<wchar_t> &buffer)
{
    return std::wstring(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
}

// The name the input method gives itself.
std::wstring description(HKL layout)
{
    const UINT length = ImmGetDescriptionW(layout, nullptr, 0);
    if (length == 0 || length > LongestName)
        return {};
    std::vector<wchar_t> buffer(length + 1, L'\0');
    if (ImmGetDescriptionW(layout, buffer.data(), length + 1) == 0)
        return {};
    return textIn(buffer);
}

// The name the input method was installed under (ImmInstallIMEW), which the
// system lists with the layouts. Wine's IMM gives no description but this.
std::wstring installedName(HKL layout)
{
    wchar_t key[64];
    swprintf(key, std::size(key), L"SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\%08X",
             static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(layout) & 0xFFFFFFFFu));
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"Layout Text", RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes)
            != ERROR_SUCCESS
        || bytes == 0 || bytes > LongestName * sizeof(wchar_t))
        return {};
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"Layout Text", RRF_RT_REG_SZ, nullptr, buffer.data(),
                     &bytes)
        != ERROR_SUCCESS)
        return {};
    return textIn(buffer);
}

} // namespace

void selectInputMethod(const std::wstring &name)
{
    if (name.empty())
        return;
    const int count = GetKeyboardLayoutList(0, nullptr);
    if (count <= 0)
        return;
    std::vector<HKL> layouts(static_cast<std::size_t>(count));
    const int listed = GetKeyboardLayoutList(count, layouts.data());
    for (int i = 0; i < listed; ++i) {
        HKL layout = layouts[static_cast<std::size_t>(i)];
        if (!ImmIsIME(layout))
            continue;
        if (description(layout) == name || installedName(layout) == name) {
            if (GetKeyboardLayout(0) != layout)
                ActivateKeyboardLayout(layout, 0);
            return;
        }
    }
}
