/*
 * Checks what the session does when the server syncs or changes its shared objects, and what the
 * session writes to them. The path runs from serverSync() or serverChange() on a recording object
 * through NetConnectionProxy to the notices the fixture collects and to the state in UtilityClass.
 * Each test connects before it fetches an object, and a switch to the guest role comes before the
 * connect. Much depends on how a slot is compared: some slots accept 1 or "1" as true, others just
 * the text "true".
 */
#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/StreamRecord.h"
#include "model/vocs/UtilityClass.h"

#include <QtTest>

using rtmp::amf::Value;

// QTest::addColumn and QFETCH need Value to be known to Qt's meta-type system. The macro
// specialises a Qt template, so it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(rtmp::amf::Value)

namespace {

QString text(const Value &value)
{
    return QString::fromStdString(value.asString());
}

} // namespace

class tst_SharedObjects : public QObject
{
    Q_OBJECT

private slots:
    // Without an argument setUp() builds a host session; tests for guests rebuild it themselves.
    void init() { fixture.setUp(); }
    void cleanup() { fixture.tearDown(); }

    void showNrOfGuestsIsComparedLoosely_data();
    void showNrOfGuestsIsComparedLoosely();
    void privateModeNeedsTheTextTrue_data();
    void privateModeNeedsTheTextTrue();
    void privateModeBuildsTheListHostsFirstAndReadsItAgain();
    void privateModeEndingStopsTheRereading();
    void attendeesTimerAfterTheConnectionClosedOpensNothing();
    void firstStreamsChangeSendsNothing();
    void streamsThatWentAwayAreRemovedAndDropped();
    void cammicAnnouncesEveryUserAndPreparesPlayStreams();
    void guestOnlyObjects_data();
    void guestOnlyObjects();
    void slideWithoutListSendsNone();
    void hostWritesLayoutAndSlide();
    void guestLayoutWriteDoesNothing();
    void documentMarkerFetchesTheListAgain();
    void endOfMeetingComparisons_data();
    void endOfMeetingComparisons();
    void desktopShare();

private:
    void useGuest();

    SessionFixture fixture;
};

// init() has already built a host session, so that one is torn down first. Call this before
// connectAs(): a connection made earlier belongs to the discarded session.
void tst_SharedObjects::useGuest()
{
    fixture.tearDown();
    fixture.setUp(false);
}

// The accepted values are those that loosely equal true in ECMAScript, where both sides are turned
// into numbers: 1, 1.0 and the text "1" all become 1. The number 2 differs, and the text "true"
// does not convert to a number at all.
void tst_SharedObjects::showNrOfGuestsIsComparedLoosely_data()
{
    QTest::addColumn<Value>("slot");
    QTest::addColumn<bool>("shown");
    QTest::newRow("Boolean true") << Value(true) << true;
    QTest::newRow("integer 1") << Value(1) << true;
    QTest::newRow("number 1.0") << Value(1.0) << true;
    QTest::newRow("text 1") << Value("1") << true;
    QTest::newRow("text true") << Value("true") << false;
    QTest::newRow("Boolean false") << Value(false) << false;
    QTest::newRow("number 2") << Value(2) << false;
    QTest::newRow("object") << Value::object({{"a", Value(1)}}) << false;
    QTest::newRow("missing") << Value() << false;
}

void tst_SharedObjects::showNrOfGuestsIsComparedLoosely()
{
    QFETCH(Value, slot);
    QFETCH(bool, shown);
    fixture.connectAs(QStringLiteral("c1"));
    // Preset to the opposite of the expected result, so a row cannot pass on a flag that nothing
    // wrote. The row with the missing slot therefore proves that absence switches the flag off,
    // not that it leaves it alone.
    UtilityClass::getInstance()->setPrivateModeShowNrOfGuests(!shown);

    Value data = Value::object();
    if (!slot.isUndefined())
        data.set("showNrOfGuests", slot);
    fixture.sharedObject(QStringLiteral("privateModeSO"))->serverSync(data);

    QCOMPARE(UtilityClass::getInstance()->privateModeShowNrOfGuests(), shown);
    QCOMPARE(fixture.count(NoticeBoard::UPDATE_ATTENDEES_HEADER_TEXT), 1);
}

// Stricter than the comparison of showNrOfGuests: the lower-case text "true" switches the mode on,
// while Boolean true and the text "1" do not.
void tst_SharedObjects::privateModeNeedsTheTextTrue_data()
{
    QTest::addColumn<Value>("slot");
    QTest::addColumn<bool>("on");
    QTest::newRow("text true") << Value("true") << true;
    QTest::newRow("Boolean true") << Value(true) << false;
    QTest::newRow("text TRUE") << Value("TRUE") << false;
    QTest::newRow("text 1") << Value("1") << false;
    QTest::newRow("missing") << Value() << false;
}

// The attendee list comes by one of two ways. With private mode on, the session opens
// meetingAttendeesSO and reads the list there; with it off, it asks through sendListOfAttendees,
// hence one more call. Calls are counted against listCallsBefore because connecting may already
// have made some.
void tst_SharedObjects::privateModeNeedsTheTextTrue()
{
    QFETCH(Value, slot);
    QFETCH(bool, on);
    fixture.connectAs(QStringLiteral("c1"));
    RecordingNetConnection *connection = fixture.connection();
    const auto listCallsBefore = connection->callsOf(QStringLiteral("sendListOfAttendees")).size();

    Value data = Value::object();
    if (!slot.isUndefined())
        data.set("HIDE_ATTENDEES", slot);
    fixture.sharedObject(QStringLiteral("hideAttendeesSO"))->serverSync(data);

    QCOMPARE(UtilityClass::getInstance()->isPrivateModeOn(), on);
    QCOMPARE(bool(fixture.sharedObject(QStringLiteral("meetingAttendeesSO"))), on);
    QCOMPARE(connection->callsOf(QStringLiteral("sendListOfAttendees")).size(),
             listCallsBefore + (on ? 0 : 1));
}

void tst_SharedObjects::privateModeBuildsTheListHostsFirstAndReadsItAgain()
{
    useGuest();
    fixture.connectAs(QStringLiteral("g1"));
    fixture.sharedObject(QStringLiteral("hideAttendeesSO"))
        ->serverSync(Value::object({{"HIDE_ATTENDEES", Value("true")}}));
    RecordingSharedObject *attendees = fixture.sharedObject(QStringLiteral("meetingAttendeesSO"));
    QVERIFY(attendees);
    QVERIFY(attendees->isPersistent());
    QCOMPARE(attendees->connectCount, 1);

    // The first character gives the role and is cut from the name: "@Ann" is an operator called
    // Ann, "-Gus" a guest called Gus. Operators go first and each group keeps its order of
    // arrival, so g1, h1, g2, h2 becomes h1, h2, g1, g2.
    attendees->serverSync(Value::object({{"g1", Value("-Gus")},
                                         {"h1", Value("@Ann")},
                                         {"g2", Value("-Cy")},
                                         {"h2", Value("@Dee")}}));

    const Value list = fixture.lastRecord(NoticeBoard::POPULATE_ATTENDEES_LIST);
    // The list is one flat object with numbered keys, ID-0, NAME-0 and OPERATOR-0 up to index
    // TOTAL - 1. The operator mark is the text "true" or "false", not a Boolean.
    QCOMPARE(list.get("TOTAL").asInteger(), 4);
    const QStringList ids{"h1", "h2", "g1", "g2"};
    const QStringList names{"Ann", "Dee", "Gus", "Cy"};
    const QStringList operators{"true", "true", "false", "false"};
    for (int i = 0; i < 4; ++i) {
        const std::string k = std::to_string(i);
        QCOMPARE(text(list.get("ID-" + k)), ids[i]);
        QCOMPARE(text(list.get("NAME-" + k)), names[i]);
        QCOMPARE(text(list.get("OPERATOR-" + k)), operators[i]);
    }
    QCOMPARE(list.get("forceRedrawOfIcons"), Value(true));
    QCOMPARE(UtilityClass::getInstance()->attendeeIDs(), ids);
    // Read once, then let go.
    QCOMPARE(attendees->closeCount, 1);
    QVERIFY(fixture.proxy()->isAttendeesTimerPending());

    // The next reading is due 5000 ms after the last one: at 4999 there is still one object, a
    // millisecond later there are two. Closed objects stay in the count, so its size tells how
    // many readings were begun. This lookup takes the full name with -12, while sharedObject()
    // takes the bare one.
    fixture.timers->advance(4999);
    QCOMPARE(fixture.rtmp->sharedObjectsNamed(QStringLiteral("meetingAttendeesSO-12")).size(), 1);
    fixture.timers->advance(1);
    QCOMPARE(fixture.rtmp->sharedObjectsNamed(QStringLiteral("meetingAttendeesSO-12")).size(), 2);
    QVERIFY(!fixture.proxy()->isAttendeesTimerPending());

    // The bare name now leads to the second object. Its list replaces the earlier one instead of
    // adding to it, so TOTAL falls from 4 to 1.
    fixture.sharedObject(QStringLiteral("meetingAttendeesSO"))
        ->serverSync(Value::object({{"h1", Value("@Ann")}}));
    QCOMPARE(fixture.count(NoticeBoard::POPULATE_ATTENDEES_LIST), 2);
    QCOMPARE(fixture.lastRecord(NoticeBoard::POPULATE_ATTENDEES_LIST).get("TOTAL").asInteger(), 1);
    QCOMPARE(fixture.timers->activeCount(), 2); // the chat timer and the next reading
}

void tst_SharedObjects::privateModeEndingStopsTheRereading()
{
    fixture.connectAs(QStringLiteral("c1"));
    RecordingSharedObject *hide = fixture.sharedObject(QStringLiteral("hideAttendeesSO"));
    hide->serverSync(Value::object({{"HIDE_ATTENDEES", Value("true")}}));
    // Even an empty list completes the reading and leaves the timer pending. Without that, moving
    // the clock at the end would prove nothing.
    fixture.sharedObject(QStringLiteral("meetingAttendeesSO"))->serverSync(Value::object());
    const auto listCalls = fixture.connection()->callsOf(QStringLiteral("sendListOfAttendees"));

    // Leaving private mode asks the server for the list once. The timer set before it must not
    // open meetingAttendeesSO again, so the number of those objects stays at 1 after the full 5000
    // ms.
    hide->serverChange(QStringLiteral("HIDE_ATTENDEES"), Value("false"));
    QVERIFY(!UtilityClass::getInstance()->isPrivateModeOn());
    QCOMPARE(fixture.connection()->callsOf(QStringLiteral("sendListOfAttendees")).size(),
             listCalls.size() + 1);

    fixture.timers->advance(5000);
    QCOMPARE(fixture.rtmp->sharedObjectsNamed(QStringLiteral("meetingAttendeesSO-12")).size(), 1);
}

void tst_SharedObjects::attendeesTimerAfterTheConnectionClosedOpensNothing()
{
    fixture.connectAs(QStringLiteral("c1"));
    fixture.sharedObject(QStringLiteral("hideAttendeesSO"))
        ->serverSync(Value::object({{"HIDE_ATTENDEES", Value("true")}}));
    fixture.sharedObject(QStringLiteral("meetingAttendeesSO"))->serverSync(Value::object());
    // The drop ends the connected link and fail() then acts on its replacement, so no connection
    // is up when the attendees timer would come due.
    fixture.connection()->drop();
    fixture.connection()->fail();

    fixture.timers->advance(5000);
    QCOMPARE(fixture.rtmp->sharedObjectsNamed(QStringLiteral("meetingAttendeesSO-12")).size(), 1);
}

// streamsArray() is null until the first sync, so there is no earlier list to compare with and
// nobody can be missing from it. The values c2 and c3 are kept; the slot names a and b are not.
void tst_SharedObjects::firstStreamsChangeSendsNothing()
{
    fixture.connectAs(QStringLiteral("c1"));
    QVERIFY(!fixture.proxy()->streamsArray());
    fixture.sharedObject(QStringLiteral("streamsSO"))
        ->serverSync(Value::object({{"a", Value("c2")}, {"b", Value("c3")}}));
    QCOMPARE(fixture.count(NoticeBoard::REMOVE_CAM_VIEW), 0);
    QCOMPARE(*fixture.proxy()->streamsArray(), QStringList({"c2", "c3"}));
}

void tst_SharedObjects::streamsThatWentAwayAreRemovedAndDropped()
{
    fixture.connectAs(QStringLiteral("c1"));
    UtilityClass *state = UtilityClass::getInstance();
    // addStream() is given no name and works with the one last set through setStreamName(), so the
    // two calls must stay paired in this order.
    for (const char *name : {"c2", "c3", "c4"}) {
        state->setStreamName(QString::fromLatin1(name));
        fixture.proxy()->streamController()->addStream(true, true);
    }
    // Held in QPointer because dropping a stream may delete it, which would leave a plain pointer
    // dangling. The checks further down accept either outcome: deleted, or closed exactly once.
    QPointer<RecordingNetStream> c2 = qobject_cast<RecordingNetStream *>(state->stream("c2"));
    QPointer<RecordingNetStream> c4 = qobject_cast<RecordingNetStream *>(state->stream("c4"));
    RecordingSharedObject *streams = fixture.sharedObject(QStringLiteral("streamsSO"));
    streams->serverSync(
        Value::object({{"a", Value("c2")}, {"b", Value("c3")}, {"c", Value("c4")}}));
    fixture.clearDelivered();

    // Only additions: nothing.
    streams->serverChange(QStringLiteral("d"), Value("c5"));
    QCOMPARE(fixture.count(NoticeBoard::REMOVE_CAM_VIEW), 0);

    // The last list was c2, c3, c4, c5 and the new one holds c3 and c5, so c2 and c4 are reported,
    // in the order of the old list.
    streams->serverSync(Value::object({{"b", Value("c3")}, {"d", Value("c5")}}));
    const auto removed = fixture.delivered(NoticeBoard::REMOVE_CAM_VIEW);
    QCOMPARE(removed.size(), 2);
    QCOMPARE(std::any_cast<QString>(removed[0].body), QStringLiteral("c2"));
    QCOMPARE(std::any_cast<QString>(removed[1].body), QStringLiteral("c4"));
    QVERIFY(!c2 || c2->closeCount == 1);
    QVERIFY(!c4 || c4->closeCount == 1);
    // The name stays in the array although no stream stands behind it any more. Code that walks
    // streamsArray() has to expect null from stream().
    QVERIFY(state->streamsArray().contains("c2"));
    QVERIFY(!state->stream("c2"));
    QVERIFY(!state->stream("c4"));
    QVERIFY(state->stream("c3"));
}

// Each text holds two words, microphone or null and then camera or null, so "null camera" means a
// camera without a microphone. A value that is no text, such as 7 for c6, counts as neither, yet
// that user is announced too.
void tst_SharedObjects::cammicAnnouncesEveryUserAndPreparesPlayStreams()
{
    fixture.connectAs(QStringLiteral("c1"));
    // Connecting delivers notices of its own. They have to go, because the order check below looks
    // at the first two names on record.
    fixture.clearDelivered();
    RecordingSharedObject *cammic = fixture.sharedObject(QStringLiteral("cammicSO"));
    cammic->serverSync(Value::object({{"c2", Value("microphone null")},
                                      {"c3", Value("null camera")},
                                      {"c4", Value("microphone camera")},
                                      {"c5", Value("null null")},
                                      {"c6", Value(7)}}));

    QCOMPARE(UtilityClass::getInstance()->cammicSO(), static_cast<QObject *>(cammic));
    const auto icons = fixture.delivered(NoticeBoard::CHANGE_CAMMIC_ICON);
    const auto received = fixture.delivered(NoticeBoard::NETSTREAM_RECEIVED);
    QCOMPARE(icons.size(), 5);
    QCOMPARE(received.size(), 5);
    const QStringList names{"c2", "c3", "c4", "c5", "c6"};
    const QList<bool> mic{true, false, true, false, false};
    const QList<bool> cam{false, true, true, false, false};
    for (int i = 0; i < 5; ++i) {
        const Value icon = std::any_cast<Value>(icons[i].body);
        QCOMPARE(text(icon.get("name")), names[i]);
        QCOMPARE(icon.get("mic").asBool(), mic[i]);
        QCOMPARE(icon.get("cam").asBool(), cam[i]);
        const auto record = std::any_cast<StreamRecord>(received[i].body);
        QCOMPARE(record.name, names[i]);
        QCOMPARE(record.mic, mic[i]);
        QCOMPARE(record.cam, cam[i]);
        QVERIFY(record.playNow);
        auto *stream = qobject_cast<RecordingNetStream *>(record.stream.data());
        QVERIFY(stream);
        QCOMPARE(stream->bufferTime(), 1.0);
        QVERIFY(stream->played.isEmpty()); // the mediator starts it
        QCOMPARE(UtilityClass::getInstance()->stream(names[i]), static_cast<QObject *>(stream));
    }
    // The announcement comes before the stream of the same user.
    QCOMPARE(fixture.names().mid(0, 2),
             QStringList({NoticeBoard::CHANGE_CAMMIC_ICON, NoticeBoard::NETSTREAM_RECEIVED}));

    fixture.clearDelivered();
    // One changed slot announces all five users again, not just c2. For c2 playNow is false this
    // time although its camera has just come on; on the first sync it was true.
    cammic->serverChange(QStringLiteral("c2"), Value("microphone camera"));
    const auto again = fixture.delivered(NoticeBoard::NETSTREAM_RECEIVED);
    QCOMPARE(again.size(), 5);
    QVERIFY(!std::any_cast<StreamRecord>(again[0].body).playNow);
    QVERIFY(std::any_cast<StreamRecord>(again[0].body).cam);
}

// Three objects and two roles give six rows, named by the format text, for example "slide guest".
// The host rows are there to show silence.
void tst_SharedObjects::guestOnlyObjects_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("report");
    for (bool host : {false, true}) {
        const char *who = host ? "host" : "guest";
        QTest::addRow("layout %s", who) << host << "layoutSO" << NoticeBoard::CHANGE_SCREEN_LAYOUT;
        QTest::addRow("slide %s", who)
            << host << "slidePresenterSO" << NoticeBoard::SLIDE_PRESENTER_OPTION_CHANGED;
        QTest::addRow("video %s", who) << host << "youTubeSO" << NoticeBoard::UPDATE_VIDEO_STATUS;
    }
}

void tst_SharedObjects::guestOnlyObjects()
{
    QFETCH(bool, host);
    QFETCH(QString, object);
    QFETCH(QString, report);
    fixture.tearDown();
    fixture.setUp(host);
    fixture.connectAs(QStringLiteral("c1"));

    // One object carries the slots of all three kinds, so the same sync serves every row.
    const Value slides = Value::array({Value("deck"), Value(3)});
    const Value data = Value::object({{"bigBoxVisible", Value("slidePresenter")},
                                      {"img", slides},
                                      {"fullscreen", Value("false")}});
    fixture.sharedObject(object)->serverSync(data);

    QCOMPARE(fixture.count(report), host ? 0 : 1);
    if (!host) {
        // The slide report hands over just the img list, here deck and 3. The layout and video
        // reports pass on the whole data object.
        const Value expected = object == QLatin1String("slidePresenterSO") ? slides : data;
        QCOMPARE(fixture.lastRecord(report), expected);
    }
}

void tst_SharedObjects::slideWithoutListSendsNone()
{
    useGuest();
    fixture.connectAs(QStringLiteral("g1"));
    RecordingSharedObject *slides = fixture.sharedObject(QStringLiteral("slidePresenterSO"));
    slides->serverSync(Value::object());
    slides->serverSync(Value::object({{"img", Value("not a list")}}));
    // A missing or unusable img still causes a report, but with an empty body. A receiver must
    // check has_value() first, since std::any_cast to a type throws std::bad_any_cast on an empty
    // std::any.
    const auto reports = fixture.delivered(NoticeBoard::SLIDE_PRESENTER_OPTION_CHANGED);
    QCOMPARE(reports.size(), 2);
    QVERIFY(!reports[0].body.has_value());
    QVERIFY(!reports[1].body.has_value());
}

void tst_SharedObjects::hostWritesLayoutAndSlide()
{
    fixture.connectAs(QStringLiteral("c1"));
    RecordingSharedObject *layout = fixture.sharedObject(QStringLiteral("layoutSO"));
    RecordingSharedObject *slides = fixture.sharedObject(QStringLiteral("slidePresenterSO"));

    // The layout name ends up in the slot bigBoxVisible and the slide list in img. The two
    // commands take different body types: a QString for the layout, a Value array for the slide.
    SessionFixture::send(ApplicationFacade::UPDATE_LAYOUT, QStringLiteral("liveVideo"));
    const Value list = Value::array({Value("deck"), Value(2)});
    SessionFixture::send(ApplicationFacade::UPDATE_SLIDE_SHARED_OBJECT, list);
    // A body that is no list would wipe the meeting's slide record.
    SessionFixture::send(ApplicationFacade::UPDATE_SLIDE_SHARED_OBJECT, QStringLiteral("x"));

    QCOMPARE(layout->propertyCalls.size(), 1);
    QCOMPARE(layout->propertyCalls[0].name, QStringLiteral("bigBoxVisible"));
    QCOMPARE(layout->propertyCalls[0].value, Value("liveVideo"));
    // Two slide commands were sent but one write arrives: the text "x" is turned away before it
    // reaches the object.
    QCOMPARE(slides->propertyCalls.size(), 1);
    QCOMPARE(slides->propertyCalls[0].name, QStringLiteral("img"));
    QCOMPARE(slides->propertyCalls[0].value, list);

    // The host's own writes come back and change nothing on the host's side.
    layout->acknowledge(QStringLiteral("bigBoxVisible"));
    slides->acknowledge(QStringLiteral("img"));
    QCOMPARE(fixture.count(NoticeBoard::CHANGE_SCREEN_LAYOUT), 0);
    QCOMPARE(fixture.count(NoticeBoard::SLIDE_PRESENTER_OPTION_CHANGED), 0);
}

// The guest's session has layoutSO open as well, so it is the role that holds the write back and
// not a missing object.
void tst_SharedObjects::guestLayoutWriteDoesNothing()
{
    useGuest();
    fixture.connectAs(QStringLiteral("g1"));
    SessionFixture::send(ApplicationFacade::UPDATE_LAYOUT, QStringLiteral("liveVideo"));
    QVERIFY(fixture.sharedObject(QStringLiteral("layoutSO"))->propertyCalls.isEmpty());
}

// The empty first sync already asks for the documents and the changed marker asks once more, which
// makes two requests.
void tst_SharedObjects::documentMarkerFetchesTheListAgain()
{
    fixture.connectAs(QStringLiteral("c1"));
    RecordingSharedObject *documents = fixture.sharedObject(QStringLiteral("documentCenterSO"));
    documents->serverSync(Value::object());
    documents->serverChange(QStringLiteral("documentCenterValue"), Value(0.25));
    QCOMPARE(fixture.count(ApplicationFacade::GET_UPLOADED_DOCUMENTS), 2);
}

// ENDED decides whether the meeting ends and END_CHECK whether END_URL is used, both compared
// loosely with true: the number 1 passes in either, the text "true" in neither. An empty page
// column stands for the default page, which is also expected when the check passes but no address
// was given.
void tst_SharedObjects::endOfMeetingComparisons_data()
{
    QTest::addColumn<Value>("data");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QString>("page");
    const QString own = QStringLiteral("https://example.org/bye");
    const Value url = Value(own.toStdString());
    QTest::newRow("ENDED true, no check") << Value::object({{"ENDED", Value(true)}}) << true << "";
    QTest::newRow("ENDED 1") << Value::object({{"ENDED", Value(1)}}) << true << "";
    QTest::newRow("ENDED text 1") << Value::object({{"ENDED", Value("1")}}) << true << "";
    QTest::newRow("ENDED text true") << Value::object({{"ENDED", Value("true")}}) << false << "";
    QTest::newRow("ENDED false") << Value::object({{"ENDED", Value(false)}}) << false << "";
    QTest::newRow("no ENDED") << Value::object({{"END_URL", url}}) << false << "";
    QTest::newRow("empty") << Value::object() << false << "";
    QTest::newRow("check false keeps the service page")
        << Value::object({{"ENDED", Value(true)}, {"END_URL", url}, {"END_CHECK", Value(false)}})
        << true << "";
    QTest::newRow("check text true keeps the service page")
        << Value::object({{"ENDED", Value(true)}, {"END_URL", url}, {"END_CHECK", Value("true")}})
        << true << "";
    QTest::newRow("check true uses the meeting page")
        << Value::object({{"ENDED", Value(true)}, {"END_URL", url}, {"END_CHECK", Value(true)}})
        << true << own;
    // The check stands before the address here, the reverse of the row above, so the choice of
    // page must not depend on the order of the slots.
    QTest::newRow("check 1 uses the meeting page")
        << Value::object({{"ENDED", Value(true)}, {"END_CHECK", Value(1)}, {"END_URL", url}})
        << true << own;
    QTest::newRow("check without address")
        << Value::object({{"ENDED", Value(true)}, {"END_CHECK", Value(true)}}) << true << "";
}

void tst_SharedObjects::endOfMeetingComparisons()
{
    QFETCH(Value, data);
    QFETCH(bool, ends);
    QFETCH(QString, page);
    fixture.connectAs(QStringLiteral("c1"));
    RecordingNetConnection *connection = fixture.connection();

    fixture.sharedObject(QStringLiteral("onOffSO"))->serverSync(data);

    // Ending the meeting sends the notice, closes the connection once and sets the logout flag.
    // Where ENDED does not pass, none of the three may happen, even if END_URL is present.
    QCOMPARE(fixture.count(NoticeBoard::LOGOUT_ENDMEETING), ends ? 1 : 0);
    QCOMPARE(connection->closeCount, ends ? 1 : 0);
    QCOMPARE(UtilityClass::getInstance()->isLogoutClick(), ends);
    if (ends) {
        QCOMPARE(ServicesUrl::endMeetingURL,
                 page.isEmpty() ? ServicesUrl::defaultEndMeetingUrl() : page);
        // The login mediator opened the chosen page.
        QCOMPARE(fixture.browser->opened.size(), 1);
        QCOMPARE(fixture.browser->opened[0].toString(), ServicesUrl::endMeetingURL);
    }
}

// Follows one share from its start through a move to another stream to its end. Each PLAY notice
// hands over a new stream that is buffered for one second but not yet playing, and the stream
// controller keeps hold of the latest one.
void tst_SharedObjects::desktopShare()
{
    fixture.connectAs(QStringLiteral("c1"));
    RecordingSharedObject *desktop = fixture.sharedObject(QStringLiteral("shareDesktopSO"));

    // Boolean true is not the text "true", so the first sync starts nothing although it names a
    // stream. The empty sync after it must not send a stop either.
    desktop->serverSync(Value::object({{"broadcasting", Value(true)}, {"streamName", Value("d")}}));
    desktop->serverSync(Value::object());
    QCOMPARE(fixture.count(NoticeBoard::PLAY_SHARE_SCREEN_STREAM), 0);
    QCOMPARE(fixture.count(NoticeBoard::STOP_SHARE_SCREEN_STREAM), 0);

    desktop->serverSync(
        Value::object({{"broadcasting", Value("true")}, {"streamName", Value("desk1")}}));
    auto first = std::any_cast<StreamRecord>(
        fixture.delivered(NoticeBoard::PLAY_SHARE_SCREEN_STREAM).last().body);
    QCOMPARE(first.name, QStringLiteral("desk1"));
    QPointer<RecordingNetStream> firstStream =
        qobject_cast<RecordingNetStream *>(first.stream.data());
    QVERIFY(firstStream);
    QCOMPARE(firstStream->bufferTime(), 1.0);
    QVERIFY(firstStream->played.isEmpty());

    // Just the stream name changes. The slot broadcasting still holds "true" from the last sync,
    // and that is enough for a second PLAY with a different stream object.
    desktop->serverChange(QStringLiteral("streamName"), Value("desk2"));
    auto second = std::any_cast<StreamRecord>(
        fixture.delivered(NoticeBoard::PLAY_SHARE_SCREEN_STREAM).last().body);
    QCOMPARE(fixture.count(NoticeBoard::PLAY_SHARE_SCREEN_STREAM), 2);
    QCOMPARE(second.name, QStringLiteral("desk2"));
    QVERIFY(second.stream && second.stream.data() != firstStream.data());
    QCOMPARE(fixture.proxy()->streamController()->shareDesktopStream(), second.stream.data());

    // Stopping may delete the stream, so it is watched through QPointer. The controller has to
    // forget it as well, or shareDesktopStream() would hand out a stream that has ended.
    QPointer<RecordingNetStream> secondStream =
        qobject_cast<RecordingNetStream *>(second.stream.data());
    desktop->serverChange(QStringLiteral("broadcasting"), Value("false"));
    QCOMPARE(fixture.count(NoticeBoard::STOP_SHARE_SCREEN_STREAM), 1);
    QVERIFY(!secondStream || secondStream->closeCount == 1);
    QVERIFY(!fixture.proxy()->streamController()->shareDesktopStream());
}

QTEST_MAIN(tst_SharedObjects)
#include "tst_SharedObjects.moc"
