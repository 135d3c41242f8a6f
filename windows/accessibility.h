#ifndef ACCESSIBILITY_H
#define ACCESSIBILITY_H

#include <windows.h>

#include <oleacc.h>

#include <string>

// What a screen reader is told about the window's controls through Active
// Accessibility (which UI Automation's proxy reads too), where the system's
// own account says too little or wrongly. A control's name and description
// come from the program's strings (resources.h): by the system's rule a
// field would be named after whichever label comes before it in the window
// order. The lookup button, a window class of ours, is a push button; a
// button's default action presses it, and the press answers the screen
// reader at once and runs from the event loop. A field is editable text;
// its value, the system's, is its whole text.

// Answers WM_GETOBJECT for window, a control or a form; 0 where the
// system's own answer stands.
LRESULT accessibleObject(HWND window, WPARAM flags, LPARAM objectId);

// The name a screen reader reads for control, from the program's strings.
std::wstring accessibleName(HWND control);

// An object of the program's own that window answers for under objectId, a
// positive number, while registered. The registry holds a reference.
void registerAccessibleObject(HWND window, LONG objectId, IAccessible *object);
void unregisterAccessibleObject(HWND window, LONG objectId);

// The thread's COM apartment, for as long as it lives: screen readers'
// calls reach the window's objects through it.
class ComApartment
{
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    bool m_joined;
};

#endif // ACCESSIBILITY_H
