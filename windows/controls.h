#ifndef CONTROLS_H
#define CONTROLS_H

#include <windows.h>

#include <functional>
#include <string>

// The window's components, each over the system control that draws it.
// The form (form.h) makes them from its stored description and owns them;
// a component's events are the handlers it holds, called by the form.

class TControl
{
public:
    explicit TControl(HWND handle)
        : Handle(handle)
    {
    }
    TControl(const TControl &) = delete;
    TControl &operator=(const TControl &) = delete;
    TControl(TControl &&) = delete;
    TControl &operator=(TControl &&) = delete;
    virtual ~TControl() = default;

    // A message for the component itself, before its control's own
    // handling; true when taken.
    virtual bool handleMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/)
    {
        return false;
    }

    HWND Handle;
};

using TNotifyEvent = std::function<void(TControl *Sender)>;
// Key is the character typed; a handler may change it before the control's
// own handling takes it.
using TKeyPressEvent = std::function<void(TControl *Sender, wchar_t &Key)>;

class TLabel : public TControl
{
public:
    using TControl::TControl;
};

// A single-line edit box.
class TEdit : public TControl
{
public:
    // Takes any length of text, as the Qt window's field does.
    explicit TEdit(HWND handle);

    // The text as typed, in UTF-8.
    std::string Text() const;

    TKeyPressEvent OnKeyPress;
};

// A push button.
class TButton : public TControl
{
public:
    using TControl::TControl;

    TNotifyEvent OnClick;
};

#endif // CONTROLS_H
