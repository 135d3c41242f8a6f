/*
 * Exposes a QLineEdit to screen readers as editable text: interface_cast hands out this same
 * object's text and editable-text interfaces, and each method reads or drives the field directly,
 * keeping no state. Reads go through shownText, so offsets and counts follow what the field
 * displays. deleteText and insertText go through replaceText, which skips a read-only field and an
 * out-of-range span.
 */
#include "accessiblelineedit.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

AccessibleLineEdit::AccessibleLineEdit(QLineEdit *edit)
    : QAccessibleWidget(edit, QAccessible::EditableText)
{
}

QLineEdit *AccessibleLineEdit::lineEdit() const
{
    return static_cast<QLineEdit *>(widget());
}

QString AccessibleLineEdit::shownText() const
{
    // Otherwise displayText, what is on screen in place of the text.
    return lineEdit()->echoMode() == QLineEdit::Normal ? lineEdit()->text()
                                                       : lineEdit()->displayText();
}

void *AccessibleLineEdit::interface_cast(QAccessible::InterfaceType type)
{
    // Both interfaces are base classes, so each cast adjusts to its own base's pointer.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString AccessibleLineEdit::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return shownText();
    return QAccessibleWidget::text(t);
}

void AccessibleLineEdit::setText(QAccessible::Text t, const QString &text)
{
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    if (!lineEdit()->isReadOnly())
        lineEdit()->setText(text);
}

QAccessible::State AccessibleLineEdit::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = lineEdit()->isReadOnly();
    state.editable = !state.readOnly;
    state.selectableText = true;
    state.passwordEdit = lineEdit()->echoMode() != QLineEdit::Normal;
    return state;
}

void AccessibleLineEdit::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !lineEdit()->hasSelectedText())
        return;
    *startOffset = lineEdit()->selectionStart();
    *endOffset = lineEdit()->selectionEnd();
}

int AccessibleLineEdit::selectionCount() const
{
    return lineEdit()->hasSelectedText() ? 1 : 0;
}

void AccessibleLineEdit::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void AccessibleLineEdit::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        lineEdit()->deselect();
}

void AccessibleLineEdit::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // QLineEdit takes a start and a length: start 2, end 5 gives length 3.
    if (selectionIndex == 0)
        lineEdit()->setSelection(startOffset, endOffset - startOffset);
}

int AccessibleLineEdit::cursorPosition() const
{
    return lineEdit()->cursorPosition();
}

void AccessibleLineEdit::setCursorPosition(int position)
{
    lineEdit()->setCursorPosition(position);
}

QString AccessibleLineEdit::text(int startOffset, int endOffset) const
{
    // A reversed range is empty, instead of a negative length passed to mid.
    if (startOffset > endOffset)
        return QString();
    // mid clips a range past the end: in "Edit1", 3 to 10 gives "t1".
    return shownText().mid(startOffset, endOffset - startOffset);
}

int AccessibleLineEdit::characterCount() const
{
    return static_cast<int>(shownText().size());
}

QRect AccessibleLineEdit::characterRect(int offset) const
{
    const QString shown = shownText();
    if (offset < 0 || offset >= shown.size())
        return QRect();
    QLineEdit *edit = lineEdit();
    QStyleOptionFrame option;
    option.initFrom(edit);
    const QRect contents =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    // A long text is scrolled: measure from the first character in view.
    const int firstShown =
        std::min(offset, edit->cursorPositionAt(QPoint(contents.left(), contents.center().y())));
    // If offset lies left of the view, min makes it the first shown character, so its box starts
    // at the contents' left edge.
    const QFontMetrics metrics(edit->font());
    const int left =
        contents.left() + metrics.horizontalAdvance(shown.mid(firstShown, offset - firstShown));
    const QRect local(left, contents.top(), metrics.horizontalAdvance(shown.at(offset)),
                      contents.height());
    // Built in the field's coordinates, then moved to the screen's.
    return QRect(edit->mapToGlobal(local.topLeft()), local.size());
}

int AccessibleLineEdit::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = lineEdit()->mapFromGlobal(point);
    // A point outside the field answers -1, no character.
    if (!lineEdit()->rect().contains(local))
        return -1;
    return lineEdit()->cursorPositionAt(local);
}

void AccessibleLineEdit::scrollToSubstring(int startIndex, int endIndex)
{
    // The end is brought into view first, then the start, where the cursor stays.
    lineEdit()->setCursorPosition(endIndex);
    lineEdit()->setCursorPosition(startIndex);
}

QString AccessibleLineEdit::attributes(int offset, int *startOffset, int *endOffset) const
{
    // The field has one font and no formatting: its whole text is one run.
    const int count = characterCount();
    // offset may equal count, the place after the last character; beyond that, -1 bounds mark no
    // run.
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    *startOffset = 0;
    *endOffset = count;
    // No attributes are named, and one run spans all: "Edit1" gives 0 to 5 at every offset.
    return QString();
}

void AccessibleLineEdit::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void AccessibleLineEdit::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void AccessibleLineEdit::replaceText(int startOffset, int endOffset, const QString &text)
{
    QLineEdit *edit = lineEdit();
    if (edit->isReadOnly())
        return;
    const QString current = edit->text();
    // Offsets count in the field's own text, not the shown echo.
    if (startOffset < 0 || startOffset > endOffset || endOffset > current.size())
        return;
    // In "Edit1", 4 to 5 with "2" gives "Edit2", set as the whole text.
    edit->setText(QString(current).replace(startOffset, endOffset - startOffset, text));
}
