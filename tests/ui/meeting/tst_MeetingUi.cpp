// The meeting screen drawn by its QML files on an X server for a host and a guest, at phone
// and tablet sizes in both orientations: attendees, live camera tiles in the strip and in the
// live-video pod, a tile on the stage, the tools menu, the camera choice and the reconnecting
// bar. Every shot is checked for cut or overlapping text, small targets, unnamed controls and
// against its reviewed reference picture.

#include "ReadmeShots.h"
#include "SessionFixture.h"
#include "UiChecks.h"

#include "Conference.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/PopUpListContainer.h"
#include "media/TestPattern.h"
#include "media/VideoEncoder.h"
#include "model/vocs/AmfVariant.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/StreamRecord.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/rtmp/RecordingNetStream.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using rtmp::amf::Value;

class tst_MeetingUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void meeting_data();
    void meeting();

private:
    QQuickItem *item(const char *objectName) const;
    AfterHostLoginView *openMeeting(bool host);
    void startCamera(const QString &name, int phase);

    SessionFixture fixture;
    std::unique_ptr<Conference> conference;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QList<RecordingNetStream *> streams;
    QList<QTimer *> feeds;
};

void tst_MeetingUi::initTestCase()
{
    fixture.setUp(true);
    // On Wi-Fi, so that the first screen opens no tip over the meeting.
    fixture.network->add(QStringLiteral("WIFI"), true);
    conference = std::make_unique<Conference>();
    LoginSelectionView::registerScreens();
    conference->initialize();
    Conference::registerQmlTypes();
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->load(QUrl(QStringLiteral("qrc:/app/Conference.qml")));
    QCOMPARE(engine->rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    conference->applicationComplete();
    // The session's timers are the recording ones here: the splash's minimum time passes now.
    fixture.timers->advance(5000);
    QTRY_VERIFY(!conference->splashVisible());
}

void tst_MeetingUi::cleanupTestCase()
{
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    engine.reset();
    conference.reset();
    fixture.tearDown();
}

void tst_MeetingUi::cleanup()
{
    qDeleteAll(feeds);
    feeds.clear();
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qDeleteAll(streams);
    streams.clear();
}

QQuickItem *tst_MeetingUi::item(const char *objectName) const
{
    auto *loader = window->findChild<QQuickItem *>(QStringLiteral("screenLoader"));
    auto *screen = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    return screen ? screen->findChild<QQuickItem *>(QString::fromLatin1(objectName)) : nullptr;
}

// Waits for the window to settle, then saves and checks the picture.
#define SHOOT(name, ...)                                                                           \
    do {                                                                                           \
        UI_SETTLE(window);                                                                         \
        UI_VERIFY_SHOT(window, QStringLiteral("meeting"), name, ##__VA_ARGS__);                    \
    } while (false)

AfterHostLoginView *tst_MeetingUi::openMeeting(bool host)
{
    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(host);
    state->setClientID(QStringLiteral("c2"));
    state->setConnectionPhase(QStringLiteral("connected"));
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    if (!meeting)
        return nullptr;
    Value list = Value::object({{"TOTAL", Value(5)}});
    const char *people[][3] = {{"Hanna Host", "c1", "true"},
                               {"Gustav Guest", "c2", "false"},
                               {"Maximiliane Annabelle von Langenamen-Lindqvist", "c3", "false"},
                               {"Ola", "c4", "false"},
                               {"Second Host", "c5", "true"}};
    for (int i = 0; i < 5; ++i) {
        const std::string index = std::to_string(i);
        list.set("NAME-" + index, Value(people[i][0]));
        list.set("ID-" + index, Value(people[i][1]));
        list.set("OPERATOR-" + index, Value(people[i][2]));
    }
    SessionFixture::send(NoticeBoard::POPULATE_ATTENDEES_LIST, list);
    for (const char *slot : {"c1", "c3", "c4"})
        SessionFixture::send(NoticeBoard::CHANGE_CAMMIC_ICON,
                             Value::object({{"name", Value(slot)},
                                            {"mic", Value(true)},
                                            {"cam", Value(std::string(slot) != "c4")}}));
    return meeting;
}

void tst_MeetingUi::startCamera(const QString &name, int phase)
{
    auto *stream = new RecordingNetStream(nullptr);
    stream->setBufferTime(0);
    streams.append(stream);
    StreamRecord record;
    record.name = name;
    record.stream = stream;
    record.cam = true;
    record.playNow = true;
    SessionFixture::send(NoticeBoard::NETSTREAM_RECEIVED, record);

    // A live camera: the moving test pattern, one picture every 100 ms.
    auto encoder = std::make_shared<media::VideoEncoder>();
    media::VideoEncoderSettings settings;
    settings.codec = media::VideoEncoderSettings::Codec::Sorenson;
    settings.width = 160;
    settings.height = 120;
    settings.frameRate = 10;
    QVERIFY(encoder->open(settings));
    auto *feed = new QTimer;
    feeds.append(feed);
    auto frame = std::make_shared<int>(phase * 7);
    connect(feed, &QTimer::timeout, stream, [stream, encoder, frame] {
        const int n = (*frame)++;
        for (const media::VideoEncoder::Tag &tag :
             encoder->encode(media::TestPattern::render(160, 120, n, 0), n * 100))
            stream->emitVideo(tag.timestampMs, tag.body);
    });
    feed->start(100);
}

void tst_MeetingUi::meeting_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("host");
    for (bool host : {true, false}) {
        const QByteArray role = host ? "host-" : "guest-";
        QTest::newRow(role + "phone-portrait") << QSize(360, 640) << host;
        QTest::newRow(role + "phone-landscape") << QSize(640, 360) << host;
        QTest::newRow(role + "tablet-landscape") << QSize(1280, 800) << host;
        QTest::newRow(role + "tablet-portrait") << QSize(800, 1280) << host;
    }
}

void tst_MeetingUi::meeting()
{
    QFETCH(QSize, size);
    QFETCH(bool, host);
    window->resize(size);
    QTRY_COMPARE(ScreenNavigator::instance()->viewSize(), QSizeF(size));
    AfterHostLoginView *meeting = openMeeting(host);
    QVERIFY(meeting);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QTRY_VERIFY(item("attendeesList"));
    QTRY_COMPARE(item("attendeesList")->property("count").toInt(), 5);
    QCOMPARE(item("btn_tools")->isVisible(), host);
    QCOMPARE(item("btn_webcam")->isEnabled(), host);

    startCamera(QStringLiteral("c1"), 0);
    startCamera(QStringLiteral("c3"), 1);
    startCamera(QStringLiteral("c5"), 2);
    // Pictures reach the tiles in view through the media layer; one scrolled off the strip (a
    // phone on its side has room for two and a half) is not decoded.
    QTRY_VERIFY_WITH_TIMEOUT(
        qobject_cast<VideoTile *>(meeting->videoComp()->at(0))->framesShown() > 2, 10000);
    // A tile out of view stops at the end of the turn in which it went.
    fixture.timers->runDeferred();
    for (QObject *each : meeting->videoComp()->items()) {
        auto *tile = qobject_cast<VideoTile *>(each);
        QCOMPARE(tile->surface()->displayed(), tile->inView());
    }
    meeting->btn_presentSlide_clickHandler();
    meeting->btn_home_clickHandler();
    // The bar draws the pod on screen as the chosen one, Home too.
    for (const char *button : {"btn_home", "btn_presentSlide"}) {
        auto *skin = item(button)->property("background").value<QQuickItem *>();
        QVERIFY(skin);
        QTRY_COMPARE(skin->property("selected").toBool(), qstrcmp(button, "btn_home") == 0);
    }
    // Each tile's surface feeds the VideoOutput that draws it now.
    for (QObject *each : meeting->videoComp()->items())
        QTRY_VERIFY(qobject_cast<VideoTile *>(each)->surface()->videoSink());
    SHOOT(QStringLiteral("home-") + tag);
    if (host)
        ReadmeShots::keep(window, QStringLiteral("meeting"));

    meeting->btn_videoConferencing_clickHandler();
    QTRY_VERIFY(item("videoConferencing")->isVisible());
    // A tile that was out of view shows again from its stream's next key frame.
    QHash<VideoTile *, quint64> before;
    for (QObject *each : meeting->videoConferencing()->maincontent()->items())
        before.insert(qobject_cast<VideoTile *>(each),
                      qobject_cast<VideoTile *>(each)->framesShown());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QTRY_VERIFY_WITH_TIMEOUT(it.key()->framesShown() > it.value(), 10000);
    SHOOT(QStringLiteral("live-video-") + tag);
    if (host)
        ReadmeShots::keep(window, QStringLiteral("live-video"));

    auto *first = qobject_cast<VideoTile *>(meeting->videoConferencing()->maincontent()->at(0));
    first->doubleTap();
    QTRY_VERIFY(item("stage")->isVisible());
    // The stage's own output shows pictures of its own.
    const quint64 shownBefore = first->framesShown();
    QTRY_VERIFY_WITH_TIMEOUT(first->framesShown() > shownBefore + 1, 10000);
    SHOOT(QStringLiteral("stage-") + tag);
    meeting->fullScreenTile()->doubleTap();
    QTRY_VERIFY(!item("stage")->isVisible());

    // A phone's short column shows the chat on its own behind a tab.
    meeting->showLeftPane(QStringLiteral("chat"));
    QTRY_VERIFY(item("chatComponent")->isVisible());
    SHOOT(QStringLiteral("chat-pane-") + tag);
    meeting->showLeftPane(QStringLiteral("attendees"));

    // Who speaks: the marker on an attendee's row, and the hint for a user who speaks with his
    // microphone off.
    const QString speaker = meeting->attendeesList()->attendeeRows().at(1).uid;
    meeting->attendeesList()->setSpeaking(speaker, true);
    meeting->mutedHint()->update(false, true);
    QTRY_VERIFY(item("mutedHint")->isVisible());
    SHOOT(QStringLiteral("speaking-") + tag,
          UiChecks::Checks(UiChecks::All).setFlag(UiChecks::Reference, false));
    meeting->mutedHint()->update(true, false);
    meeting->attendeesList()->setSpeaking(speaker, false);
    QTRY_VERIFY(!item("mutedHint")->isVisible());

    if (host) {
        meeting->btn_tools_clickHandler();
        QTRY_VERIFY(item("meetingTools")->isVisible());
        // The menu stands over the pods and the column on purpose.
        SHOOT(QStringLiteral("tools-") + tag,
              UiChecks::Checks(UiChecks::All).setFlag(UiChecks::OverlappingText, false));
        meeting->btn_tools_clickHandler();

        // The camera choice, over the screen.
        meeting->btn_webcam_clickHandler();
        QTRY_COMPARE(PopupHost::instance()->count(), 1);
        auto *choice = qobject_cast<PopUpListContainer *>(PopupHost::instance()->popups().last());
        QVERIFY(choice);
        QCOMPARE(choice->items(), QStringList({QStringLiteral("Front"), QStringLiteral("Back")}));
        QTRY_VERIFY(choice->height() > 0);
        SHOOT(QStringLiteral("camera-choice-") + tag);
        choice->buttonClosePressed();
        QTRY_COMPARE(PopupHost::instance()->count(), 0);
        QVERIFY(!meeting->btnWebcam()->selected());
    }
    UtilityClass::getInstance()->setConnectionPhase(QStringLiteral("reconnecting"));
    QQuickItem *bar = item("connectionBar");
    QTRY_VERIFY(bar->isVisible());
    // Screen readers announce it, and it takes a band of its own: nothing it could hide lies
    // under it, and a menu opened now opens below it.
    QAccessibleInterface *announced = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(announced);
    QCOMPARE(announced->role(), QAccessible::AlertMessage);
    QCOMPARE(announced->text(QAccessible::Name), QStringLiteral("Reconnecting…"));
    if (host)
        meeting->btn_tools_clickHandler();
    QTRY_COMPARE(item("meetingTools")->isVisible(), host);
    const QRectF band = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    for (const char *below : {"leftPods", "allPods", "meetingTools"}) {
        QQuickItem *under = item(below);
        if (!under->isVisible())
            continue;
        const QRectF place = under->mapRectToScene(QRectF(0, 0, under->width(), under->height()));
        QVERIFY2(place.top() >= band.bottom() - 0.5, below);
    }
    const QRectF toolbar = item("toolbar")->mapRectToScene(
        QRectF(0, 0, item("toolbar")->width(), item("toolbar")->height()));
    QVERIFY(band.top() >= toolbar.bottom() - 0.5);
    // The menu stands over the pods and the column on purpose.
    SHOOT(QStringLiteral("reconnecting-") + tag,
          UiChecks::Checks(UiChecks::All).setFlag(UiChecks::OverlappingText, !host));
    if (host)
        meeting->btn_tools_clickHandler();
    UtilityClass::getInstance()->setConnectionPhase(QStringLiteral("connected"));
    QTRY_VERIFY(!item("connectionBar")->isVisible());

    if (!host) {
        // A right granted while the bar is collapsed: the collapse toggle turns red and pulses
        // until it is tapped.
        meeting->btn_hide_show_clickHandler();
        SessionFixture::send(NoticeBoard::SET_GUEST_RIGHTS,
                             AmfVariant::fromVariant(QVariantMap{{"VOIP", "true"}}));
        QVERIFY(meeting->btnHideShow()->blinking());
        QQuickItem *toggle = item("btn_hide_show");
        QVERIFY(toggle);
        auto *skin = toggle->property("contentItem").value<QQuickItem *>();
        auto *picture = skin->property("upImgCtnr").value<QQuickItem *>();
        collapseButtonSkin *state = meeting->btnHideShow()->collapseSkin();
        QCOMPARE(picture->property("source").toUrl(), QUrl(state->upImgRed()));
        QVERIFY(picture->isVisible());
        QVERIFY(toggle->width() >= 44 && toggle->height() >= 44);
        // The pulse changes the toggle's opacity from frame to frame: no reference picture.
        SHOOT(QStringLiteral("blink-") + tag,
              UiChecks::Checks(UiChecks::All).setFlag(UiChecks::Reference, false));
        meeting->btn_hide_show_clickHandler();
        QCOMPARE(skin->opacity(), 1.0);
        QCOMPARE(picture->property("source").toUrl(), QUrl(state->upImg()));
    }
}

QTEST_MAIN(tst_MeetingUi)
#include "tst_MeetingUi.moc"
