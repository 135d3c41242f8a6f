#include "formdescription.h"

#include <cstring>
#include <iterator>
#include <stdexcept>

namespace {

// Reads a DIALOGEX template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX
// items), checking every read against the resource's end.
class TemplateReader
{
public:
    TemplateReader(const BYTE *data, std::size_t size)
        : m_data(data),
          m_size(size)
    {
    }

    template <class T>
    T read()
    {
        need(sizeof(T));
        T value;
        std::memcpy(&value, m_data + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }

    std::wstring readString()
    {
        std::wstring text;
        for (auto unit = read<WCHAR>(); unit != 0; unit = read<WCHAR>())
            text.push_back(unit);
        return text;
    }

    NameOrNumber readNameOrNumber()
    {
        NameOrNumber value;
        const auto first = read<WORD>();
        if (first == 0xFFFF) {
            value.number = read<WORD>();
        } else if (first != 0) {
            value.name.push_back(static_cast<WCHAR>(first));
            value.name += readString();
        }
        return value;
    }

    RECT readBounds()
    {
        const auto x = read<short>();
        const auto y = read<short>();
        const auto width = read<short>();
        const auto height = read<short>();
        return RECT{x, y, x + width, y + height};
    }

    void skip(std::size_t count)
    {
        need(count);
        m_pos += count;
    }

    void alignTo(std::size_t boundary)
    {
        const std::size_t padding = (boundary - m_pos % boundary) % boundary;
        skip(padding > m_size - m_pos ? m_size - m_pos : padding);
    }

private:
    void need(std::size_t count) const
    {
        if (count > m_size - m_pos)
            throw std::runtime_error("The window's stored description is cut short.");
    }

    const BYTE *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// A control's class as a template names it: a string, or one of the
// system's classes by its ordinal, as some resource compilers write them.
std::wstring readClassName(TemplateReader &reader)
{
    NameOrNumber name = reader.readNameOrNumber();
    if (!name.name.empty())
        return name.name;
    static const wchar_t *const systemClasses[] = {L"Button",  L"Edit",      L"Static",
                                                   L"ListBox", L"ScrollBar", L"ComboBox"};
    constexpr std::uint16_t first = 0x0080;
    if (name.number >= first && name.number < first + std::size(systemClasses))
        return systemClasses[name.number - first];
    throw std::runtime_error("The window's stored description names a control class it lacks.");
}

ControlDescription readControl(TemplateReader &reader)
{
    reader.alignTo(4);
    ControlDescription control;
    reader.read<DWORD>(); // help context
    control.exStyle = reader.read<DWORD>();
    control.style = reader.read<DWORD>();
    control.bounds = reader.readBounds();
    control.id = static_cast<int>(reader.read<DWORD>());
    control.className = readClassName(reader);
    control.text = reader.readNameOrNumber();
    const auto extra = reader.read<WORD>();
    if (extra % sizeof(WCHAR) != 0)
        throw std::runtime_error("The window's stored description holds a malformed control.");
    for (std::size_t i = 0; i < extra / sizeof(WCHAR); ++i) {
        const auto unit = reader.read<WCHAR>();
        if (unit != 0)
            control.inputMethod.push_back(unit);
    }
    return control;
}

} // namespace

FormDescription loadFormDescription(HINSTANCE instance, int id)
{
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const void *data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        throw std::runtime_error("The window's stored description is missing from the program.");
    return readFormDescription(static_cast<const BYTE *>(data), SizeofResource(instance, found));
}

FormDescription readFormDescription(const BYTE *data, std::size_t size)
{
    TemplateReader reader(data, size);

    FormDescription form;
    if (reader.read<WORD>() != 1 || reader.read<WORD>() != 0xFFFF)
        throw std::runtime_error("The window's stored description is not an extended template.");
    reader.read<DWORD>(); // help context
    form.exStyle = reader.read<DWORD>();
    form.style = reader.read<DWORD>();
    const auto count = reader.read<WORD>();
    form.bounds = reader.readBounds();
    reader.readNameOrNumber(); // menu: none
    form.className = reader.readNameOrNumber().name;
    form.caption = reader.readString();
    if (form.style & DS_SETFONT) {
        form.fontPoints = reader.read<WORD>();
        form.fontWeight = reader.read<WORD>();
        form.fontItalic = reader.read<BYTE>() != 0;
        form.fontCharset = reader.read<BYTE>();
        form.fontName = reader.readString();
    }
    for (WORD i = 0; i < count; ++i)
        form.controls.push_back(readControl(reader));
    return form;
}
