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

#endif // OPENHANDLES_H
