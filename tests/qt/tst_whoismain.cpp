/*
 * Drives the lookup window TfmMain through Qt Test as a person would, with key presses, clicks,
 * input-method commits and resizes, and checks its layout, icon pixels, focus order, field editing
 * and lookups. For a lookup, a test starts a WhoisTestServer and points the form's IdWhois
 * component at it with pointAt. It then types a domain with typeDomainAndPressEnter and compares
 * what the server received with the results box, read back line by line through rows(). Failures
 * are caught by a FailureRecorder created before the lookup, or by an expected critical log
 * message. init builds and shows a fresh window before every test and cleanup destroys it, so
 * settings a test changes on IdWhois never reach the next test.
 */
#include "failurerecorder.h"
#include "idwhois.h"
#include "privatenetwork.h"
#include "whoismain.h"
#include "whoistestserver.h"

#include <QInputMethodEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>

#include <memory>
#include <optional>
#include <string>
#include <utility>

// The window, driven through its controls as a user drives it.
class TestWhoisMain : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function. If its QVERIFY fails, that test function does
    // not run.
    void init();
    void cleanup();

    void stateAtStart();
    void layoutAsDesigned();
    void glyphHasTwoStates();
    void glyphSharpWhenScaled_data();
    void glyphSharpWhenScaled();
    void tabCycle();
    void fieldsKeepTheFirstLineInserted_data();
    void fieldsKeepTheFirstLineInserted();
    void enterInDomainLooksUp();
    void lookupButtonLooksUp();
    void enterElsewhereDoesNotLookUp();
    void hangulGoesOutAsUtf8();
    void hangulHostFoundByItsAsciiForm();
    void secondLookupReplacesRows();
    void crLfReplyShowsOneRowPerLine();
    void nulInAReplyShowsAndKeepsTheRest();
    void longTextKeptWhole();
    void failedLookupReportsAndRecovers();
    void failureWithNoReportIsLogged();
    void button1AppliesHostAsTyped();
    void scrollBarsWhenSmaller();
    void tabBringsFocusIntoView();
    void silentServerTimesOutAndRecovers();
    void replyPastABoundShowsNothing();
    void enterCallsBoundClickWithWindowAsSender();

private:
    QStringList rows() const;
    void pointAt(const WhoisTestServer &server);
    void typeDomainAndPressEnter(const QString &domain);

    // Owns the window under test. It is replaced in init and reset in cleanup.
    std::unique_ptr<TfmMain> m_form;
};

void TestWhoisMain::init()
{
    // A new window per test, so Host, Port, ReadTimeout, MaxReplyLines and field texts start from
    // their designed values each time.
    m_form = std::make_unique<TfmMain>();
    m_form->show();
    // The window must be active before tests check focusWidget or send keys, or those keys and the
    // focus checks would not reach it.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestWhoisMain::cleanup()
{
    // Destroying the window here also closes anything it holds open before the next test's window
    // is built.
    m_form.reset();
}

QStringList TestWhoisMain::rows() const
{
    QStringList result;
    const QTextDocument *document = m_form->meResults->document();
    // A QTextDocument always holds at least one block, so without this check an empty box would
    // read as one empty row rather than an empty list, and the rows().isEmpty() checks after
    // failures would break.
    if (document->isEmpty())
        return result;
    // Each block is one line of the plain text, so a reply of three lines gives three entries.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        result << block.text();
    return result;
}

void TestWhoisMain::pointAt(const WhoisTestServer &server)
{
    // The test servers listen on loopback, so only the port differs between them.
    m_form->IdWhois->Host = "127.0.0.1";
    m_form->IdWhois->Port = server.port();
}

void TestWhoisMain::typeDomainAndPressEnter(const QString &domain)
{
    // Focus goes to the field first so that focus checks made after a lookup start from the domain
    // field.
    m_form->edDomain->setFocus();
    // Clearing keeps an earlier test step's text from prefixing the new domain.
    m_form->edDomain->clear();
    QTest::keyClicks(m_form->edDomain, domain);
    // Return in the domain field starts the lookup, as enterInDomainLooksUp checks.
    QTest::keyClick(m_form->edDomain, Qt::Key_Return);
}

void TestWhoisMain::stateAtStart()
{
    QCOMPARE(m_form->windowTitle(), QString("WhoIs Lookup"));
    QVERIFY(m_form->edDomain->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), m_form->edDomain);
    QVERIFY(m_form->meResults->document()->isEmpty());
    // Edit1's caption text is shown but not applied as the host until Button1 is clicked.
    QCOMPARE(m_form->Edit1->text(), QString("Edit1"));
    QCOMPARE(m_form->Button1->text(), QString("Button1"));
    QCOMPARE(m_form->IdWhois->Host, std::string("whois.kr"));
    QCOMPARE(m_form->IdWhois->Port, std::uint16_t(43));
    QVERIFY(m_form->IdWhois->ASCIIFilter);
    QCOMPARE(m_form->Label1->text(), QString("Domain"));
    QCOMPARE(m_form->Label2->text(), QString("Results"));
}

void TestWhoisMain::layoutAsDesigned()
{
    // Captions keep their corner and grow to fit their text if need be.
    QCOMPARE(m_form->Label1->pos(), QPoint(8, 16));
    QCOMPARE(m_form->Label2->pos(), QPoint(8, 40));
    // A label may be wider than designed if its font needs more room. For example, Label1 must be
    // at least 36 wide, or its size hint's width if that is larger.
    for (auto [label, designedWidth] : {std::pair<QLabel *, int>{m_form->Label1, 36},
                                        std::pair<QLabel *, int>{m_form->Label2, 35}}) {
        QVERIFY(label->width() >= qMax(designedWidth, label->sizeHint().width()));
        QVERIFY(label->height() >= 13);
    }
    QCOMPARE(m_form->btLookup->geometry(), QRect(544, 11, 23, 22));
    QCOMPARE(m_form->edDomain->geometry(), QRect(56, 12, 481, 21));
    QCOMPARE(m_form->meResults->geometry(), QRect(6, 56, 641, 257));
    QCOMPARE(m_form->Button1->geometry(), QRect(296, 352, 75, 25));
    QCOMPARE(m_form->Edit1->geometry(), QRect(128, 352, 145, 21));
    QCOMPARE(m_form->size(), QSize(647, 413));
    QCOMPARE(m_form->font().family(), QString("MS Sans Serif"));
    QCOMPARE(m_form->font().pointSize(), 8);

    // The lookup button never takes focus, which is why tabCycle passes from the domain field
    // straight to the results box.
    QCOMPARE(m_form->btLookup->focusPolicy(), Qt::NoFocus);
    // With both scroll bars off, long rows wrap at the box's width instead of scrolling sideways.
    QCOMPARE(m_form->meResults->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(m_form->meResults->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(m_form->meResults->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!m_form->meResults->isReadOnly());
    for (QWidget *edit :
         {static_cast<QWidget *>(m_form->edDomain), static_cast<QWidget *>(m_form->meResults),
          static_cast<QWidget *>(m_form->Edit1)})
        QCOMPARE(edit->property("imeName").toString(), QString("Microsoft Korean IME 2002"));

    // Controls stay put when the window grows.
    m_form->resize(900, 700);
    // The short wait lets the resize and layout events be processed before positions are read.
    QTest::qWait(20);
    // The position is mapped to the form, not to the parent, because the controls sit inside a
    // scroll area's inner widget.
    QCOMPARE(m_form->Button1->mapTo(m_form.get(), QPoint()), QPoint(296, 352));
    QCOMPARE(m_form->meResults->size(), QSize(641, 257));
}

// What a person sees on the lookup button: the red question mark on the
// yellow and white chequer, the left image of the bitmap, pixel for pixel;
// disabled, the grey outline of the right one. Olive, the bottom-left
// pixel's colour, is transparent in both.
void TestWhoisMain::glyphHasTwoStates()
{
    const QIcon icon = m_form->btLookup->icon();
    QCOMPARE(m_form->btLookup->iconSize(), QSize(16, 16));
    const QImage bitmap = QImage(":/whoismain/lookup.bmp").convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(bitmap.size(), QSize(32, 16));
    // The bottom-left pixel of the bitmap decides which colour counts as transparent.
    const QRgb olive = bitmap.pixel(0, 15);
    const QRgb red = qRgb(255, 0, 0);
    const QRgb yellow = qRgb(255, 255, 0);
    const QRgb white = qRgb(255, 255, 255);
    // Each pair names the icon mode and the x offset of its 16-pixel half in the 32-pixel-wide
    // bitmap.
    for (const auto &[mode, left] : {std::pair{QIcon::Normal, 0}, std::pair{QIcon::Disabled, 16}}) {
        const QImage shown =
            icon.pixmap(16, 16, mode).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown.size(), QSize(16, 16));
        QSet<QRgb> colours;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb designed = bitmap.pixel(left + x, y);
                // An olive pixel must come out fully transparent, with all four channels zero.
                const QRgb expected = designed == olive ? qRgba(0, 0, 0, 0) : designed;
                // On a mismatch, the message gives the mode, the position and both ARGB values as
                // eight hex digits.
                if (shown.pixel(x, y) != expected)
                    QFAIL(qPrintable(QString("image %1 at %2,%3: %4, expected %5")
                                         .arg(mode == QIcon::Normal ? "normal" : "disabled")
                                         .arg(x)
                                         .arg(y)
                                         .arg(shown.pixel(x, y), 8, 16)
                                         .arg(expected, 8, 16)));
                colours.insert(shown.pixel(x, y));
            }
        }
        // The normal image must use all three chequer and mark colours. The disabled image may use
        // none of red or yellow.
        if (mode == QIcon::Normal)
            QVERIFY(colours.contains(red) && colours.contains(yellow) && colours.contains(white));
        else
            QVERIFY(!colours.contains(red) && !colours.contains(yellow));
    }
}

void TestWhoisMain::glyphSharpWhenScaled_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("factor"); // the whole-pixel enlargement that fits
    // The factor is the scale rounded down. At 1.25 the pixmap is 20 by 20 and the 16-pixel glyph
    // is not enlarged, leaving a 2-pixel margin on each side.
    QTest::newRow("125 % normal") << 1.25 << int(QIcon::Normal) << 1;
    QTest::newRow("150 % normal") << 1.5 << int(QIcon::Normal) << 1;
    QTest::newRow("150 % disabled") << 1.5 << int(QIcon::Disabled) << 1;
    QTest::newRow("2x normal") << 2.0 << int(QIcon::Normal) << 2;
    QTest::newRow("2x disabled") << 2.0 << int(QIcon::Disabled) << 2;
    // At 2.5 the pixmap is 40 by 40 and the glyph doubles to 32 by 32.
    QTest::newRow("250 % normal") << 2.5 << int(QIcon::Normal) << 2;
    QTest::newRow("3x normal") << 3.0 << int(QIcon::Normal) << 3;
}

void TestWhoisMain::glyphSharpWhenScaled()
{
    QFETCH(qreal, scale);
    QFETCH(int, mode);
    QFETCH(int, factor);
    const QIcon icon = m_form->btLookup->icon();
    const QImage plain = icon.pixmap(QSize(16, 16), 1.0, QIcon::Mode(mode))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    const QImage large = icon.pixmap(QSize(16, 16), scale, QIcon::Mode(mode))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    // Multiplying a QSize by a real rounds each side, so 16 × 1.25 gives 20.
    QCOMPARE(large.size(), QSize(16, 16) * scale);
    QCOMPARE(large.devicePixelRatio(), scale);
    // Every pixel of the glyph becomes a solid block, centred, the rest
    // transparent: no smoothed edges.
    QImage blocks(large.size(), QImage::Format_ARGB32);
    blocks.fill(Qt::transparent);
    const QImage enlarged =
        plain.scaled(plain.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Centring offset: at 2.5 it is (40 − 32) / 2 = 4 pixels on each axis. At 2.0 it is 0.
    const QPoint corner((blocks.width() - enlarged.width()) / 2,
                        (blocks.height() - enlarged.height()) / 2);
    for (int y = 0; y < enlarged.height(); ++y) {
        for (int x = 0; x < enlarged.width(); ++x)
            blocks.setPixel(corner + QPoint(x, y), enlarged.pixel(x, y));
    }
    // The reference image is given the same device pixel ratio that the large image was checked to
    // have.
    blocks.setDevicePixelRatio(scale);
    QCOMPARE(large, blocks);
}

// What a one-line field keeps of text inserted into it (as a paste or a
// drop inserts it) at its cursor: up to the first line break, whichever
// character ends the line, and the field's own text after the cursor.
void TestWhoisMain::fieldsKeepTheFirstLineInserted_data()
{
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("kept");

    // The cursor is at 0, so the inserted text goes before "example.kr", which stays after it.
    QTest::newRow("no break") << "sub."
                              << "sub.example.kr";
    QTest::newRow("LF") << "sub.\nrest"
                        << "sub.example.kr";
    QTest::newRow("CR LF") << "sub.\r\nrest\r\n"
                           << "sub.example.kr";
    QTest::newRow("CR") << "sub.\rrest"
                        << "sub.example.kr";
    QTest::newRow("vertical tab") << "sub.\vrest"
                                  << "sub.example.kr";
    QTest::newRow("form feed") << "sub.\frest"
                               << "sub.example.kr";
    // U+0085 is the Unicode next-line character, and it also ends the kept part.
    QTest::newRow("next line") << QString("sub.") + QChar(0x85) + "rest"
                               << "sub.example.kr";
    QTest::newRow("line separator") << QString("sub.") + QChar(0x2028) + "rest"
                                    << "sub.example.kr";
    QTest::newRow("paragraph separator") << QString("sub.") + QChar(0x2029) + "rest"
                                         << "sub.example.kr";
    // A break at the very start keeps nothing of the inserted text.
    QTest::newRow("break first") << "\nrest"
                                 << "example.kr";
    // A tab is not a line break, so the whole insertion is kept with the tab in it.
    QTest::newRow("tab is no break") << "sub.\trest"
                                     << "sub.\trestexample.kr";
}

void TestWhoisMain::fieldsKeepTheFirstLineInserted()
{
    QFETCH(QString, inserted);
    QFETCH(QString, kept);
    for (QLineEdit *field :
         {static_cast<QLineEdit *>(m_form->edDomain), static_cast<QLineEdit *>(m_form->Edit1)}) {
        field->setText("example.kr");
        field->setCursorPosition(0);
        field->insert(inserted);
        QCOMPARE(field->text(), kept);
        // The cursor ends just after the kept part. For "sub." that is 14 − 10 = 4.
        QCOMPARE(field->cursorPosition(), kept.size() - QString("example.kr").size());
    }
}

void TestWhoisMain::tabCycle()
{
    // The list starts and ends at the domain field, so the final Tab checks that focus wraps
    // round. The lookup button is absent because it takes no focus.
    const QList<QWidget *> cycle{m_form->edDomain, m_form->meResults, m_form->Button1,
                                 m_form->Edit1, m_form->edDomain};
    QCOMPARE(QApplication::focusWidget(), cycle.first());
    for (qsizetype i = 1; i < cycle.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), cycle[i]);
    }
    // Tab in the results box moves focus instead of inserting a tab character.
    QVERIFY(!m_form->meResults->toPlainText().contains('\t'));
}

void TestWhoisMain::enterInDomainLooksUp()
{
    WhoisTestServer server("domain: example.kr\n");
    pointAt(server);
    typeDomainAndPressEnter(" Example.KR ");
    // The domain goes out exactly as typed, with its spaces and case kept, followed by CR LF.
    QCOMPARE(server.received(), std::string(" Example.KR \r\n"));
    QCOMPARE(rows(), QStringList{"domain: example.kr"});
    // After the lookup, focus stays in the domain field.
    QCOMPARE(QApplication::focusWidget(), m_form->edDomain);
}

void TestWhoisMain::lookupButtonLooksUp()
{
    WhoisTestServer server("a\n\nb\n");
    pointAt(server);
    QTest::keyClicks(m_form->edDomain, "example.kr");
    QTest::mouseClick(m_form->btLookup, Qt::LeftButton);
    QCOMPARE(server.received(), std::string("example.kr\r\n"));
    // The server's reply holds a blank line between a and b, but the expected rows are only a and
    // b.
    QCOMPARE(rows(), (QStringList{"a", "b"}));
    QCOMPARE(QApplication::focusWidget(), m_form->edDomain);
}

void TestWhoisMain::enterElsewhereDoesNotLookUp()
{
    WhoisTestServer server("x\n");
    pointAt(server);
    m_form->edDomain->setText("example.kr");
    // Return is sent both in Edit1 and in the results box. Neither may start a lookup.
    QTest::keyClick(m_form->Edit1, Qt::Key_Return);
    m_form->meResults->setFocus();
    QTest::keyClick(m_form->meResults, Qt::Key_Return);
    // The wait gives any accidental connection time to reach the server before the count is
    // checked.
    QTest::qWait(50);
    QCOMPARE(server.connectionCount(), 0);
    // Host still holds the pointAt value, so Return in Edit1 did not apply Edit1's text as the
    // host.
    QCOMPARE(m_form->IdWhois->Host, std::string("127.0.0.1"));
}

void TestWhoisMain::hangulGoesOutAsUtf8()
{
    // The default server is the Korean registry's: a domain typed in Hangul
    // must reach it as the UTF-8 bytes of what was typed.
    WhoisTestServer server("ok\n");
    pointAt(server);
    m_form->edDomain->setFocus();
    m_form->edDomain->clear();
    // An input-method commit inserts the composed text at once, which plain key clicks cannot
    // produce.
    QInputMethodEvent typed; // as a Hangul input method commits it
    typed.setCommitString(QString::fromUtf8("\xed\x95\x9c\xea\xb8\x80.kr")); // 한글.kr
    QApplication::sendEvent(m_form->edDomain, &typed);
    QTest::keyClick(m_form->edDomain, Qt::Key_Return);
    // The request's bytes are the same UTF-8 bytes that were committed, plus CR LF.
    QCOMPARE(server.received(), std::string("\xed\x95\x9c\xea\xb8\x80.kr\r\n"));
    QCOMPARE(rows(), QStringList{"ok"});

    // A host typed in Hangul is applied, and named in a failure, the same way.
    const std::string host = "\xed\x9b\x84\xec\x9d\xb4\xec\xa6\x88.invalid"; // 후이즈.invalid
    m_form->Edit1->setText(QString::fromStdString(host));
    // Button1 copies Edit1's text into IdWhois->Host.
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    QCOMPARE(m_form->IdWhois->Host, host);
    // The recorder is created before the lookup so it captures that lookup's single failure.
    FailureRecorder watcher;
    typeDomainAndPressEnter("example.kr");
    QCOMPARE(watcher.texts.size(), 1);
    // The failure report quotes the host in its UTF-8 form. A name under .invalid cannot resolve,
    // so the lookup always fails.
    QVERIFY2(watcher.texts.first().startsWith(
                 QString::fromStdString("WHOIS query to \"" + host + "\" port")),
             qPrintable(watcher.texts.first()));
}

// A host typed in Hangul is looked up by its ASCII form, the only one a
// hosts file or DNS knows. In a network of the test's own only that form is
// mapped, to 127.0.0.1, where the test's server takes port 43.
void TestWhoisMain::hangulHostFoundByItsAsciiForm()
{
    // PrivateNetwork::run executes the lambda in a network where only the listed name resolves
    // through the system resolver. It returns no value when that network cannot be set up, and the
    // test then skips.
    const std::optional<std::string> result = PrivateNetwork::run(
        [this] {
            WhoisTestServer server("found\n", WhoisTestServer::Mode::Reply, "127.0.0.1", 43);
            // When port 43 is already in use, the returned text makes the comparison below fail
            // with that reason.
            if (!server.isListening())
                return std::string("(port 43 is taken)");
            m_form->Edit1->setText(QString::fromUtf8(
                "\xed\x9b\x84\xec\x9d\xb4\xec\xa6\x88.example")); // 후이즈.example
            QTest::mouseClick(m_form->Button1, Qt::LeftButton);
            FailureRecorder watcher;
            typeDomainAndPressEnter("example.kr");
            // Rows and failure texts are joined with "|", then what the server received is
            // appended. The expected "found|example.kr\r\n" means one row, no failure and the
            // plain request.
            return (rows() + watcher.texts).join('|').toStdString() + "|" + server.received();
        },
        PrivateNetwork::SystemResolver, {"xn--hu5b21bm4u.example"});
    if (!result)
        QSKIP(PrivateNetwork::lastSkipReason().c_str());
    QCOMPARE(QString::fromStdString(*result), QString("found|example.kr\r\n"));
}

void TestWhoisMain::secondLookupReplacesRows()
{
    WhoisTestServer first("one\ntwo\n");
    pointAt(first);
    typeDomainAndPressEnter("a.kr");
    QCOMPARE(rows(), (QStringList{"one", "two"}));

    WhoisTestServer second("three\n");
    pointAt(second);
    typeDomainAndPressEnter("b.kr");
    // A second lookup replaces the earlier rows rather than appending to them.
    QCOMPARE(rows(), QStringList{"three"});
}

void TestWhoisMain::crLfReplyShowsOneRowPerLine()
{
    WhoisTestServer server("Domain Name: example.kr\r\n\r\nRegistrant: X\r\n");
    pointAt(server);
    typeDomainAndPressEnter("example.kr");
    QCOMPARE(rows(), (QStringList{"Domain Name: example.kr", "", "Registrant: X"}));
    // Three blocks confirm that the final CR LF adds no trailing empty row, while the blank line
    // in the middle stays.
    QCOMPARE(m_form->meResults->blockCount(), 3);
}

// A NUL shows by its name, and nothing after it is lost.
void TestWhoisMain::nulInAReplyShowsAndKeepsTheRest()
{
    // The expected marker is the name NUL between the characters U+00AB and U+00BB.
    const QString nul = QString("%1NUL%2").arg(QChar(0xAB), QChar(0xBB));
    // The explicit length of 41 keeps the embedded NULs. It counts 8 + 21 + 7 + 5 bytes for the
    // four lines, whereas building from the bare literal would stop at the first NUL.
    WhoisTestServer server(std::string("\0first\r\nRegistrant: A\0B Co.\r\nlast\0\r\nend\r\n", 41));
    pointAt(server);
    typeDomainAndPressEnter("example.kr");
    QCOMPARE(rows(),
             (QStringList{nul + "first", "Registrant: A" + nul + "B Co.", "last" + nul, "end"}));
}

// No field or box cuts a long text: a one-line field takes 32,767
// characters unless told otherwise, a Windows edit box 30,000.
void TestWhoisMain::longTextKeptWhole()
{
    // 40,000 letters plus ".kr" is 40,003 characters, beyond both limits named above.
    const QString domain = QString(40000, 'a') + ".kr";
    for (QLineEdit *field :
         {static_cast<QLineEdit *>(m_form->edDomain), static_cast<QLineEdit *>(m_form->Edit1)}) {
        field->clear();
        field->insert(domain); // as a paste inserts it
        QCOMPARE(field->text().size(), domain.size());
    }
    const std::string row(39000, 'r');
    WhoisTestServer server(row + "\r\n");
    pointAt(server);
    // The domain field still holds the long domain from the loop's first pass, so Return sends it.
    QTest::keyClick(m_form->edDomain, Qt::Key_Return);
    QCOMPARE(server.received(), domain.toStdString() + "\r\n");
    QCOMPARE(rows(), QStringList{QString::fromStdString(row)});
}

void TestWhoisMain::failedLookupReportsAndRecovers()
{
    WhoisTestServer good("old row\n");
    pointAt(good);
    typeDomainAndPressEnter("example.kr");
    QCOMPARE(rows(), QStringList{"old row"});

    FailureRecorder watcher;
    // Only the port changes, so the host stays on loopback and the connection is refused.
    WhoisTestServer refusing({}, WhoisTestServer::Mode::Refuse);
    m_form->IdWhois->Port = refusing.port();
    typeDomainAndPressEnter("example.kr");
    QCOMPARE(watcher.texts.size(), 1);
    QVERIFY2(watcher.texts.first().contains("connection was refused"),
             qPrintable(watcher.texts.first()));
    // After a failure, the results box is emptied, not left showing the old row.
    QVERIFY(rows().isEmpty());
    QVERIFY(m_form->isVisible());

    // The next lookup succeeds normally after the failure.
    WhoisTestServer again("fresh row\n");
    pointAt(again);
    typeDomainAndPressEnter("example.kr");
    QCOMPARE(rows(), QStringList{"fresh row"});
}

// With no report installed (no application object of ours), a failure is
// written to the log rather than lost, and the window goes on.
void TestWhoisMain::failureWithNoReportIsLogged()
{
    WhoisTestServer refusing({}, WhoisTestServer::Mode::Refuse);
    pointAt(refusing);
    // ignoreMessage both hides the message and requires it: the test fails if no matching critical
    // message is logged. The pattern accepts any port number.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral(R"(^WHOIS query to "127\.0\.0\.1" )"
                                                           "port [0-9]+ failed: .*refused")));
    typeDomainAndPressEnter("example.kr");
    QVERIFY(m_form->isVisible());
}

void TestWhoisMain::button1AppliesHostAsTyped()
{
    QCOMPARE(m_form->IdWhois->Host, std::string("whois.kr")); // "Edit1" is not applied at start

    m_form->Edit1->setFocus();
    // Selecting all first makes the typed text replace the initial "Edit1".
    m_form->Edit1->selectAll();
    QTest::keyClicks(m_form->Edit1, "  whois.example.invalid ");
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    // The host is applied exactly as typed, with its leading and trailing spaces kept.
    QCOMPARE(m_form->IdWhois->Host, std::string("  whois.example.invalid "));
    QCOMPARE(m_form->Edit1->text(), QString("  whois.example.invalid "));

    FailureRecorder watcher;
    typeDomainAndPressEnter("example.kr");
    QCOMPARE(watcher.texts.size(), 1);
    // The port is still the default 43 because pointAt was not called in this test.
    QVERIFY2(watcher.texts.first().contains("\"  whois.example.invalid \" port 43"),
             qPrintable(watcher.texts.first()));
    QVERIFY(rows().isEmpty());
}

void TestWhoisMain::scrollBarsWhenSmaller()
{
    // The form places its controls in a scroll area, found here as a child widget.
    auto *scroller = m_form->findChild<QScrollArea *>();
    QVERIFY(scroller);
    QVERIFY(!scroller->horizontalScrollBar()->isVisible());
    QVERIFY(!scroller->verticalScrollBar()->isVisible());

    m_form->resize(300, 200);
    QTest::qWait(20);
    QVERIFY(scroller->horizontalScrollBar()->isVisible());
    QVERIFY(scroller->verticalScrollBar()->isVisible());
    scroller->horizontalScrollBar()->setValue(scroller->horizontalScrollBar()->maximum());
    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
    // Scrolled to the end, the far corner of the controls' extent shows.
    const QRect visible(QPoint(), scroller->viewport()->size());
    // (646, 376) is the controls' far corner: the results box's right edge is 6 + 641 − 1 = 646,
    // and Button1's bottom edge is 352 + 25 − 1 = 376.
    const QPoint farCorner = scroller->widget()->mapTo(scroller->viewport(), QPoint(646, 376));
    QVERIFY(visible.contains(farCorner));
}

// In a window made small, the control Tab moves the focus to is scrolled
// into view, so Space or typing never acts on a control out of sight.
void TestWhoisMain::tabBringsFocusIntoView()
{
    auto *scroller = m_form->findChild<QScrollArea *>();
    QVERIFY(scroller);
    m_form->resize(400, 300);
    QTest::qWait(20);
    QVERIFY(scroller->verticalScrollBar()->isVisible());
    const QRect visible(QPoint(), scroller->viewport()->size());
    // A control counts as in view only when its whole rectangle lies inside the viewport.
    const auto inView = [&](QWidget *control) {
        return visible.contains(
            QRect(control->mapTo(scroller->viewport(), QPoint()), control->size()));
    };
    // At 400 by 300, Button1, at y 352, starts out of sight.
    QVERIFY(!inView(m_form->Button1));
    for (QWidget *control :
         {static_cast<QWidget *>(m_form->meResults), static_cast<QWidget *>(m_form->Button1)}) {
        // Two Tabs from the domain field reach the results box and then Button1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control);
    }
    QVERIFY(inView(m_form->Button1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_form->Edit1);
    QVERIFY(inView(m_form->Edit1));
}

void TestWhoisMain::silentServerTimesOutAndRecovers()
{
    WhoisTestServer silent({}, WhoisTestServer::Mode::Silent);
    pointAt(silent);
    // A 300 ms read timeout makes the silent server's failure arrive quickly.
    m_form->IdWhois->ReadTimeout = std::chrono::milliseconds(300);

    FailureRecorder watcher;
    typeDomainAndPressEnter("example.kr");
    QCOMPARE(watcher.texts.size(), 1);
    QVERIFY2(watcher.texts.first().contains("timed out waiting for the reply"),
             qPrintable(watcher.texts.first()));
    QVERIFY(rows().isEmpty());

    // A lookup after the timeout works as before.
    WhoisTestServer good("back\r\n");
    pointAt(good);
    typeDomainAndPressEnter("example.kr");
    QCOMPARE(rows(), QStringList{"back"});
}

void TestWhoisMain::replyPastABoundShowsNothing()
{
    WhoisTestServer good("\r\nearlier\r\n");
    pointAt(good);
    typeDomainAndPressEnter("example.kr");
    // The first lookup fills the box, so the later check proves that the failure clears it.
    QCOMPARE(rows(), (QStringList{"", "earlier"}));

    // The reply is two lines: 50 x's, CR LF, then 30 y's with no ending.
    WhoisTestServer tooMany(std::string(50, 'x').append("\r\n").append(std::string(30, 'y')));
    pointAt(tooMany);
    // With a bound of one line, the two-line reply exceeds it and is reported instead of shown.
    m_form->IdWhois->MaxReplyLines = 1;
    FailureRecorder watcher;
    typeDomainAndPressEnter("example.kr");
    QCOMPARE(watcher.texts,
             QStringList{QString(R"(WHOIS query to "127.0.0.1" port %1 failed: the reply has too )"
                                 "many lines to show (more than 1).")
                             .arg(tooMany.port())});
    QVERIFY(rows().isEmpty());
}

void TestWhoisMain::enterCallsBoundClickWithWindowAsSender()
{
    QList<QObject *> senders;
    // Replacing OnClick means no lookup is made. Only the sender of each call is recorded.
    m_form->btLookup->OnClick = [&](QObject *sender) { senders << sender; };
    typeDomainAndPressEnter("example.kr");
    // Both the main Return key and the keypad Enter key must trigger the bound click.
    QTest::keyClick(m_form->edDomain, Qt::Key_Enter); // the keypad's Enter
    // The sender is the window itself, not the lookup button, once for each key.
    QCOMPARE(senders, (QList<QObject *>{m_form.get(), m_form.get()}));
    // The key goes on to the field unchanged: its text is intact.
    QCOMPARE(m_form->edDomain->text(), QString("example.kr"));
}

// QTEST_MAIN creates the application object and runs every private slot as a test.
QTEST_MAIN(TestWhoisMain)

#include "tst_whoismain.moc"
