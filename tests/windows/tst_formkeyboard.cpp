// The window's keyboard rules over its components, without a window: what
// a typed character does in a one-line field, and which keys the dialog
// manager leaves to each control.
#include "formkeyboard.h"

#include "failurereport.h"

#include <doctest/doctest.h>

#include <stdexcept>
#include <string>

namespace {

// A one-line edit box of its own, enabled, for a field's component: a key
// reaches a handler only through a control that could take it. Message-only,
// so it needs no display.
class EditBox
{
public:
    EditBox()
        : m_handle(CreateWindowExW(0, L"Edit", L"", 0, 0, 0, 100, 20, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr))
    {
        REQUIRE(m_handle);
    }
    ~EditBox() { DestroyWindow(m_handle); }
    EditBox(const EditBox &) = delete;
    EditBox &operator=(const EditBox &) = delete;

    HWND get() const { return m_handle; }

private:
    HWND m_handle;
};

} // namespace

TEST_CASE("Enter in a one-line field reaches its key-press handler, not the field")
{
    const EditBox box;
    TEdit field(box.get());
    std::wstring seen;
    field.OnKeyPress = [&](TControl *sender, wchar_t &key) {
        CHECK(sender == &field);
        seen += key;
    };
    wchar_t key = L'\r';
    CHECK_FALSE(keyPress(field, key));
    CHECK(seen == L"\r");

    // Without a handler, the system's box would only beep at it.
    TEdit plain(box.get());
    key = L'\r';
    CHECK_FALSE(keyPress(plain, key));
}

TEST_CASE("other characters reach the field as the handler leaves them")
{
    const EditBox box;
    TEdit field(box.get());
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
    const EditBox box;
    TEdit field(box.get());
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
    const EditBox box;
    TEdit field(box.get());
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
    const EditBox box;
    TEdit field(box.get());
    CHECK(defaultButton(nullptr, nullptr) == 0);
    CHECK(defaultButton(nullptr, &field) == 0);
}

TEST_CASE("a key typed while a handler runs, or into a disabled window, is dropped unhandled")
{
    const EditBox box;
    TEdit field(box.get());
    int seen = 0;
    field.OnKeyPress = [&](TControl *, wchar_t &) { ++seen; };
    for (const wchar_t typed : {L'\r', L'a'}) {
        CAPTURE(static_cast<int>(typed));
        wchar_t key = typed;
        {
            const RunningHandler running;
            CHECK_FALSE(keyPress(field, key));
        }
        EnableWindow(box.get(), FALSE);
        CHECK_FALSE(keyPress(field, key));
        EnableWindow(box.get(), TRUE);
        CHECK(seen == 0);
        // The same key reaches the handler once nothing holds the window.
        CHECK(keyPress(field, key) == (typed != L'\r'));
        CHECK(seen == 1);
        seen = 0;
    }
}
