// The program's one pair of conversions between UTF-8 and Windows' UTF-16
// (Windows only): UTF-8 whatever the system's ANSI code page, and bad
// input in either direction as U+FFFD.
#include "widetext.h"

#include <doctest/doctest.h>

#include <string>

using namespace std::string_literals;

TEST_CASE("UTF-8 and UTF-16 convert one into the other")
{
    const struct
    {
        const char *name;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"empty", "", L""},
        {"ASCII", "whois.kr", L"whois.kr"},
        {"Hangul", "\xed\x9b\x84\xec\x9d\xb4\xec\xa6\x88.invalid", L"\ud6c4\uc774\uc988.invalid"},
        {"Latin-1 letters", "caf\xc3\xa9", L"caf\u00e9"},
        {"beyond the BMP", "\xf0\x9f\x98\x80", L"\xd83d\xde00"},
        {"NUL inside", "a\0b"s, L"a\0b"s},
    };
    for (const auto &c : cases) {
        INFO(std::string(c.name));
        CHECK(wideFromUtf8(c.utf8) == c.wide);
        CHECK(utf8FromWide(c.wide) == c.utf8);
    }
}

TEST_CASE("bad input comes out as U+FFFD")
{
    CHECK(wideFromUtf8("caf\xe9") == L"caf\ufffd");
    CHECK(wideFromUtf8("\xed\xa0\x80").find(L'\ufffd') != std::wstring::npos);
    CHECK(utf8FromWide(L"a\xd800z"s) == "a\xef\xbf\xbdz");
}
