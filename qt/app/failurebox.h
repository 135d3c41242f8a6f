#ifndef FAILUREBOX_H
#define FAILUREBOX_H

#include <QMessageBox>

class QLabel;

// The message box that reports a failure. Its message is the only record of
// the host and the cause, and people paste it into a search or a report:
// the text can be selected with the mouse and the keyboard, and Ctrl+C with
// nothing selected copies the whole message, as desktop message boxes do
// (Qt's own box does so on Windows only).
class FailureBox : public QMessageBox
{
    Q_OBJECT

public:
    FailureBox(const QString &caption, const QString &message, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool copyWholeMessage(QKeyEvent *event);

    QLabel *m_messageLabel = nullptr;
};

#endif // FAILUREBOX_H
