#include "idwhois.h"
#include "messageboxwatcher.h"
#include "whoisapplication.h"
#include "whoismain.h"

#include <QAccessibleActionInterface>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QTest>
#include <QTextLayout>
#include <qpa/qwindowsysteminterface.h>

#include <memory>
#include <utility>

// The application object's report of a failure raised in the window: a
// message box with the failure's message, after which the window goes on.
class TestWhoisApplication : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failureShownInABox();
    void failureMessageShownAsTyped_data();
    void failureMessageShownAsTyped();
    void controlSymbolsDrawn_data();
    void controlSymbolsDrawn();
    void noPressUnderFailureBox_data();
    void noPressUnderFailureBox();
    // Last: it closes the application's main window.
    void closeDuringFailingLookupKeptAndInputDropped();

private:
    void lookUpAt(const QString &host);
    TfmMain *mainForm();

    std::unique_ptr<TfmMain> m_form;
    TfmMain *m_mainForm = nullptr;
};

void TestWhoisApplication::init()
{
    m_form = std::make_unique<TfmMain>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestWhoisApplication::cleanup()
{
    m_form.reset();
}

// The application's main window, made once, shown and active: only there
// is a close that waits when a lookup fails looked for.
TfmMain *TestWhoisApplication::mainForm()
{
    if (!m_mainForm)
        Application->CreateForm(m_mainForm);
    m_mainForm->show();
    m_mainForm->activateWindow();
    return m_mainForm;
}

void TestWhoisApplication::lookUpAt(const QString &host)
{
    m_form->Edit1->setText(host);
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    m_form->edDomain->setFocus();
    QTest::keyClicks(m_form->edDomain, "example.kr");
    QTest::keyClick(m_form->edDomain, Qt::Key_Return);
}

void TestWhoisApplication::failureShownInABox()
{
    MessageBoxWatcher watcher;
    lookUpAt("whois.example.invalid");
    QCOMPARE(watcher.texts,
             QStringList{R"(WHOIS query to "whois.example.invalid" port 43 failed: the host )"
                         "name does not exist."});
    QCOMPARE(watcher.captions, QStringList{QCoreApplication::applicationName()});
    QVERIFY(m_form->isVisible());

    // The window goes on: the next failure is reported the same way.
    lookUpAt("other.example.invalid");
    QCOMPARE(watcher.texts.size(), 2);
}

void TestWhoisApplication::failureMessageShownAsTyped_data()
{
    // Each host holds a blank, so it is refused without asking a resolver.
    QTest::addColumn<QString>("host");
    QTest::newRow("tags") << "<b>x</b> y.invalid";
    QTest::newRow("entity") << "a &amp; b.invalid";
    QTest::newRow("line break") << "a<br>b .invalid";
}

void TestWhoisApplication::failureMessageShownAsTyped()
{
    QFETCH(QString, host);
    MessageBoxWatcher watcher;
    lookUpAt(host);
    QCOMPARE(watcher.shown.size(), 1);
    QVERIFY2(watcher.shown.first().startsWith("WHOIS query to \"" + host + "\" port 43 failed:"),
             qPrintable(watcher.shown.first()));
}

namespace {

// Whether text is drawn with a glyph of some font, the font's own or one Qt
// falls back to, rather than the missing-glyph box (glyph 0).
bool drawnWithGlyphs(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    int glyphs = 0;
    for (const QGlyphRun &run : runs) {
        for (const quint32 index : run.glyphIndexes()) {
            if (index == 0)
                return false;
            ++glyphs;
        }
    }
    return glyphs == text.size();
}

} // namespace

// The symbols that stand for the control characters of a host named in a
// failure's message. No font of a plain Debian desktop has them.
void TestWhoisApplication::controlSymbolsDrawn_data()
{
    QTest::addColumn<QChar>("symbol");
    QTest::newRow("CR") << QChar(0x240D);
    QTest::newRow("NUL") << QChar(0x2400);
    QTest::newRow("tab") << QChar(0x2409);
    QTest::newRow("DEL") << QChar(0x2421);
}

void TestWhoisApplication::controlSymbolsDrawn()
{
    QFETCH(QChar, symbol);
    // A character no font has shows the box: the check can tell.
    QVERIFY(!drawnWithGlyphs(QString(QChar(0x0378)), m_form->meResults->font()));
    for (const QFont &font : {m_form->meResults->font(), QApplication::font("QMessageBox")})
        QVERIFY2(drawnWithGlyphs(QString(symbol), font), qPrintable(QFontInfo(font).family()));
}

namespace {

// A press by a screen reader, through the button's action as the
// accessibility bridge calls it.
void pressByAction(QWidget *button)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    QAccessibleActionInterface *action = accessible ? accessible->actionInterface() : nullptr;
    QVERIFY(action);
    QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
    action->doAction(QAccessibleActionInterface::pressAction());
}

// Each way a press reaches the window: a screen reader's action; a click
// and a key sent straight to the control, as Qt's own blocking of a modal
// box's window does not stop them; a click from a timer, as Qt's stock
// press action gives. Enter in the domain field presses the lookup button;
// posted, it is not input the window system gave, which the report drops.
const QStringList pressWays = {
    "lookup button, screen reader",
    "lookup button, mouse",
    "lookup button, timer",
    "Button1, screen reader",
    "Button1, mouse",
    "Button1, Space",
    "Button1, Enter",
    "Button1, timer",
    "Enter in Domain",
    "Enter posted to Domain",
};

void pressBy(TfmMain *form, const QString &way)
{
    QAbstractButton *button =
        way.startsWith("Button1") ? static_cast<QAbstractButton *>(form->Button1) : form->btLookup;
    if (way.endsWith("screen reader"))
        pressByAction(button);
    else if (way.endsWith("mouse"))
        QTest::mouseClick(button, Qt::LeftButton);
    else if (way.endsWith("timer"))
        button->animateClick();
    else if (way.endsWith("Space"))
        QTest::keyClick(button, Qt::Key_Space);
    else if (way.endsWith("Enter"))
        QTest::keyClick(button, Qt::Key_Return);
    else if (way.startsWith("Enter posted"))
        QCoreApplication::postEvent(
            form->edDomain, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
    else
        QTest::keyClick(form->edDomain, Qt::Key_Return);
}

} // namespace

void TestWhoisApplication::noPressUnderFailureBox_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("waiting");
    for (const QString &way : pressWays) {
        QTest::addRow("%s, under the box", qPrintable(way)) << way << false;
        QTest::addRow("%s, waiting when a lookup fails", qPrintable(way)) << way << true;
    }
}

// No press acts under the failure's box, nor one waiting when a lookup
// fails (the report runs the event loop before its box is up): one box for
// the one lookup, and the server Button1 would apply is not applied. Once
// the box is dismissed, the same press acts.
void TestWhoisApplication::noPressUnderFailureBox()
{
    QFETCH(QString, way);
    QFETCH(bool, waiting);
    TfmMain *form = mainForm();
    QVERIFY(QTest::qWaitForWindowActive(form));
    // A blank in the host: not found at once, without a resolver.
    form->Edit1->setText("pressed under.invalid");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->Edit1->setText("applied.invalid");
    form->edDomain->clear();
    form->edDomain->setFocus();
    QTest::keyClicks(form->edDomain, "example.kr");
    const bool looksUp = !way.startsWith("Button1");

    QStringList boxes;
    QElapsedTimer shownFor;
    QTimer dismisser;
    connect(&dismisser, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!box->property("seen").toBool()) {
            box->setProperty("seen", true);
            boxes << box->text();
            shownFor.start();
            if (!waiting && boxes.size() == 1)
                pressBy(form, way);
            return;
        }
        // Once a timer's click (100 ms) has had its time in the box's loop.
        if (shownFor.hasExpired(300))
            box->accept();
    });
    dismisser.start(10);
    if (waiting)
        QMetaObject::invokeMethod(
            form, [form, way] { pressBy(form, way); }, Qt::QueuedConnection);
    QTest::keyClick(form->edDomain, Qt::Key_Return);
    QTest::qWait(300);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(QString::fromStdString(form->IdWhois->Host), QString("pressed under.invalid"));

    pressBy(form, way);
    if (looksUp)
        QTRY_COMPARE(boxes.size(), 2);
    else
        QTRY_COMPARE(QString::fromStdString(form->IdWhois->Host), QString("applied.invalid"));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(form->isVisible());
    form->edDomain->clear();
}

// Alt+F4 and a key, given while a lookup held the window and still in the
// window system's queue when the lookup fails: the close is kept and done
// once the box is dismissed; the key is dropped, as the box would drop it.
void TestWhoisApplication::closeDuringFailingLookupKeptAndInputDropped()
{
    TfmMain *form = mainForm();
    QVERIFY(QTest::qWaitForWindowActive(form));
    // A blank in the host: not found at once, without a resolver.
    form->Edit1->setText("queued events.invalid");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->edDomain->clear();
    form->edDomain->setFocus();
    QTest::keyClicks(form->edDomain, "example.kr");

    MessageBoxWatcher watcher;
    QWindow *window = form->windowHandle();
    using Queued = QWindowSystemInterface::AsynchronousDelivery;
    QWindowSystemInterface::handleCloseEvent<Queued>(window);
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyPress, Qt::Key_X,
                                                   Qt::NoModifier, "x");
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyRelease, Qt::Key_X,
                                                   Qt::NoModifier, "x");
    QTest::keyClick(form->edDomain, Qt::Key_Return);

    QCOMPARE(watcher.texts.size(), 1);
    QVERIFY2(watcher.texts.first().startsWith(R"(WHOIS query to "queued events.invalid")"),
             qPrintable(watcher.texts.first()));
    // The box belongs to the window, over which it is centred, not to the
    // screen.
    QCOMPARE(watcher.parents, QList<QWidget *>{form});
    QVERIFY(!form->isVisible());
    QCOMPARE(form->edDomain->text(), QString("example.kr"));
    // Nothing of the queue is left to come in later.
    QCoreApplication::processEvents();
    QCOMPARE(form->edDomain->text(), QString("example.kr"));
}

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    application.Initialize();
    TestWhoisApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_whoisapplication.moc"
