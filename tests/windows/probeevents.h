#ifndef PROBEEVENTS_H
#define PROBEEVENTS_H

// How the probes that listen for a window's events run: hooked out of
// context, as a screen reader is, until the test closes their input.
#include "probejson.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

// Hooks the events first to last of the window's process, prints that it is
// ready and hands each event to onEvent until the probe's input closes.
inline int watchEvents(HWND window, DWORD first, DWORD last, WINEVENTPROC onEvent,
                       const char *probe)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    HWINEVENTHOOK hook =
        SetWinEventHook(first, last, nullptr, onEvent, process, 0, WINEVENT_OUTOFCONTEXT);
    if (!hook) {
        std::fprintf(stderr, "%s: the events cannot be hooked\n", probe);
        return 1;
    }
    print("{\"ready\": true}");
    const DWORD thread = GetCurrentThreadId();
    std::thread([thread] {
        char ignored[64];
        DWORD read = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &read, nullptr)
               && read > 0) {
        }
        PostThreadMessageW(thread, WM_QUIT, 0, 0);
    }).detach();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    UnhookWinEvent(hook);
    return 0;
}

#endif // PROBEEVENTS_H
