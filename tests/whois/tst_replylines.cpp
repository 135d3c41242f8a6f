#include "replylines.h"
#include "replypieces.h"
#include "replyshape.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// What a line of a reply is: the split a whole reply gets, and the lines
// the client counts as the reply arrives in pieces, from one table.

namespace {

using Lines = std::vector<std::string>;

struct Case
{
    const char *name;
    std::string reply;
    Lines lines;
};

const std::vector<Case> &cases()
{
    using namespace std::string_literals;
    static const std::vector<Case> table = {
        {"CR LF line ends keep their CR", "a\r\nb\r\n", {"a\r", "b\r"}},
        {"blank CR LF line is a row of one CR", "a\r\n\r\nb\r\n", {"a\r", "\r", "b\r"}},
        {"run of LF gives one break", "a\n\nb\n", {"a", "b"}},
        {"leading LF gives nothing", "\n\nx", {"x"}},
        {"no final LF", "a\nb", {"a", "b"}},
        {"empty reply", "", {}},
        {"only LFs", "\n\n\n", {}},
        {"CR inside a line is text", "a\rb\nc", {"a\rb", "c"}},
        {"NUL is text", "a\0b\n\0"s, {"a\0b"s, "\0"s}},
        {"lone CR", "\r", {"\r"}},
        {"leading blank CR LF line", "\r\na\r\n", {"\r", "a\r"}},
        {"all of these", "\n\na\r\n\r\nbb\n\n\nc\rc", {"a\r", "\r", "bb", "c\rc"}},
    };
    return table;
}

} // namespace

TEST_CASE("a whole reply splits at line feeds, blank runs giving no line")
{
    for (const Case &c : cases()) {
        INFO(c.name);
        Lines got;
        forEachReplyLine(c.reply, [&](std::string_view line) { got.emplace_back(line); });
        CHECK(got == c.lines);
    }
}

// Byte by byte, the runs of each line join up to the lines of the whole.
TEST_CASE("a reply in pieces makes the same lines")
{
    for (const Case &c : cases()) {
        INFO(c.name);
        Lines got;
        ReplyLineSplitter splitter;
        for (char byte : c.reply) {
            splitter.add(std::string_view(&byte, 1), [&](std::string_view run, bool startsLine) {
                if (startsLine)
                    got.emplace_back();
                else if (got.empty())
                    got.emplace_back("(a run before any line began)");
                got.back().append(run);
            });
        }
        CHECK(got == c.lines);
    }
}

// The line bounds count exactly the lines that the split gives, and
// measure the longest of them, wherever the reply is cut.
TEST_CASE("the line bounds count the same lines, wherever the reply is cut")
{
    for (const Case &c : cases()) {
        INFO(c.name);
        const std::size_t count = c.lines.size();
        std::size_t longest = 0;
        for (const std::string &line : c.lines)
            longest = std::max(longest, line.size());

        for (std::size_t cut = 0; cut <= c.reply.size(); ++cut) {
            CAPTURE(cut);
            CHECK(shapeInTwoPieces(c.reply, cut, count, longest) == ReplyShape::Fits);
            if (count > 0)
                CHECK(shapeInTwoPieces(c.reply, cut, count - 1, longest)
                      == ReplyShape::TooManyLines);
            if (longest > 0)
                CHECK(shapeInTwoPieces(c.reply, cut, count, longest - 1)
                      == ReplyShape::LineTooLong);
        }
    }
}
