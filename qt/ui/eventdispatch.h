#ifndef EVENTDISPATCH_H
#define EVENTDISPATCH_H

#include "failurereport.h"

#include <QApplication>
#include <QChar>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <exception>
#include <functional>
#include <utility>

// Qt does not let exceptions unwind through its event dispatch, so every
// place where Qt hands an event to one of our handlers goes through
// dispatchEvent (failurereport.h): a failure ends the handler and is
// reported, and the event loop carries on.

// Whether a control's event may reach its handler now. Not while another
// handler runs: a lookup's report of its failure runs the event loop
// before its box is up, and whatever that loop hands out (a click queued
// by a screen reader's press, an event posted meanwhile) would start work
// inside the report. Not while a modal box blocks the control's window:
// Qt keeps the window system's input from it then, but not a screen
// reader's press, a click from a timer (a stock press action's) or an
// event sent straight to the control. Every way a button is pressed (the
// mouse, Space or Enter, a screen reader's action) and a key typed into a
// field end in the dispatch below, which asks this: the one place the rule
// is kept. A screen reader's press asks it too, to refuse at once.
inline bool eventAllowed(const QWidget *control)
{
    const QWidget *modal = QApplication::activeModalWidget();
    return control->isEnabled() && (!modal || modal == control->window()) && !handlerRunning();
}

// Runs handler as dispatchEvent does, if control's event may reach it now;
// whether it ran.
template <class Handler>
bool dispatchControlEvent(const QWidget *control, Handler &&handler)
{
    if (!eventAllowed(control))
        return false;
    dispatchEvent(std::forward<Handler>(handler));
    return true;
}

// Binds a notify event (sender only) of a control to a handler of form.
template <class Control, class Signal, class Form>
QMetaObject::Connection bindEvent(Control *control, Signal signal, Form *form,
                                  void (Form::*handler)(QObject *))
{
    return QObject::connect(control, signal, form, [control, form, handler] {
        dispatchControlEvent(control, [&] { (form->*handler)(control); });
    });
}

// Delivers each character typed into a control to a key-press handler,
// before the control's own handling, which then proceeds unchanged. A key
// that may not reach the handler now (eventAllowed) is dropped whole.
class KeyPressBinding : public QObject
{
public:
    using Handler = std::function<void(QObject *sender, QChar &key)>;

    KeyPressBinding(QWidget *control, Handler handler)
        : QObject(control),
          m_control(control),
          m_handler(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            for (QChar typed : text) {
                if (!dispatchControlEvent(m_control, [&] { m_handler(watched, typed); }))
                    return true;
            }
        }
        return false;
    }

private:
    QWidget *m_control;
    Handler m_handler;
};

template <class Form>
void bindKeyPress(QWidget *control, Form *form, void (Form::*handler)(QObject *, QChar &))
{
    new KeyPressBinding(
        control, [form, handler](QObject *sender, QChar &key) { (form->*handler)(sender, key); });
}

#endif // EVENTDISPATCH_H
