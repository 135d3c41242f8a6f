#ifndef FORMDESCRIPTION_H
#define FORMDESCRIPTION_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// A string or a resource number, as a template names a class or a text.
struct NameOrNumber
{
    std::wstring name;
    std::uint16_t number = 0; // when name is empty
};

struct ControlDescription
{
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT bounds{}; // pixels at 96 DPI, in the client area
    int id = 0;
    std::wstring className; // the system's classes named, also if stored by ordinal
    NameOrNumber text;
    std::wstring inputMethod; // selected when the control takes the focus
};

// A window's stored description, as read from its DIALOGEX resource.
struct FormDescription
{
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT bounds{}; // the outer place on the screen, the client area's size, at 96 DPI
    std::wstring className;
    std::wstring caption;
    int fontPoints = 0;
    int fontWeight = 0;
    bool fontItalic = false;
    BYTE fontCharset = DEFAULT_CHARSET;
    std::wstring fontName;
    std::vector<ControlDescription> controls; // in tab order
};

// Reads the description stored as resource id of the program; throws a
// std::runtime_error when it is missing or malformed.
FormDescription loadFormDescription(HINSTANCE instance, int id);

// Reads a description from the size bytes at data, as stored in a DIALOGEX
// resource; throws a std::runtime_error when it is malformed.
FormDescription readFormDescription(const BYTE *data, std::size_t size);

#endif // FORMDESCRIPTION_H
