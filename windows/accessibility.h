#ifndef ACCESSIBILITY_H
#define ACCESSIBILITY_H

#include <windows.h>

#include <oleacc.h>

#include <atomic>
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

// An accessible object's plumbing: reference counting, IOleWindow (the
// window it lives in, which screen readers ask for) and IDispatch, which
// no screen reader uses on these objects. Every IAccessible call answers
// "not supported"; an object overrides those it answers.
class AccessibleBase : public IAccessible, public IOleWindow
{
public:
    explicit AccessibleBase(HWND window)
        : m_window(window)
    {
    }
    AccessibleBase(const AccessibleBase &) = delete;
    AccessibleBase &operator=(const AccessibleBase &) = delete;
    virtual ~AccessibleBase() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo **info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID locale,
                                            DISPID *ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                     DISPPARAMS *params, VARIANT *result, EXCEPINFO *exception,
                                     UINT *argument) override;

    HRESULT STDMETHODCALLTYPE GetWindow(HWND *window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override;

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(long *count) override;
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch **object) override;
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override;
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override;
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR *description) override;
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override;
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR *help) override;
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT child, long *topic) override;
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR *shortcut) override;
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *focus) override;
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *selection) override;
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR *action) override;
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accLocation(long *left, long *top, long *width, long *height,
                                          VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT *end) override;
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT *child) override;
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

protected:
    HWND window() const { return m_window; }

private:
    HWND m_window;
    std::atomic<ULONG> m_references{1};
};

// A string for a screen reader, or E_OUTOFMEMORY.
HRESULT toBstr(const std::wstring &text, BSTR *out);

#endif // ACCESSIBILITY_H
