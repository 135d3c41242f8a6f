#ifndef SPOKENFEEDBACK_H
#define SPOKENFEEDBACK_H

#include "handles.h"

#include <windows.h>

#include <string>

class Announcement;
class TfmMain;
struct IRawElementProviderSimple;

// What a screen reader is told of changes away from the focus, with
// nothing shown on the screen: that a lookup's reply has come, and how
// many rows it has; which server a press of Button1 applied. Where the
// system has UI Automation's notifications (Windows 10 1709 and later),
// each is one of those; elsewhere it is an alert, an Active Accessibility
// event on an object of the window's own that no list of children holds,
// which the screen readers that read Active Accessibility speak.
class SpokenFeedback
{
public:
    // Takes the window's hooks (OnRowsAdded, OnServerApplied); lets go of
    // them when it goes.
    explicit SpokenFeedback(TfmMain &form);
    ~SpokenFeedback();
    SpokenFeedback(const SpokenFeedback &) = delete;
    SpokenFeedback &operator=(const SpokenFeedback &) = delete;

private:
    using HostProviderFromHwnd = HRESULT(WINAPI *)(HWND, IRawElementProviderSimple **);
    using RaiseNotificationEvent = HRESULT(WINAPI *)(IRawElementProviderSimple *, int, int, BSTR,
                                                     BSTR);

    static LRESULT CALLBACK queueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void rowsArrived();
    void announceRows();
    void announceServer();
    void announce(const std::wstring &message, const wchar_t *activity);
    bool notify(const std::wstring &message, const wchar_t *activity);

    TfmMain &m_form;
    WindowHandle m_queue; // what is due runs from the event loop
    Announcement *m_announcement = nullptr;
    bool m_rowsDue = false;
    HMODULE m_automation = nullptr;
    HostProviderFromHwnd m_hostProvider = nullptr;
    RaiseNotificationEvent m_raiseNotification = nullptr;
};

#endif // SPOKENFEEDBACK_H
