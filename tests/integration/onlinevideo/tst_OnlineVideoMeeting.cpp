// A guest signed in through the sign-in screens to a meeting of meeting-service: the meeting's
// online-video record is set through the service's control interface and reaches the pod over
// the client's own RTMP connection and shared objects; the player is the real web engine.
#include "MeetingServiceProcess.h"

#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/PresentVideoComp.h"
#include "Views/components/TivoraLoginView.h"
#include "media/VideoSurface.h"
#include "model/vocs/ServicesUrl.h"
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
#include "platform/rtmp/NetStatusEvent.h"
#include "platform/rtmp/NetStream.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Bounds the whole sign-in, from the click to the meeting screen with a client ID.
constexpr int SIGN_IN_MS = 30000;
constexpr int PAGE_MS = 60000;
constexpr int PLAY_MS = 20000;
// Names the 60 second clip made in initTestCase() and the video ID in the link, so both uses must
// agree.
constexpr const char *CLIP = "meetingClip60";

} // namespace

class tst_OnlineVideoMeeting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void controlRecordStartsTheGuestAfterItsPosition();
    void streamNamePlaysTheServicesStream();

private:
    // A new meeting (the guest code picks it) and its guest signed in to it; the guest's pod with
    // its player on a window.
    PresentVideoComp *signInGuest(const QString &conferenceId, const QString &guestCode);
    QJsonObject control(const QString &path, const QJsonObject &body);

    // Declared first and so destroyed last, after the service that works in it.
    QTemporaryDir data;
    MeetingServiceProcess service;
    // Holds the area the player is put in, but not the pod, which comes from the meeting screen.
    std::unique_ptr<QQuickView> window;
    // The meeting of the running test, set by signInGuest() and used in the control requests that
    // follow it.
    QString conference;
};

void tst_OnlineVideoMeeting::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY2(service.start(data.filePath(QStringLiteral("service"))),
             qPrintable(service.errorText));
    // The player page finds its videos in the service's folder.
    QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("service/videos"))));
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=5:duration=60",
         "-c:v", "libvpx", "-b:v", "50k", "-deadline", "realtime", "-cpu-used", "8",
         data.filePath(QStringLiteral("service/videos/%1.webm").arg(QLatin1String(CLIP)))});
    // Two minutes at most. A program that cannot be started gives false here too.
    QVERIFY(ffmpeg.waitForFinished(120000));
    QCOMPARE(ffmpeg.exitCode(), 0);

    const QString ini = data.filePath(QStringLiteral("client.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Both base URLs get the service's address, so the client finds it whichever of the two it
    // uses. The two values are filled in by one arg() call, so a percent sign in the first is not
    // taken for a placeholder.
    file.write(QStringLiteral("[service]\nbaseUrlMain=%1\nbaseUrlStage1=%1\nplayerUrl=%2\n"
                              "videoHosts=www.youtube.com\nvideoShortHosts=youtu.be\n")
                   .arg(service.baseUrl(), service.url(QStringLiteral("apiplayer")).toString())
                   .toUtf8());
    file.close();
    // The order counts: the file is closed, the variable names it, reload() picks up the settings,
    // and then ServicesUrl is reset. An earlier reload would miss the addresses of the service
    // just started.
    qputenv("CONFERENCE_SETTINGS", QFile::encodeName(ini));
    Settings::instance().reload();
    ServicesUrl::reset();

    // Doubles stand in for the platform's services, so the sign-in meets a connected WIFI whatever
    // the machine has, and leaves the real store and browser alone.
    auto network = std::make_shared<RecordingNetworkInfo>();
    network->add(QStringLiteral("WIFI"), true);
    PlatformServices::setNetworkInfo(network);
    PlatformServices::setLocalStore(std::make_shared<RecordingLocalStore>());
    PlatformServices::setBrowser(std::make_shared<RecordingBrowser>());
    PlatformServices::setDevice(std::make_shared<RecordingDevice>());
}

void tst_OnlineVideoMeeting::cleanupTestCase()
{
    // Takes the doubles out again, so nothing set up here stays behind in PlatformServices.
    PlatformServices::reset();
    service.stop();
}

void tst_OnlineVideoMeeting::cleanup()
{
    // The cast gives null when a failed sign-in left another screen or none, and there is then no
    // playback to stop.
    if (auto *meeting =
            qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView()))
        meeting->presentVideo()->onLogoutUser();
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    // Objects handed to deleteLater() would otherwise wait for the next event loop. Deleting them
    // now means that views removed by the lines above are gone before the window, with the
    // player's area, is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.reset();
}

QJsonObject tst_OnlineVideoMeeting::control(const QString &path, const QJsonObject &body)
{
    // The callers that need the reply read it; the others see the effect of their request on the
    // pod.
    return service.control("POST", path, body);
}

// Goes the way a user does: a meeting is created, the guest sign-in is chosen, name and code are
// entered, and the meeting screen is awaited. A step that fails gives null, so callers need a
// single QVERIFY. The pod belongs to the meeting screen, so it lasts until cleanup() clears the
// screens.
PresentVideoComp *tst_OnlineVideoMeeting::signInGuest(const QString &conferenceId,
                                                      const QString &guestCode)
{
    const QJsonObject created =
        control(QStringLiteral("/meetings"),
                {{QStringLiteral("conference_id"), conferenceId},
                 {QStringLiteral("title"), QStringLiteral("Online video")},
                 {QStringLiteral("host"),
                  QJsonObject{{QStringLiteral("username"), QStringLiteral("host-") + conferenceId},
                              {QStringLiteral("password"), QStringLiteral("pw-") + conferenceId}}},
                 {QStringLiteral("guest_code"), guestCode}});
    // The reply to a created meeting repeats its ID. An error reply lacks it and gives an empty
    // string, which differs from the ID asked for; the whole reply is then logged.
    if (created.value(QStringLiteral("conference_id")).toString() != conferenceId) {
        qWarning("no meeting: %s", QJsonDocument(created).toJson().constData());
        return nullptr;
    }
    conference = conferenceId;

    // Clears the ID left by the test before. The wait below takes a filled client ID as a sign of
    // success and could otherwise be satisfied by the old one.
    UtilityClass::getInstance()->setClientID(QString());
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->resetTo([] { return new LoginSelectionView; });
    auto *selection = qobject_cast<LoginSelectionView *>(navigator->activeView());
    if (!selection)
        return nullptr;
    // The active screen is read straight after the handler returns, so this relies on the click
    // changing screens at once. If it does not, the cast gives null and the sign-in is given up.
    selection->guestLogin_clickHandler();
    auto *login = qobject_cast<TivoraLoginView *>(navigator->activeView());
    if (!login)
        return nullptr;
    login->setUserNameText(QStringLiteral("Gina"));
    // For a guest the meeting's code goes in as the password, while the user name is just the name
    // to show.
    login->setPasswordText(guestCode);
    login->btnTryLogin_clickHandler();
    // Signed in once the media server gave the guest its client ID.
    if (!QTest::qWaitFor(
            [&] {
                // Both are needed: the ID comes from the media server, and the pod can be taken
                // only from the meeting screen.
                return !UtilityClass::getInstance()->clientID().isEmpty() &&
                       qobject_cast<AfterHostLoginView *>(navigator->activeView());
            },
            SIGN_IN_MS)) {
        qWarning("not signed in: client ID \"%s\", screen %s",
                 qPrintable(UtilityClass::getInstance()->clientID()),
                 navigator->activeView() ? navigator->activeView()->metaObject()->className()
                                         : "none");
        return nullptr;
    }
    auto *meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    // The code has to lead to a guest. A host's pod would make the tests below check the wrong
    // side.
    if (UtilityClass::getInstance()->isHost())
        return nullptr;

    window = std::make_unique<QQuickView>();
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    window->resize(480, 320);
    auto *area = new QQuickItem(window->contentItem());
    area->setSize(QSizeF(480, 320));
    // The web view is made in the area's QML engine.
    QQmlEngine::setContextForObject(area, window->rootContext());
    window->show();
    PresentVideoComp *pod = meeting->presentVideo();
    // The page can load once the pod has a place for its player, so callers wait for playerReady()
    // after this.
    pod->setPlayerHost(area);
    pod->setPlayerAreaSize(480, 320);
    return pod;
}

void tst_OnlineVideoMeeting::controlRecordStartsTheGuestAfterItsPosition()
{
    // The service runs on through all tests of this class, so each test takes its own conference
    // ID and guest code.
    PresentVideoComp *guest = signInGuest(QStringLiteral("ovrecord"), QStringLiteral("8302957146"));
    QVERIFY(guest);
    QTRY_VERIFY_WITH_TIMEOUT(guest->playerReady(), PAGE_MS);
    // Record and position go out in one request here, and the service passes them on to the guest.
    // The player is ready by then, so the time read below is that of a start and not of a page
    // still loading.
    control(
        QStringLiteral("/online-video"),
        {{QStringLiteral("conference_id"), conference},
         {QStringLiteral("record"),
          QJsonObject{{QStringLiteral("status"), QStringLiteral("playing")},
                      {QStringLiteral("streamName"),
                       QStringLiteral("https://www.youtube.com/watch?v=") + QLatin1String(CLIP)}}},
         {QStringLiteral("playbackTime"), 30}});
    QTRY_VERIFY_WITH_TIMEOUT(guest->playerVisible(), PLAY_MS);
    QCOMPARE(guest->playbackStatus(), int(PresentVideoComp::STATUS_VIDEO_PLAYING));
    // The position sent was 30 and the guest starts one second after it, at 31. A reading between
    // 30 and 32 passes.
    const double time = guest->embeddedPlayer()->getCurrentTime();
    QVERIFY2(std::abs(time - 31) < 1, qPrintable(QString::number(time)));
}

void tst_OnlineVideoMeeting::streamNamePlaysTheServicesStream()
{
    PresentVideoComp *guest = signInGuest(QStringLiteral("ovstream"), QStringLiteral("8302957147"));
    QVERIFY(guest);
    // Whenever the message is up, the pod counts as playing.
    QList<int> statusWhileShown;
    // Notes the status at the moment the message is shown, since a later look could miss a short
    // mismatch. The values are compared at the end of the test.
    connect(guest, &PresentVideoComp::bufferingChanged, this, [&] {
        if (guest->bufferingVisible())
            statusWhileShown.append(guest->playbackStatus());
    });

    // Starting the desktop gives a live stream in this meeting, and the reply names it. An empty
    // name means that there is nothing to play.
    const QString name =
        control(QStringLiteral("/desktop/start"), {{QStringLiteral("conference_id"), conference}})
            .value(QStringLiteral("stream_name"))
            .toString();
    QVERIFY(!name.isEmpty());
    // The stream name stands where a video link stood in the other test, and no playbackTime is
    // sent, as a live stream has no position to start from.
    control(QStringLiteral("/online-video"),
            {{QStringLiteral("conference_id"), conference},
             {QStringLiteral("record"),
              QJsonObject{{QStringLiteral("status"), QStringLiteral("playing")},
                          {QStringLiteral("streamName"), name}}}});
    QTRY_COMPARE_WITH_TIMEOUT(guest->streamName(), name, PLAY_MS);
    QTRY_COMPARE_WITH_TIMEOUT(guest->playbackStatus(), int(PresentVideoComp::STATUS_VIDEO_PLAYING),
                              PLAY_MS);
    // A status of playing does not prove a picture, so the frames that reached the video surface
    // are counted too.
    auto *surface = qobject_cast<media::VideoSurface *>(guest->videoObject());
    QVERIFY(surface);
    QTRY_VERIFY_WITH_TIMEOUT(surface->framesShown() > 3, PLAY_MS);
    QTRY_VERIFY_WITH_TIMEOUT(guest->videoObjectVisible(), PLAY_MS);
    // The bare name must not be taken for a video link, which would send it to the web player.
    QVERIFY(!guest->isYouTubeURL(guest->streamName()));

    // The publisher leaves: the pod stops, and the buffer that then runs dry tells nothing.
    QVERIFY(guest->netStreamObj());
    QList<QString> codes;
    // Connected before the desktop is stopped, so that no event that follows the stop is missed.
    connect(guest->netStreamObj(), &NetStream::netStatus, this,
            [&](const NetStatusEvent &event) { codes.append(event.code); });
    control(QStringLiteral("/desktop/stop"), {{QStringLiteral("conference_id"), conference}});
    QTRY_COMPARE_WITH_TIMEOUT(guest->playbackStatus(), int(PresentVideoComp::STATUS_VIDEO_STOPPED),
                              PLAY_MS);
    // The check for a hidden message means something only after the buffer has run dry, so that
    // event is awaited first. Checked earlier, the message would be hidden simply because nothing
    // had happened yet.
    QTRY_VERIFY_WITH_TIMEOUT(codes.contains(QStringLiteral("NetStream.Buffer.Empty")), PLAY_MS);
    QVERIFY(!guest->bufferingVisible());
    QVERIFY(!guest->videoObjectVisible());
    // If the message never appeared, the list is empty and there is nothing to compare; its
    // appearance is not required.
    for (int status : std::as_const(statusWhileShown))
        QCOMPARE(status, int(PresentVideoComp::STATUS_VIDEO_PLAYING));
}

int main(int argc, char **argv)
{
    WebViewStartup::initialize();
    QGuiApplication app(argc, argv);
    // Created after the application and so destroyed before it, which lets a window left over from
    // a test be freed while the application still exists.
    tst_OnlineVideoMeeting test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OnlineVideoMeeting.moc"
