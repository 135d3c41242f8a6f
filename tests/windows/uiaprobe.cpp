// Reads a window of another process as Narrator and NVDA read Windows
// programs: through UI Automation's client calls (uiautomationcore.dll),
// which reach Win32 controls through UI Automation's proxy of their Active
// Accessibility objects. For the Windows test, run under Wine beside the
// program:
//   uiaprobe.exe tree CAPTION
//     one line of JSON: what UiaNodeFromHandle answers for the window
//     ("window", an HRESULT), whether UiaNavigate goes from one control's
//     node to the next ("navigates"), and for each control, by id, its node
//     as UI Automation reads it: control type, name, help text, whether it
//     is enabled, focusable and focused, and, through its LegacyIAccessible
//     pattern, the Active Accessibility object under it (name, role,
//     description, default action); "route" says how the node was had;
//   uiaprobe.exe invoke CAPTION ID
//     control ID pressed through UI Automation: its Invoke pattern where
//     the node has one, else its LegacyIAccessible pattern's default
//     action, else the default action of the Active Accessibility object
//     that pattern hands out ("legacy object"); one line of JSON with the
//     pattern used, the call's result and how long it took, printed as
//     soon as it returns;
//   uiaprobe.exe events CAPTION
//     the events UI Automation's proxy makes of the window's Active
//     Accessibility events (the focus moving, a system alert), each read
//     through UI Automation as a client receives it; one line of JSON for
//     each until its input ends. The first line says the hook is in place.
//
// Where Wine's UI Automation stops (Wine 8): UiaNodeFromHandle has neither
// the proxy nor the window's own provider for a Win32 window that serves
// no UI Automation provider, and answers E_NOTIMPL; UiaGetPatternProvider,
// InvokePattern_Invoke, UiaNodeFromFocus and UiaGetRootNode are stubs that
// end the caller; the proxy has control types and focus states but no
// Name, no Invoke pattern, and its LegacyIAccessible pattern answers only
// GetIAccessible (the rest "not implemented"); nothing turns Active
// Accessibility events into UI Automation events. So, where
// UiaNodeFromHandle fails, each control's node is made as UI Automation's
// proxy makes it, from the control's Active Accessibility object
// (UiaProviderFromIAccessible, UiaNodeFromProvider), its patterns asked of
// that provider, and its events hooked as the proxy hooks them. Nothing is
// linked to uiautomationcore.dll: each call is looked up.

#include "probeevents.h"
#include "probejson.h"

#include <windows.h>

#include <oleacc.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// Two of UI Automation's pattern interfaces, which MinGW-w64's headers lack.
MIDL_INTERFACE("e44c3566-915d-4070-99c6-047bff5a08f5")
ILegacyIAccessibleProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Select(long flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE DoDefaultAction() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIAccessible(IAccessible * *object) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ChildId(int *id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR * name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR * value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR * description) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Role(DWORD * role) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(DWORD * state) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Help(BSTR * help) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_KeyboardShortcut(BSTR * shortcut) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY * *selection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DefaultAction(BSTR * action) = 0;
};
__CRT_UUID_DECL(ILegacyIAccessibleProvider, 0xe44c3566, 0x915d, 0x4070, 0x99, 0xc6, 0x04, 0x7b,
                0xff, 0x5a, 0x08, 0xf5)

MIDL_INTERFACE("54fcb24b-e18e-47a2-b4d3-eccbe77599a2")
IInvokeProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
__CRT_UUID_DECL(IInvokeProvider, 0x54fcb24b, 0xe18e, 0x47a2, 0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75,
                0x99, 0xa2)

namespace {

// What MinGW-w64's headers lack (its uiautomationcoreapi.h, which has
// the handles, is not C++).
DECLARE_HANDLE(HUIANODE);
DECLARE_HANDLE(HUIAPATTERNOBJECT);
enum ConditionType { ConditionType_True = 0 };
struct UiaCondition
{
    ConditionType type;
};
enum TreeScope { TreeScope_Element = 1 };
enum AutomationElementMode { AutomationElementMode_Full = 1 };
struct UiaCacheRequest
{
    UiaCondition *viewCondition;
    TreeScope scope;
    PROPERTYID *properties;
    int propertyCount;
    PATTERNID *patterns;
    int patternCount;
    AutomationElementMode mode;
};

using NodeFromHandle = HRESULT(WINAPI *)(HWND, HUIANODE *);
using ProviderFromIAccessible = HRESULT(WINAPI *)(IAccessible *, long, DWORD,
                                                  IRawElementProviderSimple **);
using NodeFromProvider = HRESULT(WINAPI *)(IRawElementProviderSimple *, HUIANODE *);
using GetPropertyValue = HRESULT(WINAPI *)(HUIANODE, PROPERTYID, VARIANT *);
using Navigate = HRESULT(WINAPI *)(HUIANODE, NavigateDirection, UiaCondition *, UiaCacheRequest *,
                                   SAFEARRAY **, BSTR *);
using NodeFromVariant = HRESULT(WINAPI *)(VARIANT *, HUIANODE *);
using NodeRelease = BOOL(WINAPI *)(HUIANODE);
using GetPatternProvider = HRESULT(WINAPI *)(HUIANODE, PATTERNID, HUIAPATTERNOBJECT *);
using PatternRelease = BOOL(WINAPI *)(HUIAPATTERNOBJECT);
using InvokePattern = HRESULT(WINAPI *)(HUIAPATTERNOBJECT);

template <class Function>
Function lookUp(HMODULE module, const char *name)
{
    return module
        ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
        : nullptr;
}

struct Client
{
    HMODULE module = LoadLibraryW(L"uiautomationcore.dll");
    NodeFromHandle nodeFromHandle = lookUp<NodeFromHandle>(module, "UiaNodeFromHandle");
    ProviderFromIAccessible providerFromIAccessible =
        lookUp<ProviderFromIAccessible>(module, "UiaProviderFromIAccessible");
    NodeFromProvider nodeFromProvider = lookUp<NodeFromProvider>(module, "UiaNodeFromProvider");
    GetPropertyValue getPropertyValue = lookUp<GetPropertyValue>(module, "UiaGetPropertyValue");
    Navigate navigate = lookUp<Navigate>(module, "UiaNavigate");
    NodeFromVariant nodeFromVariant = lookUp<NodeFromVariant>(module, "UiaHUiaNodeFromVariant");
    NodeRelease nodeRelease = lookUp<NodeRelease>(module, "UiaNodeRelease");
    GetPatternProvider getPatternProvider =
        lookUp<GetPatternProvider>(module, "UiaGetPatternProvider");
    PatternRelease patternRelease = lookUp<PatternRelease>(module, "UiaPatternRelease");
    InvokePattern invoke = lookUp<InvokePattern>(module, "InvokePattern_Invoke");

    bool complete() const
    {
        return nodeFromHandle && providerFromIAccessible && nodeFromProvider && getPropertyValue
            && navigate && nodeFromVariant && nodeRelease;
    }
};

Client &client()
{
    static Client loaded;
    return loaded;
}

std::string hresult(HRESULT result)
{
    return std::to_string(static_cast<long>(result));
}

std::string text(BSTR value)
{
    return value ? quoted(std::wstring(value, SysStringLen(value))) : "null";
}

// One control's node, with the provider it was made from where UI
// Automation gave none for the window: its patterns are asked of that.
struct Element
{
    HUIANODE node = nullptr;
    IRawElementProviderSimple *provider = nullptr;
    const char *route = "none";
    Element() = default;
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;
    Element(Element &&other) noexcept
        : node(other.node),
          provider(other.provider),
          route(other.route)
    {
        other.node = nullptr;
        other.provider = nullptr;
    }
    ~Element()
    {
        if (node)
            client().nodeRelease(node);
        if (provider)
            provider->Release();
    }
};

// The proxy's node for an Active Accessibility object, as UI Automation
// makes it for a window that serves no provider of its own.
Element proxyElement(IAccessible *object, long child)
{
    Element element;
    element.route = "proxy";
    if (FAILED(client().providerFromIAccessible(object, child, 0, &element.provider))
        || !element.provider)
        return element;
    if (FAILED(client().nodeFromProvider(element.provider, &element.node)))
        element.node = nullptr;
    return element;
}

Element elementOf(HWND control)
{
    Element element;
    if (SUCCEEDED(client().nodeFromHandle(control, &element.node)) && element.node) {
        element.route = "node";
        return element;
    }
    element.node = nullptr;
    IAccessible *object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void **>(&object)))
        || !object)
        return element;
    Element proxy = proxyElement(object, CHILDID_SELF);
    object->Release();
    return proxy;
}

// A property's value as JSON: null where the node has none (UI
// Automation's "not supported" object) or the call fails.
std::string property(HUIANODE node, PROPERTYID id)
{
    VARIANT value;
    VariantInit(&value);
    std::string json = "null";
    if (node && SUCCEEDED(client().getPropertyValue(node, id, &value))) {
        switch (value.vt) {
        case VT_BSTR:
            json = text(value.bstrVal);
            break;
        case VT_I4:
            json = std::to_string(value.lVal);
            break;
        case VT_BOOL:
            json = value.boolVal ? "true" : "false";
            break;
        default:
            break;
        }
    }
    VariantClear(&value);
    return json;
}

// A pattern of the element's: through the client call where the node is
// UI Automation's own, else asked of the proxy's provider (the client
// call is a stub in Wine 8, which ends the caller).
template <class Pattern>
Pattern *providerPattern(const Element &element, PATTERNID id)
{
    IUnknown *unknown = nullptr;
    if (!element.provider || FAILED(element.provider->GetPatternProvider(id, &unknown)) || !unknown)
        return nullptr;
    Pattern *pattern = nullptr;
    if (FAILED(unknown->QueryInterface(__uuidof(Pattern), reinterpret_cast<void **>(&pattern))))
        pattern = nullptr;
    unknown->Release();
    return pattern;
}

std::string legacy(const Element &element)
{
    auto *pattern =
        providerPattern<ILegacyIAccessibleProvider>(element, UIA_LegacyIAccessiblePatternId);
    if (!pattern)
        return "null";
    BSTR name = nullptr;
    BSTR description = nullptr;
    BSTR action = nullptr;
    DWORD role = 0;
    DWORD state = 0;
    pattern->get_Name(&name);
    pattern->get_Description(&description);
    pattern->get_DefaultAction(&action);
    const std::string roleJson =
        SUCCEEDED(pattern->get_Role(&role)) ? std::to_string(role) : "null";
    const std::string stateJson =
        SUCCEEDED(pattern->get_State(&state)) ? std::to_string(state) : "null";
    std::string json = "{\"name\": " + text(name) + ", \"role\": " + roleJson
        + ", \"description\": " + text(description) + ", \"action\": " + text(action)
        + ", \"state\": " + stateJson + "}";
    SysFreeString(name);
    SysFreeString(description);
    SysFreeString(action);
    pattern->Release();
    return json;
}

std::string describe(const Element &element)
{
    if (!element.node)
        return "{\"route\": \"none\"}";
    HUIANODE node = element.node;
    std::string invokable = property(node, UIA_IsInvokePatternAvailablePropertyId);
    if (invokable == "null" && element.provider) {
        auto *invoke = providerPattern<IInvokeProvider>(element, UIA_InvokePatternId);
        invokable = invoke ? "true" : "false";
        if (invoke)
            invoke->Release();
    }
    return std::string("{\"route\": \"") + element.route + "\""
        + ", \"controlType\": " + property(node, UIA_ControlTypePropertyId)
        + ", \"name\": " + property(node, UIA_NamePropertyId)
        + ", \"helpText\": " + property(node, UIA_HelpTextPropertyId)
        + ", \"enabled\": " + property(node, UIA_IsEnabledPropertyId)
        + ", \"focusable\": " + property(node, UIA_IsKeyboardFocusablePropertyId)
        + ", \"focused\": " + property(node, UIA_HasKeyboardFocusPropertyId)
        + ", \"invokable\": " + invokable + ", \"legacy\": " + legacy(element) + "}";
}

// Whether UiaNavigate goes from node to a next sibling.
bool navigates(HUIANODE node)
{
    if (!node)
        return false;
    UiaCondition all{ConditionType_True};
    UiaCacheRequest request{&all, TreeScope_Element,         nullptr, 0, nullptr,
                            0,    AutomationElementMode_Full};
    SAFEARRAY *data = nullptr;
    BSTR structure = nullptr;
    bool found = false;
    if (SUCCEEDED(client().navigate(node, NavigateDirection_NextSibling, &all, &request, &data,
                                    &structure))
        && data) {
        LONG index[2] = {0, 0};
        VARIANT first;
        VariantInit(&first);
        HUIANODE next = nullptr;
        if (SUCCEEDED(SafeArrayGetElement(data, index, &first))
            && SUCCEEDED(client().nodeFromVariant(&first, &next)) && next) {
            found = true;
            client().nodeRelease(next);
        }
        VariantClear(&first);
    }
    if (data)
        SafeArrayDestroy(data);
    SysFreeString(structure);
    return found;
}

int tree(HWND window)
{
    HUIANODE root = nullptr;
    const HRESULT made = client().nodeFromHandle(window, &root);
    if (SUCCEEDED(made) && root)
        client().nodeRelease(root);
    std::string controls;
    bool walks = false;
    for (HWND control = GetWindow(window, GW_CHILD); control;
         control = GetWindow(control, GW_HWNDNEXT)) {
        const Element element = elementOf(control);
        if (controls.empty())
            walks = navigates(element.node);
        controls += std::string(controls.empty() ? "\"" : ", \"")
            + std::to_string(GetDlgCtrlID(control)) + "\": " + describe(element);
    }
    print("{\"window\": " + hresult(made) + ", \"navigates\": " + (walks ? "true" : "false")
          + ", \"controls\": {" + controls + "}}");
    return 0;
}

int invoke(HWND window, int id)
{
    HWND control = GetDlgItem(window, id);
    const Element element = control ? elementOf(control) : Element();
    if (!element.node) {
        std::fputs("uiaprobe: control has no node\n", stderr);
        return 1;
    }
    std::string pattern = "none";
    HRESULT result = E_NOTIMPL;
    const auto started = std::chrono::steady_clock::now();
    if (!element.provider) {
        HUIAPATTERNOBJECT invokePattern = nullptr;
        if (client().getPatternProvider && client().invoke
            && SUCCEEDED(
                client().getPatternProvider(element.node, UIA_InvokePatternId, &invokePattern))
            && invokePattern) {
            pattern = "invoke";
            result = client().invoke(invokePattern);
            client().patternRelease(invokePattern);
        }
    } else if (auto *invoke = providerPattern<IInvokeProvider>(element, UIA_InvokePatternId)) {
        pattern = "invoke";
        result = invoke->Invoke();
        invoke->Release();
    } else if (auto *legacy = providerPattern<ILegacyIAccessibleProvider>(
                   element, UIA_LegacyIAccessiblePatternId)) {
        pattern = "legacy";
        result = legacy->DoDefaultAction();
        // Wine 8's pattern cannot press, but hands out the object under
        // it, whose default action a client may take itself.
        IAccessible *object = nullptr;
        if (result == E_NOTIMPL && SUCCEEDED(legacy->GetIAccessible(&object)) && object) {
            pattern = "legacy object";
            VARIANT self;
            VariantInit(&self);
            self.vt = VT_I4;
            self.lVal = CHILDID_SELF;
            result = object->accDoDefaultAction(self);
            object->Release();
        }
        legacy->Release();
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    print("{\"route\": \"" + std::string(element.route) + "\", \"pattern\": \"" + pattern
          + "\", \"result\": " + hresult(result) + ", \"ms\": " + std::to_string(took.count())
          + "}");
    return 0;
}

HWND watched = nullptr;

void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId, LONG childId, DWORD,
                      DWORD)
{
    // UI Automation's names for what the proxy raises.
    const char *name = event == EVENT_OBJECT_FOCUS ? "AutomationFocusChanged"
        : event == EVENT_SYSTEM_ALERT              ? "SystemAlert"
                                                   : nullptr;
    if (!name || !window)
        return;
    std::string where;
    if (window == watched)
        where = "0";
    else if (GetParent(window) == watched)
        where = std::to_string(GetDlgCtrlID(window));
    else
        where = "-1";
    std::string line = std::string("{\"event\": \"") + name + "\", \"control\": " + where;
    IAccessible *object = nullptr;
    VARIANT child;
    VariantInit(&child);
    if (SUCCEEDED(AccessibleObjectFromEvent(window, static_cast<DWORD>(objectId),
                                            static_cast<DWORD>(childId), &object, &child))
        && object) {
        const Element element = proxyElement(object, child.vt == VT_I4 ? child.lVal : CHILDID_SELF);
        line += ", \"element\": " + describe(element);
        object->Release();
    }
    VariantClear(&child);
    print(line + "}");
}

int events(HWND window)
{
    watched = window;
    return watchEvents(window, EVENT_SYSTEM_ALERT, EVENT_OBJECT_FOCUS, onEvent, "uiaprobe");
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring mode = argc >= 3 ? argv[1] : L"";
    if (!((mode == L"tree" || mode == L"events") && argc == 3)
        && !(mode == L"invoke" && argc == 4)) {
        std::fputs("usage: uiaprobe tree|events CAPTION | invoke CAPTION ID\n", stderr);
        return 2;
    }
    if (!client().complete()) {
        std::fputs("uiaprobe: uiautomationcore.dll lacks the client calls\n", stderr);
        return 1;
    }
    HWND window = FindWindowW(nullptr, argv[2]);
    if (!window) {
        std::fputs("uiaprobe: no such window\n", stderr);
        return 1;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    int status = 0;
    if (mode == L"tree")
        status = tree(window);
    else if (mode == L"invoke")
        status = invoke(window, _wtoi(argv[3]));
    else
        status = events(window);
    CoUninitialize();
    return status;
}
