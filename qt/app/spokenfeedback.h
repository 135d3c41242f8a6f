#ifndef SPOKENFEEDBACK_H
#define SPOKENFEEDBACK_H

#include <QAccessible>
#include <QObject>

class TfmMain;

// What a screen reader is told of changes away from the focus, with
// nothing shown on the screen: that a lookup's reply has come, and how
// many rows it has; which server a press of Button1 applied. Each is an
// announcement, a notification that only screen readers see.
class SpokenFeedback : public QObject
{
    Q_OBJECT

public:
    // Attaches the feedback to the window, once.
    static void attachTo(TfmMain *form);

    QString message() const { return m_message; }

private:
    explicit SpokenFeedback(TfmMain *form);

    void rowsChanged(int charsAdded);
    void announceRows();
    void announceServer();
    void announce(const QString &message);

    TfmMain *m_form;
    QString m_message;
    bool m_rowsDue = false;
};

#endif // SPOKENFEEDBACK_H
