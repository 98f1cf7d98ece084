// The meeting screen and its mediator without QML: pod switches for host and guest, the
// received layout, camera tiles moving between the strip, the live-video pod and the stage,
// the shared desktop and its fitting, and the camera choice.
#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/PopUpListContainer.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "media/StreamPlayer.h"
#include "media/TestPattern.h"
#include "media/VideoEncoder.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/StreamRecord.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/rtmp/RecordingNetStream.h"
#include "util/Platform.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using rtmp::amf::Value;

// Drives the meeting screen through its click handlers and through notices, then reads back the
// view, the shared UtilityClass state and the notices the fixture recorded. Each test calls
// openMeeting() before it touches the screen, because that call sets up the session for a host or
// a guest and pushes the view. Camera streams then enter through receive(), while names() and
// layoutsRequested() turn the outcome into lists that show content and order in one comparison.
// The fixture and the list of streams are shared by the tests and emptied by cleanup().
class tst_MeetingScreen : public QObject
{
    Q_OBJECT

private slots:
    // Setting up needs the host flag, which a data-driven test knows only after fetching its row,
    // so openMeeting() does that work from the test body.
    void init() {}
    void cleanup()
    {
        // Runs after a failed check too, since a failing QCOMPARE only returns from the test
        // function. The streams have no parent, so they are deleted here, and clearing the list
        // keeps receive() from finding a dangling pointer in the next test.
        qDeleteAll(streams);
        streams.clear();
        fixture.tearDown();
    }

    // Qt Test pairs a slot with the one of the same name plus _data, fills the table from it and
    // runs the test once per row, with init() and cleanup() around each run.
    void podSwitch_data();
    void podSwitch();
    void stripTravelsWithTheShownPod();
    void receivedLayout_data();
    void receivedLayout();
    void layoutRestartsThePublishedCamera_data();
    void layoutRestartsThePublishedCamera();
    void tilesMoveInOrder();
    void tilesOnScreenKeepDecodingThroughSwitches();
    void oneTilePerStream();
    void tileGoesWhenItsCameraStops();
    void doubleTapShowsATileOnTheStage();
    void streamsArePlayedByTheirNames_data();
    void streamsArePlayedByTheirNames();
    void sharedDesktop_data();
    void sharedDesktop();
    void cameraChoice_data();
    void cameraChoice();
    void containersPassTheModelTester();

private:
    AfterHostLoginView *openMeeting(bool host);
    RecordingNetStream *receive(const QString &name, bool cam, bool playNow = true);
    QStringList names(const ElementList *container) const;
    QStringList layoutsRequested() const;

    SessionFixture fixture;
    // Owns the streams. receive() finds them again by objectName; sharedDesktop() adds one without
    // a name, which is here only to be deleted.
    QList<RecordingNetStream *> streams;
};

AfterHostLoginView *tst_MeetingScreen::openMeeting(bool host)
{
    fixture.setUp(host);
    UtilityClass::getInstance()->setIsHost(host);
    // The "own" row of streamsArePlayedByTheirNames_data() uses this same ID as its stream name,
    // so the two must change together.
    UtilityClass::getInstance()->setClientID(QStringLiteral("me"));
    ScreenNavigator *navigator = ScreenNavigator::instance();
    // A plain object lies beneath the meeting view, so the meeting is pushed on top of another
    // view and becomes the active one fetched below.
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    // A tile on the stage takes this size; doubleTapShowsATileOnTheStage() compares against the
    // same 640 by 360.
    meeting->setStageSize(640, 360);
    // Drops whatever was delivered while the view opened, so that the counts in the tests start
    // from nothing.
    fixture.clearDelivered();
    return meeting;
}

// Announces a stream the way the session would, creating it on first use of a name. A later call
// with the same name sends the same stream object in a new record: receive("b", true) followed by
// receive("b", false, false) therefore reads as the camera of "b" stopping, not as a second
// stream.
RecordingNetStream *tst_MeetingScreen::receive(const QString &name, bool cam, bool playNow)
{
    RecordingNetStream *stream = nullptr;
    for (RecordingNetStream *known : std::as_const(streams)) {
        if (known->objectName() == name)
            stream = known;
    }
    if (!stream) {
        stream = new RecordingNetStream(nullptr);
        stream->setObjectName(name);
        streams.append(stream);
    }
    StreamRecord record;
    record.name = name;
    record.stream = stream;
    record.cam = cam;
    record.playNow = playNow;
    SessionFixture::send(NoticeBoard::NETSTREAM_RECEIVED, record);
    return stream;
}

// Lists the objectName of the elements in container order. Tiles carry the name of their stream,
// so comparing with {"a", "b", "c"} checks which tiles are there and their order at once.
QStringList tst_MeetingScreen::names(const ElementList *container) const
{
    QStringList out;
    for (QObject *element : container->items())
        out << element->objectName();
    return out;
}

// Collects the bodies of the UPDATE_LAYOUT notices recorded since the last clearDelivered(). The
// body has to be a QString, as any_cast throws on any other type.
QStringList tst_MeetingScreen::layoutsRequested() const
{
    QStringList out;
    for (const SessionFixture::Delivered &d :
         fixture.delivered(QString::fromLatin1(ApplicationFacade::UPDATE_LAYOUT)))
        out << std::any_cast<QString>(d.body);
    return out;
}

// Builds ten rows, five pods for each role, named like "guest liveVideo". The last two columns
// tell whether the switch brings the collapse button back and whether the pressed button stays
// selected.
void tst_MeetingScreen::podSwitch_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("revealsCollapse");
    QTest::addColumn<bool>("leftSelected");

    for (bool host : {true, false}) {
        const char *role = host ? "host " : "guest ";
        auto row = [&](const char *button, const char *layout, bool reveals, bool selected) {
            QTest::newRow((QByteArray(role) + layout).constData())
                << host << QString::fromLatin1(button) << QString::fromLatin1(layout) << reveals
                << selected;
        };
        // Home is the one pod whose button does not stay selected after the switch; its highlight
        // alone marks it as shown.
        row("btn_home", "screenShare", true, false);
        row("btn_videoConferencing", "liveVideo", true, true);
        row("btn_presentSlide", "slidePresenter", true, true);
        // The one switch that leaves the collapse button hidden.
        row("btn_presentVideo", "presentVideo", false, true);
        row("btn_docCenter", "documentCenter", true, true);
    }
}

void tst_MeetingScreen::podSwitch()
{
    QFETCH(bool, host);
    QFETCH(QString, button);
    QFETCH(QString, layout);
    QFETCH(bool, revealsCollapse);
    QFETCH(bool, leftSelected);

    // In the documentCenter rows the starting pod is also the target, so there the first switch is
    // already a repeat.
    AfterHostLoginView *meeting = openMeeting(host);
    // Start from another pod with a button down, so that the switch has something to undo.
    meeting->btn_docCenter_clickHandler();
    // Hidden beforehand, so that a visible collapse button afterwards can only come from the
    // switch under test.
    meeting->btnHideShow()->setVisible(false);
    // The switch to the starting pod has sent a layout request of its own, which would otherwise
    // appear in the comparison below.
    fixture.clearDelivered();

    // The handler is looked up by name at run time: "btn_home" becomes btn_home_clickHandler.
    // invokeMethod() returns false if there is no such invokable method, so a renamed handler
    // fails here.
    QVERIFY(
        QMetaObject::invokeMethod(meeting, (button + QLatin1String("_clickHandler")).toLatin1()));

    QCOMPARE(meeting->activePod(), layout);
    // Counting all five pods also catches one that was left visible behind the new one, which a
    // look at the activePod() name alone would miss.
    int shown = 0;
    for (MeetingPod *pod :
         {meeting->homeMain(), static_cast<MeetingPod *>(meeting->videoConferencing()),
          static_cast<MeetingPod *>(meeting->presentSlide()),
          static_cast<MeetingPod *>(meeting->presentVideo()),
          static_cast<MeetingPod *>(meeting->documentCenter())})
        shown += pod->visible() ? 1 : 0;
    QCOMPARE(shown, 1);
    // The objectName of a button is also the prefix of its handler, so one string from the row
    // serves both lookups.
    auto *pressed = meeting->findChild<ScreenButton *>(button);
    QCOMPARE(pressed->selected(), leftSelected);
    for (ScreenButton *other :
         {meeting->btnHome(), meeting->btnVideoConferencing(), meeting->btnPresentSlide(),
          meeting->btnPresentVideo(), meeting->btnDocCenter()}) {
        if (other != pressed)
            QVERIFY2(!other->selected(), qPrintable(other->objectName()));
        // The bar names the pod shown, Home included.
        QCOMPARE(other->highlighted(), other == pressed);
    }
    QCOMPARE(meeting->btnHideShow()->visible(), revealsCollapse);
    // Hosts and guests alike ask for the layout; only a host's request is written (session).
    QCOMPARE(layoutsRequested(), QStringList{layout});

    // Tapping the shown pod again runs the whole switch again.
    QVERIFY(
        QMetaObject::invokeMethod(meeting, (button + QLatin1String("_clickHandler")).toLatin1()));
    // The record is not cleared between the two taps, so the list holds the first request and the
    // repeated one.
    QCOMPARE(layoutsRequested(), (QStringList{layout, layout}));
}

// The strip is a single object that moves between the pods, so being in one pod's content has to
// mean being gone from the others. It goes in as the first element, ahead of the pod's own
// content.
void tst_MeetingScreen::stripTravelsWithTheShownPod()
{
    AfterHostLoginView *meeting = openMeeting(true);
    VideoDisplyComp *strip = meeting->videoComp();
    QCOMPARE(meeting->homeMain()->maincontent()->first(), strip);

    meeting->btn_presentSlide_clickHandler();
    QCOMPARE(meeting->presentSlide()->maincontent()->first(), strip);
    QVERIFY(!meeting->homeMain()->maincontent()->contains(strip));

    // The live-video pod takes the tiles, not the strip.
    meeting->btn_videoConferencing_clickHandler();
    // The strip stays where the previous switch put it, in the slide pod that is now hidden, until
    // a pod that takes it is shown.
    QCOMPARE(meeting->presentSlide()->maincontent()->first(), strip);
    QVERIFY(!meeting->videoConferencing()->maincontent()->contains(strip));

    meeting->btn_docCenter_clickHandler();
    QCOMPARE(meeting->documentCenter()->maincontent()->first(), strip);
    meeting->btn_home_clickHandler();
    // The full list is compared to show that the strip returns in front of mainGroupVideo and is
    // not appended after it.
    QCOMPARE(names(meeting->homeMain()->maincontent()),
             (QStringList{"videoComp", "mainGroupVideo"}));
    for (MeetingPod *pod : {static_cast<MeetingPod *>(meeting->presentSlide()),
                            static_cast<MeetingPod *>(meeting->presentVideo()),
                            static_cast<MeetingPod *>(meeting->documentCenter())})
        QVERIFY(!pod->maincontent()->contains(strip));
}

// The requested column lists the layout requests the guest's screen sends in answer to a received
// layout. It is empty where no switch runs.
void tst_MeetingScreen::receivedLayout_data()
{
    QTest::addColumn<QString>("selectFirst");
    QTest::addColumn<Value>("record");
    QTest::addColumn<QString>("pod");
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<bool>("leftColumn");

    // Without the second argument the record has no fullscreen key at all, which is a different
    // input from the string "false".
    auto layout = [](const char *value, const Value &fullscreen = Value()) {
        Value record = Value::object({{"bigBoxVisible", Value(value)}});
        if (!fullscreen.isUndefined())
            record.set("fullscreen", fullscreen);
        return record;
    };
    QTest::newRow("live video") << "" << layout("liveVideo") << "liveVideo"
                                << QStringList{"liveVideo"} << true;
    QTest::newRow("live video already selected")
        << "btn_videoConferencing" << layout("liveVideo") << "liveVideo" << QStringList{} << true;
    // Unlike live video in the row above, home is switched to again although it is shown already,
    // and one request goes out.
    QTest::newRow("screen share always runs home")
        << "btn_home" << layout("screenShare") << "screenShare" << QStringList{"screenShare"}
        << true;
    QTest::newRow("documents, left column hidden")
        << "" << layout("documentCenter", Value("true")) << "documentCenter"
        << QStringList{"documentCenter"} << false;
    QTest::newRow("fullscreen false shows the column")
        << "" << layout("presentVideo", Value("false")) << "presentVideo"
        << QStringList{"presentVideo"} << true;
    // An unknown name leaves the pod shown at the start, home, in place and sends no request.
    QTest::newRow("unknown value")
        << "" << layout("somethingElse") << "screenShare" << QStringList{} << true;
}

void tst_MeetingScreen::receivedLayout()
{
    QFETCH(QString, selectFirst);
    QFETCH(Value, record);
    QFETCH(QString, pod);
    QFETCH(QStringList, requested);
    QFETCH(bool, leftColumn);

    AfterHostLoginView *meeting = openMeeting(false);
    // Gives the left column a fixed starting state, since the rows without a fullscreen value
    // expect it to be visible afterwards.
    meeting->setToggleView(QStringLiteral("true"));
    if (!selectFirst.isEmpty())
        QVERIFY(QMetaObject::invokeMethod(
            meeting, (selectFirst + QLatin1String("_clickHandler")).toLatin1()));
    // Selecting the first pod asks for a layout too; only requests caused by the received record
    // should count.
    fixture.clearDelivered();

    SessionFixture::send(NoticeBoard::CHANGE_SCREEN_LAYOUT, record);
    QCOMPARE(meeting->activePod(), pod);
    QCOMPARE(layoutsRequested(), requested);
    QCOMPARE(meeting->leftPodsVisible(), leftColumn);
}

// A restart is expected only when the size or rate in effect changes, not whenever a stored number
// does. The rows also mix strings and numbers, as in Value("1") and Value(3), because both forms
// have to give the same setting.
void tst_MeetingScreen::layoutRestartsThePublishedCamera_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("quality");
    QTest::addColumn<Value>("record");
    QTest::addColumn<int>("newResolution");
    QTest::addColumn<int>("newQuality");
    QTest::addColumn<bool>("restarts");

    auto record = [](Value quality, Value size) {
        return Value::object({{"bigBoxVisible", Value("documentCenter")},
                              {"liveVideoConferencingBoxQuality", std::move(quality)},
                              {"liveVideoConferencingBoxSize", std::move(size)}});
    };
    QTest::newRow("new size and rate") << 0 << 0 << record(Value("1"), Value(3)) << 3 << 1 << true;
    QTest::newRow("same values") << 3 << 1 << record(Value(1), Value("3")) << 3 << 1 << false;
    QTest::newRow("new size only") << 3 << 1 << record(Value(1), Value(4)) << 4 << 1 << true;
    QTest::newRow("new rate only") << 3 << 0 << record(Value(1), Value(3)) << 3 << 1 << true;
    // Both values ask for the slow rate.
    QTest::newRow("other quality, same rate")
        << 3 << 0 << record(Value(80), Value(3)) << 3 << 80 << false;
    // Both indexes ask for the largest size.
    QTest::newRow("other index, same size")
        << 5 << 1 << record(Value(1), Value(9)) << 9 << 1 << false;
    // Neither key is in the record, and both settings are expected at 0. They started at 0, so
    // nothing changes and the camera is left alone.
    QTest::newRow("values missing, as before")
        << 0 << 0 << Value::object({{"bigBoxVisible", Value("screenShare")}}) << 0 << 0 << false;
}

void tst_MeetingScreen::layoutRestartsThePublishedCamera()
{
    QFETCH(int, resolution);
    QFETCH(int, quality);
    QFETCH(Value, record);
    QFETCH(int, newResolution);
    QFETCH(int, newQuality);
    QFETCH(bool, restarts);

    openMeeting(false);
    UtilityClass *state = UtilityClass::getInstance();
    state->setCameraResolution(resolution);
    state->setCameraQuality(quality);
    state->setCameraName(QStringLiteral("1"));
    state->setPublishVideo(true);
    // Records each change of the publish wish, because a restart ends with the same value it began
    // with and would not show in the final state.
    QList<bool> wishes;
    // Context object for the connection. It is declared after the list, so it is destroyed first
    // and ends the connection before the list the lambda writes to goes away.
    QObject listening;
    connect(state, &UtilityClass::publishVideoChanged, &listening,
            [&] { wishes << state->publishVideo(); });

    SessionFixture::send(NoticeBoard::CHANGE_SCREEN_LAYOUT, record);
    QCOMPARE(state->cameraQuality(), newQuality);
    QCOMPARE(state->cameraResolution(), newResolution);
    const QList<SessionFixture::Delivered> starts =
        fixture.delivered(QString::fromLatin1(ApplicationFacade::START_WEBCAM));
    if (restarts) {
        // A restart is a stop and a start, hence two notices and a wish that goes to false and
        // back to true. The second notice has to carry the camera name set above, so that the same
        // camera comes back.
        QCOMPARE(starts.size(), 2);
        QCOMPARE(std::any_cast<QString>(starts.at(1).body), QStringLiteral("1"));
        QCOMPARE(wishes, (QList<bool>{false, true}));
    } else {
        QCOMPARE(starts.size(), 0);
        QVERIFY(wishes.isEmpty());
    }
    QVERIFY(state->publishVideo());

    // Not publishing: the settings change, the camera stays off.
    state->setPublishVideo(false);
    fixture.clearDelivered();
    // The quality is missing and the size is not a number, and both settings fall to 0. In the
    // "other index, same size" row, for example, they go from 1 and 9 to 0 and 0.
    SessionFixture::send(NoticeBoard::CHANGE_SCREEN_LAYOUT,
                         Value::object({{"liveVideoConferencingBoxSize", Value("x")}}));
    QCOMPARE(state->cameraQuality(), 0);
    QCOMPARE(state->cameraResolution(), 0);
    QCOMPARE(fixture.count(QString::fromLatin1(ApplicationFacade::START_WEBCAM)), 0);
}

void tst_MeetingScreen::tilesMoveInOrder()
{
    AfterHostLoginView *meeting = openMeeting(true);
    for (const char *name : {"a", "b", "c"})
        receive(QString::fromLatin1(name), true);
    QCOMPARE(names(meeting->videoComp()), (QStringList{"a", "b", "c"}));

    meeting->btn_videoConferencing_clickHandler();
    // An empty strip together with the full list in the pod shows that the tiles are moved and not
    // shown twice.
    QCOMPARE(meeting->videoComp()->count(), 0);
    QCOMPARE(names(meeting->videoConferencing()->maincontent()), (QStringList{"a", "b", "c"}));

    // A tile that arrives while the live-video pod is shown goes there at once.
    receive(QStringLiteral("d"), true);
    QCOMPARE(names(meeting->videoConferencing()->maincontent()), (QStringList{"a", "b", "c", "d"}));

    meeting->btn_presentSlide_clickHandler();
    QCOMPARE(names(meeting->videoComp()), (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(meeting->videoConferencing()->maincontent()->count(), 0);
    // Moving the tiles back while the pod is hidden changes nothing.
    meeting->updateWebcamList();
    QCOMPARE(names(meeting->videoComp()), (QStringList{"a", "b", "c", "d"}));

    // Tiles in a shown container are decoded; behind another pod they are not.
    auto *tile = qobject_cast<VideoTile *>(meeting->videoComp()->first());
    QVERIFY(tile->onScreen());
    // The same tile pointer is used across the next switches, which works because a move keeps the
    // tile object and only changes its container.
    meeting->btn_videoConferencing_clickHandler();
    meeting->btn_home_clickHandler();
    QVERIFY(tile->onScreen());
    meeting->btn_videoConferencing_clickHandler();
    QVERIFY(tile->onScreen());
}

// Pausing is deferred while resuming is immediate. A tile hidden and shown again before the
// deferred work runs therefore keeps decoding, with no break that would make it wait for a key
// frame.
void tst_MeetingScreen::tilesOnScreenKeepDecodingThroughSwitches()
{
    AfterHostLoginView *meeting = openMeeting(false);
    QList<media::StreamPlayer *> players;
    for (const char *name : {"a", "b", "c"})
        players << media::StreamPlayer::of(receive(QString::fromLatin1(name), true));
    // Runs the postponed work, so that the decoding state is settled before the spies start to
    // count.
    fixture.timers->runDeferred();
    // A QSignalSpy cannot be copied, so the list holds shared pointers, in the same order as the
    // players.
    QList<std::shared_ptr<QSignalSpy>> stops;
    for (media::StreamPlayer *player : std::as_const(players)) {
        QVERIFY(player);
        QVERIFY(player->decodingVideo());
        stops << std::make_shared<QSignalSpy>(player, &media::StreamPlayer::decodingVideoChanged);
    }

    // Every switch hides all pods before it shows one; the tiles are on screen before and after.
    for (const char *handler : {"btn_docCenter_clickHandler", "btn_presentSlide_clickHandler",
                                "btn_videoConferencing_clickHandler", "btn_home_clickHandler",
                                "btn_presentVideo_clickHandler"}) {
        QVERIFY(QMetaObject::invokeMethod(meeting, handler));
        fixture.timers->runDeferred();
    }
    // A layout from the host has to keep the tiles decoding just as a tap does.
    SessionFixture::send(NoticeBoard::CHANGE_SCREEN_LAYOUT,
                         Value::object({{"bigBoxVisible", Value("documentCenter")}}));
    fixture.timers->runDeferred();
    for (int i = 0; i < players.size(); ++i) {
        QVERIFY(players[i]->decodingVideo());
        QCOMPARE(stops[i]->size(), 0);
    }

    // Scrolled off and back within one turn: no pause either.
    auto *tile = qobject_cast<VideoTile *>(meeting->videoComp()->first());
    tile->setInView(false);
    tile->setInView(true);
    fixture.timers->runDeferred();
    QCOMPARE(stops[0]->size(), 0);

    // Out of view for good: its pictures stop; back in view they start at once, from the next
    // key frame.
    tile->setInView(false);
    fixture.timers->runDeferred();
    QVERIFY(!tile->surface()->displayed());
    QVERIFY(!players[0]->decodingVideo());
    tile->setInView(true);
    // Checked without running the deferred work first, as the return into view must take effect at
    // once.
    QVERIFY(tile->surface()->displayed());
    QVERIFY(players[0]->decodingVideo());
    // One change to off and one back to on. The quick scroll earlier added none.
    QCOMPARE(stops[0]->size(), 2);
}

void tst_MeetingScreen::oneTilePerStream()
{
    AfterHostLoginView *meeting = openMeeting(true);
    receive(QStringLiteral("a"), true);
    // A QPointer becomes null when its object is deleted. A raw pointer could match a new tile
    // created at the same address and hide a replacement.
    QPointer<QObject> first = meeting->videoComp()->first();
    receive(QStringLiteral("a"), true, false);
    QCOMPARE(names(meeting->videoComp()), QStringList{"a"});
    QCOMPARE(meeting->videoComp()->first(), first.data());
}

void tst_MeetingScreen::tileGoesWhenItsCameraStops()
{
    AfterHostLoginView *meeting = openMeeting(true);
    receive(QStringLiteral("a"), true);
    receive(QStringLiteral("b"), true);
    // Tiles stand in order of arrival, so index 1 is "b". The QPointer lets the test see later
    // that the tile was deleted.
    QPointer<VideoTile> tileB = qobject_cast<VideoTile *>(meeting->videoComp()->at(1));
    tileB->doubleTap();
    QCOMPARE(meeting->fullScreenTile(), tileB.data());

    // The same stream without a camera: the tile goes, and the stage with it.
    receive(QStringLiteral("b"), false, false);
    QCOMPARE(names(meeting->videoComp()), QStringList{"a"});
    QVERIFY(!meeting->fullScreenTile());
    auto *mediator = ApplicationFacade::getInstance().retrieveMediator<AfterHostLoginMediator>(
        AfterHostLoginMediator::NAME);
    QVERIFY(!mediator->isVideoFullScreen());
    QVERIFY(mediator->uicomponentName().isEmpty());
    // The tile may be deleted once control is back in the event loop, so this check waits for it
    // and does not demand it at once.
    QTRY_VERIFY(tileB.isNull());

    // A removal for no tile shown does nothing.
    SessionFixture::send(NoticeBoard::REMOVE_CAM_VIEW, QStringLiteral("zz"));
    QCOMPARE(names(meeting->videoComp()), QStringList{"a"});
}

void tst_MeetingScreen::doubleTapShowsATileOnTheStage()
{
    AfterHostLoginView *meeting = openMeeting(true);
    for (const char *name : {"a", "b", "c"})
        receive(QString::fromLatin1(name), true);
    meeting->btn_videoConferencing_clickHandler();
    // Index 1 is "b", the middle tile, so that its return to the end of the list can be told from
    // a return to its old place.
    auto *tile = qobject_cast<VideoTile *>(meeting->videoConferencing()->maincontent()->at(1));
    auto *mediator = ApplicationFacade::getInstance().retrieveMediator<AfterHostLoginMediator>(
        AfterHostLoginMediator::NAME);

    tile->doubleTap();
    QCOMPARE(meeting->fullScreenTile(), tile);
    QVERIFY(meeting->stageDoubleTapEnabled());
    QCOMPARE(QSizeF(tile->width(), tile->height()), QSizeF(640, 360));
    QCOMPARE(names(meeting->videoConferencing()->maincontent()), (QStringList{"a", "c"}));
    QVERIFY(mediator->isVideoFullScreen());
    QCOMPARE(mediator->uicomponentName(), QStringLiteral("b"));
    // A tile on the stage counts as shown: a second reception adds none.
    receive(QStringLiteral("b"), true, false);
    QCOMPARE(names(meeting->videoConferencing()->maincontent()), (QStringList{"a", "c"}));

    tile->doubleTap();
    QVERIFY(!meeting->fullScreenTile());
    // The tile is appended on its way back from the stage, so the order is now "a", "c", "b".
    QCOMPARE(names(meeting->videoConferencing()->maincontent()), (QStringList{"a", "c", "b"}));
    QCOMPARE(QSizeF(tile->width(), tile->height()), QSizeF(160, 120));
    QVERIFY(!mediator->isVideoFullScreen());
    QVERIFY(mediator->uicomponentName().isEmpty());
}

// On iOS another participant's stream is played under its name with _H263 appended, "c7" becoming
// "c7_H263". Elsewhere the name is used unchanged, and so is the user's own.
void tst_MeetingScreen::streamsArePlayedByTheirNames_data()
{
    QTest::addColumn<bool>("ios");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("played");
    QTest::newRow("other") << false << "c7"
                           << "c7";
    QTest::newRow("other on iOS") << true << "c7"
                                  << "c7_H263";
    QTest::newRow("own") << false << "me"
                         << "me";
}

void tst_MeetingScreen::streamsArePlayedByTheirNames()
{
    QFETCH(bool, ios);
    QFETCH(QString, name);
    QFETCH(QString, played);
    openMeeting(false);
    fixture.device->os = ios ? QStringLiteral("iPhone OS 16.0") : QStringLiteral("Linux 6.1");
    fixture.device->architecture = ios ? QStringLiteral("ARM") : QStringLiteral("x86_64");
    // Platform is reset after each change of the fake device, so that it does not answer with what
    // it found before.
    Platform::reset();

    RecordingNetStream *stream = receive(name, true);
    // The device is put back before the first check, because a failing check returns from the
    // function and would leave the iOS values in place.
    fixture.device->os = QStringLiteral("Linux 6.1");
    fixture.device->architecture = QStringLiteral("x86_64");
    Platform::reset();
    QVERIFY(stream->isPlaying());
    QCOMPARE(stream->streamName(), played);
    // Played already: a second reception does not play it again.
    stream->close();
    receive(name, true, false);
    QVERIFY(!stream->isPlaying());
}

void tst_MeetingScreen::sharedDesktop_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QRectF>("shown");
    // The size the area has when the picture comes; none for an area that is laid out later.
    QTest::addColumn<QSizeF>("first");
    // The picture keeps 1 free on the left and right and 2 at the top and bottom: an area of 402
    // by 304 leaves 400 by 300, which 800 by 600 fills at half size.
    QTest::newRow("800x600 in 402x304")
        << QSize(800, 600) << QSizeF(402, 304) << QRectF(1, 2, 400, 300) << QSizeF(402, 304);
    // The room is 1000 by 600, and the height sets the scale: 600 / 240 = 2.5 gives 800 by 600.
    // The 200 left over in width is halved, so x is 1 + 100 = 101.
    QTest::newRow("scaled up, centred across")
        << QSize(320, 240) << QSizeF(1002, 604) << QRectF(101, 2, 800, 600) << QSizeF(1002, 604);
    // The room is 400 by 900 and the width sets the scale, giving 400 by 300. The 600 left over in
    // height puts y at 2 + 300 = 302.
    QTest::newRow("tall area") << QSize(800, 600) << QSizeF(402, 904) << QRectF(1, 302, 400, 300)
                               << QSizeF(402, 904);
    QTest::newRow("area not laid out yet")
        << QSize(800, 600) << QSizeF(402, 304) << QRectF(1, 2, 400, 300) << QSizeF(0, 0);
    // Taking the margins from 2 by 3 leaves 0 by -1, so this row checks that a negative room does
    // not become a negative picture size.
    QTest::newRow("area smaller than its margins")
        << QSize(800, 600) << QSizeF(402, 304) << QRectF(1, 2, 400, 300) << QSizeF(2, 3);
}

void tst_MeetingScreen::sharedDesktop()
{
    QFETCH(QSize, picture);
    QFETCH(QSizeF, area);
    QFETCH(QRectF, shown);
    QFETCH(QSizeF, first);

    AfterHostLoginView *meeting = openMeeting(false);
    ShareDesktopArea *desktop = meeting->mainGroupVideo();
    desktop->setAreaSize(first.width(), first.height());
    auto *stream = new RecordingNetStream(nullptr);
    streams.append(stream);
    // With no buffer to fill, the single frame sent below is enough to get a picture.
    stream->setBufferTime(0);
    StreamRecord record;
    record.name = QStringLiteral("desktop_1");
    record.stream = stream;
    SessionFixture::send(NoticeBoard::PLAY_SHARE_SCREEN_STREAM, record);
    QVERIFY(stream->isPlaying());
    QCOMPARE(stream->streamName(), QStringLiteral("desktop_1"));
    QVERIFY(desktop->visible());
    QVERIFY(!meeting->imgMainLogoVisible());

    // The picture's size comes with its first decoded frame.
    media::VideoEncoderSettings settings;
    settings.codec = media::VideoEncoderSettings::Codec::Sorenson;
    settings.width = picture.width();
    settings.height = picture.height();
    settings.frameRate = 10;
    // A real encoder is used because the record carries no picture size; the size reaches the
    // desktop area only through the encoded frame.
    media::VideoEncoder encoder;
    QVERIFY(encoder.open(settings));
    for (const media::VideoEncoder::Tag &tag :
         encoder.encode(media::TestPattern::render(picture.width(), picture.height(), 0, 0), 0))
        stream->emitVideo(tag.timestampMs, tag.body);
    if (first != area) {
        // Nothing is placed while there is no room, then the picture is fitted.
        QTRY_VERIFY(desktop->videoObject()->videoWidth() > 0);
        // QRectF::isEmpty() is also true for negative sizes, so width and height are checked
        // separately.
        QVERIFY2(desktop->videoRect().isEmpty() && desktop->videoRect().width() >= 0 &&
                     desktop->videoRect().height() >= 0,
                 qPrintable(QStringLiteral("%1 x %2")
                                .arg(desktop->videoRect().width())
                                .arg(desktop->videoRect().height())));
        desktop->setAreaSize(area.width(), area.height());
    }
    // Decoding takes its time, and in the rows where the area has its size from the start nothing
    // has waited for the frame yet.
    QTRY_COMPARE(desktop->videoRect(), shown);

    // A new size of the area refits the picture.
    desktop->setAreaSize(area.width() + 100, area.height() + 100);
    const QRectF refit = desktop->videoRect();
    QVERIFY(refit.width() > shown.width());
    // The refit has to keep the proportions. An area of 502 by 404 leaves 500 by 400, so 800 by
    // 600 becomes 500 by 375, still 4 to 3.
    QCOMPARE(refit.width() / refit.height(), qreal(picture.width()) / picture.height());

    SessionFixture::send(NoticeBoard::STOP_SHARE_SCREEN_STREAM);
    QVERIFY(!desktop->visible());
    QVERIFY(meeting->imgMainLogoVisible());
    QVERIFY(!stream->isPlaying());
}

// The item is the index in the list shown, and the camera names run the other way: item 0, Front,
// starts "1" and item 1, Back, starts "0". An item of -1 means pressing Cancel, and an empty
// camera means that none may start.
void tst_MeetingScreen::cameraChoice_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("camera");
    QTest::newRow("front") << true << 0 << "1";
    QTest::newRow("back") << true << 1 << "0";
    QTest::newRow("guest allowed, front") << false << 0 << "1";
    QTest::newRow("cancel") << true << -1 << "";
}

void tst_MeetingScreen::cameraChoice()
{
    QFETCH(bool, host);
    QFETCH(int, item);
    QFETCH(QString, camera);

    AfterHostLoginView *meeting = openMeeting(host);
    // Video is allowed and the button enabled before the tap, so that guest and host rows both get
    // as far as the choice.
    UtilityClass::getInstance()->setAllowVideo(true);
    meeting->btnWebcam()->setEnabled(true);
    meeting->btn_webcam_clickHandler();

    const QList<QObject *> open = PopupHost::instance()->popups();
    QCOMPARE(open.size(), 1);
    auto *choice = qobject_cast<PopUpListContainer *>(open.first());
    QVERIFY(choice);
    QCOMPARE(choice->heading(), QStringLiteral("Select Camera"));
    QCOMPARE(choice->closeLabel(), QStringLiteral("Cancel"));
    QCOMPARE(choice->items(), (QStringList{"Front", "Back"}));
    // Opening the list must not start a camera; that waits for an item to be tapped.
    QCOMPARE(fixture.count(QString::fromLatin1(ApplicationFacade::START_WEBCAM)), 0);

    if (item >= 0)
        choice->itemTapped(item);
    else
        choice->buttonClosePressed();
    QVERIFY(!PopupHost::instance()->isOpen(choice));

    const QList<SessionFixture::Delivered> starts =
        fixture.delivered(QString::fromLatin1(ApplicationFacade::START_WEBCAM));
    if (camera.isEmpty()) {
        QVERIFY(starts.isEmpty());
        QVERIFY(!meeting->btnWebcam()->selected());
        QVERIFY(!UtilityClass::getInstance()->publishVideo());
    } else {
        QCOMPARE(starts.size(), 1);
        QCOMPARE(std::any_cast<QString>(starts.first().body), camera);
        QVERIFY(UtilityClass::getInstance()->publishVideo());
    }
}

// The containers are item models, and the tester checks their signals and indexes against each
// other at every change. The testers are attached while the strip is still empty, so they see the
// first insertions too.
void tst_MeetingScreen::containersPassTheModelTester()
{
    AfterHostLoginView *meeting = openMeeting(true);
    using Tester = QAbstractItemModelTester;
    Tester strip(meeting->videoComp(), Tester::FailureReportingMode::QtTest);
    Tester live(meeting->videoConferencing()->maincontent(), Tester::FailureReportingMode::QtTest);
    Tester home(meeting->homeMain()->maincontent(), Tester::FailureReportingMode::QtTest);
    for (const char *name : {"a", "b", "c"})
        receive(QString::fromLatin1(name), true);
    // These switches carry the tiles from the strip to the live-video pod and back, and take the
    // strip itself out of home and in again, so all three models see both insertions and removals.
    meeting->btn_videoConferencing_clickHandler();
    meeting->btn_presentSlide_clickHandler();
    meeting->btn_home_clickHandler();
    receive(QStringLiteral("b"), false, false);
    // Deleting a tile directly must also take it out of its container. The stopped camera has
    // removed "b" already, and this removes "a", which leaves "c".
    delete meeting->videoComp()->first();
    QCOMPARE(names(meeting->videoComp()), QStringList{"c"});
}

// The test class is declared in this source file, so its generated moc code is included right
// after; without it the Q_OBJECT members would have no definitions to link.
QTEST_MAIN(tst_MeetingScreen)
#include "tst_MeetingScreen.moc"
