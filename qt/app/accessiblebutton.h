#ifndef ACCESSIBLEBUTTON_H
#define ACCESSIBLEBUTTON_H

#include <QAccessibleWidget>

class QAbstractButton;

// A button that a screen reader presses through its action. The action
// answers at once and the click follows from the event loop: a click can
// hold the window for a whole lookup, or show a failure's box and wait for
// it, and the screen reader waiting for its answer meanwhile would give up
// on the press and on the program. A press where no click may act (under a
// modal box, inside another handler; eventdispatch.h) does nothing, where
// Qt's own press action would click once the box's loop runs its timer.
class AccessibleButton : public QAccessibleWidget
{
public:
    explicit AccessibleButton(QAbstractButton *button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QAbstractButton *button() const;
};

#endif // ACCESSIBLEBUTTON_H
