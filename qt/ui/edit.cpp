#include "edit.h"

#include <QValidator>

#include <algorithm>
#include <limits>

namespace {

// LF, VT, FF, CR, NEL, and the line and paragraph separators: the
// characters that end a line in Unicode.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Every change the person makes (typing, pasting, dropping, an input
// method's text) passes through the field's validator with the cursor
// after what was inserted, so this is the one place to see it.
class FirstLineValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        TEdit::keepFirstLine(input, pos);
        return Acceptable;
    }
};

} // namespace

TEdit::TEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new FirstLineValidator(this));
    // A field takes 32,767 characters unless told otherwise, and cuts a
    // longer paste without a word: it takes any length.
    setMaxLength(std::numeric_limits<int>::max());
}

void TEdit::keepFirstLine(QString &text, int &pos)
{
    for (;;) {
        const auto breakAt = std::find_if(text.cbegin(), text.cend(), isLineBreak);
        if (breakAt == text.cend())
            return;
        const auto at = static_cast<int>(breakAt - text.cbegin());
        // The field held no break before, so it came with the text
        // inserted, which ends at the cursor: the rest of that text goes,
        // the text after the cursor stays.
        const int end = pos > at ? pos : static_cast<int>(text.size());
        text.remove(at, end - at);
        pos = at;
    }
}
