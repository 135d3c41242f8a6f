#ifndef HOSTNAMETEXT_H
#define HOSTNAMETEXT_H

#include <string>
#include <string_view>

// The characters of a host name as typed (UTF-8): which can never be in one,
// and how a message shows them so that a person sees each of them.

// Blanks, control characters and invisible or format characters (such as
// U+200E, which a paste can bring along unseen) occur in no host name, and
// neither does a byte that is not UTF-8.
bool holdsForbiddenCharacter(std::string_view name);

// name as a message shows it, the one place that says how: a control
// character below U+0020 and DEL as their symbols (U+2400 to U+2421), so that
// a NUL does not end the message nor a line break split it; every other
// control, blank (but the ASCII space) and invisible or format character as
// "<U+200E>", which every font can draw; a byte that is not UTF-8 as "<0xFF>".
std::string visibleHostName(std::string_view name);

#endif // HOSTNAMETEXT_H
