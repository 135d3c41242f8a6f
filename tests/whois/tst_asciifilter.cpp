#include "asciifilter.h"

#include <doctest/doctest.h>

#include <string>

namespace {

struct Case
{
    const char *name;
    std::string in;
    std::string out;
};

} // namespace

TEST_CASE("the ASCII filter leaves 7-bit text, one '?' for each character or stray byte")
{
    using namespace std::string_literals;
    const Case cases[] = {
        {"ASCII unchanged, controls too", "a\r\n\t\0\x7f"s, "a\r\n\t\0\x7f"s},
        {"two-byte character", "caf\xc3\xa9.kr", "caf?.kr"},
        {"three-byte Hangul, one each", "\xed\x95\x9c\xea\xb8\x80", "??"},
        {"four-byte character", "\xf0\x9f\x98\x80!", "?!"},
        {"Latin-1 byte", "caf\xe9", "caf?"},
        {"truncated sequence, one per byte", "\xe2\x82", "??"},
        {"stray continuation bytes", "\x80\xbf", "??"},
        {"overlong form", "\xc0\xaf", "??"},
        {"overlong three- and four-byte forms", "\xe0\x9f\xbf\xf0\x8f\xbf\xbf", "???????"},
        // U+0800, U+D7FF, U+10000, U+10FFFF
        {"first and last of each range, one each",
         "\xe0\xa0\x80\xed\x9f\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", "????"},
        {"surrogate", "\xed\xa0\x80", "???"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "????"},
        {"F5 to FF never lead, one per byte", "\xf5\x80\x80\x80\xf7\xbf\xbf\xbf\xf8\xff",
         std::string(10, '?')},
        {"sequence cut by ASCII", "\xe2\x82x", "??x"},
    };
    for (const Case &c : cases) {
        INFO(c.name);
        CHECK(asciiFiltered(c.in) == c.out);
    }
}
