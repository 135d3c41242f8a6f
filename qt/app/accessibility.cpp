#include "accessibility.h"

#include "accessiblebutton.h"
#include "accessiblelineedit.h"
#include "button.h"
#include "speedbutton.h"
#include "spokenfeedback.h"
#include "whoismain.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextDocument>

namespace {

class AccessibleForm : public QAccessibleWidget
{
public:
    explicit AccessibleForm(QWidget *form)
        : QAccessibleWidget(form, QAccessible::Window)
    {
    }
};

class AccessibleAlert : public QAccessibleWidget
{
public:
    explicit AccessibleAlert(QMessageBox *box)
        : QAccessibleWidget(box, QAccessible::AlertMessage)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        // The message as the box shows it, so markup it renders is not read out.
        const auto *box = static_cast<const QMessageBox *>(widget());
        QString message = box->text();
        if (box->textFormat() == Qt::RichText
            || (box->textFormat() == Qt::AutoText && Qt::mightBeRichText(message))) {
            QTextDocument document;
            document.setHtml(message);
            return document.toPlainText();
        }
        return message;
    }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (auto *box = qobject_cast<QMessageBox *>(widget);
        box && className == QLatin1String(QMessageBox::staticMetaObject.className()))
        return new AccessibleAlert(box);
    if (auto *edit = qobject_cast<QLineEdit *>(widget);
        edit && className == QLatin1String(QLineEdit::staticMetaObject.className()))
        return new AccessibleLineEdit(edit);
    if (auto *button = qobject_cast<TSpeedButton *>(widget);
        button && className == QLatin1String(TSpeedButton::staticMetaObject.className()))
        return new AccessibleButton(button);
    if (auto *button = qobject_cast<TButton *>(widget);
        button && className == QLatin1String(TButton::staticMetaObject.className()))
        return new AccessibleButton(button);
    // A form is a plain window; a menu, also made straight from QWidget, is
    // a popup and keeps Qt's own answers.
    const QMetaObject *meta = object->metaObject();
    if (widget->windowType() == Qt::Window && className == QLatin1String(meta->className())
        && meta->superClass() == &QWidget::staticMetaObject) {
        if (auto *form = qobject_cast<TfmMain *>(widget)) {
            // Its controls may not all be made yet while it is being built.
            QMetaObject::invokeMethod(
                form, [form] { SpokenFeedback::attachTo(form); }, Qt::QueuedConnection);
        }
        return new AccessibleForm(widget);
    }
    return nullptr;
}

// Qt joins the accessibility bus a moment after start, once the bus has
// answered; a window shown and activated before that is never announced,
// and a screen reader started first stays silent until the focus moves. So
// once joined, the active window and its focus are told again.
class LateJoinAnnouncer : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (!active)
            return;
        // After the bridge has learnt which events its listeners want.
        QMetaObject::invokeMethod(qApp, &LateJoinAnnouncer::announce, Qt::QueuedConnection);
    }

private:
    static void announce()
    {
        QWidget *window = QApplication::activeWindow();
        if (!window || !QAccessible::isActive())
            return;
        QAccessible::State activated;
        activated.active = true;
        QAccessibleStateChangeEvent activation(window, activated);
        QAccessible::updateAccessibility(&activation);
        if (QWidget *focus = QApplication::focusWidget()) {
            QAccessibleEvent focused(focus, QAccessible::Focus);
            QAccessible::updateAccessibility(&focused);
        }
    }
};

LateJoinAnnouncer lateJoinAnnouncer;

} // namespace

void installAccessibleRoles()
{
    QAccessible::installFactory(accessibleFactory);
    QAccessible::installActivationObserver(&lateJoinAnnouncer);
}

void removeAccessibleRoles()
{
    QAccessible::removeActivationObserver(&lateJoinAnnouncer);
    QAccessible::removeFactory(accessibleFactory);
}
