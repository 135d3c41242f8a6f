#ifndef EDIT_H
#define EDIT_H

#include <QLineEdit>

// A one-line text field. It never holds a line break, which it could not
// show: text pasted or dropped into it is kept up to its first line break,
// as a one-line field on Windows and on common Linux desktops keeps it.
// It takes text of any length.
class TEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TEdit(QWidget *parent = nullptr);

    // What the field keeps of text with pos after the text just inserted:
    // the inserted part up to its first line break; pos moves with it.
    static void keepFirstLine(QString &text, int &pos);
};

#endif // EDIT_H
