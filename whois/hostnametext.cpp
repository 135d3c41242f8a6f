/*
 * Decodes a host name one UTF-8 character at a time and, from a sorted table of ranges, tells
 * whether it holds a byte that is not UTF-8 or a character that draws as nothing. It also rewrites
 * the name for display: controls become control pictures, and other unseen characters or bad bytes
 * become escapes.
 */
#include "hostnametext.h"

#include "utf8.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Both ends are inclusive. Unseen must stay sorted and free of overlaps for the binary search in
// isUnseen.
struct Range
{
    char32_t first;
    char32_t last;
};

// Controls (Cc), blanks (Zs, Zl, Zp), format characters (Cf) and the other
// characters that draw as nothing (fillers, joiners, variation selectors).
constexpr Range Unseen[] = {
    {0x0000, 0x0020},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},
    {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x1680, 0x1680},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x2800, 0x2800},   {0x3000, 0x3000},
    {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xE0100, 0xE01EF},
};

bool isUnseen(char32_t c)
{
    // Finds the first range whose last is at least c. For 0x00AD that is {0x00AD, 0x00AD}, so it
    // is unseen; for 0x0041 it is {0x007F, 0x00A0}, whose first is above c, so it is not.
    const auto *range = std::lower_bound(std::begin(Unseen), std::end(Unseen), c,
                                         [](const Range &r, char32_t v) { return r.last < v; });
    return range != std::end(Unseen) && range->first <= c;
}

// Writes only two- or three-byte forms, so it is right only for 0x80 to 0xFFFF. For example,
// 0x2400 becomes E2 90 80.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// Calls each(c, bytes) for each character of name, c being -1 for a byte
// that is not UTF-8.
template <class Each>
void forEachCharacter(std::string_view name, Each &&each)
{
    while (!name.empty()) {
        const auto lead = static_cast<unsigned char>(name[0]);
        std::size_t length = lead < 0x80 ? 1 : utf8SequenceLength(name);
        const long c = length == 0 ? -1L
            : length == 1          ? static_cast<long>(lead)
                                   : static_cast<long>(utf8CodePoint(name, length));
        // A length of 0 marks a byte that is not UTF-8. Raising it to 1 consumes that byte, so the
        // loop always advances.
        length = std::max<std::size_t>(length, 1);
        each(c, name.substr(0, length));
        name.remove_prefix(length);
    }
}

} // namespace

bool holdsForbiddenCharacter(std::string_view name)
{
    bool forbidden = false;
    forEachCharacter(name, [&](long c, std::string_view) {
        forbidden = forbidden || c < 0 || isUnseen(static_cast<char32_t>(c));
    });
    return forbidden;
}

std::string visibleHostName(std::string_view name)
{
    std::string shown;
    forEachCharacter(name, [&](long c, std::string_view bytes) {
        char escape[32]; // room for any long in hex
        if (c < 0) {
            std::snprintf(escape, sizeof escape, "<0x%02X>", static_cast<unsigned char>(bytes[0]));
            shown += escape;
        } else if (c < 0x20) {
            // Each C0 control maps to its control picture; a tab (0x09) becomes U+2409.
            appendUtf8(shown, 0x2400 + static_cast<char32_t>(c));
        } else if (c == 0x7F) {
            appendUtf8(shown, 0x2421);
        } else if (c != ' ' && isUnseen(static_cast<char32_t>(c))) {
            std::snprintf(escape, sizeof escape, "<U+%04lX>", static_cast<unsigned long>(c));
            shown += escape;
        } else {
            shown += bytes;
        }
    });
    return shown;
}
