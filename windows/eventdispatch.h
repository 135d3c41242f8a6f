#ifndef EVENTDISPATCH_H
#define EVENTDISPATCH_H

#include "failurereport.h"

#include <windows.h>

#include <utility>

// Whether a control's event may reach its handler now. Not while another
// handler runs: a lookup's report of its failure takes in the messages
// that wait before its box is up, and a message sent from outside
// meanwhile (BM_CLICK to a button, a screen reader's press) is handled
// there, inside the report. Not while a modal box has the window disabled:
// the system keeps the mouse and the keys from it then, but not a message
// sent or posted to a control. Every way a button is pressed (the mouse,
// Space or Enter, a screen reader's press, BM_CLICK or a command from
// outside) ends in the form's dispatch of the click, and a key typed into
// a field in that of the key, which ask this: the one place the rule is
// kept. A screen reader's press asks it too, to refuse at once.
inline bool eventAllowed(HWND control)
{
    HWND window = GetAncestor(control, GA_ROOT);
    return IsWindowEnabled(control) && window && IsWindowEnabled(window) && !handlerRunning();
}

// Runs handler as dispatchEvent does, if control's event may reach it now;
// whether it ran.
template <class Handler>
bool dispatchControlEvent(HWND control, Handler &&handler)
{
    if (!eventAllowed(control))
        return false;
    dispatchEvent(std::forward<Handler>(handler));
    return true;
}

#endif // EVENTDISPATCH_H
