// The window's keyboard rules over its components, without a window: what
// a typed character does in a one-line field, and which keys the dialog
// manager leaves to each control.
#include "formkeyboard.h"

#include "failurereport.h"

#include <doctest/doctest.h>

#include <stdexcept>
#include <string>

TEST_CASE("Enter in a one-line field reaches its key-press handler, not the field")
{
    TEdit field(nullptr);
    std::wstring seen;
    field.OnKeyPress = [&](TControl *sender, wchar_t &key) {
        CHECK(sender == &field);
        seen += key;
    };
    wchar_t key = L'\r';
    CHECK_FALSE(keyPress(field, key));
    CHECK(seen == L"\r");

    // Without a handler, the system's box would only beep at it.
    TEdit plain(nullptr);
    key = L'\r';
    CHECK_FALSE(keyPress(plain, key));
}

TEST_CASE("other characters reach the field as the handler leaves them")
{
    TEdit field(nullptr);
    field.OnKeyPress = [](TControl *, wchar_t &key) {
        if (key == L'a')
            key = L'b';
        else if (key == L'x')
            key = L'\0';
    };
    const struct
    {
        wchar_t typed;
        bool passed;
        wchar_t passedAs;
    } rows[] = {{L'a', true, L'b'}, {L'z', true, L'z'}, {L'x', false, L'\0'}, {L'\n', true, L'\n'}};
    for (const auto &row : rows) {
        CAPTURE(static_cast<int>(row.typed));
        wchar_t key = row.typed;
        CHECK(keyPress(field, key) == row.passed);
        if (row.passed)
            CHECK(key == row.passedAs);
    }
}

TEST_CASE("a handler's failure is reported, and its Enter still kept from the field")
{
    TEdit field(nullptr);
    field.OnKeyPress = [](TControl *, wchar_t &) { throw std::runtime_error("lookup failed"); };
    std::string reported;
    setFailureReport([&](const std::exception &e) { reported = e.what(); });
    wchar_t key = L'\r';
    CHECK_FALSE(keyPress(field, key));
    setFailureReport(nullptr);
    CHECK(reported == "lookup failed");
}

TEST_CASE("the dialog manager's keys: Enter to one-line fields, Tab and Esc to the window")
{
    TEdit field(nullptr);
    TButton button(nullptr);
    const LRESULT multiLine = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS;
    const LRESULT oneLine = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    MSG key{};
    key.message = WM_KEYDOWN;

    key.wParam = VK_RETURN;
    CHECK(dialogCode(field, oneLine, &key) == (oneLine | DLGC_WANTMESSAGE));
    CHECK(dialogCode(button, DLGC_BUTTON, &key) == DLGC_BUTTON);
    for (WPARAM windowKey : {WPARAM{VK_TAB}, WPARAM{VK_ESCAPE}}) {
        CAPTURE(windowKey);
        key.wParam = windowKey;
        CHECK((dialogCode(field, multiLine | DLGC_WANTMESSAGE, &key) & DLGC_WANTMESSAGE) == 0);
    }
    key.wParam = 'A';
    CHECK(dialogCode(field, multiLine, &key) == multiLine);
    CHECK(dialogCode(field, oneLine, nullptr) == oneLine);
}

TEST_CASE("no default button but the focused push button")
{
    TEdit field(nullptr);
    CHECK(defaultButton(nullptr, nullptr) == 0);
    CHECK(defaultButton(nullptr, &field) == 0);
}
