#ifndef ACCESSIBILITY_H
#define ACCESSIBILITY_H

// What a screen reader is told about the program's windows, where Qt's
// defaults say too little or wrongly: a form (a plain window of a class made
// straight from QWidget) is a frame, not a filler, and the lookup window
// announces what changes away from the focus (spokenfeedback.h); a message
// box, which the program shows only for failures, is an alert named by its
// message; a single-line field is read whole (accessiblelineedit.h); a
// button's press answers the screen reader before its handler runs, and
// does nothing where a click could not act (accessiblebutton.h). Controls
// name and describe themselves in the form description.
void installAccessibleRoles();
void removeAccessibleRoles();

#endif // ACCESSIBILITY_H
