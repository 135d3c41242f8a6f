// Fuzzes the path from the raw bytes of a reply to the rows the results box
// receives: the client's count of lines as the bytes arrive, the ASCII
// filter (on and off), the split, the row display.
#include "asciifilter.h"
#include "memo.h"
#include "replylines.h"
#include "replypieces.h"
#include "replyshape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The names of the control characters, kept apart from the rule's own.
const char *controlName(unsigned char byte)
{
    static const char *const names[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                        "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                        "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                        "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    return byte == 0x7F ? "DEL" : names[byte];
}

void checkRows(const std::string &reply, bool filtered)
{
    std::size_t covered = 0;
    forEachReplyLine(reply, [&](std::string_view line) {
        if (line.empty() || line.find('\n') != std::string_view::npos)
            std::abort();
        covered += line.size();
        const QString shown = TMemo::displayText(line);
        if (shown.contains(QLatin1Char('\r')) || shown.contains(QLatin1Char('\n')))
            std::abort(); // a row would split in the box
        // Every byte shows, NUL too, but for the CRs that end the row: a
        // control character but the tab by its name between guillemets,
        // any other as one character.
        std::size_t kept = line.size();
        while (kept > 0 && line[kept - 1] == '\r')
            --kept;
        QString expected;
        for (std::size_t i = 0; i < kept; ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
                expected += QChar(0xAB) + QString::fromLatin1(controlName(byte)) + QChar(0xBB);
            else
                expected += QChar(byte);
        }
        if (shown != expected)
            std::abort();
        if (filtered) {
            for (QChar c : shown) {
                if (c.unicode() > 127 && c.unicode() != 0xAB && c.unicode() != 0xBB)
                    std::abort();
            }
        }
    });
    std::size_t text = 0;
    for (char c : reply)
        text += c != '\n' ? 1 : 0;
    if (covered != text) // every byte but the line feeds reaches a row
        std::abort();
}

// The bounds count exactly the rows the box gets and the longest of them,
// however the bytes are split across reads.
void checkShape(const std::string &reply)
{
    std::size_t rows = 0;
    std::size_t longest = 0;
    forEachReplyLine(reply, [&](std::string_view line) {
        ++rows;
        longest = std::max(longest, line.size());
    });
    const std::size_t cut = reply.empty() ? 0 : static_cast<unsigned char>(reply[0]) % reply.size();
    const std::size_t any = reply.size() + 1;
    if (shapeInTwoPieces(reply, cut, rows, longest) != ReplyShape::Fits)
        std::abort();
    if (rows > 0 && shapeInTwoPieces(reply, cut, rows - 1, any) != ReplyShape::TooManyLines)
        std::abort();
    if (longest > 0 && shapeInTwoPieces(reply, cut, any, longest - 1) != ReplyShape::LineTooLong)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string reply(reinterpret_cast<const char *>(data), size);
    checkShape(reply);
    checkRows(reply, false);
    const std::string filtered = asciiFiltered(reply);
    if (filtered.size() > reply.size())
        std::abort();
    checkRows(filtered, true);
    return 0;
}
