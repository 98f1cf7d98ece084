// The meeting screen's drawing state without QML: where camera tiles stand (the live-video
// grid and the webcam strip, for pod sizes against tile counts), the phone's sheets with the
// unread count, the question before leaving, the back key, and what each tile says about its
// attendee.
#include "SessionFixture.h"

#include "Views/components/AfterHostLoginView.h"
#include "Views/components/TileGrid.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/StreamRecord.h"
#include "model/vocs/UtilityClass.h"
#include "platform/ScreenNavigator.h"
#include "platform/rtmp/RecordingNetStream.h"

#include <QSignalSpy>
#include <QtTest>

using rtmp::amf::Value;

class tst_MeetingLayout : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qDeleteAll(streams);
        streams.clear();
        fixture.tearDown();
    }

    void grid_data();
    void grid();
    void gridKeepsOrderAndFillsRows();
    void strip_data();
    void strip();
    void podsFollowTheirRoom();

    void podOnScreenIsTheOneOnTop();
    void compactByTheShorterSide_data();
    void compactByTheShorterSide();
    void sheets();
    void unreadCountsOthersLinesOutOfSight();
    void leaveAsksFirst();
    void backKeyClosesInnermostFirst();
    void tilesNameTheirAttendees();

private:
    AfterHostLoginView *openMeeting(QSizeF view, bool host = true);
    void receive(const QString &name);
    void chatLine(const char *from, const char *text);

    SessionFixture fixture;
    QList<RecordingNetStream *> streams;
};

AfterHostLoginView *tst_MeetingLayout::openMeeting(QSizeF view, bool host)
{
    fixture.setUp(host);
    UtilityClass::getInstance()->setIsHost(host);
    UtilityClass::getInstance()->setClientID(QStringLiteral("c2"));
    UtilityClass::getInstance()->setUserName(QStringLiteral("Gustav Guest"));
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->setViewSize(view);
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    meeting->setStageSize(view.width(), view.height());
    return meeting;
}

void tst_MeetingLayout::receive(const QString &name)
{
    auto *stream = new RecordingNetStream(nullptr);
    streams.append(stream);
    StreamRecord record;
    record.name = name;
    record.stream = stream;
    record.cam = true;
    record.playNow = true;
    SessionFixture::send(NoticeBoard::NETSTREAM_RECEIVED, record);
}

void tst_MeetingLayout::chatLine(const char *from, const char *text)
{
    SessionFixture::send(NoticeBoard::NEW_MESSAGE, Value::object({{"from", Value(from)},
                                                                  {"user", Value("Ola")},
                                                                  {"to", Value("Everyone")},
                                                                  {"chatMessage", Value(text)}}));
}

void tst_MeetingLayout::grid_data()
{
    QTest::addColumn<QSizeF>("pod");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("tileWidth");
    QTest::addColumn<bool>("scrolls");

    // Pods as the phone and tablet layouts leave them (layout units, spacing 6).
    const QSizeF phoneUpright(348, 420), phoneSideways(616, 224), tablet(946, 690),
        tabletUpright(788, 640);
    QTest::newRow("none") << phoneUpright << 0 << 0 << 0.0 << false;
    // One tile fills the pod: the width on an upright phone, the height sideways.
    QTest::newRow("one, phone upright") << phoneUpright << 1 << 1 << 348.0 << false;
    QTest::newRow("one, phone sideways") << phoneSideways << 1 << 1 << 224 * 4.0 / 3 << false;
    QTest::newRow("one, tablet") << tablet << 1 << 1 << 690 * 4.0 / 3 << false;
    QTest::newRow("two, phone upright")
        << phoneUpright << 2 << 1 << (420 - 6) / 2 * 4.0 / 3 << false;
    QTest::newRow("two, tablet") << tablet << 2 << 2 << (946 - 6) / 2.0 << false;
    // Four make two rows of two.
    QTest::newRow("four, tablet") << tablet << 4 << 2 << (690 - 6) / 2 * 4.0 / 3 << false;
    QTest::newRow("four, tablet upright") << tabletUpright << 4 << 2 << (788 - 6) / 2.0 << false;
    QTest::newRow("four, phone upright") << phoneUpright << 4 << 2 << (348 - 6) / 2.0 << false;
    // Past the smallest size the rows scroll, the width shared among whole tiles.
    QTest::newRow("four, phone sideways") << phoneSideways << 4 << 3 << (616 - 12) / 3.0 << true;
    QTest::newRow("five, phone upright") << phoneUpright << 5 << 2 << (348 - 6) / 2.0 << false;
    QTest::newRow("seven, phone upright") << phoneUpright << 7 << 2 << (348 - 6) / 2.0 << true;
    QTest::newRow("nine, tablet") << tablet << 9 << 3 << (690 - 12) / 3 * 4.0 / 3 << false;
    QTest::newRow("sixteen, tablet") << tablet << 16 << 4 << (690 - 18) / 4 * 4.0 / 3 << false;
    QTest::newRow("thirty, tablet") << tablet << 30 << 5 << (946 - 24) / 5.0 << true;
    QTest::newRow("sixteen, phone upright") << phoneUpright << 16 << 2 << (348 - 6) / 2.0 << true;
    // A pod narrower than the smallest tile still shows one whole tile across.
    QTest::newRow("narrow pod") << QSizeF(150, 400) << 3 << 1 << 150.0 << false;
    QTest::newRow("narrow pod, scrolls") << QSizeF(150, 300) << 3 << 1 << 150.0 << true;
}

void tst_MeetingLayout::grid()
{
    QFETCH(QSizeF, pod);
    QFETCH(int, count);
    QFETCH(int, columns);
    QFETCH(qreal, tileWidth);
    QFETCH(bool, scrolls);
    const TileGeometry g = TileGrid::grid(pod, count);
    QCOMPARE(g.columns, columns);
    QVERIFY2(
        qAbs(g.tileWidth - tileWidth) < 0.01,
        qPrintable(QStringLiteral("tile width %1, expected %2").arg(g.tileWidth).arg(tileWidth)));
    QCOMPARE(g.scrolls, scrolls);
    if (count == 0)
        return;
    QVERIFY(qAbs(g.tileWidth / g.tileHeight - 4.0 / 3) < 1e-6);
    QCOMPARE(g.rows, (count + columns - 1) / columns);
    // Never wider than the pod; taller only when it scrolls.
    QVERIFY(g.contentWidth <= pod.width() + 0.01);
    QCOMPARE(g.contentHeight > pod.height() + 0.5, scrolls);
    if (pod.width() >= TileGrid::MIN_WIDTH)
        QVERIFY(g.tileWidth >= TileGrid::MIN_WIDTH - 0.01);
}

void tst_MeetingLayout::gridKeepsOrderAndFillsRows()
{
    AfterHostLoginView *meeting = openMeeting(QSizeF(1280, 800));
    for (const char *name : {"c1", "c3", "c4", "c5", "c6"})
        receive(QString::fromLatin1(name));
    meeting->btn_videoConferencing_clickHandler();
    LiveConferencingComp *pod = meeting->videoConferencing();
    QSignalSpy changed(pod, &LiveConferencingComp::geometryChanged);
    pod->setArea(946, 690);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(pod->columns(), 3);
    QCOMPARE(pod->rows(), 2);
    QStringList order;
    for (QObject *tile : pod->maincontent()->items())
        order << tile->objectName();
    QCOMPARE(order, QStringList({"c1", "c3", "c4", "c5", "c6"}));
    // A tile that goes makes the others grow: four make two rows of two.
    SessionFixture::send(NoticeBoard::REMOVE_CAM_VIEW, QStringLiteral("c6"));
    QCOMPARE(pod->columns(), 2);
    QCOMPARE(pod->rows(), 2);
    QVERIFY(qAbs(pod->tileHeight() - (690 - 6) / 2.0) < 0.01);
    // The same room again changes nothing.
    changed.clear();
    pod->setArea(946, 690);
    QCOMPARE(changed.count(), 0);
}

void tst_MeetingLayout::strip_data()
{
    QTest::addColumn<QSizeF>("pod");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<qreal>("growth");
    QTest::addColumn<qreal>("tileWidth");
    QTest::addColumn<int>("shownWhole");

    // An upright phone: the row shares its width among as many whole tiles as fit.
    QTest::newRow("phone upright, three")
        << QSizeF(348, 430) << 3 << true << 1.0 << (348 - 6) / 2.0 << 2;
    QTest::newRow("phone upright, one")
        << QSizeF(348, 430) << 1 << true << 1.0 << (348 - 6) / 2.0 << 1;
    QTest::newRow("wide phone upright, five")
        << QSizeF(400, 700) << 5 << true << 1.0 << (400 - 6) / 2.0 << 2;
    // A phone on its side: a column of whole tiles of the smallest size.
    QTest::newRow("phone sideways, three") << QSizeF(616, 236) << 3 << false << 1.0 << 160.0 << 1;
    QTest::newRow("phone sideways, tall") << QSizeF(616, 260) << 3 << false << 1.0 << 160.0 << 2;
    // A tablet's column grows its tiles a little to use its height.
    QTest::newRow("tablet, five") << QSizeF(946, 690) << 5 << false << 1.25
                                  << (690 - 24) / 5.0 * 4 / 3 << 5;
    QTest::newRow("tablet, growth capped")
        << QSizeF(946, 690) << 2 << false << 1.25 << (690 - 24) / 5.0 * 4 / 3 << 2;
    QTest::newRow("short tablet pod")
        << QSizeF(600, 200) << 2 << false << 1.25 << 150 * 4.0 / 3 << 1;
}

void tst_MeetingLayout::strip()
{
    QFETCH(QSizeF, pod);
    QFETCH(int, count);
    QFETCH(bool, horizontal);
    QFETCH(qreal, growth);
    QFETCH(qreal, tileWidth);
    QFETCH(int, shownWhole);
    const TileGeometry g = TileGrid::strip(pod, count, horizontal, growth);
    QVERIFY2(
        qAbs(g.tileWidth - tileWidth) < 0.01,
        qPrintable(QStringLiteral("tile width %1, expected %2").arg(g.tileWidth).arg(tileWidth)));
    QCOMPARE(g.shownWhole, shownWhole);
    QCOMPARE(g.scrolls, count > shownWhole);
    QVERIFY(qAbs(g.tileWidth / g.tileHeight - 4.0 / 3) < 1e-6);
    QVERIFY(g.tileWidth >= TileGrid::MIN_WIDTH - 0.01);
    if (!horizontal)
        QVERIFY(g.tileHeight <= TileGrid::MIN_HEIGHT * std::max(growth, 1.0) + 0.01);
    // The tiles in view fit the strip's length whole: none is cut.
    const qreal length = horizontal ? pod.width() : pod.height();
    const qreal along = horizontal ? g.tileWidth : g.tileHeight;
    QVERIFY(shownWhole * along + (shownWhole - 1) * TileGrid::SPACING <= length + 0.01);
}

void tst_MeetingLayout::podsFollowTheirRoom()
{
    // The view turns the strip with the phone; a tablet keeps it down the side.
    AfterHostLoginView *meeting = openMeeting(QSizeF(360, 640));
    QVERIFY(meeting->videoComp()->horizontal());
    receive(QStringLiteral("c1"));
    meeting->videoComp()->setArea(348, 430);
    QCOMPARE(meeting->videoComp()->shownWhole(), 1);
    QVERIFY(qAbs(meeting->videoComp()->extent() - (348 - 6) / 2.0) < 0.01);
    ScreenNavigator::instance()->setViewSize(QSizeF(640, 360));
    QVERIFY(!meeting->videoComp()->horizontal());
    meeting->videoComp()->setArea(616, 236);
    QCOMPARE(meeting->videoComp()->tileWidth(), TileGrid::MIN_WIDTH);
    QCOMPARE(meeting->videoComp()->thickness(), TileGrid::MIN_WIDTH);
    ScreenNavigator::instance()->setViewSize(QSizeF(1280, 800));
    QVERIFY(!meeting->videoComp()->horizontal());
    meeting->videoComp()->setArea(946, 690);
    QVERIFY(meeting->videoComp()->tileHeight() > TileGrid::MIN_HEIGHT);
}

void tst_MeetingLayout::podOnScreenIsTheOneOnTop()
{
    // A guest's slide pod comes forward on a slide record without a switch; the bottom bar's
    // highlight names the slides, and the home pod beneath is hidden rather than drawn under it.
    AfterHostLoginView *meeting = openMeeting(QSizeF(360, 640), false);
    QCOMPARE(meeting->activePod(), QStringLiteral("screenShare"));
    meeting->presentSlide()->setVisible(true);
    meeting->changePresentSlide();
    QVERIFY(!meeting->homeMain()->visible());
    QCOMPARE(meeting->activePod(), QStringLiteral("slidePresenter"));
    meeting->btn_home_clickHandler();
    QCOMPARE(meeting->activePod(), QStringLiteral("screenShare"));
}

void tst_MeetingLayout::compactByTheShorterSide_data()
{
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("barRows");
    QTest::newRow("phone upright") << QSizeF(360, 640) << true << 2;
    QTest::newRow("phone sideways") << QSizeF(640, 360) << true << 1;
    QTest::newRow("tablet upright") << QSizeF(800, 1280) << false << 1;
    QTest::newRow("tablet sideways") << QSizeF(1280, 800) << false << 1;
    QTest::newRow("just a tablet") << QSizeF(600, 900) << false << 1;
}

void tst_MeetingLayout::compactByTheShorterSide()
{
    QFETCH(QSizeF, view);
    QFETCH(bool, compact);
    QFETCH(int, barRows);
    AfterHostLoginView *meeting = openMeeting(view);
    QCOMPARE(meeting->compact(), compact);
    QCOMPARE(meeting->bottomBarRows(), barRows);
    // The bar's rows keep the pods' margin above them; collapsed, both go.
    QCOMPARE(meeting->bottomBarHeight(), AfterHostLoginView::BOTTOM_BAR_HEIGHT * barRows);
    QCOMPARE(meeting->podsBottomMargin(), meeting->bottomBarHeight() +
                                              AfterHostLoginView::PODS_MARGIN_WITH_BAR -
                                              AfterHostLoginView::BOTTOM_BAR_HEIGHT);
    meeting->btn_hide_show_clickHandler();
    QCOMPARE(meeting->bottomBarHeight(), 0.0);
    QCOMPARE(meeting->podsBottomMargin(), AfterHostLoginView::PODS_MARGIN_WITHOUT_BAR);
}

void tst_MeetingLayout::sheets()
{
    AfterHostLoginView *meeting = openMeeting(QSizeF(360, 640));
    QSignalSpy sheetChanged(meeting, &AfterHostLoginView::sheetChanged);
    QCOMPARE(meeting->sheet(), QString());
    meeting->btn_chat_clickHandler();
    QCOMPARE(meeting->sheet(), QStringLiteral("chat"));
    QCOMPARE(meeting->leftPane(), QStringLiteral("chat"));
    // The other control switches the open sheet; its own control closes it.
    meeting->btn_attendees_clickHandler();
    QCOMPARE(meeting->sheet(), QStringLiteral("attendees"));
    QCOMPARE(meeting->leftPane(), QStringLiteral("attendees"));
    meeting->btn_attendees_clickHandler();
    QCOMPARE(meeting->sheet(), QString());
    // A tab inside the sheet, or a pane asked for by name, opens that sheet.
    meeting->showLeftPane(QStringLiteral("chat"));
    QCOMPARE(meeting->sheet(), QStringLiteral("chat"));
    meeting->showLeftPane(QStringLiteral("nothing"));
    QCOMPARE(meeting->sheet(), QStringLiteral("chat"));
    meeting->closeSheet();
    QCOMPARE(meeting->sheet(), QString());
    QCOMPARE(sheetChanged.count(), 5);
    // Pod switches leave the sheet's state alone.
    meeting->btn_chat_clickHandler();
    meeting->btn_videoConferencing_clickHandler();
    QCOMPARE(meeting->sheet(), QStringLiteral("chat"));
    // Growing into a tablet closes it: the column shows both.
    ScreenNavigator::instance()->setViewSize(QSizeF(1280, 800));
    QVERIFY(!meeting->compact());
    QCOMPARE(meeting->sheet(), QString());
    meeting->btn_chat_clickHandler();
    QCOMPARE(meeting->sheet(), QString());
}

void tst_MeetingLayout::unreadCountsOthersLinesOutOfSight()
{
    AfterHostLoginView *meeting = openMeeting(QSizeF(360, 640));
    QSignalSpy unread(meeting, &AfterHostLoginView::unreadCountChanged);
    chatLine("c4", "First");
    chatLine("c4", "Second");
    QCOMPARE(meeting->unreadCount(), 2);
    // The user's own lines are never unread.
    meeting->chatComponent()->addOwnLine(QStringLiteral("Gustav Guest"), QStringLiteral("Mine"),
                                         QStringLiteral("Everyone"), 0);
    QCOMPARE(meeting->unreadCount(), 2);
    // The attendees' sheet does not show the chat.
    meeting->btn_attendees_clickHandler();
    chatLine("c4", "Third");
    QCOMPARE(meeting->unreadCount(), 3);
    meeting->btn_chat_clickHandler();
    QCOMPARE(meeting->unreadCount(), 0);
    chatLine("c4", "Read at once");
    QCOMPARE(meeting->unreadCount(), 0);
    meeting->closeSheet();
    chatLine("c4", "Later");
    QCOMPARE(meeting->unreadCount(), 1);
    QCOMPARE(unread.count(), 5);

    // A tablet's column shows the chat, unless the host's layout hides the column.
    AfterHostLoginView *tablet = openMeeting(QSizeF(1280, 800));
    chatLine("c4", "Seen");
    QCOMPARE(tablet->unreadCount(), 0);
    tablet->setToggleView(QStringLiteral("true"));
    chatLine("c4", "Unseen");
    QCOMPARE(tablet->unreadCount(), 1);
    tablet->setToggleView(QStringLiteral("false"));
    QCOMPARE(tablet->unreadCount(), 0);
}

void tst_MeetingLayout::leaveAsksFirst()
{
    AfterHostLoginView *meeting = openMeeting(QSizeF(360, 640));
    meeting->btn_leave_clickHandler();
    QVERIFY(meeting->leaveConfirmationVisible());
    QCOMPARE(fixture.count(QStringLiteral("logoutUser")), 0);
    meeting->cancelLeave();
    QVERIFY(!meeting->leaveConfirmationVisible());
    QCOMPARE(ScreenNavigator::instance()->activeView(), meeting);
    QCOMPARE(fixture.count(QStringLiteral("logoutUser")), 0);
    // A second answer after the first does nothing.
    meeting->confirmLeave();
    QCOMPARE(fixture.count(QStringLiteral("logoutUser")), 0);

    meeting->btn_leave_clickHandler();
    meeting->confirmLeave();
    QVERIFY(!meeting->leaveConfirmationVisible());
    QCOMPARE(fixture.count(QStringLiteral("logoutUser")), 1);
    QVERIFY(ScreenNavigator::instance()->activeView() != meeting);
}

void tst_MeetingLayout::backKeyClosesInnermostFirst()
{
    AfterHostLoginView *meeting = openMeeting(QSizeF(360, 640));
    receive(QStringLiteral("c1"));
    auto *tile = qobject_cast<VideoTile *>(meeting->videoComp()->at(0));
    QVERIFY(tile);
    meeting->btn_chat_clickHandler();
    tile->doubleTap();
    QCOMPARE(meeting->fullScreenTile(), tile);
    meeting->btn_leave_clickHandler();

    fixture.device->pressBackKey();
    QVERIFY(!meeting->leaveConfirmationVisible());
    QCOMPARE(meeting->fullScreenTile(), tile);
    fixture.device->pressBackKey();
    QCOMPARE(meeting->fullScreenTile(), nullptr);
    QVERIFY(meeting->videoComp()->contains(tile));
    QCOMPARE(meeting->sheet(), QStringLiteral("chat"));
    fixture.device->pressBackKey();
    QCOMPARE(meeting->sheet(), QString());
    meeting->btn_tools_clickHandler();
    fixture.device->pressBackKey();
    QVERIFY(!meeting->meetingToolsVisible());
    // Nothing left to close: the meeting stays.
    QVERIFY(!meeting->backKeyPressed());
    fixture.device->pressBackKey();
    QCOMPARE(ScreenNavigator::instance()->activeView(), meeting);
    QCOMPARE(fixture.count(QStringLiteral("logoutUser")), 0);
}

void tst_MeetingLayout::tilesNameTheirAttendees()
{
    AfterHostLoginView *meeting = openMeeting(QSizeF(1280, 800));
    // A tile that comes before the attendees list names nobody yet; the own one the user.
    receive(QStringLiteral("c1"));
    receive(QStringLiteral("c2"));
    auto *other = qobject_cast<VideoTile *>(meeting->videoComp()->at(0));
    auto *own = qobject_cast<VideoTile *>(meeting->videoComp()->at(1));
    QCOMPARE(other->displayName(), QStringLiteral("Attendee"));
    QVERIFY(!other->selfView());
    QCOMPARE(own->displayName(), QStringLiteral("Gustav Guest"));
    QVERIFY(own->selfView());

    Value list = Value::object({{"TOTAL", Value(2)}});
    list.set("NAME-0", Value("Hanna Host"));
    list.set("ID-0", Value("c1"));
    list.set("OPERATOR-0", Value("true"));
    list.set("NAME-1", Value("Gustav Guest"));
    list.set("ID-1", Value("c2"));
    list.set("OPERATOR-1", Value("false"));
    SessionFixture::send(NoticeBoard::POPULATE_ATTENDEES_LIST, list);
    QCOMPARE(other->displayName(), QStringLiteral("Hanna Host"));
    QCOMPARE(other->initials(), QStringLiteral("HH"));
    QVERIFY(!other->micOn());
    SessionFixture::send(
        NoticeBoard::CHANGE_CAMMIC_ICON,
        Value::object({{"name", Value("c1")}, {"mic", Value(true)}, {"cam", Value(true)}}));
    QVERIFY(other->micOn());
    // The names follow the tile wherever it goes.
    meeting->btn_videoConferencing_clickHandler();
    other->doubleTap();
    SessionFixture::send(
        NoticeBoard::CHANGE_CAMMIC_ICON,
        Value::object({{"name", Value("c1")}, {"mic", Value(false)}, {"cam", Value(true)}}));
    QVERIFY(!other->micOn());
    QVERIFY(!other->hasPicture());

    // Speaking follows the level someone measures.
    QSignalSpy speaking(other, &VideoTile::speakingChanged);
    other->setSpeechLevel(0.05);
    QVERIFY(!other->speaking());
    other->setSpeechLevel(0.5);
    QVERIFY(other->speaking());
    other->setSpeechLevel(0.7);
    QCOMPARE(speaking.count(), 1);
}

QTEST_MAIN(tst_MeetingLayout)
#include "tst_MeetingLayout.moc"
