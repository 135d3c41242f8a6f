#include "spokenfeedback.h"

#include "idwhois.h"
#include "whoismain.h"

#include <QAccessibleObject>

namespace {

// The announcement as screen readers see it: a notification that is never
// on the screen and is in no window's list of children, so neither Tab nor
// a review of the window meets it.
class AccessibleAnnouncement : public QAccessibleObject
{
public:
    AccessibleAnnouncement(SpokenFeedback *feedback, QWidget *window)
        : QAccessibleObject(feedback),
          m_window(window)
    {
    }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_window);
    }
    QAccessibleInterface *child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface * /*child*/) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<SpokenFeedback *>(object())->message()
                                      : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

private:
    QWidget *m_window;
};

} // namespace

void SpokenFeedback::attachTo(TfmMain *form)
{
    if (!form->findChild<SpokenFeedback *>(QString(), Qt::FindDirectChildrenOnly))
        new SpokenFeedback(form);
}

SpokenFeedback::SpokenFeedback(TfmMain *form)
    : QObject(form),
      m_form(form)
{
    QAccessible::registerAccessibleInterface(new AccessibleAnnouncement(this, form));
    connect(form->meResults->document(), &QTextDocument::contentsChange, this,
            [this](int /*position*/, int /*charsRemoved*/, int charsAdded) {
                rowsChanged(charsAdded);
            });
    // Connected after the window's own handler, so the host is the one it applied.
    connect(form->Button1, &QPushButton::clicked, this, &SpokenFeedback::announceServer);
}

void SpokenFeedback::rowsChanged(int charsAdded)
{
    // The results box is emptied and takes a reply's rows with its undo
    // turned off; what a person types there goes with undo on.
    if (charsAdded == 0 || m_form->meResults->document()->isUndoRedoEnabled() || m_rowsDue)
        return;
    // Said once the lookup is over and its rows are all in.
    m_rowsDue = true;
    QMetaObject::invokeMethod(this, &SpokenFeedback::announceRows, Qt::QueuedConnection);
}

void SpokenFeedback::announceRows()
{
    m_rowsDue = false;
    // Emptied and left so: the lookup failed, and its box says why. (An
    // empty reply, or one blank row, also leaves nothing to read.)
    const QTextDocument *rows = m_form->meResults->document();
    if (rows->isEmpty())
        return;
    const int count = rows->blockCount();
    const QString box = m_form->meResults->accessibleName();
    announce(count == 1 ? tr("%1, 1 row").arg(box)
                        : tr("%1, %2 rows").arg(box, QString::number(count)));
}

void SpokenFeedback::announceServer()
{
    announce(tr("WHOIS server set to %1").arg(QString::fromStdString(m_form->IdWhois->Host)));
}

void SpokenFeedback::announce(const QString &message)
{
    m_message = message;
    QAccessibleEvent shown(QAccessible::queryAccessibleInterface(this), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
