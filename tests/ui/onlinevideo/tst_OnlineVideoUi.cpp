// The online-video pod as a guest sees it while a video plays, and the host's add form, at
// phone and tablet sizes. The host opens the form, types the video's name and address and
// closes it again through the scene.
#include "MeetingServiceProcess.h"
#include "ReadmeShots.h"

#include "Conference.h"
#include "UiChecks.h"
#include "UiFixture.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/PresentVideoComp.h"
#include "model/vocs/UtilityClass.h"
#include "platform/EmbeddedPlayer.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/Settings.h"
#include "platform/WebViewStartup.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using rtmp::amf::Value;

// One service process and one running client serve all four size rows, so state such as the host
// flag in UtilityClass outlives a row. openMeeting sets that state again on each call, which lets
// the rows run alone or in any order.
class tst_OnlineVideoUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void onlineVideo_data();
    void onlineVideo();

private:
    // Returns null when the resize fails or the meeting is not the active view, so callers check
    // the result before using it.
    AfterHostLoginView *openMeeting(bool host, const QSize &size);

    // Declared first and so destroyed last: the directory, which holds the service's files and
    // client.ini, is removed only after the fixture and the service are gone.
    QTemporaryDir data;
    MeetingServiceProcess service;
    UiFixture ui;
    QQuickWindow *window = nullptr;
};

void tst_OnlineVideoUi::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY2(
        service.start(data.filePath(QStringLiteral("service")), {QStringLiteral("--seed-demo")}),
        qPrintable(service.errorText));
    // The player address is asked of the service, so the service has to be started before this
    // file can be written.
    const QString ini = data.filePath(QStringLiteral("client.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[service]\nplayerUrl=%1\n")
                   .arg(service.url(QStringLiteral("apiplayer")).toString())
                   .toUtf8());
    // Closing flushes the buffered text; without it loadFrom could read an empty or partial file.
    file.close();
    Settings::instance().loadFrom(ini);

    // The doubles go in before ui.start, so the client meets them from its first step. The list
    // has a WIFI entry because a client without one opens with a Wi-Fi tip over its first screen.
    auto network = std::make_shared<RecordingNetworkInfo>();
    network->add(QStringLiteral("WIFI"), true);
    PlatformServices::setNetworkInfo(network);
    PlatformServices::setLocalStore(std::make_shared<RecordingLocalStore>());
    PlatformServices::setBrowser(std::make_shared<RecordingBrowser>());
    PlatformServices::setDevice(std::make_shared<RecordingDevice>());

    QVERIFY2(ui.start(), qPrintable(ui.error()));
    window = ui.window();
}

void tst_OnlineVideoUi::cleanupTestCase()
{
    // The client stops first, while its service and the platform doubles are still in place.
    ui.stop();
    PlatformServices::reset();
    Settings::instance().reload();
    service.stop();
}

AfterHostLoginView *tst_OnlineVideoUi::openMeeting(bool host, const QSize &size)
{
    // Role and phase are set before the view is built, so nothing in it starts out with the
    // previous call's role.
    UtilityClass::getInstance()->setIsHost(host);
    // A meeting that is under way, not one still connecting.
    UtilityClass::getInstance()->setConnectionPhase(QStringLiteral("connected"));
    if (!ui.resize(size))
        return nullptr;
    // The stack is rebuilt from the login selection on each call. Treat a view pointer from an
    // earlier call as stale.
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    if (!meeting)
        return nullptr;
    meeting->initialize();
    meeting->btn_presentVideo_clickHandler();
    return meeting;
}

void tst_OnlineVideoUi::onlineVideo_data()
{
    // QFETCH looks the column up by this name and type, so both must match there.
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone-portrait") << QSize(360, 640);
    QTest::newRow("phone-landscape") << QSize(640, 360);
    QTest::newRow("tablet-portrait") << QSize(800, 1280);
    QTest::newRow("tablet-landscape") << QSize(1280, 800);
}

void tst_OnlineVideoUi::onlineVideo()
{
    QFETCH(QSize, size);
    // The row name ends each picture's name, as in guest-playing-phone-portrait, which keeps the
    // four sizes apart.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());

    AfterHostLoginView *guestScreen = openMeeting(false, size);
    QVERIFY(guestScreen);
    PresentVideoComp *guest = guestScreen->presentVideo();
    QTRY_VERIFY_WITH_TIMEOUT(guest->playerReady(), 60000);
    // No host is connected here, so the test hands the guest pod the playing status itself, and
    // only once the player is ready.
    guest->setYouTubePlayerStatusForGuest(
        Value::object({{"status", "playing"}, {"streamName", "https://youtu.be/demoClip03"}}));
    QTRY_VERIFY_WITH_TIMEOUT(guest->playerVisible(), 20000);
    // A picture or two on the page before the shot.
    QTRY_VERIFY_WITH_TIMEOUT(guest->embeddedPlayer()->getCurrentTime() > 0.5, 20000);
    UI_SETTLE(window);
    UI_VERIFY_SHOT(window, "onlinevideo", QStringLiteral("guest-playing-") + tag);
    // This name carries no size, so every row passes the same one.
    ReadmeShots::keep(window, QStringLiteral("online-video"));
    // The guest pod is logged out before the same client comes back as host.
    guest->onLogoutUser();

    AfterHostLoginView *hostScreen = openMeeting(true, size);
    QVERIFY(hostScreen);
    PresentVideoComp *host = hostScreen->presentVideo();
    QVERIFY(ui.waitFor(QStringLiteral("btn_openAddForm")));
    UI_TAP(ui, QStringLiteral("btn_openAddForm"));
    QVERIFY(ui.waitFor(QStringLiteral("tiVideoName")));
    UI_TAP(ui, QStringLiteral("tiVideoName"));
    UI_TYPE(ui, QStringLiteral("Product tour"));
    UI_TAP(ui, QStringLiteral("tiVideoUrl"));
    UI_TYPE(ui, QStringLiteral("https://youtu.be/demoClip01"));
    // Typed text reaches the view through the scene, possibly a little later, hence the retrying
    // compare.
    QTRY_COMPARE(host->tiVideoName(), QStringLiteral("Product tour"));
    QTRY_COMPARE(host->tiVideoUrl(), QStringLiteral("https://youtu.be/demoClip01"));
    ui.closeKeyboard();
    // Either a ready player or a message will do; the wait only keeps the shot from catching the
    // pod between the two.
    QTRY_VERIFY_WITH_TIMEOUT(host->playerReady() || !host->playerMessage().isEmpty(), 60000);
    UI_SHOOT(ui, "onlinevideo", QStringLiteral("host-add-form-") + tag);
    UI_TAP(ui, QStringLiteral("btn_closeAddForm"));
    // The form counts as closed once its name field can no longer be found in the scene.
    QTRY_VERIFY(!ui.find(QStringLiteral("tiVideoName")));
}

// Written out in place of QTEST_MAIN so that the web view start-up runs before the application
// object is built.
int main(int argc, char **argv)
{
    WebViewStartup::initialize();
    QGuiApplication app(argc, argv);
    tst_OnlineVideoUi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OnlineVideoUi.moc"
