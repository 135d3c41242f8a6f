// Reads a window of another process as a screen reader does, through
// Active Accessibility (oleacc), for the Windows test. Run under Wine
// beside the program:
//   accessibilityprobe.exe tree CAPTION
//     one line of JSON: the window object's name and role, and for each
//     child of its client area, by control id, the child's client object:
//     role, name, description, value, default action and state;
//   accessibilityprobe.exe press CAPTION ID
//     the default action of control ID; one line of JSON with its result
//     and how long the call took, as soon as it returns;
//   accessibilityprobe.exe events CAPTION
//     hooks the events that process raises (SetWinEventHook, out of
//     context) and prints one line of JSON for each that a screen reader
//     speaks on, with the object it names, until its input ends. The first
//     line, {"ready": true}, says the hook is in place.

#include "probeevents.h"
#include "probejson.h"

#include <windows.h>

#include <oleacc.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

VARIANT self()
{
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = CHILDID_SELF;
    return child;
}

// A string property as JSON: null when the object has none.
template <class Getter>
std::string text(Getter get)
{
    BSTR value = nullptr;
    const HRESULT result = get(&value);
    std::string json = "null";
    if (result == S_OK && value)
        json = quoted(std::wstring(value, SysStringLen(value)));
    SysFreeString(value);
    return json;
}

std::wstring roleText(long role)
{
    wchar_t name[128] = {};
    GetRoleTextW(static_cast<DWORD>(role), name, static_cast<UINT>(std::size(name)));
    return name;
}

std::string describe(IAccessible *object, VARIANT child)
{
    VARIANT role;
    VariantInit(&role);
    VARIANT state;
    VariantInit(&state);
    std::string roleJson = "null";
    std::string roleId = "null";
    if (SUCCEEDED(object->get_accRole(child, &role)) && role.vt == VT_I4) {
        roleJson = quoted(roleText(role.lVal));
        roleId = std::to_string(role.lVal);
    }
    std::string stateJson = "null";
    if (SUCCEEDED(object->get_accState(child, &state)) && state.vt == VT_I4)
        stateJson = std::to_string(state.lVal);
    VariantClear(&role);
    VariantClear(&state);
    return "{\"role\": " + roleJson + ", \"roleId\": " + roleId + ", \"name\": "
        + text([&](BSTR *v) { return object->get_accName(child, v); }) + ", \"description\": "
        + text([&](BSTR *v) { return object->get_accDescription(child, v); })
        + ", \"value\": " + text([&](BSTR *v) { return object->get_accValue(child, v); })
        + ", \"action\": " + text([&](BSTR *v) { return object->get_accDefaultAction(child, v); })
        + ", \"state\": " + stateJson + "}";
}

IAccessible *objectOf(HWND window, LONG id)
{
    IAccessible *object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(id), __uuidof(IAccessible),
                                          reinterpret_cast<void **>(&object))))
        return nullptr;
    return object;
}

HWND controlOf(HWND window, int id)
{
    return id == 0 ? window : GetDlgItem(window, id);
}

int tree(HWND window)
{
    IAccessible *frame = objectOf(window, OBJID_WINDOW);
    IAccessible *client = objectOf(window, OBJID_CLIENT);
    if (!frame || !client) {
        std::fputs("accessibilityprobe: the window answers no screen reader\n", stderr);
        return 1;
    }
    std::string json = "{\"window\": " + describe(frame, self())
        + ", \"client\": " + describe(client, self()) + ", \"controls\": {";
    long count = 0;
    client->get_accChildCount(&count);
    std::string order;
    if (count > 0) {
        auto *children = new VARIANT[static_cast<std::size_t>(count)];
        long got = 0;
        if (SUCCEEDED(AccessibleChildren(client, 0, count, children, &got))) {
            for (long i = 0; i < got; ++i) {
                VARIANT &child = children[i];
                HWND control = nullptr;
                if (child.vt == VT_DISPATCH && child.pdispVal) {
                    IAccessible *object = nullptr;
                    if (SUCCEEDED(child.pdispVal->QueryInterface(
                            __uuidof(IAccessible), reinterpret_cast<void **>(&object)))) {
                        WindowFromAccessibleObject(object, &control);
                        object->Release();
                    }
                }
                VariantClear(&child);
                IAccessible *own = control ? objectOf(control, OBJID_CLIENT) : nullptr;
                if (!own)
                    continue;
                const std::string id = std::to_string(GetDlgCtrlID(control));
                json += (order.empty() ? "\"" : ", \"") + id + "\": " + describe(own, self());
                order += (order.empty() ? "" : ", ") + id;
                own->Release();
            }
        }
        delete[] children;
    }
    json += "}, \"order\": [" + order + "]}";
    frame->Release();
    client->Release();
    print(json);
    return 0;
}

int press(HWND window, int id)
{
    HWND control = controlOf(window, id);
    IAccessible *object = control ? objectOf(control, OBJID_CLIENT) : nullptr;
    if (!object) {
        std::fputs("accessibilityprobe: no such control\n", stderr);
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    const HRESULT result = object->accDoDefaultAction(self());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // Printed before the object is let go: that is a call into the window
    // too, which waits while the press holds it.
    print("{\"result\": " + std::to_string(static_cast<long>(result))
          + ", \"ms\": " + std::to_string(took.count()) + "}");
    object->Release();
    return 0;
}

HWND watched = nullptr;

const char *eventName(DWORD event)
{
    switch (event) {
    case EVENT_OBJECT_FOCUS:
        return "focus";
    case EVENT_SYSTEM_ALERT:
        return "alert";
    case EVENT_OBJECT_NAMECHANGE:
        return "namechange";
    case EVENT_OBJECT_VALUECHANGE:
        return "valuechange";
    case EVENT_SYSTEM_FOREGROUND:
        return "foreground";
    case EVENT_SYSTEM_DIALOGSTART:
        return "dialogstart";
    default:
        return nullptr;
    }
}

void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId, LONG childId, DWORD,
                      DWORD)
{
    const char *name = eventName(event);
    if (!name || !window)
        return;
    // The control, by id; 0 for the window itself; -1 for another window
    // of the process (a message box), named by its class.
    std::string where;
    if (window == watched)
        where = "0";
    else if (GetParent(window) == watched)
        where = std::to_string(GetDlgCtrlID(window));
    else
        where = "-1";
    wchar_t className[64] = {};
    GetClassNameW(window, className, static_cast<int>(std::size(className)));
    std::string line = std::string("{\"event\": \"") + name + "\", \"control\": " + where
        + ", \"class\": " + quoted(className) + ", \"object\": " + std::to_string(objectId)
        + ", \"child\": " + std::to_string(childId);
    IAccessible *object = nullptr;
    VARIANT child;
    VariantInit(&child);
    if (SUCCEEDED(AccessibleObjectFromEvent(window, static_cast<DWORD>(objectId),
                                            static_cast<DWORD>(childId), &object, &child))
        && object) {
        line += ", \"what\": " + describe(object, child);
        object->Release();
    }
    VariantClear(&child);
    print(line + "}");
}

int events(HWND window)
{
    watched = window;
    return watchEvents(window, EVENT_MIN, EVENT_MAX, onEvent, "accessibilityprobe");
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring mode = argc >= 3 ? argv[1] : L"";
    if (!(mode == L"tree" && argc == 3) && !(mode == L"press" && argc == 4)
        && !(mode == L"events" && argc == 3)) {
        std::fputs("usage: accessibilityprobe tree|events CAPTION | press CAPTION ID\n", stderr);
        return 2;
    }
    HWND window = FindWindowW(nullptr, argv[2]);
    if (!window) {
        std::fputs("accessibilityprobe: no such window\n", stderr);
        return 1;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    int status = 0;
    if (mode == L"tree")
        status = tree(window);
    else if (mode == L"press")
        status = press(window, _wtoi(argv[3]));
    else
        status = events(window);
    CoUninitialize();
    return status;
}
