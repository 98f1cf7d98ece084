// The online-video pod against recording doubles: link recognition, the guest's following of
// the meeting's record (with the presenter's position and the end-of-video rule), the stream
// path, the player's events, the host's form and the screen's hooks.
#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/PresentVideoComp.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"
#include "platform/Settings.h"
#include "platform/doubles/RecordingEmbeddedPlayer.h"
#include "platform/rtmp/RecordingNetConnection.h"
#include "platform/rtmp/RecordingNetStream.h"
#include "platform/rtmp/RecordingSharedObject.h"
#include "util/Platform.h"

#include <QTemporaryDir>
#include <QtTest>

using rtmp::amf::Value;

// Drives the pod inside a whole meeting screen. Records go in as notifications through sendRecord,
// and results are read from the pod's accessors, the player's list of calls and the shared object
// that timerObject finds by name. Apart from the plain link parsing, a test calls openMeeting
// first, then gets the player ready through readyPlayer or by its own steps. A link starts only
// once the player is ready and the presenter's position has arrived, so several tests stop between
// those two events. Settings and player factory are set once for the run, while the session is
// torn down after each row.
class tst_PresentVideoComp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void linkRecognition_data();
    void linkRecognition();
    void guestFollowsTheRecord_data();
    void guestFollowsTheRecord();
    void playingBeforeThePlayerIsReady();
    void aNewStartReadsThePositionAgain();
    void stoppedCancelsAWaitingStart_data();
    void stoppedCancelsAWaitingStart();
    void playerStatesShowAndHideIt_data();
    void playerStatesShowAndHideIt();
    void streamStatus_data();
    void streamStatus();
    void streamNameOnTheDevice_data();
    void streamNameOnTheDevice();
    void fitting();
    void unreachablePlayerIsTold();
    void addForm_data();
    void addForm();
    void removeAndFormToggle();
    void screenHooks();

private:
    AfterHostLoginView *openMeeting(bool host);
    RecordingEmbeddedPlayer *readyPlayer(PresentVideoComp *pod);
    void sendRecord(const QString &status, const QString &streamName);
    RecordingSharedObject *timerObject() const;

    // Shared by the test functions, but its session belongs to one row: openMeeting sets it up and
    // cleanup tears it down.
    SessionFixture fixture;
    // Holds the settings file and deletes it with the test object, so the user's own settings are
    // not written to.
    QTemporaryDir dir;
};

// Must run before a pod is used, because link recognition takes its hosts from these settings and
// the pod takes its player from the installed factory. The hosts listed here decide which rows of
// linkRecognition_data count as links.
void tst_PresentVideoComp::initTestCase()
{
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[service]\n"
               "videoHosts=www.youtube.com, m.youtube.com\n"
               "videoShortHosts=youtu.be\n"
               "playerUrl=http://127.0.0.1:9/apiplayer?version=3\n");
    file.close();
    Settings::instance().loadFrom(ini);
    RecordingEmbeddedPlayer::install();
}

// Settings and factory are global, so both are put back: an empty factory drops the recording
// player, and reload replaces the values taken from the temporary file.
void tst_PresentVideoComp::cleanupTestCase()
{
    EmbeddedPlayer::setFactory({});
    Settings::instance().reload();
}

// Qt Test calls this after every data row, also after a failed one. It runs after the
// linkRecognition rows too, which never set the fixture up, so tearDown has to cope with that.
// Platform is reset because streamNameOnTheDevice changes the device it is derived from.
void tst_PresentVideoComp::cleanup()
{
    fixture.tearDown();
    Platform::reset();
}

// Sets the role and connects before the screen is built, so the screen starts with both in place.
// The returned pointer is the navigator's active view, and the tests do not delete it.
AfterHostLoginView *tst_PresentVideoComp::openMeeting(bool host)
{
    fixture.setUp(host);
    UtilityClass::getInstance()->setIsHost(host);
    fixture.connectAs(QStringLiteral("me"));
    ScreenNavigator *navigator = ScreenNavigator::instance();
    // A plain object lies beneath the meeting, so the meeting is not the navigator's first view.
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    meeting->setStageSize(640, 360);
    // Comes last, so that the notifications sent while opening are not counted by delivered() and
    // count() in the tests.
    fixture.clearDelivered();
    return meeting;
}

// Gives the player area a size, then answers for the page with becomeReady. The result is null if
// the pod has no recording player, which is why callers check it before relying on it.
RecordingEmbeddedPlayer *tst_PresentVideoComp::readyPlayer(PresentVideoComp *pod)
{
    pod->setPlayerAreaSize(402, 304);
    auto *player = qobject_cast<RecordingEmbeddedPlayer *>(pod->embeddedPlayer());
    if (player) {
        player->becomeReady();
        // Whatever was called on becoming ready is dropped, so tests can compare the whole list
        // with the calls they cause themselves.
        player->calls.clear();
    }
    return player;
}

// Builds the same two-field object that a guest receives when the meeting's record changes.
// streamName carries either a video link or the name of a stream, and the pod has to tell them
// apart.
void tst_PresentVideoComp::sendRecord(const QString &status, const QString &streamName)
{
    SessionFixture::send(NoticeBoard::UPDATE_VIDEO_STATUS,
                         Value::object({{"status", status.toStdString()},
                                        {"streamName", streamName.toStdString()}}));
}

// Looks the object up by its name, which ends in the conference ID. It is null until the pod has
// asked for the position, and after a further start it gives the newer object, so tests fetch it
// again instead of keeping an old pointer.
RecordingSharedObject *tst_PresentVideoComp::timerObject() const
{
    return fixture.rtmp->sharedObject(QStringLiteral("youTubeTimerSO-") +
                                      QLatin1String(SessionFixture::CONFERENCE_ID));
}

// For text that is not recognised, the id column holds the trimmed text itself, not an empty
// string: " lecture_01 " gives "lecture_01". That lets the same call serve stream names.
void tst_PresentVideoComp::linkRecognition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<QString>("id");

    // Scheme and host are matched without regard to case, but the ID keeps its capitals, as AbC
    // and abc would be different videos.
    QTest::newRow("short link, secure, host in capitals")
        << "https://YOUTU.BE/AbC" << true << "AbC";
    QTest::newRow("spaces around") << "  \thttps://youtu.be/AbC \n" << true << "AbC";
    QTest::newRow("plain scheme short link") << "http://youtu.be/xY_9-z" << true << "xY_9-z";
    QTest::newRow("watch link without www, secure")
        << "https://youtube.com/watch?v=Qw3" << true << "Qw3";
    QTest::newRow("watch link with www") << "http://www.youtube.com/watch?v=Qw3" << true << "Qw3";
    QTest::newRow("watch link on a further configured host")
        << "https://m.youtube.com/watch?v=Mob" << true << "Mob";
    // The ID is everything after "v=", not just the first query value, so "&t=30" goes to the
    // player along with it.
    QTest::newRow("further query key stays in the ID")
        << "https://www.youtube.com/watch?v=AbC&t=30" << true << "AbC&t=30";
    QTest::newRow("scheme in capitals") << "HTTPS://WWW.YOUTUBE.COM/watch?v=DeF" << true << "DeF";
    // The link has to begin the trimmed text; one found further on does not count.
    QTest::newRow("watch link after other words")
        << "see https://youtu.be/AbC" << false << "see https://youtu.be/AbC";
    QTest::newRow("other host") << "https://vimeo.com/watch?v=AbC" << false
                                << "https://vimeo.com/watch?v=AbC";
    // The host is compared as a whole. A test for a mere prefix would take youtu.be.example for
    // youtu.be.
    QTest::newRow("look-alike host")
        << "https://youtu.be.example/AbC" << false << "https://youtu.be.example/AbC";
    // Only the short host takes the ID straight from the path; on the main host the watch form is
    // required.
    QTest::newRow("main host without watch")
        << "https://www.youtube.com/AbC" << false << "https://www.youtube.com/AbC";
    QTest::newRow("other scheme") << "ftp://youtu.be/AbC" << false << "ftp://youtu.be/AbC";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("only spaces") << "   " << false << "";
    QTest::newRow("stream name") << " lecture_01 " << false << "lecture_01";
}

void tst_PresentVideoComp::linkRecognition()
{
    QFETCH(QString, text);
    QFETCH(bool, recognised);
    QFETCH(QString, id);
    QCOMPARE(PresentVideoComp::isYouTubeURL(text), recognised);
    QCOMPARE(PresentVideoComp::getYouTubeID(text), id);
}

// A start adds one second to a position above zero, so 30 becomes 31, while 0, an absent field or
// a text such as "30" starts at 0. For "finished" the player's own place decides: with 10 of 100
// seconds left the video runs out, with 20 left it is stopped. The rows do not fix where between
// 80 and 90 the change lies.
void tst_PresentVideoComp::guestFollowsTheRecord_data()
{
    QTest::addColumn<QVariant>("playbackTime"); // invalid: no slot
    QTest::addColumn<QString>("then");          // a second record, or empty
    QTest::addColumn<double>("currentTime");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QStringList>("calls");

    const QString load31 = QStringLiteral("loadVideoById AbC 31");
    QTest::newRow("playing at 30 starts at 31")
        << QVariant(30.0) << "" << 0.0 << 0.0 << QStringList{load31};
    QTest::newRow("playing at 0 starts at 0")
        << QVariant(0.0) << "" << 0.0 << 0.0 << QStringList{"loadVideoById AbC 0"};
    QTest::newRow("no playback time starts at 0")
        << QVariant() << "" << 0.0 << 0.0 << QStringList{"loadVideoById AbC 0"};
    QTest::newRow("a text as playback time starts at 0")
        << QVariant(QStringLiteral("30")) << "" << 0.0 << 0.0 << QStringList{"loadVideoById AbC 0"};
    QTest::newRow("stopped stops")
        << QVariant(30.0) << "stopped" << 50.0 << 100.0 << QStringList{load31, "stopVideo"};
    QTest::newRow("finished at 95 of 100 runs out")
        << QVariant(30.0) << "finished" << 95.0 << 100.0 << QStringList{load31};
    QTest::newRow("finished at 90 of 100 runs out")
        << QVariant(30.0) << "finished" << 90.0 << 100.0 << QStringList{load31};
    QTest::newRow("finished at 80 of 100 stops")
        << QVariant(30.0) << "finished" << 80.0 << 100.0 << QStringList{load31, "stopVideo"};
    QTest::newRow("unknown status does nothing")
        << QVariant(30.0) << "paused" << 50.0 << 100.0 << QStringList{load31};
}

// Plays the two halves of a start by hand: the record opens the timer object, and its first
// synchronisation delivers the position. The final comparison covers the whole call list in order,
// so a second load or a needless stop fails as well.
void tst_PresentVideoComp::guestFollowsTheRecord()
{
    QFETCH(QVariant, playbackTime);
    QFETCH(QString, then);
    QFETCH(double, currentTime);
    QFETCH(double, duration);
    QFETCH(QStringList, calls);

    AfterHostLoginView *meeting = openMeeting(false);
    PresentVideoComp *pod = meeting->presentVideo();
    RecordingEmbeddedPlayer *player = readyPlayer(pod);
    QVERIFY(player);

    sendRecord(QStringLiteral("playing"), QStringLiteral(" https://youtu.be/AbC"));
    // The leading space in the record is gone and the link is reduced to its ID. The accessor
    // returns an optional, and an unset one would compare as an empty string.
    QCOMPARE(pod->currentYouTubeURL().value_or(QString()), QStringLiteral("AbC"));
    RecordingSharedObject *timer = timerObject();
    QVERIFY(timer);
    QVERIFY(timer->isPersistent());
    QVERIFY(player->calls.isEmpty()); // waits for the presenter's position
    // An invalid QVariant leaves the object without the field, which is how the row with no
    // playback time differs from the row with a zero.
    Value fields = Value::object();
    if (playbackTime.isValid()) {
        fields = playbackTime.typeId() == QMetaType::Double
                     ? Value::object({{"playbackTime", playbackTime.toDouble()}})
                     : Value::object({{"playbackTime", playbackTime.toString().toStdString()}});
    }
    timer->serverSync(fields);
    // One reading is enough, so the pod closes the object after the first synchronisation and does
    // not follow the presenter's position any further.
    QVERIFY(!timer->isConnected());
    // A later synchronisation of the same object starts nothing more.
    timer->serverSync(fields);

    // Set after the start and before the second record, because the rule for "finished" looks at
    // the player at the moment that record arrives.
    player->currentTime = currentTime;
    player->duration = duration;
    if (!then.isEmpty())
        sendRecord(then, QStringLiteral("https://youtu.be/AbC"));
    QCOMPARE(player->calls, calls);
}

// The start has to survive a page that is still loading. The record is kept without opening the
// timer object, and becomeReady makes the pod open it, so the position is read when it can be
// used: 12.5 leads to a start at 13.5.
void tst_PresentVideoComp::playingBeforeThePlayerIsReady()
{
    AfterHostLoginView *meeting = openMeeting(false);
    PresentVideoComp *pod = meeting->presentVideo();
    pod->setPlayerAreaSize(402, 304);
    auto *player = qobject_cast<RecordingEmbeddedPlayer *>(pod->embeddedPlayer());
    QVERIFY(player);
    // Comparing the whole list also shows that opening the meeting and fitting the area asked for
    // the page just once.
    QCOMPARE(player->loads, (QList<QUrl>{QUrl("http://127.0.0.1:9/apiplayer?version=3")}));

    sendRecord(QStringLiteral("playing"), QStringLiteral("https://www.youtube.com/watch?v=Late"));
    QVERIFY(!timerObject());
    // A "stopped" before the player exists has nothing to stop and keeps nothing either.
    player->becomeReady();
    RecordingSharedObject *timer = timerObject();
    QVERIFY(timer);
    timer->serverSync(Value::object({{"playbackTime", 12.5}}));
    // Looks for the one call instead of comparing the list, since the calls made on becoming ready
    // have not been cleared here.
    QVERIFY(player->calls.contains(QStringLiteral("loadVideoById Late 13.5")));
}

// A second start while the first still waits must not reuse its object. The pod closes the first
// and opens another, so only Two is loaded, at 4 + 1 = 5, and One never reaches the player.
void tst_PresentVideoComp::aNewStartReadsThePositionAgain()
{
    AfterHostLoginView *meeting = openMeeting(false);
    RecordingEmbeddedPlayer *player = readyPlayer(meeting->presentVideo());
    sendRecord(QStringLiteral("playing"), QStringLiteral("https://youtu.be/One"));
    RecordingSharedObject *first = timerObject();
    sendRecord(QStringLiteral("playing"), QStringLiteral("https://youtu.be/Two"));
    RecordingSharedObject *second = timerObject();
    QVERIFY(first && second && first != second);
    QVERIFY(!first->isConnected());
    second->serverSync(Value::object({{"playbackTime", 4}}));
    QCOMPARE(player->calls, QStringList{"loadVideoById Two 5"});
}

// A start can wait at two places, and a stop has to clear either one: the open timer object when
// the player is ready, or the remembered video when it is not.
void tst_PresentVideoComp::stoppedCancelsAWaitingStart_data()
{
    QTest::addColumn<bool>("playerReady");
    QTest::newRow("waiting for the presenter's position") << true;
    QTest::newRow("waiting for the player") << false;
}

void tst_PresentVideoComp::stoppedCancelsAWaitingStart()
{
    QFETCH(bool, playerReady);
    AfterHostLoginView *meeting = openMeeting(false);
    PresentVideoComp *pod = meeting->presentVideo();
    RecordingEmbeddedPlayer *player = nullptr;
    if (playerReady) {
        player = readyPlayer(pod);
    } else {
        pod->setPlayerAreaSize(402, 304);
        player = qobject_cast<RecordingEmbeddedPlayer *>(pod->embeddedPlayer());
    }
    QVERIFY(player);

    sendRecord(QStringLiteral("playing"), QStringLiteral("https://youtu.be/AbC"));
    // A QPointer, so that the test notices if the stop destroys the object instead of only closing
    // it. It is null in the row where the player is not ready, as no position is asked for yet.
    QPointer<RecordingSharedObject> timer = timerObject();
    QCOMPARE(bool(timer), playerReady);
    sendRecord(QStringLiteral("stopped"), QStringLiteral("https://youtu.be/AbC"));
    if (timer) {
        QVERIFY(!timer->isConnected());
        // The position that comes after all starts nothing.
        timer->serverSync(Value::object({{"playbackTime", 30}}));
    } else {
        // If the start were still remembered, becoming ready would open the timer object now.
        player->becomeReady();
        QVERIFY(!timerObject());
    }
    // Other calls, such as a stop, are allowed here; only a load would mean that the cancelled
    // start went through.
    for (const QString &call : std::as_const(player->calls))
        QVERIFY2(!call.startsWith(QLatin1String("loadVideoById")), qPrintable(call));

    // The presenter's next start plays again.
    player->calls.clear();
    sendRecord(QStringLiteral("playing"), QStringLiteral("https://youtu.be/AbC"));
    QVERIFY(timerObject());
    timerObject()->serverSync(Value::object({{"playbackTime", 30}}));
    QCOMPARE(player->calls, QStringList{"loadVideoById AbC 31"});
}

// Each row reports playing first and then its own state, so the expected values describe a change
// from a shown player. That is why buffering expects it to stay shown: the state leaves things as
// they are.
void tst_PresentVideoComp::playerStatesShowAndHideIt_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("status");
    const int playing = PresentVideoComp::STATUS_VIDEO_PLAYING;
    const int stopped = PresentVideoComp::STATUS_VIDEO_STOPPED;
    QTest::newRow("playing") << 1 << true << playing;
    QTest::newRow("unstarted") << -1 << false << stopped;
    QTest::newRow("ended") << 0 << false << stopped;
    QTest::newRow("paused") << 2 << false << stopped;
    QTest::newRow("cued") << 5 << false << stopped;
    QTest::newRow("buffering keeps playing") << 3 << true << playing;
}

void tst_PresentVideoComp::playerStatesShowAndHideIt()
{
    QFETCH(int, state);
    QFETCH(bool, shown);
    QFETCH(int, status);
    AfterHostLoginView *meeting = openMeeting(false);
    PresentVideoComp *pod = meeting->presentVideo();
    RecordingEmbeddedPlayer *player = readyPlayer(pod);
    // A ready player is still hidden; only a reported state brings it up.
    QVERIFY(!pod->playerVisible());
    QVERIFY(!player->isVisible());
    player->reportState(1);
    player->reportState(state);
    QCOMPARE(pod->playerVisible(), shown);
    QCOMPARE(pod->coverVisible(), shown);
    QCOMPARE(player->isVisible(), shown);
    QCOMPARE(pod->playbackStatus(), status);
}

// The status is already playing from the record before any code arrives, but the surface waits for
// PublishNotify. The last row shows this: playing, yet no surface. An empty buffer brings the
// message up only while the status is playing, so the order of the codes in a row matters.
void tst_PresentVideoComp::streamStatus_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("message");
    QTest::addColumn<bool>("surface");

    const int playing = PresentVideoComp::STATUS_VIDEO_PLAYING;
    const int stopped = PresentVideoComp::STATUS_VIDEO_STOPPED;
    QTest::newRow("published") << QStringList{"NetStream.Play.PublishNotify"} << playing << false
                               << true;
    QTest::newRow("buffer empty while playing")
        << QStringList{"NetStream.Play.PublishNotify", "NetStream.Buffer.Empty"} << playing << true
        << true;
    QTest::newRow("buffer full hides the message")
        << QStringList{"NetStream.Play.PublishNotify", "NetStream.Buffer.Empty",
                       "NetStream.Buffer.Full"}
        << playing << false << true;
    QTest::newRow("unpublished") << QStringList{"NetStream.Play.PublishNotify",
                                                "NetStream.Buffer.Empty",
                                                "NetStream.Play.UnpublishNotify"}
                                 << stopped << false << false;
    QTest::newRow("buffer empty while stopped shows nothing")
        << QStringList{"NetStream.Play.UnpublishNotify", "NetStream.Buffer.Empty"} << stopped
        << false << false;
    QTest::newRow("other codes change nothing")
        << QStringList{"NetStream.Play.Start", "NetStream.Play.StreamNotFound"} << playing << false
        << false;
}

// Uses a streamName that is no link, which sends the record down the stream path: a net stream is
// made and the video ID stays unset.
void tst_PresentVideoComp::streamStatus()
{
    QFETCH(QStringList, codes);
    QFETCH(int, status);
    QFETCH(bool, message);
    QFETCH(bool, surface);
    AfterHostLoginView *meeting = openMeeting(false);
    PresentVideoComp *pod = meeting->presentVideo();
    sendRecord(QStringLiteral("playing"), QStringLiteral("live_lecture"));
    auto *stream = qobject_cast<RecordingNetStream *>(pod->netStreamObj());
    QVERIFY(stream);
    // Two seconds of buffer are set on the stream by the time the record has been handled, before
    // any status code arrives.
    QCOMPARE(stream->bufferTime(), 2.0);
    QVERIFY(!pod->currentYouTubeURL());
    for (const QString &code : codes)
        stream->emitStatus(code);
    QCOMPARE(pod->playbackStatus(), status);
    QCOMPARE(pod->bufferingVisible(), message);
    if (message)
        QCOMPARE(pod->bufferingText(), QStringLiteral("Buffering video, please wait..."));
    QCOMPARE(pod->videoObjectVisible(), surface);
}

// Only iOS gets the name with "_H.263" added, so "lecture" becomes "lecture_H.263". The Android
// row has the same ARM architecture and keeps the plain name, so the architecture alone must not
// decide.
void tst_PresentVideoComp::streamNameOnTheDevice_data()
{
    QTest::addColumn<QString>("os");
    QTest::addColumn<QString>("architecture");
    QTest::addColumn<QString>("played");
    QTest::newRow("iOS") << "iPhone OS 16.1"
                         << "ARM"
                         << "lecture_H.263";
    QTest::newRow("Android") << "Linux 5.10"
                             << "ARM"
                             << "lecture";
    QTest::newRow("desktop") << "Linux 6.1"
                             << "x86_64"
                             << "lecture";
}

void tst_PresentVideoComp::streamNameOnTheDevice()
{
    QFETCH(QString, os);
    QFETCH(QString, architecture);
    QFETCH(QString, played);
    AfterHostLoginView *meeting = openMeeting(false);
    fixture.device->os = os;
    fixture.device->architecture = architecture;
    // Has to come after the device is changed and before the record is sent, so that a platform
    // worked out earlier is not used for the stream's name.
    Platform::reset();
    PresentVideoComp *pod = meeting->presentVideo();
    sendRecord(QStringLiteral("playing"), QStringLiteral("lecture"));
    auto *first = qobject_cast<RecordingNetStream *>(pod->netStreamObj());
    QVERIFY(first);
    QCOMPARE(first->streamName(), played);
    QVERIFY(first->isPlaying());
    QCOMPARE(pod->videoObject()->stream(), first);

    // A new name closes the earlier stream first.
    QPointer<RecordingNetStream> earlier(first);
    sendRecord(QStringLiteral("playing"), QStringLiteral("second"));
    QVERIFY(pod->netStreamObj() != first);
    QVERIFY(!earlier || !earlier->isPlaying());
}

// The area loses 1 on the left and right and 2 at the top and bottom, so 402 by 304 leaves 400 by
// 300 at (1, 2). The message is 10 narrower than that, 390, and shares its centre at (201, 152).
// Player and cover must get the same rectangle, also after a later change of size.
void tst_PresentVideoComp::fitting()
{
    AfterHostLoginView *meeting = openMeeting(false);
    PresentVideoComp *pod = meeting->presentVideo();
    RecordingEmbeddedPlayer *player = readyPlayer(pod);
    QCOMPARE(pod->coverRect(), QRectF(1, 2, 400, 300));
    QCOMPARE(player->position, QPoint(1, 2));
    QCOMPARE(player->size, QSize(400, 300));
    const QRectF message = pod->bufferingRect();
    QCOMPARE(message.width(), 390.0);
    QCOMPARE(message.center(), QPointF(1 + 200, 2 + 150));
    QVERIFY(pod->bufferingFontSize() > 0);

    pod->setPlayerAreaSize(202, 104);
    QCOMPARE(player->size, QSize(200, 100));
    QCOMPARE(pod->coverRect(), QRectF(1, 2, 200, 100));
}

// Follows the count of page loads through two failures. After a failure nothing asks again until
// PLAYER_RETRY_MS has passed; then a fitting or a playing record may do so. While a page loads the
// two differ: a fitting asks anew, a record does not. The clock is the fixture's, so advance
// replaces real waiting.
void tst_PresentVideoComp::unreachablePlayerIsTold()
{
    AfterHostLoginView *meeting = openMeeting(false);
    PresentVideoComp *pod = meeting->presentVideo();
    pod->setPlayerAreaSize(402, 304);
    auto *player = qobject_cast<RecordingEmbeddedPlayer *>(pod->embeddedPlayer());
    QVERIFY(pod->playerMessage().isEmpty());
    player->failLoading(QStringLiteral("connection refused"));
    QCOMPARE(pod->playerMessage(),
             QString::fromLatin1(PresentVideoComp::PLAYER_UNREACHABLE_MESSAGE));
    // A record still finds a pod that works: the stream path goes on.
    sendRecord(QStringLiteral("playing"), QStringLiteral("https://youtu.be/AbC"));
    sendRecord(QStringLiteral("stopped"), QString());
    sendRecord(QStringLiteral("playing"), QStringLiteral("live"));
    QVERIFY(pod->netStreamObj());
    // Within a few seconds of the failure, neither a fitting nor a record asks again.
    const qsizetype loads = player->loads.size();
    pod->setPlayerAreaSize(300, 200);
    sendRecord(QStringLiteral("playing"), QStringLiteral("https://youtu.be/AbC"));
    QCOMPARE(player->loads.size(), loads);

    // Later the next fitting asks again, and the page may fail once more.
    fixture.timers->advance(PresentVideoComp::PLAYER_RETRY_MS);
    pod->setPlayerAreaSize(302, 204);
    QCOMPARE(player->loads.size(), loads + 1);
    pod->setPlayerAreaSize(402, 304);
    QCOMPARE(player->loads.size(), loads + 2); // a fitting while it loads asks anew, as before
    player->failLoading(QStringLiteral("timed out"));
    QCOMPARE(pod->playerMessage(),
             QString::fromLatin1(PresentVideoComp::PLAYER_UNREACHABLE_MESSAGE));
    // Still within the wait after the second failure, so the count stays at loads + 2.
    sendRecord(QStringLiteral("stopped"), QString());
    QCOMPARE(player->loads.size(), loads + 2);

    // Then the next record asks again; the page answers, and the waiting video starts.
    fixture.timers->advance(PresentVideoComp::PLAYER_RETRY_MS);
    sendRecord(QStringLiteral("playing"), QStringLiteral("https://youtu.be/AbC"));
    QCOMPARE(player->loads.size(), loads + 3);
    // A record while that page loads does not start it again.
    sendRecord(QStringLiteral("playing"), QStringLiteral("https://youtu.be/AbC"));
    QCOMPARE(player->loads.size(), loads + 3);
    // An answer from the page clears the message and lets the waiting record go on to its
    // position, as in an ordinary late start.
    player->becomeReady();
    QVERIFY(pod->playerReady());
    QVERIFY(pod->playerMessage().isEmpty());
    QVERIFY(timerObject());
    timerObject()->serverSync(Value::object({{"playbackTime", 0}}));
    QVERIFY(player->calls.contains(QStringLiteral("loadVideoById AbC 0")));
}

// Both values are percent-encoded as UTF-8, so é becomes %C3%A9 and an ampersand in the link %26.
// Where sent is false the encoded columns stay empty, because addForm does not read them.
void tst_PresentVideoComp::addForm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("encodedName");
    QTest::addColumn<QString>("encodedUrl");
    QTest::newRow("ampersands and spaces")
        << "Tom & Jerry"
        << "https://www.youtube.com/watch?v=abc&t=10" << true << "Tom%20%26%20Jerry"
        << "https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Dabc%26t%3D10";
    // These marks must pass unchanged; an encoder that also escapes ! * ' ( or ) would fail this
    // row.
    QTest::newRow("unreserved marks stay") << "a-b_c.d!e~f*g'h(i)j"
                                           << "live_1" << true << "a-b_c.d!e~f*g'h(i)j"
                                           << "live_1";
    QTest::newRow("non-ASCII as UTF-8") << "Caf\u00e9"
                                        << "x" << true << "Caf%C3%A9"
                                        << "x";
    QTest::newRow("empty name") << ""
                                << "https://youtu.be/x" << false << ""
                                << "";
    QTest::newRow("empty link") << "Name"
                                << "" << false << ""
                                << "";
    // Trimmed as the remove button trims it, so that the link added can be removed.
    QTest::newRow("spaces around the link") << "Name"
                                            << "  https://youtu.be/AbC \t" << true << "Name"
                                            << "https%3A%2F%2Fyoutu.be%2FAbC";
    QTest::newRow("link of spaces") << "Name"
                                    << "   " << false << ""
                                    << "";
}

void tst_PresentVideoComp::addForm()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(bool, sent);
    QFETCH(QString, encodedName);
    QFETCH(QString, encodedUrl);
    AfterHostLoginView *meeting = openMeeting(true);
    PresentVideoComp *pod = meeting->presentVideo();
    pod->setTiVideoName(name);
    pod->setTiVideoUrl(url);
    pod->btn_add_clickHandler();
    const auto adds = fixture.delivered(QString::fromLatin1(ApplicationFacade::ADD_ONLINE_VIDEO));
    // A failing comparison leaves the function, so first() below is reached only with an entry in
    // the list.
    QCOMPARE(adds.size(), sent ? 1 : 0);
    if (sent) {
        const QVariantMap body = std::any_cast<QVariantMap>(adds.first().body);
        QCOMPARE(body.value("name").toString(), encodedName);
        QCOMPARE(body.value("url").toString(), encodedUrl);
        // The fields keep what was typed.
        QCOMPARE(pod->tiVideoName(), name);
        QCOMPARE(pod->tiVideoUrl(), url);
    }
}

// The remove request differs from the add request: its body is the bare link as a string, trimmed
// but not percent-encoded, so "&" stays as it is. With an empty link field the button sends
// nothing.
void tst_PresentVideoComp::removeAndFormToggle()
{
    AfterHostLoginView *meeting = openMeeting(true);
    PresentVideoComp *pod = meeting->presentVideo();
    QVERIFY(pod->isHost());
    QVERIFY(pod->mainControlVisible());
    QVERIFY(!pod->addVideoControlVisible());
    pod->btn_openAddForm_clickHandler();
    QVERIFY(!pod->mainControlVisible());
    QVERIFY(pod->addVideoControlVisible());
    pod->btn_closeAddForm_clickHandler();
    QVERIFY(pod->mainControlVisible());

    pod->btn_remove_clickHandler();
    QCOMPARE(fixture.count(QString::fromLatin1(ApplicationFacade::REMOVE_ONLINE_VIDEO)), 0);
    pod->setTiVideoUrl(QStringLiteral(" https://youtu.be/a?x=1&y=2 "));
    pod->btn_remove_clickHandler();
    const auto removes =
        fixture.delivered(QString::fromLatin1(ApplicationFacade::REMOVE_ONLINE_VIDEO));
    QCOMPARE(removes.size(), 1);
    QCOMPARE(std::any_cast<QString>(removes.first().body),
             QStringLiteral("https://youtu.be/a?x=1&y=2"));
}

// For a guest, bringing the pod forward hides the controls. Leaving the pod for another must not
// touch the player, while logging out must stop it.
void tst_PresentVideoComp::screenHooks()
{
    AfterHostLoginView *meeting = openMeeting(false);
    PresentVideoComp *pod = meeting->presentVideo();
    RecordingEmbeddedPlayer *player = readyPlayer(pod);
    QVERIFY(pod->controlsVisible());
    meeting->btn_presentVideo_clickHandler();
    QVERIFY(pod->visible());
    QVERIFY(!pod->controlsVisible());
    QVERIFY(!pod->playerControlsVisible());

    sendRecord(QStringLiteral("playing"), QStringLiteral("https://youtu.be/AbC"));
    timerObject()->serverSync(Value::object({{"playbackTime", 3}}));
    // Drops the load from the start above, so an empty list after the home button means that the
    // change of pod itself made no call.
    player->calls.clear();
    // Another pod shown: the video goes on.
    meeting->btn_home_clickHandler();
    QVERIFY(player->calls.isEmpty());
    meeting->btn_logout_clickHandler();
    QCOMPARE(player->calls, QStringList{"stopVideo"});
}

// The test class is declared in a source file, so the moc output has to be included after it;
// without that the Q_OBJECT members would have no definitions.
QTEST_MAIN(tst_PresentVideoComp)
#include "tst_PresentVideoComp.moc"
