#ifndef OPENHANDLES_H
#define OPENHANDLES_H

// How many descriptors (on Windows, handles) the process holds: the same
// count before and after a lookup shows that it left no socket open.

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN // leaves out winsock.h, which would clash with winsock2.h
#endif
#include <windows.h>

inline int openHandles()
{
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return static_cast<int>(count);
}
#else
#include <filesystem>
#include <iterator>

inline int openHandles()
{
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<int>(std::distance(begin(fds), end(fds)));
}
#endif

// Whether the count is kept here: every process holds some handles, but
// Wine answers 0, and there a count of what a lookup opened shows nothing
// (checks of an unchanged count pass there, 0 before and after).
inline bool handlesAreCounted()
{
    return openHandles() > 0;
}

#endif // OPENHANDLES_H
