#include "failurebox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>

FailureBox::FailureBox(const QString &caption, const QString &message, QWidget *parent)
    : QMessageBox(QMessageBox::Critical, caption, message, QMessageBox::Ok, parent)
{
    // The message may carry text the user typed or a server sent: never markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Once clicked into, the message's label takes Ctrl+C itself, and
    // copies nothing when nothing is selected.
    for (QLabel *label : findChildren<QLabel *>()) {
        if (label->text() == message) {
            m_messageLabel = label;
            label->installEventFilter(this);
        }
    }
}

void FailureBox::keyPressEvent(QKeyEvent *event)
{
    if (!copyWholeMessage(event))
        QMessageBox::keyPressEvent(event);
}

bool FailureBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_messageLabel && event->type() == QEvent::KeyPress
        && !m_messageLabel->hasSelectedText())
        return copyWholeMessage(static_cast<QKeyEvent *>(event));
    return QMessageBox::eventFilter(watched, event);
}

bool FailureBox::copyWholeMessage(QKeyEvent *event)
{
    if (!event->matches(QKeySequence::Copy))
        return false;
    QGuiApplication::clipboard()->setText(text());
    event->accept();
    return true;
}
