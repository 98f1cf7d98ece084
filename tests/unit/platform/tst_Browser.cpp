/*
 * Checks which addresses QtBrowser agrees to open and holds RecordingBrowser to the same answers.
 * A catcher object is registered as the QDesktopServices handler for a set of schemes, so an
 * accepted address arrives in its list instead of starting a program. One table of addresses
 * drives a single test, which runs each row through the real class first and then through the
 * double.
 */
#include "platform/QtBrowser.h"
#include "platform/doubles/RecordingBrowser.h"

#include <QDesktopServices>
#include <QTest>

// Stands in for the system's browser: QDesktopServices hands it what it would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> caught;

public slots:
    void handle(const QUrl &url) { caught.append(url); }
};

class tst_Browser : public QObject
{
    Q_OBJECT

private:
    UrlCatcher catcher;
    // Includes the schemes of the refused rows as well: an address let through by mistake then
    // lands in the catcher and fails the size check, rather than launching something on the
    // machine.
    const QStringList schemes{"http",   "https", "file",   "javascript", "data",
                              "mailto", "ftp",   "intent", "tel",        "HTTP"};

private slots:
    void initTestCase()
    {
        for (const QString &scheme : schemes) {
            QDesktopServices::setUrlHandler(scheme, &catcher, "handle");
        }
    }
    // QDesktopServices keeps its handlers in global state, so they are taken out while the catcher
    // still exists.
    void cleanupTestCase()
    {
        for (const QString &scheme : schemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    // Runs before each data row, so the sizes compared in the test count one address only.
    void init() { catcher.caught.clear(); }

    void openUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https page") << "https://www.tivora.example/subscribe.html" << true;
        QTest::newRow("http page") << "http://127.0.0.1:8080/tos.html" << true;
        // QUrl lower-cases the scheme while parsing, so this row arrives at the "https" handler.
        QTest::newRow("upper-case scheme") << "HTTPS://www.tivora.example/" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
        QTest::newRow("mailto") << "mailto:someone@tivora.example" << false;
        QTest::newRow("ftp") << "ftp://files.tivora.example/" << false;
        QTest::newRow("android intent") << "intent://scan/#Intent;scheme=zxing;end" << false;
        // The scheme is an accepted one; the third slash already starts the path, which leaves the
        // host empty.
        QTest::newRow("no host") << "http:///nohost" << false;
        QTest::newRow("relative") << "subscribe.html" << false;
        QTest::newRow("empty") << "" << false;
    }
    void openUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QtBrowser browser;
        QCOMPARE(browser.openUrl(QUrl(url)), allowed);
        // The handler is called directly, within openUrl(), so the list can be read without
        // running an event loop.
        QCOMPARE(catcher.caught.size(), allowed ? 1 : 0);
        if (allowed) {
            QCOMPARE(catcher.caught.first(), QUrl(url));
        }

        RecordingBrowser recording;
        QCOMPARE(recording.openUrl(QUrl(url)), allowed);
        QCOMPARE(recording.opened.size(), allowed ? 1 : 0);
        QCOMPARE(recording.refused.size(), allowed ? 0 : 1);
    }
};

QTEST_MAIN(tst_Browser)
#include "tst_Browser.moc"
