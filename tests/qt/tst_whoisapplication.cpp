#include "button.h"
#include "edit.h"
#include "failurebox.h"
#include "idwhois.h"
#include "label.h"
#include "memo.h"
#include "messageboxwatcher.h"
#include "whoisapplication.h"
#include "whoismain.h"

#include <QAccessibleActionInterface>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QHash>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTextLayout>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <cmath>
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
    void noPressUnderModalBox_data();
    void noPressUnderModalBox();
    void coloursFromThePalette_data();
    void coloursFromThePalette();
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
    if (!action)
        QFAIL("the button has no actions");
    QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
    action->doAction(QAccessibleActionInterface::pressAction());
}

// Each way a press reaches the window: a screen reader's action; a click
// and a key sent straight to the control, as Qt's own blocking of a modal
// box's window does not stop them; a click from a timer, as Qt's stock
// press action gives. Enter in the domain field presses the lookup button;
// posted, it is not input the window system gave, which the report drops.
// click() is what each of them ends in, there and then.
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
    "lookup button, click()",
    "Button1, click()",
};

// Lookups go to a host with a blank in it, not found at once without a
// resolver; a press of Button1 that acts would apply another; a domain is
// typed, ready for a lookup.
void readyToPress(TfmMain *form)
{
    form->Edit1->setText("pressed under.invalid");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->Edit1->setText("applied.invalid");
    form->edDomain->clear();
    form->edDomain->setFocus();
    QTest::keyClicks(form->edDomain, "example.kr");
}

void pressBy(TfmMain *form, const QString &way)
{
    QAbstractButton *button =
        way.startsWith("Button1") ? static_cast<QAbstractButton *>(form->Button1) : form->btLookup;
    if (way.endsWith("click()"))
        button->click();
    else if (way.endsWith("screen reader"))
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

void TestWhoisApplication::noPressUnderModalBox_data()
{
    QTest::addColumn<QString>("way");
    for (const QString &way : pressWays)
        QTest::addRow("%s", qPrintable(way)) << way;
}

// Nor under a modal box that no handler shows: the rule is of any modal
// box, not only of the failure's, which a handler's report shows.
void TestWhoisApplication::noPressUnderModalBox()
{
    QFETCH(QString, way);
    TfmMain *form = mainForm();
    QVERIFY(QTest::qWaitForWindowActive(form));
    readyToPress(form);

    QMessageBox modal(QMessageBox::Information, "modal", "a modal box", QMessageBox::Ok, form);
    // A failure's box, should a press act: noted and dismissed.
    QStringList failures;
    QTimer dismisser;
    connect(&dismisser, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box != &modal) {
            failures << box->text();
            box->accept();
        }
    });
    dismisser.start(10);
    QTimer::singleShot(0, form, [form, way] { pressBy(form, way); });
    // Once a timer's click (100 ms) has had its time in the box's loop.
    QTimer::singleShot(300, &modal, &QMessageBox::accept);
    modal.exec();
    QTest::qWait(300);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(", ")));
    QCOMPARE(QString::fromStdString(form->IdWhois->Host), QString("pressed under.invalid"));
    form->edDomain->clear();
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
    readyToPress(form);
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
            // From the box's loop, not from inside this tick: a press that
            // acted would show a box of its own, which the tick dismisses.
            if (!waiting && boxes.size() == 1)
                QMetaObject::invokeMethod(
                    form, [form, way] { pressBy(form, way); }, Qt::QueuedConnection);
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

namespace {

// The largest difference of a channel.
int distance(QRgb a, const QColor &b)
{
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()),
                     std::abs(qBlue(a) - b.blue())});
}

double luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour))
        + 0.0722 * linear(qBlue(colour));
}

// The contrast ratio of two colours, 1 to 21, as WCAG reckons it.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What an area of a picture shows: its commonest colour, and the pixel
// nearest to a colour looked for.
struct Area
{
    QImage image;
    QRect rect;

    // Of the area, leaving out what lies in apart.
    QRgb commonest(const QRect &apart = QRect()) const
    {
        QHash<QRgb, int> counts;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (!apart.contains(x, y))
                    ++counts[image.pixel(x, y) | 0xff000000];
            }
        }
        QRgb best = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                best = it.key();
                most = it.value();
            }
        }
        return best;
    }

    int nearest(const QColor &colour) const
    {
        int least = 256;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                least = std::min(least, distance(image.pixel(x, y), colour));
        }
        return least;
    }

    // Whether a pixel is of colour's hue, strongly: a shade of it.
    bool hasShadeOf(const QColor &colour) const
    {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor pixel(image.pixel(x, y));
                const int apart = std::abs(pixel.hsvHue() - colour.hsvHue());
                if (pixel.hsvSaturation() >= 100 && std::min(apart, 360 - apart) <= 12)
                    return true;
            }
        }
        return false;
    }

    double mostContrastWith(QRgb background) const
    {
        double most = 1;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                most = std::max(most, contrast(image.pixel(x, y), background));
        }
        return most;
    }
};

Area areaOf(const QImage &shot, const QWidget *form, const QWidget *control, int inset = 0)
{
    const QRect rect(control->mapTo(form, QPoint(0, 0)), control->size());
    return Area{shot, rect.adjusted(inset, inset, -inset, -inset)};
}

QString rgb(QRgb colour)
{
    return QColor(colour).name();
}

// Restores the application's style and palette when done.
class LookGuard
{
public:
    LookGuard()
        : m_style(QApplication::style()->name()),
          m_palette(QApplication::palette())
    {
    }
    ~LookGuard()
    {
        QApplication::setStyle(m_style);
        QApplication::setPalette(m_palette);
    }
    LookGuard(const LookGuard &) = delete;
    LookGuard &operator=(const LookGuard &) = delete;

private:
    QString m_style;
    QPalette m_palette;
};

} // namespace

void TestWhoisApplication::coloursFromThePalette_data()
{
    // Window, window text, base, text, button, button text, highlight.
    QTest::addColumn<QList<QColor>>("colours");
    QTest::newRow("high contrast black") << QList<QColor>{
        Qt::black, Qt::white, Qt::black, Qt::white, Qt::black, Qt::white, QColor(26, 235, 255)};
    QTest::newRow("high contrast white") << QList<QColor>{
        Qt::white, Qt::black, Qt::white, Qt::black, Qt::white, Qt::black, QColor(55, 0, 110)};
    // No two roles alike, so that a colour taken from the wrong role shows.
    QTest::newRow("every role its own") << QList<QColor>{
        QColor(0, 0, 96), QColor(255, 255, 0),   QColor(64, 0, 0),   QColor(0, 255, 255),
        QColor(0, 80, 0), QColor(255, 128, 255), QColor(255, 128, 0)};
}

// The window, its failure box and the lookup button's glyph in the colours
// of the palette the desktop gives, as a high-contrast theme gives it:
// each background the colour of its role, text in the role's text colour,
// the focus in the highlight colour, and the glyph, normal and greyed,
// standing out from what is behind it (3:1, WCAG's least for a control's
// picture). The style is Fusion, which draws with the palette alone.
void TestWhoisApplication::coloursFromThePalette()
{
    QFETCH(QList<QColor>, colours);
    const QColor window = colours[0], windowText = colours[1], base = colours[2], text = colours[3],
                 button = colours[4], buttonText = colours[5], highlight = colours[6];
    const LookGuard guard;
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QPalette palette(buttonText, button, button.lighter(), button.darker(), button.darker(150),
                     text, buttonText, base, window);
    palette.setColor(QPalette::WindowText, windowText);
    palette.setColor(QPalette::ButtonText, buttonText);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, base);
    QApplication::setPalette(palette);

    TfmMain form;
    form.edDomain->setText("example.kr");
    form.meResults->Add("Domain Name : example.kr");
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setFocus();
    QImage shot = form.grab().toImage();

    const auto expectColour = [](const Area &area, const QColor &expected, int tolerance,
                                 const char *what) {
        const QRgb found = area.commonest();
        QVERIFY2(
            distance(found, expected) <= tolerance,
            qPrintable(QString("%1 is %2, expected %3").arg(what, rgb(found), expected.name())));
    };
    // Text is drawn smoothed, a focus frame in a shade of the highlight.
    const auto expectInk = [](const Area &area, const QColor &ink, const char *what) {
        QVERIFY2(area.nearest(ink) <= 64,
                 qPrintable(QString("%1 has nothing near %2").arg(what, ink.name())));
    };
    // Right of Button1: nothing but the window.
    const QRect empty(form.Button1->mapTo(&form, QPoint(form.Button1->width() + 8, 0)),
                      QSize(200, form.Button1->height()));
    expectColour(Area{shot, empty}, window, 0, "the window");
    const QList<const QWidget *> labels{form.Label1, form.Label2};
    for (const QWidget *label : labels) {
        expectColour(areaOf(shot, &form, label), window, 0, "a label");
        expectInk(areaOf(shot, &form, label), windowText, "a label");
    }
    const QList<const QWidget *> fields{form.edDomain, form.meResults, form.Edit1};
    for (const QWidget *field : fields) {
        expectColour(areaOf(shot, &form, field, 3), base, 0, qPrintable(field->objectName()));
        expectInk(areaOf(shot, &form, field, 3), text, qPrintable(field->objectName()));
    }
    // A shade of the button colour: the style draws a button's face as a
    // gradient of it.
    expectColour(areaOf(shot, &form, form.Button1, 3), button, 40, "Button1");
    expectInk(areaOf(shot, &form, form.Button1, 3), buttonText, "Button1");
    const auto expectFocus = [&](const QWidget *control) {
        QVERIFY2(areaOf(shot, &form, control).hasShadeOf(highlight),
                 qPrintable(QString("the focused %1 shows no shade of %2")
                                .arg(control->objectName(), highlight.name())));
    };
    // The focus, in Edit1: its frame in a shade of the highlight colour.
    expectFocus(form.Edit1);

    // The focus on Button1, as the keyboard brings it (Shift+Tab from Edit1):
    // by the mouse, a push button shows no focus, as on Windows.
    QTest::keyClick(form.Edit1, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(form.Button1->hasFocus());
    shot = form.grab().toImage();
    expectFocus(form.Button1);

    // The glyph, normal then greyed, against what is behind it.
    for (const bool enabled : {true, false}) {
        form.btLookup->setEnabled(enabled);
        shot = form.grab().toImage();
        const Area glyph = areaOf(shot, &form, form.btLookup, 1);
        const QSize size = form.btLookup->iconSize();
        const QRect drawn(glyph.rect.center() - QPoint(size.width(), size.height()) / 2, size);
        const QRgb behind = glyph.commonest(drawn.adjusted(-1, -1, 1, 1));
        QVERIFY2(distance(behind, window) == 0 || distance(behind, button) <= 32,
                 qPrintable("the lookup button is " + rgb(behind)));
        QVERIFY2(glyph.mostContrastWith(behind) >= 3.0,
                 qPrintable(QString("the %1 glyph stands out from %2 by %3:1 at most")
                                .arg(enabled ? "normal" : "greyed", rgb(behind))
                                .arg(glyph.mostContrastWith(behind), 0, 'f', 2)));
    }

    FailureBox box(QCoreApplication::applicationName(),
                   R"(WHOIS query to "whois.example.invalid" port 43 failed.)", &form);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QImage boxShot = box.grab().toImage();
    const Area whole{boxShot, boxShot.rect()};
    expectColour(whole, window, 0, "the failure box");
    expectInk(whole, windowText, "the failure box");
    expectInk(whole, buttonText, "the failure box's OK button");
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
