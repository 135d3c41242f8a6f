// The reader of the window's stored description (a DIALOGEX template),
// over templates written here byte by byte as resource compilers write
// them: controls' classes by name or by the system's ordinals.
#include "formdescription.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class TemplateWriter
{
public:
    template <class T>
    TemplateWriter &put(T value)
    {
        const auto *bytes = reinterpret_cast<const BYTE *>(&value);
        m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof value);
        return *this;
    }

    TemplateWriter &putString(const std::wstring &text)
    {
        for (wchar_t unit : text)
            put<WORD>(static_cast<WORD>(unit));
        return put<WORD>(0);
    }

    TemplateWriter &putOrdinal(WORD number) { return put<WORD>(0xFFFF).put<WORD>(number); }

    TemplateWriter &alignTo4()
    {
        while (m_bytes.size() % 4 != 0)
            m_bytes.push_back(0);
        return *this;
    }

    TemplateWriter &putBounds(short x, short y, short width, short height)
    {
        return put(x).put(y).put(width).put(height);
    }

    const std::vector<BYTE> &bytes() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

// A window with one control, its class and text written by the callers.
template <class WriteClass, class WriteText>
std::vector<BYTE> oneControl(WriteClass writeClass, WriteText writeText)
{
    TemplateWriter writer;
    writer.put<WORD>(1).put<WORD>(0xFFFF); // DLGTEMPLATEEX
    writer.put<DWORD>(0)
        .put<DWORD>(WS_EX_CONTROLPARENT)
        .put<DWORD>(WS_OVERLAPPEDWINDOW | DS_SETFONT);
    writer.put<WORD>(1).putBounds(252, 218, 655, 440);
    writer.put<WORD>(0).putString(L"TfmMain").putString(L"WhoIs Lookup");
    writer.put<WORD>(8).put<WORD>(400).put<BYTE>(0).put<BYTE>(1).putString(L"MS Sans Serif");
    writer.alignTo4();
    writer.put<DWORD>(0).put<DWORD>(WS_EX_CLIENTEDGE).put<DWORD>(WS_TABSTOP);
    writer.putBounds(56, 12, 481, 21).put<DWORD>(1004);
    writeClass(writer);
    writeText(writer);
    writer.put<WORD>(0); // no data
    return writer.bytes();
}

FormDescription read(const std::vector<BYTE> &bytes)
{
    return readFormDescription(bytes.data(), bytes.size());
}

} // namespace

TEST_CASE("a control's class by the system's ordinal is the system's class by name")
{
    const struct
    {
        WORD ordinal;
        const wchar_t *name;
    } classes[] = {{0x0080, L"Button"},  {0x0081, L"Edit"},      {0x0082, L"Static"},
                   {0x0083, L"ListBox"}, {0x0084, L"ScrollBar"}, {0x0085, L"ComboBox"}};
    for (const auto &systemClass : classes) {
        CAPTURE(systemClass.ordinal);
        const FormDescription form =
            read(oneControl([&](TemplateWriter &w) { w.putOrdinal(systemClass.ordinal); },
                            [](TemplateWriter &w) { w.putString(L"Edit1"); }));
        REQUIRE(form.controls.size() == 1);
        CHECK(form.controls[0].className == systemClass.name);
        CHECK(form.controls[0].text.name == L"Edit1");
        CHECK(form.controls[0].id == 1004);
        CHECK(form.controls[0].bounds.right == 56 + 481);
        CHECK(form.controls[0].exStyle == WS_EX_CLIENTEDGE);
    }
}

TEST_CASE("a control's class by name and its text by resource number")
{
    const FormDescription form =
        read(oneControl([](TemplateWriter &w) { w.putString(L"TSpeedButton"); },
                        [](TemplateWriter &w) { w.putOrdinal(101); }));
    REQUIRE(form.controls.size() == 1);
    CHECK(form.controls[0].className == L"TSpeedButton");
    CHECK(form.controls[0].text.name.empty());
    CHECK(form.controls[0].text.number == 101);
    CHECK(form.caption == L"WhoIs Lookup");
    CHECK(form.className == L"TfmMain");
    CHECK(form.fontName == L"MS Sans Serif");
    CHECK(form.fontPoints == 8);
}

TEST_CASE("a class ordinal that names no system class is refused")
{
    for (WORD ordinal : {WORD{0x0000}, WORD{0x007F}, WORD{0x0086}, WORD{0xC001}}) {
        CAPTURE(ordinal);
        CHECK_THROWS_AS(read(oneControl([&](TemplateWriter &w) { w.putOrdinal(ordinal); },
                                        [](TemplateWriter &w) { w.putString(L""); })),
                        std::runtime_error);
    }
}

TEST_CASE("a template cut short anywhere is refused, never read past its end")
{
    const std::vector<BYTE> whole = oneControl([](TemplateWriter &w) { w.putOrdinal(0x0081); },
                                               [](TemplateWriter &w) { w.putString(L"Edit1"); });
    for (std::size_t size = 0; size < whole.size(); ++size) {
        CAPTURE(size);
        // A copy of only the first size bytes, so a read past them is a
        // read past the buffer.
        const std::vector<BYTE> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        CHECK_THROWS_AS(read(cut), std::runtime_error);
    }
}
