#ifndef INPUTMETHOD_H
#define INPUTMETHOD_H

#include <string>

// Makes the input method that the system offers under name the current
// one, as a control that names it does when it takes the focus. Where the
// system offers none of that name, nothing changes.
void selectInputMethod(const std::wstring &name);

#endif // INPUTMETHOD_H
