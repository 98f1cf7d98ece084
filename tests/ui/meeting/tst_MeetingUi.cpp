// The meeting screen drawn by its QML files on an X server for a host and a guest, at phone
// and tablet sizes in both orientations, driven as a finger drives it: taps and touches at
// the places where the controls are drawn, for every toolbar and bottom-bar control, a tile's
// double tap and the ways back from the stage, the phone's sheets, the tools menu, the camera
// choice, the question before leaving and the reconnecting bar. Every shot is checked for cut
// or overlapping text, small targets, unnamed controls and against its reviewed reference.

#include "ReadmeShots.h"
#include "SessionFixture.h"
#include "UiChecks.h"

#include "Conference.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LinkQualitySign.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/PopUpListContainer.h"
#include "Views/components/TileGrid.h"
#include "media/TestPattern.h"
#include "media/VideoEncoder.h"
#include "model/vocs/AmfVariant.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/StreamRecord.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/rtmp/RecordingNetStream.h"
#include "util/layout/Scaling.h"

#include <QAccessible>
#include <QPointingDevice>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using rtmp::amf::Value;

namespace Theme {
// The QML's layout unit.
inline qreal unit()
{
    return Scaling::scalingFactor();
}
} // namespace Theme

class tst_MeetingUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void meeting_data();
    void meeting();
    void turningThePhone();

private:
    QQuickItem *item(const char *objectName) const;
    QQuickItem *anywhere(const char *objectName) const;
    AfterHostLoginView *openMeeting(bool host);
    void startCamera(const QString &name, int phase, bool withPictures = true);
    // Where an item is drawn, in the window; fails when it is not there to be touched.
    QPoint centreOf(QQuickItem *target) const;
    void tap(const char *objectName);
    void tapItem(QQuickItem *target);
    void doubleTouch(QQuickItem *target);
    void waitForSheet();

    SessionFixture fixture;
    std::unique_ptr<Conference> conference;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QPointingDevice *touchScreen = nullptr;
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
    touchScreen = QTest::createTouchDevice();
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

namespace {

// By the visual tree, which holds what Repeaters and Loaders make as well.
QQuickItem *findItem(QQuickItem *under, const QString &name)
{
    if (!under)
        return nullptr;
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

QQuickItem *tst_MeetingUi::item(const char *objectName) const
{
    auto *loader = window->findChild<QQuickItem *>(QStringLiteral("screenLoader"));
    auto *screen = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    return findItem(screen, QString::fromLatin1(objectName));
}

QQuickItem *tst_MeetingUi::anywhere(const char *objectName) const
{
    // Popups stand in layers of their own beside the screen.
    return findItem(window->contentItem(), QString::fromLatin1(objectName));
}

QPoint tst_MeetingUi::centreOf(QQuickItem *target) const
{
    if (!target || !target->isVisible() || target->width() <= 0 || target->height() <= 0)
        return QPoint(-1, -1);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    if (!QRectF(QPointF(0, 0), window->size()).contains(centre))
        return QPoint(-1, -1);
    return centre.toPoint();
}

void tst_MeetingUi::tapItem(QQuickItem *target)
{
    const QPoint at = centreOf(target);
    QVERIFY2(at.x() >= 0,
             target ? qPrintable(target->objectName() + QLatin1String(" is not on screen"))
                    : "no such item");
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
}

void tst_MeetingUi::tap(const char *objectName)
{
    QQuickItem *target = item(objectName);
    if (!target)
        target = anywhere(objectName);
    QVERIFY2(target, objectName);
    tapItem(target);
}

void tst_MeetingUi::doubleTouch(QQuickItem *target)
{
    const QPoint at = centreOf(target);
    QVERIFY2(at.x() >= 0, "the tile is not on screen");
    for (int i = 0; i < 2; ++i) {
        QTest::touchEvent(window, touchScreen).press(0, at, window);
        QTest::touchEvent(window, touchScreen).release(0, at, window);
    }
}

void tst_MeetingUi::waitForSheet()
{
    QTRY_VERIFY(item("sheet")->property("settled").toBool());
    QTRY_VERIFY(item("sheetScrim")->opacity() == 0 || item("sheetScrim")->opacity() == 1);
}

// A tap through the scene; the test ends at once when there is nothing to tap.
#define TAP(name)                                                                                  \
    do {                                                                                           \
        tap(name);                                                                                 \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)
#define DOUBLE_TOUCH(target)                                                                       \
    do {                                                                                           \
        doubleTouch(target);                                                                       \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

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

void tst_MeetingUi::startCamera(const QString &name, int phase, bool withPictures)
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
    if (!withPictures)
        return;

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
    const bool phone = qMin(size.width(), size.height()) < 600;
    QCOMPARE(meeting->compact(), phone);
    QTRY_VERIFY(item("attendeesList"));
    QTRY_COMPARE(item("attendeesList")->property("count").toInt(), 5);
    QCOMPARE(item("btn_tools")->isVisible(), host);
    QCOMPARE(item("btn_webcam")->isEnabled(), host);
    // A phone gives the pod the whole room: no column beside or under it.
    QCOMPARE(item("leftPods")->isVisible(), !phone);
    QCOMPARE(item("btn_chat")->isVisible(), phone);
    QCOMPARE(item("btn_attendees")->isVisible(), phone);

    startCamera(QStringLiteral("c1"), 0);
    startCamera(QStringLiteral("c3"), 1);
    startCamera(QStringLiteral("c5"), 2);
    // The own camera, and one whose first picture has not come yet.
    startCamera(QStringLiteral("c2"), 3);
    startCamera(QStringLiteral("c4"), 0, false);
    auto *speaker = qobject_cast<VideoTile *>(meeting->videoComp()->at(0));
    speaker->setSpeechLevel(0.6);
    // Pictures reach the tiles in view through the media layer; one scrolled off the strip is
    // not decoded.
    QTRY_VERIFY_WITH_TIMEOUT(speaker->framesShown() > 2, 10000);
    // A tile out of view stops at the end of the turn in which it went.
    fixture.timers->runDeferred();
    for (QObject *each : meeting->videoComp()->items()) {
        auto *tile = qobject_cast<VideoTile *>(each);
        QCOMPARE(tile->surface()->displayed(), tile->inView());
    }
    TAP("btn_presentSlide");
    QTRY_COMPARE(meeting->activePod(), QStringLiteral("slidePresenter"));
    TAP("btn_home");
    QTRY_COMPARE(meeting->activePod(), QStringLiteral("screenShare"));
    // Home is never left selected, yet its segment names the pod on screen.
    QVERIFY(!meeting->btnHome()->selected());
    QVERIFY(item("btn_home")->property("on").toBool());
    for (QObject *each : meeting->videoComp()->items()) {
        auto *tile = qobject_cast<VideoTile *>(each);
        if (tile->inView())
            QTRY_VERIFY2(tile->surface()->videoSink(), qPrintable(tile->objectName()));
    }
    // The strip shows whole tiles only: along the top of an upright phone, else down the side.
    QQuickItem *strip = nullptr;
    for (QQuickItem *each :
         item("home_main")->findChildren<QQuickItem *>(QStringLiteral("videoComp")))
        if (each->isVisible())
            strip = each;
    QVERIFY(strip);
    QCOMPARE(meeting->videoComp()->horizontal(), phone && size.height() > size.width());
    const VideoDisplyComp *stripState = meeting->videoComp();
    const qreal along = stripState->horizontal() ? strip->width() : strip->height();
    const qreal tileAlong =
        (stripState->horizontal() ? stripState->tileWidth() : stripState->tileHeight()) *
        Theme::unit();
    QVERIFY(stripState->shownWhole() >= 1);
    QCOMPARE(qRound(along),
             qRound(stripState->shownWhole() * tileAlong +
                    (stripState->shownWhole() - 1) * TileGrid::SPACING * Theme::unit()));
    QVERIFY(stripState->tileWidth() >= TileGrid::MIN_WIDTH);
    SHOOT(QStringLiteral("home-") + tag);
    if (host)
        ReadmeShots::keep(window, QStringLiteral("meeting"));

    TAP("btn_videoConferencing");
    QTRY_VERIFY(item("videoConferencing")->isVisible());
    QVERIFY(item("btn_videoConferencing")->property("on").toBool());
    QVERIFY(!item("btn_home")->property("on").toBool());
    // A tile that was out of view shows again from its stream's next key frame.
    QHash<VideoTile *, quint64> before;
    for (QObject *each : meeting->videoConferencing()->maincontent()->items()) {
        auto *tile = qobject_cast<VideoTile *>(each);
        if (tile->objectName() != QLatin1String("c4"))
            before.insert(tile, tile->framesShown());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QTRY_VERIFY_WITH_TIMEOUT(it.key()->framesShown() > it.value(), 10000);
    // The grid uses the pod: tiles at least the smallest size, inside the pod, in order.
    const LiveConferencingComp *grid = meeting->videoConferencing();
    QVERIFY(grid->tileWidth() >= TileGrid::MIN_WIDTH - 0.01);
    QQuickItem *pod = item("videoConferencing");
    const QRectF podRect = pod->mapRectToScene(QRectF(0, 0, pod->width(), pod->height()));
    if (!grid->scrolls()) {
        const qreal used = grid->contentWidth() * grid->contentHeight();
        QVERIFY2(used * Theme::unit() * Theme::unit() > 0.35 * podRect.width() * podRect.height(),
                 "the tiles leave most of the pod empty");
    }
    SHOOT(QStringLiteral("live-video-") + tag);
    if (host)
        ReadmeShots::keep(window, QStringLiteral("live-video"));

    // A double tap puts the tile on the stage with its name and a close control; the close
    // control, the back key and another double tap each lead back.
    auto *first = qobject_cast<VideoTile *>(meeting->videoConferencing()->maincontent()->at(0));
    const auto tileItemOf = [this](VideoTile *tile) -> QQuickItem * {
        for (QQuickItem *each : item("maincontent")->childItems())
            if (each->property("tile").value<QObject *>() == tile)
                return each;
        return nullptr;
    };
    QQuickItem *firstTile = tileItemOf(first);
    QVERIFY(firstTile);
    DOUBLE_TOUCH(firstTile);
    QTRY_VERIFY(item("stage")->isVisible());
    QCOMPARE(meeting->fullScreenTile(), first);
    const quint64 shownBefore = first->framesShown();
    QTRY_VERIFY_WITH_TIMEOUT(first->framesShown() > shownBefore + 1, 10000);
    QTRY_VERIFY(item("btn_closeFullScreen")->isVisible());
    SHOOT(QStringLiteral("stage-") + tag);
    TAP("btn_closeFullScreen");
    QTRY_VERIFY(!item("stage")->isVisible());
    QVERIFY(meeting->videoConferencing()->maincontent()->contains(first));

    // The tile came back at the end; the one that now leads the grid is in view.
    first = qobject_cast<VideoTile *>(meeting->videoConferencing()->maincontent()->at(0));
    QTRY_VERIFY(firstTile = tileItemOf(first));
    DOUBLE_TOUCH(firstTile);
    QTRY_VERIFY(item("stage")->isVisible());
    fixture.device->pressBackKey();
    QTRY_VERIFY(!item("stage")->isVisible());
    QCOMPARE(ScreenNavigator::instance()->activeView(), meeting);

    first = qobject_cast<VideoTile *>(meeting->videoConferencing()->maincontent()->at(0));
    QTRY_VERIFY(firstTile = tileItemOf(first));
    DOUBLE_TOUCH(firstTile);
    QTRY_VERIFY(item("stage")->isVisible());
    QTRY_VERIFY(anywhere("stageTile"));
    DOUBLE_TOUCH(anywhere("stageTile"));
    QTRY_VERIFY(!item("stage")->isVisible());

    if (phone) {
        // The sheets slide over the pod from the bottom bar; a line that arrives while the
        // chat is away counts on the chat control.
        SessionFixture::send(
            NoticeBoard::NEW_MESSAGE,
            Value::object({{"from", Value("c4")},
                           {"user", Value("Ola")},
                           {"to", Value("Everyone")},
                           {"chatMessage", Value("Can everyone see the slides?")}}));
        QTRY_COMPARE(meeting->unreadCount(), 1);
        QQuickItem *badge = item("btn_chat")->findChild<QQuickItem *>(QStringLiteral("badge"));
        QVERIFY(badge && badge->isVisible());
        SHOOT(QStringLiteral("unread-") + tag);
        TAP("btn_chat");
        QTRY_COMPARE(meeting->sheet(), QStringLiteral("chat"));
        waitForSheet();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(meeting->unreadCount(), 0);
        QVERIFY(item("chatComponent")->isVisible());
        SHOOT(QStringLiteral("sheet-chat-") + tag);
        TAP("btn_attendees");
        QTRY_COMPARE(meeting->sheet(), QStringLiteral("attendees"));
        QTRY_VERIFY(item("attendeesList")->isVisible());
        waitForSheet();
        if (QTest::currentTestFailed())
            return;
        SHOOT(QStringLiteral("sheet-attendees-") + tag);
        TAP("btn_closeSheet");
        QTRY_COMPARE(meeting->sheet(), QString());
        waitForSheet();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!item("sheet")->isVisible());
        // A tap on the dimmed pod beside or above the sheet, and the back key, close it too.
        TAP("btn_chat");
        waitForSheet();
        if (QTest::currentTestFailed())
            return;
        QQuickItem *scrim = item("sheetScrim");
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          scrim->mapToScene(QPointF(scrim->width() - 4, 4)).toPoint());
        QTRY_COMPARE(meeting->sheet(), QString());
        // A finger drags it down by its handle.
        TAP("btn_attendees");
        waitForSheet();
        if (QTest::currentTestFailed())
            return;
        QQuickItem *sheet = item("sheet");
        const QPoint grip = sheet->mapToScene(QPointF(sheet->width() / 2, 6)).toPoint();
        QTest::touchEvent(window, touchScreen).press(0, grip, window);
        for (int step = 1; step <= 10; ++step)
            QTest::touchEvent(window, touchScreen).move(0, grip + QPoint(0, step * 12), window);
        QTest::touchEvent(window, touchScreen).release(0, grip + QPoint(0, 120), window);
        QTRY_COMPARE(meeting->sheet(), QString());
        waitForSheet();
        if (QTest::currentTestFailed())
            return;
        TAP("btn_attendees");
        QTRY_COMPARE(meeting->sheet(), QStringLiteral("attendees"));
        fixture.device->pressBackKey();
        QTRY_COMPARE(meeting->sheet(), QString());
        waitForSheet();
        if (QTest::currentTestFailed())
            return;
    } else {
        // A tablet keeps the column; the chat is in sight, so nothing counts as unread.
        SessionFixture::send(
            NoticeBoard::NEW_MESSAGE,
            Value::object({{"from", Value("c4")},
                           {"user", Value("Ola")},
                           {"to", Value("Everyone")},
                           {"chatMessage", Value("Can everyone see the slides?")}}));
        QCOMPARE(meeting->unreadCount(), 0);
        QVERIFY(item("chatComponent")->isVisible());
    }

    // Who speaks: the marker on an attendee's row, and the hint for a user who speaks with his
    // microphone off.
    const QString speakingUid = meeting->attendeesList()->attendeeRows().at(1).uid;
    meeting->attendeesList()->setSpeaking(speakingUid, true);
    meeting->mutedHint()->update(false, true);
    QTRY_VERIFY(item("mutedHint")->isVisible());
    SHOOT(QStringLiteral("speaking-") + tag,
          UiChecks::Checks(UiChecks::All).setFlag(UiChecks::Reference, false));
    meeting->mutedHint()->update(true, false);
    meeting->attendeesList()->setSpeaking(speakingUid, false);
    QTRY_VERIFY(!item("mutedHint")->isVisible());

    // Every other pod switch, through its segment.
    const QList<QPair<const char *, const char *>> switches = {{"btn_presentVideo", "presentVideo"},
                                                               {"btn_docCenter", "documentCenter"},
                                                               {"btn_home", "screenShare"}};
    for (const auto &[button, layout] : switches) {
        TAP(button);
        QTRY_COMPARE(meeting->activePod(), QLatin1String(layout));
        QVERIFY2(item(button)->property("on").toBool(), button);
    }

    // The toolbar and the bottom bar's toggles.
    const qsizetype pagesBefore = fixture.browser->opened.size();
    TAP("btn_help");
    QTRY_COMPARE(fixture.browser->opened.size(), pagesBefore + 1);
    if (host) {
        TAP("btn_handfree");
        QTRY_VERIFY(meeting->btnHandfree()->selected());
        QVERIFY(item("btn_handfree")->property("on").toBool());
        TAP("btn_handfree");
        QTRY_VERIFY(!meeting->btnHandfree()->selected());

        TAP("btn_tools");
        QTRY_VERIFY(item("meetingTools")->isVisible());
        // The menu stands over the pods and the column on purpose.
        SHOOT(QStringLiteral("tools-") + tag,
              UiChecks::Checks(UiChecks::All).setFlag(UiChecks::OverlappingText, false));
        TAP("btn_tools");
        QTRY_VERIFY(!item("meetingTools")->isVisible());

        TAP("btn_GuestRights");
        QTRY_VERIFY(meeting->guestRightsToolVisible());
        TAP("btn_GuestRights");
        QTRY_VERIFY(!meeting->guestRightsToolVisible());

        // The camera choice, over the screen.
        TAP("btn_webcam");
        QTRY_COMPARE(PopupHost::instance()->count(), 1);
        auto *choice = qobject_cast<PopUpListContainer *>(PopupHost::instance()->popups().last());
        QVERIFY(choice);
        QCOMPARE(choice->items(), QStringList({QStringLiteral("Front"), QStringLiteral("Back")}));
        QTRY_VERIFY(choice->height() > 0);
        SHOOT(QStringLiteral("camera-choice-") + tag);
        QTRY_VERIFY(anywhere("buttonClose"));
        TAP("buttonClose");
        QTRY_COMPARE(PopupHost::instance()->count(), 0);
        QVERIFY(!meeting->btnWebcam()->selected());
    } else {
        // A guest's microphone waits for the right to speak: a tap changes nothing.
        TAP("btn_handfree");
        QVERIFY(!meeting->btnHandfree()->selected());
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
        TAP("btn_tools");
    QTRY_COMPARE(item("meetingTools")->isVisible(), host);
    const QRectF band = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    for (const char *below : {"leftPods", "allPods", "meetingTools"}) {
        QQuickItem *under = item(below);
        if (!under || !under->isVisible())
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
        TAP("btn_tools");
    UtilityClass::getInstance()->setConnectionPhase(QStringLiteral("connected"));
    QTRY_VERIFY(!item("connectionBar")->isVisible());

    if (!host) {
        // A right granted while the bar is collapsed: the collapse toggle turns red and pulses
        // until it is tapped.
        TAP("btn_hide_show");
        QTRY_VERIFY(!item("group_BottonButtons")->isVisible());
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
        TAP("btn_hide_show");
        QTRY_VERIFY(item("group_BottonButtons")->isVisible());
        QCOMPARE(skin->opacity(), 1.0);
        QCOMPARE(picture->property("source").toUrl(), QUrl(state->upImg()));
        // With the right to speak, the microphone toggles; off, its icon is crossed.
        TAP("btn_handfree");
        QTRY_VERIFY(meeting->btnHandfree()->selected());
        TAP("btn_handfree");
        QTRY_VERIFY(!meeting->btnHandfree()->selected());
    }

    // A tap on the link's sign tells why it reads as it does; another tap puts the line away.
    QVERIFY(!item("linkQualityReason")->isVisible());
    TAP("linkQualitySign");
    QTRY_VERIFY(item("linkQualityReason")->isVisible());
    QCOMPARE(item("linkQualityReason")->property("text").toString(),
             meeting->linkQuality()->reason());
    QVERIFY(!meeting->linkQuality()->reason().isEmpty());
    TAP("linkQualitySign");
    QTRY_VERIFY(!item("linkQualityReason")->isVisible());

    // Leave asks first; Stay and the back key keep the meeting, Leave leaves it.
    TAP("btn_logout");
    QTRY_VERIFY(item("leaveConfirmation")->isVisible());
    SHOOT(QStringLiteral("leave-") + tag);
    TAP("btn_leaveStay");
    QTRY_VERIFY(!item("leaveConfirmation")->isVisible());
    TAP("btn_logout");
    QTRY_VERIFY(item("leaveConfirmation")->isVisible());
    fixture.device->pressBackKey();
    QTRY_VERIFY(!item("leaveConfirmation")->isVisible());
    QCOMPARE(ScreenNavigator::instance()->activeView(), meeting);
    TAP("btn_logout");
    QTRY_VERIFY(item("leaveConfirmation")->isVisible());
    QPointer<AfterHostLoginView> leaving(meeting);
    TAP("btn_leaveConfirm");
    QTRY_VERIFY(qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView()));
}

// Turning a phone: the grid reflows into the pod's new shape and the strip moves from the top
// to the side, each worked out from the room the QML reports.
void tst_MeetingUi::turningThePhone()
{
    window->resize(360, 640);
    QTRY_COMPARE(ScreenNavigator::instance()->viewSize(), QSizeF(360, 640));
    AfterHostLoginView *meeting = openMeeting(true);
    QVERIFY(meeting);
    for (int i = 0; i < 4; ++i)
        startCamera(QStringLiteral("c%1").arg(i + 1), i, false);
    QTRY_VERIFY(item("home_main"));
    QTRY_VERIFY(meeting->videoComp()->horizontal());
    QTRY_VERIFY(item("btn_videoConferencing") && item("btn_videoConferencing")->width() > 0);
    UI_SETTLE(window);
    TAP("btn_videoConferencing");
    QTRY_VERIFY(item("videoConferencing")->isVisible());
    const auto gridFits = [this, meeting] {
        // The grid stands in the Flickable's content item.
        QQuickItem *flick = item("maincontent")->parentItem()->parentItem();
        const TileGeometry expected =
            TileGrid::grid(QSizeF(flick->width() / Theme::unit(), flick->height() / Theme::unit()),
                           meeting->videoConferencing()->maincontent()->count());
        return meeting->videoConferencing()->geometry() == expected;
    };
    QTRY_VERIFY(gridFits());
    QCOMPARE(meeting->videoConferencing()->columns(), 2);
    QVERIFY(!meeting->videoConferencing()->scrolls());

    window->resize(640, 360);
    QTRY_COMPARE(ScreenNavigator::instance()->viewSize(), QSizeF(640, 360));
    QTRY_VERIFY(gridFits());
    QVERIFY(meeting->compact());
    QCOMPARE(meeting->bottomBarRows(), 1);
    // Sideways, four tiles of the smallest size need more height than the pod has: three
    // columns, and the second row scrolls.
    QCOMPARE(meeting->videoConferencing()->columns(), 3);
    QVERIFY(meeting->videoConferencing()->scrolls());
    for (QQuickItem *each : item("maincontent")->childItems()) {
        if (!each->property("tile").value<QObject *>())
            continue;
        QVERIFY(each->x() >= -0.5 &&
                each->x() + each->width() <= item("maincontent")->width() + 0.5);
    }
    QVERIFY(!meeting->videoComp()->horizontal());
    UI_SETTLE(window);
    TAP("btn_home");
    QTRY_VERIFY(item("home_main")->isVisible());

    window->resize(360, 640);
    QTRY_COMPARE(ScreenNavigator::instance()->viewSize(), QSizeF(360, 640));
    QTRY_VERIFY(meeting->videoComp()->horizontal());
    QCOMPARE(meeting->bottomBarRows(), 2);
}

QTEST_MAIN(tst_MeetingUi)
#include "tst_MeetingUi.moc"
