/*
 * Starts the client once with its splash left up, then follows it to the login selection screen
 * and through a change of window size. Both tests share that one client and depend on their order:
 * the first waits the splash out and leaves the tip open, and the second closes that tip. Pictures
 * are taken along the way, each after the scene has settled.
 */
#include "Conference.h"
#include "Views/components/LoginSelectionView.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "UiFixture.h"

// The real start of the client, as main() wires it, on a device without Wi-Fi: the splash,
// then the login selection screen with the Wi-Fi tip over it, at phone and tablet sizes.
class tst_FirstScreenUi : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<RecordingNetworkInfo> network = std::make_shared<RecordingNetworkInfo>();
    std::shared_ptr<RecordingLocalStore> store = std::make_shared<RecordingLocalStore>();
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    UiFixture ui;
    Conference *conference = nullptr;
    QQuickWindow *window = nullptr;
    // Stays empty when CONFERENCE_BINARY_DIR is not set; pictures are then still grabbed and
    // checked for null, but not saved.
    QString shotDir;

    // A failed QVERIFY in here returns from this helper only: the test is marked as failed, yet
    // the caller runs on to its next line.
    void shoot(const QString &name)
    {
        // Fades and the first layout pass.
        const QString unsettled = ui.settle();
        QVERIFY2(unsettled.isEmpty(), qPrintable(unsettled));
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        if (!shotDir.isEmpty()) {
            QVERIFY(image.save(shotDir + QLatin1Char('/') + name + QStringLiteral(".png")));
        }
    }

private slots:
    void initTestCase()
    {
        // Neither name is a Wi-Fi interface, which is what brings up the tip both tests count on.
        network->add("eth0", true);
        network->add("mobile", true);
        PlatformServices::setNetworkInfo(network);
        PlatformServices::setLocalStore(store);
        PlatformServices::setBrowser(browser);
        const QByteArray binary = qgetenv("CONFERENCE_BINARY_DIR");
        if (!binary.isEmpty()) {
            shotDir = QString::fromLocal8Bit(binary) + QStringLiteral("/screenshots/ui");
            QDir().mkpath(shotDir);
        }
        // The splash is what the first test looks at.
        QVERIFY2(ui.start({}, UiFixture::Splash::LeaveUp), qPrintable(ui.error()));
        // Both pointers are fetched after the start has succeeded.
        conference = ui.application();
        window = ui.window();
        QVERIFY2(ui.resize(QSize(360, 640)), qPrintable(ui.error()));
    }

    void cleanupTestCase()
    {
        ui.stop();
        PlatformServices::reset();
    }

    void splashThenLoginSelection()
    {
        // Checked at once, without a retry, because the splash goes away by itself.
        QVERIFY(conference->splashVisible());
        shoot("first-splash-phone");
        QTRY_VERIFY_WITH_TIMEOUT(!conference->splashVisible(), 20000);
        QVERIFY(qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView()));
        // No Wi-Fi interface: the tip is shown over the first screen.
        QTRY_COMPARE(PopupHost::instance()->count(), 1);
        shoot("first-screen-with-tip-phone");
        // Runs the fixture's checks on the same screen, all but the Reference one. They come back
        // as a list of faults, where empty means passed, and are joined one per line for the
        // failure text.
        const QStringList faults =
            ui.shoot(QStringLiteral("shell"), QStringLiteral("first-screen-with-tip-phone"),
                     UiChecks::Checks(UiChecks::All).setFlag(UiChecks::Reference, false));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Needs the tip that splashThenLoginSelection left open; without it there is no buttonClose to
    // tap.
    void tabletSize()
    {
        window->resize(1280, 800);
        // The navigator follows the window with a delay, so the picture waits until the view size
        // has caught up.
        QTRY_COMPARE(ScreenNavigator::instance()->viewSize(), QSizeF(1280, 800));
        shoot("first-screen-with-tip-tablet");
        // The tip goes with its button, pressed.
        UI_TAP(ui, QStringLiteral("buttonClose"));
        QTRY_COMPARE(PopupHost::instance()->count(), 0);
        shoot("first-screen-tablet");
        // Back to the phone size of the start, this time without the tip, for the plain first
        // screen.
        window->resize(360, 640);
        QTRY_COMPARE(ScreenNavigator::instance()->viewSize(), QSizeF(360, 640));
        shoot("first-screen-phone");
    }
};

QTEST_MAIN(tst_FirstScreenUi)
#include "tst_FirstScreenUi.moc"
