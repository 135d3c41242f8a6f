#ifndef BUTTON_H
#define BUTTON_H

#include <QPushButton>

// A push button that Enter and keypad Enter click when it has the focus,
// as a focused button is clicked on Windows and on GNOME desktops. Qt does
// so only for the default buttons of dialogs; Space works everywhere.
class TButton : public QPushButton
{
    Q_OBJECT

public:
    explicit TButton(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

#endif // BUTTON_H
