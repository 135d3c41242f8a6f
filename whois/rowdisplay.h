#ifndef ROWDISPLAY_H
#define ROWDISPLAY_H

#include <string>
#include <string_view>

// How a row of a reply (a line, see replylines.h) is shown, as UTF-16 code
// units, in either window: one character per byte (a filtered reply is
// 7-bit; any other byte reads as Latin-1); carriage returns at the end of
// the row are left out, since they only end a line. Every other control
// character but the tab shows as its symbol from U+2400 on (NUL as U+2400,
// CR as U+240D, DEL as U+2421): a text box would otherwise start a new
// line at a CR, end the text at a NUL, or show nothing at all.
template <class Char>
std::basic_string<Char> displayedRow(std::string_view row)
{
    static_assert(sizeof(Char) == 2, "UTF-16 code units");
    while (!row.empty() && row.back() == '\r')
        row.remove_suffix(1);
    std::basic_string<Char> text(row.size(), Char());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto byte = static_cast<unsigned char>(row[i]);
        if (byte == 0x7F)
            text[i] = static_cast<Char>(0x2421);
        else if (byte < 0x20 && byte != '\t')
            text[i] = static_cast<Char>(0x2400 + byte);
        else
            text[i] = static_cast<Char>(byte);
    }
    return text;
}

#endif // ROWDISPLAY_H
