#ifndef FORMKEYBOARD_H
#define FORMKEYBOARD_H

#include "controls.h"

#include <windows.h>

// The window's keyboard rules, as a dialog's: the system's dialog manager
// moves the focus with Tab and hands Enter to the default button, which is
// the push button that has the focus (there is none otherwise); a one-line
// field's key-press handler sees the typed Enter; a multi-line box takes
// Enter but leaves Tab and Esc to the window.

// The answer to DM_GETDEFID, with focused the component over the control
// that has the focus (or none).
LRESULT defaultButton(HWND focus, const TControl *focused);

// The answer to WM_GETDLGCODE for component, from the system control's
// own answer; key is the message asked about, if any.
LRESULT dialogCode(const TControl &component, LRESULT systemCode, const MSG *key);

// A character typed into field: its key-press handler sees it first and
// may change it. True when the field's own handling is then to have it,
// as key: not an Enter, which the handler has had (the system's one-line
// box would only beep at it), nor a character the handler cleared, nor one
// typed where no handler may run (eventdispatch.h), which is dropped.
bool keyPress(TEdit &field, wchar_t &key);

#endif // FORMKEYBOARD_H
