#include "inputmethod.h"

#include <windows.h>

#include <imm.h>

#include <vector>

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
        const UINT length = ImmGetDescriptionW(layout, nullptr, 0);
        if (length == 0)
            continue;
        std::wstring description(length + 1, L'\0');
        description.resize(ImmGetDescriptionW(layout, description.data(), length + 1));
        if (description == name) {
            if (GetKeyboardLayout(0) != layout)
                ActivateKeyboardLayout(layout, 0);
            return;
        }
    }
}
