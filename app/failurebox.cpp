/*
 * Shows a failure in a critical box with only an OK button and a selectable plain-text message;
 * keyPressEvent lets copyWholeMessage take Ctrl+C first and hands every other key to QMessageBox.
 */
#include "failurebox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

FailureBox::FailureBox(const QString &caption, const QString &message, QWidget *parent)
    : QMessageBox(QMessageBox::Critical, caption, message, QMessageBox::Ok, parent)
{
    // The message may carry text the user typed or a server sent: never markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void FailureBox::keyPressEvent(QKeyEvent *event)
{
    if (!copyWholeMessage(event))
        QMessageBox::keyPressEvent(event);
}

bool FailureBox::copyWholeMessage(QKeyEvent *event)
{
    if (!event->matches(QKeySequence::Copy))
        return false;
    // text() is the whole message, whatever part of it is selected.
    QGuiApplication::clipboard()->setText(text());
    event->accept();
    return true;
}
