// What a screen reader reads as the name of a button the program's
// accessibility gives: the accessible name where the button has one, and
// else its caption, as for any button (Button1 has only its caption).
#include "accessiblebutton.h"

#include <QPushButton>
#include <QTest>

class TestAccessibleButton : public QObject
{
    Q_OBJECT

private slots:
    void nameIsTheCaptionWhereNothingElseNamesIt_data();
    void nameIsTheCaptionWhereNothingElseNamesIt();
};

void TestAccessibleButton::nameIsTheCaptionWhereNothingElseNamesIt_data()
{
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("read");
    QTest::newRow("caption only") << QString() << "Button1"
                                  << "Button1";
    QTest::newRow("name only") << "Look up" << QString() << "Look up";
    QTest::newRow("name over caption") << "Look up"
                                       << "Go"
                                       << "Look up";
    QTest::newRow("neither") << QString() << QString() << QString();
}

void TestAccessibleButton::nameIsTheCaptionWhereNothingElseNamesIt()
{
    QFETCH(QString, accessibleName);
    QFETCH(QString, caption);
    QFETCH(QString, read);
    QPushButton button(caption);
    button.setAccessibleName(accessibleName);
    const AccessibleButton accessible(&button);
    QCOMPARE(accessible.text(QAccessible::Name), read);
}

QTEST_MAIN(TestAccessibleButton)
#include "tst_accessiblebutton.moc"
