/*
 * Tests TMemo, the results box. displayText must map one raw reply row to the text shown: trailing
 * CRs vanish, the control characters tested other than tab show by name between guillemets, and
 * each other byte becomes the character of the same code. After Clear, Add is called for each line
 * that forEachReplyLine splits from a reply, and the rows left must match. Once filled, the box
 * must follow its last row and keep the added rows through undo.
 */
#include "memo.h"
#include "replylines.h"

#include <QScrollBar>
#include <QTest>

#include <string>

// The results box: what a row shows, and the rows a reply leaves in it.
class TestMemo : public QObject
{
    Q_OBJECT

private slots:
    void rowDisplay_data();
    void rowDisplay();
    void rowsInTheBox_data();
    void rowsInTheBox();
    void boxFollowsTheLastRow();
    void undoLeavesTheRows();
};

void TestMemo::rowDisplay_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << QByteArray("domain: example.kr") << QString("domain: example.kr");
    QTest::newRow("CR at the end is invisible") << QByteArray("a\r") << QString("a");
    // All trailing CRs go, and a row of nothing else stays as a blank row rather than vanishing.
    QTest::newRow("every CR at the end is invisible") << QByteArray("a\r\r\r") << QString("a");
    QTest::newRow("row of one CR is blank") << QByteArray("\r") << QString();
    // Control characters by name, in characters every Western font has.
    QTest::newRow("CR inside shows by name")
        << QByteArray("a\rb") << QString("a") + QChar(0xAB) + "CR" + QChar(0xBB) + "b";
    // The explicit length keeps the NULs, which a plain char-pointer constructor would take as the
    // end of the string.
    QTest::newRow("NUL at the start, inside, at the end")
        << QByteArray("\0a\0b\0", 5)
        << QString("%1NUL%2a%1NUL%2b%1NUL%2").arg(QChar(0xAB), QChar(0xBB));
    QTest::newRow("the first, the last and DEL")
        << QByteArray("\x01\x1f\x7f")
        << QString("%1SOH%2%1US%2%1DEL%2").arg(QChar(0xAB), QChar(0xBB));
    QTest::newRow("escape sequence")
        << QByteArray("\x1b[0m") << QString("%1ESC%2[0m").arg(QChar(0xAB), QChar(0xBB));
    QTest::newRow("tab kept") << QByteArray("a\tb") << QString("a\tb");
    // 0xE9 becomes U+00E9: each byte is one Latin-1 character, not part of a UTF-8 sequence.
    QTest::newRow("byte per character") << QByteArray("\xe9") << QString(QChar(0xE9));
    const QString nul = QString("%1NUL%2").arg(QChar(0xAB), QChar(0xBB));
    QTest::newRow("NUL at the start") << QByteArray("\0ab", 3) << nul + QString("ab");
    QTest::newRow("NUL in the middle") << QByteArray("a\0b", 3) << QString("a") + nul + "b";
    QTest::newRow("NUL at the end") << QByteArray("ab\0", 3) << QString("ab") + nul;
    // The CR after the NUL still ends the row, so only the NUL shows.
    QTest::newRow("NUL before the CR that ends the row")
        << QByteArray("ab\0\r", 4) << QString("ab") + nul;
    QTest::newRow("other control characters show their names")
        << QByteArray("\x01\x08\x0b\x0c\x1b\x1f\x7f")
        << QString("%1SOH%2%1BS%2%1VT%2%1FF%2%1ESC%2%1US%2%1DEL%2").arg(QChar(0xAB), QChar(0xBB));
}

void TestMemo::rowDisplay()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, shown);
    // The view carries the array's size so that embedded NULs reach displayText.
    QCOMPARE(
        TMemo::displayText(std::string_view(row.constData(), static_cast<std::size_t>(row.size()))),
        shown);
}

// The rows a person reads in the box after a reply, blank ones included.
void TestMemo::rowsInTheBox_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("leading blank line")
        << QByteArray("\r\na\r\nb\r\n") << QStringList{"", "a", "b"};
    QTest::newRow("two leading blank lines")
        << QByteArray("\r\n\r\na\r\n") << QStringList{"", "", "a"};
    // A terminator at the very end adds no row: four terminated lines give four rows.
    QTest::newRow("blank lines inside and at the end")
        << QByteArray("a\r\n\r\nb\r\n\r\n") << QStringList{"a", "", "b", ""};
    // With LF alone the blank rows do not appear, unlike the CR LF replies, where they are kept.
    QTest::newRow("LF only") << QByteArray("\n\na\n\nb") << QStringList{"a", "b"};
    QTest::newRow("one row") << QByteArray("a") << QStringList{"a"};
    const QString nul = QString("%1NUL%2").arg(QChar(0xAB), QChar(0xBB));
    // The length counts every byte, 10 + 19 + 10 + 11 = 50, so the rows after the NUL still
    // arrive.
    QTest::newRow("NUL inside a row keeps the rest")
        << QByteArray("first row\nsecond\0hidden part\nthird row\nfourth row\n", 50)
        << QStringList{"first row", QString("second") + nul + "hidden part", "third row",
                       "fourth row"};
    QTest::newRow("NUL first") << QByteArray("\0a\r\nb\r\n", 7) << QStringList{nul + "a", "b"};
    // 36 bytes, 21 + 12 + 3; the last row is a lone NUL, which shows by name, not as a blank row.
    QTest::newRow("NUL in a CR LF reply")
        << QByteArray("Registrant: A\0B Co.\r\nAddress: 1\r\n\0\r\n", 36)
        << QStringList{"Registrant: A" + nul + "B Co.", "Address: 1", nul};
}

void TestMemo::rowsInTheBox()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, rows);

    TMemo box;
    // blockCount must equal the expected rows, so Clear has to remove the earlier text and its
    // blank lines, and the first Add cannot leave an empty block before it.
    box.setPlainText("rows of an earlier lookup\n\n");
    box.Clear();
    forEachReplyLine(std::string_view(reply.constData(), static_cast<std::size_t>(reply.size())),
                     [&](std::string_view line) { box.Add(line); });
    QCOMPARE(box.blockCount(), rows.size());
    QCOMPARE(box.toPlainText(), rows.join('\n'));
}

// A reply longer than the box ends with its last rows in view, as when
// each row scrolled the box on its own; so does the next lookup's.
void TestMemo::boxFollowsTheLastRow()
{
    TMemo box;
    box.resize(300, 100);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QScrollBar *bar = box.verticalScrollBar();
    // The second pass checks that the box follows the last row again after Clear, not only on its
    // first filling.
    for (int lookup = 1; lookup <= 2; ++lookup) {
        box.Clear();
        for (int i = 0; i < 500; ++i)
            box.Add("row " + std::to_string(i));
        // The scroll range updates through the event loop, so the bar is read only after it.
        QCoreApplication::processEvents();
        QVERIFY2(bar->maximum() > 400,
                 qPrintable(QStringLiteral("lookup %1: scroll range %2")
                                .arg(QString::number(lookup), QString::number(bar->maximum()))));
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Scrolled back by the user, the box stays where it was for more rows.
    bar->setValue(10);
    box.Add("one more");
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), 10);
    // The 500 rows of the last lookup plus the one added.
    QCOMPARE(box.blockCount(), 501);
}

// The rows are the program's output: Ctrl+Z does not take them apart, but
// still takes back what a person typed into the box.
void TestMemo::undoLeavesTheRows()
{
    TMemo box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setPlainText("rows of an earlier lookup");
    box.Clear();
    for (const char *row : {"alpha", "beta", "gamma"})
        box.Add(row);
    QCoreApplication::processEvents();
    const auto undo = [&] { QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier); };
    // Three undos, one for each added row, must change nothing: neither the Adds nor the Clear
    // before them is taken back.
    for (int i = 0; i < 3; ++i)
        undo();
    QCOMPARE(box.toPlainText(), QString("alpha\nbeta\ngamma"));

    // The cursor goes to the end so the typed text joins the last row.
    box.moveCursor(QTextCursor::End);
    QTest::keyClicks(&box, " typed");
    QCOMPARE(box.toPlainText(), QString("alpha\nbeta\ngamma typed"));
    // One undo takes back the whole typed run; the next finds nothing more to take back.
    undo();
    QCOMPARE(box.toPlainText(), QString("alpha\nbeta\ngamma"));
    undo();
    QCOMPARE(box.toPlainText(), QString("alpha\nbeta\ngamma"));
}

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
