// The guest's online-video pod with the real web engine on meeting-service's player page: the
// meeting's record and the presenter's position arrive through recording RTMP doubles, the
// player is the real one, and what it plays is read back from the page.
#include "MeetingServiceProcess.h"
#include "SessionFixture.h"

#include "Views/components/PresentVideoComp.h"
#include "model/vocs/UtilityClass.h"
#include "platform/EmbeddedPlayer.h"
#include "platform/Settings.h"
#include "platform/WebViewStartup.h"
#include "platform/rtmp/RecordingSharedObject.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using rtmp::amf::Value;

namespace {

// PAGE_MS covers loading the player page up to a ready player or an error message. PLAY_MS covers
// what happens once the player is there.
constexpr int PAGE_MS = 60000;
constexpr int PLAY_MS = 20000;
// Both the file name of the clip and the video ID in the links, so the two have to stay the same.
constexpr const char *LONG_CLIP = "longClip100";

} // namespace

class tst_OnlineVideoIntegration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void guestStartsAfterThePresentersPosition();
    void finishedRecordNearTheEndLetsItRunOut_data();
    void finishedRecordNearTheEndLetsItRunOut();
    void logoutStopsPlayback();
    void unreachablePageIsTold();

private:
    PresentVideoComp *openPod(const QString &playerUrl);
    void play(PresentVideoComp *pod, const QString &link, double playbackTime);
    // Gives null as long as the pod has not asked for the object, so callers test the pointer
    // before they use it.
    RecordingSharedObject *timerObject() const;

    // Declared before the service, so it is destroyed after it and the service's folder outlasts
    // the process that uses it.
    QTemporaryDir data;
    MeetingServiceProcess service;
    SessionFixture fixture;
    std::unique_ptr<QQuickView> window;
    // Owned by the test and not by the window; cleanup() deletes it.
    PresentVideoComp *pod = nullptr;
};

void tst_OnlineVideoIntegration::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY2(
        service.start(data.filePath(QStringLiteral("service")), {QStringLiteral("--seed-demo")}),
        qPrintable(service.errorText));
    // A clip long enough for the end-of-video rule, made where the service finds its videos.
    const QString clip =
        data.filePath(QStringLiteral("service/videos/%1.webm").arg(QLatin1String(LONG_CLIP)));
    // 100 seconds at 5 frames a second are just 500 small pictures, and the realtime settings keep
    // the encoding short. The length is what the positions in the finished-record test are
    // measured against.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=size=160x120:rate=5:duration=100", "-c:v", "libvpx", "-b:v", "50k",
                  "-deadline", "realtime", "-cpu-used", "8", clip});
    // Also false when ffmpeg cannot be started, so a missing program fails here and not as an
    // unplayable video later.
    QVERIFY(ffmpeg.waitForFinished(120000));
    QCOMPARE(ffmpeg.exitCode(), 0);
}

void tst_OnlineVideoIntegration::cleanupTestCase()
{
    service.stop();
}

void tst_OnlineVideoIntegration::cleanup()
{
    // The pod goes first, while the area its player sits in still exists; the window and the
    // fixture follow. The pointer is set to null because the next test may fail before it makes a
    // new pod, and this delete would then run again.
    delete pod;
    pod = nullptr;
    window.reset();
    fixture.tearDown();
}

// Builds a guest's pod from nothing for one test: settings file, fixture, window, then the pod.
// Gives null if the settings cannot be written. The page may still be loading on return, so
// callers wait for playerReady() or a message.
PresentVideoComp *tst_OnlineVideoIntegration::openPod(const QString &playerUrl)
{
    const QString ini = data.filePath(QStringLiteral("client.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(QStringLiteral("[service]\nplayerUrl=%1\nvideoHosts=www.youtube.com\n"
                              "videoShortHosts=youtu.be\n")
                   .arg(playerUrl)
                   .toUtf8());
    // Closing writes out the buffered text, which must be on disk before loadFrom() reads the
    // file.
    file.close();
    fixture.setUp(false);
    Settings::instance().loadFrom(ini);
    UtilityClass::getInstance()->setIsHost(false);
    fixture.connectAs(QStringLiteral("guest1"));

    window = std::make_unique<QQuickView>();
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    window->resize(480, 320);
    // A child of the window's content item, so it is freed together with the window.
    auto *area = new QQuickItem(window->contentItem());
    area->setSize(QSizeF(480, 320));
    // The web view is made in the area's QML engine.
    QQmlEngine::setContextForObject(area, window->rootContext());
    window->show();
    pod = new PresentVideoComp;
    pod->setPlayerHost(area);
    pod->setPlayerAreaSize(480, 320);
    return pod;
}

RecordingSharedObject *tst_OnlineVideoIntegration::timerObject() const
{
    return fixture.rtmp->sharedObject(QStringLiteral("youTubeTimerSO-") +
                                      QLatin1String(SessionFixture::CONFERENCE_ID));
}

// Does in two steps what a presenter causes: the record names the video, then the timer object
// brings the position. The position is sent after the pod has connected to that object, as there
// is nobody to receive it before.
void tst_OnlineVideoIntegration::play(PresentVideoComp *target, const QString &link,
                                      double playbackTime)
{
    target->setYouTubePlayerStatusForGuest(
        Value::object({{"status", "playing"}, {"streamName", link.toStdString()}}));
    QTRY_VERIFY_WITH_TIMEOUT(timerObject() && timerObject()->isConnected(), PAGE_MS);
    timerObject()->serverSync(Value::object({{"playbackTime", playbackTime}}));
}

void tst_OnlineVideoIntegration::guestStartsAfterThePresentersPosition()
{
    PresentVideoComp *guest =
        openPod(service.url(QStringLiteral("apiplayer")).toString() + QStringLiteral("?version=3"));
    QVERIFY(guest);
    // The record comes before the page has its player: it waits for it.
    guest->setYouTubePlayerStatusForGuest(Value::object(
        {{"status", "playing"},
         {"streamName", "https://www.youtube.com/watch?v=" + std::string(LONG_CLIP)}}));
    QTRY_VERIFY_WITH_TIMEOUT(guest->playerReady(), PAGE_MS);
    QTRY_VERIFY_WITH_TIMEOUT(timerObject() && timerObject()->isConnected(), PLAY_MS);
    timerObject()->serverSync(Value::object({{"playbackTime", 30.0}}));
    QTRY_VERIFY_WITH_TIMEOUT(guest->playerVisible(), PLAY_MS);
    QCOMPARE(guest->playbackStatus(), int(PresentVideoComp::STATUS_VIDEO_PLAYING));
    // The guest starts one second after the presenter's position: 30 + 1 = 31. Anything between 30
    // and 32 passes, which leaves room for the moment between the start and this reading.
    const double time = guest->embeddedPlayer()->getCurrentTime();
    QVERIFY2(std::abs(time - 31) < 1, qPrintable(QString::number(time)));
    // The page may learn the length after playback has begun, so it is polled, and rounded because
    // a container's length need not be exactly 100.
    QTRY_COMPARE_WITH_TIMEOUT(qRound(guest->embeddedPlayer()->getDuration()), 100, PLAY_MS);
}

void tst_OnlineVideoIntegration::finishedRecordNearTheEndLetsItRunOut_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<bool>("keepsPlaying");
    // The position is one second less than the row's name says, because the guest starts a second
    // later: 94 becomes 95, with 5 seconds left, and 79 becomes 80, with 20 left.
    QTest::newRow("95 of 100") << 94.0 << true;
    QTest::newRow("80 of 100") << 79.0 << false;
}

void tst_OnlineVideoIntegration::finishedRecordNearTheEndLetsItRunOut()
{
    QFETCH(double, position);
    QFETCH(bool, keepsPlaying);
    PresentVideoComp *guest = openPod(service.url(QStringLiteral("apiplayer")).toString());
    QVERIFY(guest);
    QTRY_VERIFY_WITH_TIMEOUT(guest->playerReady(), PAGE_MS);
    play(guest, QStringLiteral("https://youtu.be/%1").arg(QLatin1String(LONG_CLIP)), position);
    QTRY_VERIFY_WITH_TIMEOUT(guest->playerVisible(), PLAY_MS);
    // The length must be known before the record says finished, since "near the end" can only be
    // judged against it.
    QTRY_VERIFY_WITH_TIMEOUT(guest->embeddedPlayer()->getDuration() > 99, PLAY_MS);
    guest->setYouTubePlayerStatusForGuest(Value::object({{"status", "finished"}}));
    if (keepsPlaying) {
        // It runs on to the end, where the page itself reports it ended.
        QSignalSpy states(guest->embeddedPlayer(), &EmbeddedPlayer::stateChanged);
        // About 5 seconds of the clip remain, well within PLAY_MS.
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(QVariantList{int(EmbeddedPlayer::Ended)}),
                                 PLAY_MS);
        // A Cued state would mean that the record had cut playback short, even if an Ended came as
        // well.
        QVERIFY(!states.contains(QVariantList{int(EmbeddedPlayer::Cued)}));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!guest->playerVisible(), PLAY_MS);
        QCOMPARE(guest->playbackStatus(), int(PresentVideoComp::STATUS_VIDEO_STOPPED));
    }
}

void tst_OnlineVideoIntegration::logoutStopsPlayback()
{
    PresentVideoComp *guest = openPod(service.url(QStringLiteral("apiplayer")).toString());
    QVERIFY(guest);
    QTRY_VERIFY_WITH_TIMEOUT(guest->playerReady(), PAGE_MS);
    play(guest, QStringLiteral("https://youtu.be/demoClip01"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(guest->playerVisible(), PLAY_MS);
    // Called directly in place of a real logout, while the clip is playing.
    guest->onLogoutUser();
    QTRY_VERIFY_WITH_TIMEOUT(!guest->playerVisible(), PLAY_MS);
    QCOMPARE(guest->playbackStatus(), int(PresentVideoComp::STATUS_VIDEO_STOPPED));
}

void tst_OnlineVideoIntegration::unreachablePageIsTold()
{
    // A loopback port that nothing listens on.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one. After the close a
    // connection to it is refused at once, so the failure does not depend on a network timeout.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    PresentVideoComp *guest = openPod(QStringLiteral("http://127.0.0.1:%1/apiplayer").arg(port));
    QVERIFY(guest);
    QTRY_VERIFY_WITH_TIMEOUT(!guest->playerMessage().isEmpty(), PAGE_MS);
    // The message alone is not enough: the pod must not count the failed page as a ready player.
    QVERIFY(!guest->playerReady());
}

int main(int argc, char **argv)
{
    // The web engine has to be initialized before the application object exists. QTEST_MAIN would
    // create the application first, hence the main() written out here.
    WebViewStartup::initialize();
    QGuiApplication app(argc, argv);
    tst_OnlineVideoIntegration test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OnlineVideoIntegration.moc"
