/*
 * Drives a connected meeting session from both ends and checks what comes out of the other.
 * Notifications sent through the facade must turn into recorded server calls with the right method
 * and record, while callbacks and shared object data played in as if from the server must turn
 * into notifications, changed state in UtilityClass or a closed session. Every test starts from
 * the same point: connected as client c1, with the recorded calls and deliveries emptied after
 * connecting, so counts start at zero. The later tests feed in malformed, stale or exaggerated
 * input and check that the session stays connected and its state stays within bounds.
 */
#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/renderers/AttendeesComponent.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/ScreenNavigator.h"

#include <QtTest>

using rtmp::amf::Value;

// QTest::addColumn() and QFETCH carry values through the meta-type system, so Value has to be
// declared before the first data table that uses it. The QList<Value> column further down relies
// on this as well.
Q_DECLARE_METATYPE(rtmp::amf::Value)

namespace {

// Gives record fields as QString, so that they compare directly with the literals and data columns
// of the tests.
QString text(const Value &value)
{
    return QString::fromStdString(value.asString());
}

// A list as the server sends it: TOTAL holds the number of attendees, and each attendee takes
// three slots whose keys end in the index. Two attendees therefore make 1 + 2 * 3 = 7 slots. The
// host c1 is also the client that init() connects, so the list contains the user's own entry; c2
// is the only guest.
Value attendeeList()
{
    return Value::object({{"TOTAL", Value(2)},
                          {"ID-0", Value("c1")},
                          {"NAME-0", Value("Ann Host")},
                          {"OPERATOR-0", Value("true")},
                          {"ID-1", Value("c2")},
                          {"NAME-1", Value("Gus")},
                          {"OPERATOR-1", Value("false")}});
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and, where a _data() function
// exists, around each of its rows. No row sees the session, calls or deliveries of the row before
// it.
class tst_CallsAndCallbacks : public QObject
{
    Q_OBJECT

private slots:
    // The order matters: connecting needs the doubles that setUp() installs, and the connection
    // exists only once connectAs() has asked for it. The two clears come last, because they drop
    // what connecting itself has recorded.
    void init()
    {
        fixture.setUp();
        fixture.connectAs(QStringLiteral("c1"));
        connection = fixture.connection();
        connection->calls.clear();
        fixture.clearDelivered();
    }
    void cleanup() { fixture.tearDown(); }

    void typingStatusRecord_data();
    void typingStatusRecord();
    void chatMessageIsSentUnchanged();
    void recordCallsPassTheirRecord_data();
    void recordCallsPassTheirRecord();
    void documentMarkerIsFreshEachTime();
    void cammicAnnouncementsFollowTheWishes_data();
    void cammicAnnouncementsFollowTheWishes();
    void attendeeListOpensGuestRightsAndIsPassedOn();
    void everyAttendeeListOpensGuestRightsAnew();
    void guestRightsObjectRebuildsTheRightsTable();
    void callbacksBecomeReports_data();
    void callbacksBecomeReports();
    void callbacksArriveThroughSharedObjectsToo();
    void removalByTheHost_data();
    void removalByTheHost();
    void hostileCallsChangeNothing_data();
    void hostileCallsChangeNothing();
    void hostileSharedObjectDataChangesNothing_data();
    void hostileSharedObjectDataChangesNothing();
    void callsFromReplacedObjectsAreIgnored();
    void hostileAttendeeListStaysWithinItsEntries_data();
    void hostileAttendeeListStaysWithinItsEntries();

private:
    SessionFixture fixture;
    // Not owned here. It stays on the connection made in init(), so after a reconnection it points
    // to the old one, while fixture.connection() gives the newest.
    RecordingNetConnection *connection = nullptr;
};

void tst_CallsAndCallbacks::typingStatusRecord_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("typing");
    QTest::newRow("started") << ApplicationFacade::USER_STARTED_TYPING << "yes";
    QTest::newRow("stopped") << ApplicationFacade::USER_STOPPED_TYPING << "no";
}

// The request carries just the recipient's ID as its body. The other fields have to come from the
// session's own state: c1 is the ID given to connectAs(), and no attendee list is sent here, so
// the user name cannot come from one.
void tst_CallsAndCallbacks::typingStatusRecord()
{
    QFETCH(QString, request);
    QFETCH(QString, typing);
    // The byte array is a temporary that lives until the end of this statement, so the pointer is
    // valid only while send() runs.
    SessionFixture::send(request.toUtf8().constData(), QStringLiteral("c2"));

    QCOMPARE(connection->calls.size(), 1);
    // Refers into the recorded list, so nothing that adds a call may be sent while it is in use.
    const auto &call = connection->calls[0];
    QCOMPARE(call.method, QStringLiteral("changeTypingStatus"));
    const Value &record = call.args[0];
    QCOMPARE(text(record.get("typing")), typing);
    QCOMPARE(text(record.get("to")), QStringLiteral("c2"));
    QCOMPARE(text(record.get("userID")), QStringLiteral("c1"));
    QCOMPARE(text(record.get("userName")), QStringLiteral("Ann Host"));
    QCOMPARE(text(record.get("conferenceID")), QStringLiteral("12"));
    // The exact size catches a field that is added to the record without a check here.
    QCOMPARE(record.size(), std::size_t(5));
}

// Covers both body types that the request accepts: an AMF value, which must arrive equal in every
// field, and a QVariantMap, which must be converted first.
void tst_CallsAndCallbacks::chatMessageIsSentUnchanged()
{
    const Value message = Value::object({{"newMessage", Value("hello")},
                                         {"date", Value::date(1.7e12)},
                                         {"from", Value("c1")},
                                         {"to", Value("$ChatOnlyWithHost$")},
                                         {"user", Value("Ann Host")},
                                         {"conference_id", Value("12")}});
    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE, message);
    QCOMPARE(connection->calls.size(), 1);
    QCOMPARE(connection->calls[0].method, QStringLiteral("changeChatSharedObject"));
    // Compares the complete argument list, so an extra argument, an added field or a date turned
    // into another type would fail.
    QCOMPARE(connection->calls[0].args, QList<Value>{message});

    // The QVariant form of the screens reaches the server as the same kind of record.
    SessionFixture::send(ApplicationFacade::SEND_CHAT_MESSAGE,
                         QVariantMap{{QStringLiteral("newMessage"), QStringLiteral("hi")},
                                     {QStringLiteral("to"), QStringLiteral("Everyone")}});
    // The first call is still recorded, hence two in total and the new one at index 1.
    QCOMPARE(connection->calls.size(), 2);
    QCOMPARE(text(connection->calls[1].args[0].get("newMessage")), QStringLiteral("hi"));
    QCOMPARE(text(connection->calls[1].args[0].get("to")), QStringLiteral("Everyone"));
}

void tst_CallsAndCallbacks::recordCallsPassTheirRecord_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("method");
    QTest::newRow("guest rights") << ApplicationFacade::UPDATE_GUEST_RIGHTS
                                  << "updateGuestRightsObject";
    QTest::newRow("one guest's rights")
        << ApplicationFacade::UPDATE_SINGLE_GUEST_RIGHTS << "changeSpecificUserRights";
    QTest::newRow("online video") << ApplicationFacade::UPDATE_PRESENT_VIDEO_SHARED_OBJECT
                                  << "changeYouTubeSharedObject";
}

// The same two-field map goes out with each request and only the method name differs from row to
// row. The map must arrive as the single argument with both texts intact; "false" stays a text and
// does not become a Boolean.
void tst_CallsAndCallbacks::recordCallsPassTheirRecord()
{
    QFETCH(QString, request);
    QFETCH(QString, method);
    const QVariantMap record{{QStringLiteral("ID"), QStringLiteral("c2")},
                             {QStringLiteral("VOIP"), QStringLiteral("false")}};
    SessionFixture::send(request.toUtf8().constData(), record);
    QCOMPARE(connection->calls.size(), 1);
    QCOMPARE(connection->calls[0].method, method);
    QCOMPARE(connection->calls[0].args.size(), 1);
    QCOMPARE(text(connection->calls[0].args[0].get("ID")), QStringLiteral("c2"));
    QCOMPARE(text(connection->calls[0].args[0].get("VOIP")), QStringLiteral("false"));
}

// The marker is a number from 0 up to but not including 1. Its exact value is not pinned; what
// counts is the range and that two requests in a row give different numbers, which a constant
// marker would fail.
void tst_CallsAndCallbacks::documentMarkerIsFreshEachTime()
{
    SessionFixture::send(ApplicationFacade::UPDATE_FILES_OBJECT);
    SessionFixture::send(ApplicationFacade::UPDATE_FILES_OBJECT);
    const auto calls = connection->callsOf(QStringLiteral("changeDocumentCenterSharedObject"));
    QCOMPARE(calls.size(), 2);
    const double first = calls[0].args[0].get("documentCenterValue").asNumber();
    const double second = calls[1].args[0].get("documentCenterValue").asNumber();
    QVERIFY(first >= 0 && first < 1);
    QVERIFY(second >= 0 && second < 1);
    QVERIFY(first != second);
}

// The status always names the microphone first and the camera second, with "null" for the one that
// is off. Both devices are reported whichever one the request is about: with video on and audio
// off, the "cam" row and the "mic" row both expect "null camera".
void tst_CallsAndCallbacks::cammicAnnouncementsFollowTheWishes_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<QString>("status");
    QTest::newRow("camera on, mic off") << "cam" << true << false << "null camera";
    QTest::newRow("camera on, mic on") << "cam" << true << true << "microphone camera";
    QTest::newRow("camera off, mic on") << "cam" << false << true << "microphone null";
    QTest::newRow("camera off, mic off") << "cam" << false << false << "null null";
    QTest::newRow("mic on, camera off") << "mic" << false << true << "microphone null";
    QTest::newRow("mic on, camera on") << "mic" << true << true << "microphone camera";
    QTest::newRow("mic off, camera on") << "mic" << true << false << "null camera";
    QTest::newRow("mic off, camera off") << "mic" << false << false << "null null";
}

// The wishes are set in the shared state before the request is sent, since the announcement is
// built from them and not from the request's name.
void tst_CallsAndCallbacks::cammicAnnouncementsFollowTheWishes()
{
    QFETCH(QString, device);
    QFETCH(bool, video);
    QFETCH(bool, audio);
    QFETCH(QString, status);
    UtilityClass *state = UtilityClass::getInstance();
    state->setPublishVideo(video);
    state->setPublishAudio(audio);
    // Starts from no camera, so that a name found at the end can only come from this request. With
    // video on it becomes "Front"; with video off it has to stay empty.
    state->setCameraName(QString());

    if (device == QLatin1String("cam"))
        SessionFixture::send(ApplicationFacade::START_WEBCAM, QStringLiteral("Front"));
    else
        SessionFixture::send(ApplicationFacade::START_AUDIO);

    const auto calls = connection->callsOf(QStringLiteral("changeCammicSharedObject"));
    QCOMPARE(calls.size(), 1);
    // The record holds a single key, made of "cammic_" and the client's own ID.
    QCOMPARE(calls[0].args[0], Value::object({{"cammic_c1", Value(status.toStdString())}}));
    if (device == QLatin1String("cam"))
        QCOMPARE(state->cameraName(), video ? QStringLiteral("Front") : QString());
}

// One callback has three effects: the IDs are stored in list order, the persistent guest rights
// object is opened, and the list goes on to the screens with forceRedrawOfIcons added.
void tst_CallsAndCallbacks::attendeeListOpensGuestRightsAndIsPassedOn()
{
    QVERIFY(connection->invokeClient(QStringLiteral("parseListOfAllUsers"), {attendeeList()}));

    RecordingSharedObject *rights = fixture.sharedObject(QStringLiteral("guestRightsSO"));
    QVERIFY(rights);
    QVERIFY(rights->isPersistent());
    QCOMPARE(rights->connectCount, 1);
    QCOMPARE(UtilityClass::getInstance()->attendeeIDs(), QStringList({"c1", "c2"}));
    // Built from the same list plus the one added field, so the comparison also shows that the
    // server's own slots are passed on untouched.
    Value expected = attendeeList();
    expected.set("forceRedrawOfIcons", true);
    QCOMPARE(fixture.lastRecord(NoticeBoard::POPULATE_ATTENDEES_LIST), expected);

    // An empty meeting still opens the rights and passes the list on.
    connection->invokeClient(QStringLiteral("parseListOfAllUsers"),
                             {Value::object({{"TOTAL", Value("0")}})});
    // One object for each of the two lists, as the empty one opens the rights again. Its TOTAL is
    // the text "0" where the first list had the number 2; both forms are accepted.
    QCOMPARE(fixture.rtmp->sharedObjectsNamed(QStringLiteral("guestRightsSO-12")).size(), 2);
    QCOMPARE(fixture.count(NoticeBoard::POPULATE_ATTENDEES_LIST), 2);
    // The new list replaces the stored IDs; c1 and c2 would still be here if lists were merged.
    QVERIFY(UtilityClass::getInstance()->attendeeIDs().isEmpty());
}

// Each pass syncs the newest object, so two lists give two SET_GUEST_RIGHTS. The last part then
// syncs the first object once more, and the count has to stay at 2; a listener left on it would
// make it 3.
void tst_CallsAndCallbacks::everyAttendeeListOpensGuestRightsAnew()
{
    const Value rights = Value::object({{"VOIP", Value("false")}, {"TEXT_CHAT", Value("true")}});
    for (int i = 0; i < 2; ++i) {
        connection->invokeClient(QStringLiteral("parseListOfAllUsers"), {attendeeList()});
        fixture.sharedObject(QStringLiteral("guestRightsSO"))->serverSync(rights);
    }
    QCOMPARE(fixture.count(NoticeBoard::SET_GUEST_RIGHTS), 2);
    // The first object was let go, so its notices no longer count.
    RecordingSharedObject *first =
        fixture.rtmp->sharedObjectsNamed(QStringLiteral("guestRightsSO-12")).first();
    QCOMPARE(first->closeCount, 1);
    first->serverSync(rights);
    QCOMPARE(fixture.count(NoticeBoard::SET_GUEST_RIGHTS), 2);
}

// The rights are kept in two forms: guestRights() holds the record as received, and
// guestRightsArray() holds a set of rights for each attendee ID. With VOIP "false", the guest c2
// gets "false", while c1, the own ID, gets "true".
void tst_CallsAndCallbacks::guestRightsObjectRebuildsTheRightsTable()
{
    // Has to come first: the rights object is opened only in answer to a list, and the list
    // supplies the IDs for which the table is built.
    connection->invokeClient(QStringLiteral("parseListOfAllUsers"), {attendeeList()});
    const Value rights = Value::object({{"VOIP", Value("false")}, {"TEXT_CHAT", Value("true")}});
    fixture.sharedObject(QStringLiteral("guestRightsSO"))->serverSync(rights);

    UtilityClass *state = UtilityClass::getInstance();
    QCOMPARE(state->guestRights().value(QStringLiteral("VOIP")).toString(),
             QStringLiteral("false"));
    const UtilityClass::GuestRightsMap table = state->guestRightsArray();
    QCOMPARE(table.value(QStringLiteral("c2")).value(QStringLiteral("VOIP")).toString(),
             QStringLiteral("false"));
    // The own client ID holds every right.
    QCOMPARE(table.value(QStringLiteral("c1")).value(QStringLiteral("VOIP")).toString(),
             QStringLiteral("true"));
    QCOMPARE(fixture.lastRecord(NoticeBoard::SET_GUEST_RIGHTS), rights);
}

// Each row pairs a callback with the one notification it must cause. Most pass the argument on as
// the body; withBody is false for the chat clearing, whose notification goes out bare.
void tst_CallsAndCallbacks::callbacksBecomeReports_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<Value>("argument");
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("withBody");
    const Value user =
        Value::object({{"ID", Value("c3")}, {"NAME", Value("Cy")}, {"OPERATOR", Value("false")}});
    QTest::newRow("joined") << "newUserConnected" << user << NoticeBoard::NEW_USER_CONNECTED
                            << true;
    QTest::newRow("left") << "newUserDisconnected" << Value::object({{"ID", Value("c3")}})
                          << NoticeBoard::NEW_USER_DISCONNECTED << true;
    // This callback passes on a plain text as it is, which is why it does not appear among the
    // malformed calls below.
    QTest::newRow("attendees info")
        << "updateAttendeesInfo" << Value("anything") << NoticeBoard::UPDATE_ATTENDEES_INFO << true;
    QTest::newRow("chat history") << "receiveEntireChat"
                                  << Value::object({{"numberOfMessages", Value("1")},
                                                    {"to - 1", Value("Everyone")},
                                                    {"user - 1", Value("Gus")},
                                                    {"chatMessage - 1", Value("hi")}})
                                  << NoticeBoard::RECEIVE_ENTIRE_MESSAGES << true;
    // An empty record is still a record and is reported, unlike a missing, null or non-record
    // argument.
    QTest::newRow("empty chat history")
        << "receiveEntireChat" << Value::object() << NoticeBoard::RECEIVE_ENTIRE_MESSAGES << true;
    QTest::newRow("message") << "newMessage"
                             << Value::object({{"from", Value("c2")},
                                               {"to", Value("Everyone")},
                                               {"user", Value("Gus")},
                                               {"chatMessage", Value("hello")}})
                             << NoticeBoard::NEW_MESSAGE << true;
    QTest::newRow("clear chat") << "clearAllMessages" << Value()
                                << NoticeBoard::REMOVE_MEETING_ROOM_CHAT << false;
    QTest::newRow("typing") << "receiveTypingStatus"
                            << Value::object(
                                   {{"totalTyping", Value(1)}, {"userName", Value("Gus")}})
                            << NoticeBoard::UPDATE_TYPING_STATUS << true;
    QTest::newRow("nobody typing")
        << "receiveTypingStatus" << Value::object({{"totalTyping", Value(0)}})
        << NoticeBoard::UPDATE_TYPING_STATUS << true;
    QTest::newRow("one guest's rights")
        << "updateSpecificUserRights"
        << Value::object({{"ID", Value("c1")}, {"VOIP", Value("false")}})
        << NoticeBoard::CHANGE_SPECIFIC_GUEST_RIGHT << true;
}

void tst_CallsAndCallbacks::callbacksBecomeReports()
{
    QFETCH(QString, method);
    QFETCH(Value, argument);
    QFETCH(QString, report);
    QFETCH(bool, withBody);

    QVERIFY(connection->invokeClient(method, {argument}));

    // Compares the full list of names, so a second notification or a repeated one fails too.
    QCOMPARE(fixture.names(), QStringList{report});
    const auto delivered = fixture.delivered(report);
    QCOMPARE(delivered.first().body.has_value(), withBody);
    // any_cast throws unless the body holds exactly a Value, so a report sent with a QVariantMap
    // or another type would fail here as well.
    if (withBody)
        QCOMPARE(std::any_cast<Value>(delivered.first().body), argument);
    QVERIFY(connection->calls.isEmpty());
}

// The cammicSO object is already open from connecting. A callback that arrives through it is
// handled like one that arrives through the connection.
void tst_CallsAndCallbacks::callbacksArriveThroughSharedObjectsToo()
{
    RecordingSharedObject *cammic = fixture.sharedObject(QStringLiteral("cammicSO"));
    QVERIFY(cammic->invokeClient(QStringLiteral("clearAllMessages"), {}));
    QCOMPARE(fixture.count(NoticeBoard::REMOVE_MEETING_ROOM_CHAT), 1);
}

void tst_CallsAndCallbacks::removalByTheHost_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("page");
    QTest::newRow("kick") << "kick" << ServicesUrl::DISMISS_URL;
    QTest::newRow("ban") << "ban" << ServicesUrl::BAN_URL;
}

// Kick and ban run the same logout and differ only in the page opened at the end.
void tst_CallsAndCallbacks::removalByTheHost()
{
    QFETCH(QString, method);
    QFETCH(QString, page);
    ScreenNavigator *navigator = ScreenNavigator::instance();
    // A plain object lies beneath the meeting screen, so that activeView() still has something to
    // return once that screen is gone.
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    QVERIFY(navigator->activeView()->inherits("AfterHostLoginView"));
    // Switched on beforehand, so that the check for it being off shows that the removal reset it.
    UtilityClass::getInstance()->setPublishAudio(true);

    QVERIFY(connection->invokeClient(method, {Value()}));

    // Recorded as each delivery completes: the logout request finished (with its nested
    // report and the release of the streams) before the session's own release request.
    QCOMPARE(fixture.names(),
             QStringList({NoticeBoard::LOGOUT_SUCCESS, ApplicationFacade::LOGOUT_USER_STATUS,
                          ApplicationFacade::LOGOUT_USER, ApplicationFacade::LOGOUT_USER_STATUS}));
    // Closed once, although the logout status is reported twice above.
    QCOMPARE(connection->closeCount, 1);
    // The logout page first, the removal page last.
    QCOMPARE(fixture.browser->opened.size(), 2);
    QCOMPARE(fixture.browser->opened[0].toString(), ServicesUrl::url(ServicesUrl::LOGOUT_URL));
    QCOMPARE(fixture.browser->opened[1].toString(), ServicesUrl::url(page));
    QVERIFY(!navigator->activeView()->inherits("AfterHostLoginView"));
    QVERIFY(SessionFixture::popups().isEmpty());
    QVERIFY(!UtilityClass::getInstance()->publishAudio());

    // Deferred work could still open a new connection or leave the logout flag set. Once the queue
    // has run there must still be the single connection from init(), and the flag must be clear.
    SessionFixture::processEvents();
    QCOMPARE(fixture.rtmp->connections.size(), 1);
    QVERIFY(!UtilityClass::getInstance()->isLogoutClick());
}

// Seven callbacks that need a record, each with five arguments that are not one, make 35 rows;
// three unusable names bring the total to 38.
void tst_CallsAndCallbacks::hostileCallsChangeNothing_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<Value>>("args");
    const QList<Value> none;
    const QList<Value> text{Value("x")};
    const QList<Value> number{Value(3.5)};
    const QList<Value> null{Value::null()};
    const QList<Value> list{Value::array({Value(1), Value(2)})};
    // The callbacks clearAllMessages, kick and ban are left out because they act without a record,
    // so a call with no argument is a proper one for them.
    for (const char *method :
         {"parseListOfAllUsers", "newUserConnected", "newUserDisconnected", "receiveEntireChat",
          "newMessage", "receiveTypingStatus", "updateSpecificUserRights"}) {
        QTest::addRow("%s without argument", method) << method << none;
        QTest::addRow("%s with text", method) << method << text;
        QTest::addRow("%s with number", method) << method << number;
        QTest::addRow("%s with null", method) << method << null;
        QTest::addRow("%s with a list", method) << method << list;
    }
    QTest::newRow("unknown callback") << "formatHardDisk" << text;
    // Callback names are case-sensitive. If this matched "kick", the session would log out and the
    // connection would close.
    QTest::newRow("wrong case") << "KICK" << none;
    QTest::newRow("empty name") << "" << none;
}

void tst_CallsAndCallbacks::hostileCallsChangeNothing()
{
    QFETCH(QString, method);
    QFETCH(QList<Value>, args);
    UtilityClass *state = UtilityClass::getInstance();
    // Seeds one known ID, so that a bad list which empties or replaces the stored IDs shows up.
    // With nothing stored, an emptied list would look the same as an untouched one.
    state->addAttendeeIDs(
        QVariantMap{{QStringLiteral("TOTAL"), 1}, {QStringLiteral("ID-0"), QStringLiteral("c1")}});

    connection->invokeClient(method, args);

    QVERIFY(fixture.names().isEmpty());
    // Even a list with TOTAL 0 opens this object, so its absence shows that the malformed list was
    // rejected as a whole and not read as an empty one.
    QVERIFY(!fixture.sharedObject(QStringLiteral("guestRightsSO")));
    QCOMPARE(state->attendeeIDs(), QStringList{QStringLiteral("c1")});
    QVERIFY(connection->isConnected());
    QCOMPARE(connection->closeCount, 0);
}

void tst_CallsAndCallbacks::hostileSharedObjectDataChangesNothing_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<Value>("data");
    // One object wrapped fifty times gives 51 nested levels. It stands where a simple value is
    // expected, so reading or comparing it has to cope with the depth.
    const Value deep = [] {
        Value v = Value::object({{"x", Value(1)}});
        for (int i = 0; i < 50; ++i)
            v = Value::object({{"x", v}});
        return v;
    }();
    // The last entry has a well-formed status under an empty key, so here it is the key and not
    // the value that is odd.
    QTest::newRow("cammic: numbers and objects")
        << "cammicSO"
        << Value::object({{"c2", Value(5)},
                          {"c3", deep},
                          {"c4", Value::null()},
                          {"", Value("microphone camera")}});
    QTest::newRow("streams: odd values")
        << "streamsSO" << Value::object({{"a", deep}, {"b", Value::null()}, {"c", Value(true)}});
    QTest::newRow("desktop: Boolean broadcasting")
        << "shareDesktopSO" << Value::object({{"broadcasting", Value(1)}, {"streamName", deep}});
    QTest::newRow("on/off: ended is an object")
        << "onOffSO" << Value::object({{"ENDED", deep}, {"END_URL", Value(4)}});
    QTest::newRow("hide attendees: list")
        << "hideAttendeesSO" << Value::object({{"HIDE_ATTENDEES", Value::array()}});
}

void tst_CallsAndCallbacks::hostileSharedObjectDataChangesNothing()
{
    QFETCH(QString, object);
    QFETCH(Value, data);
    // These objects are all open from connecting; a null here would mean that the row names an
    // object the session does not use.
    RecordingSharedObject *target = fixture.sharedObject(object);
    QVERIFY(target);
    // Twice: the second notice compares against what the first one left.
    target->serverSync(data);
    target->serverSync(data);

    QVERIFY(connection->isConnected());
    QCOMPARE(connection->closeCount, 0);
    // Every row runs all of these checks, so odd data in any of the objects may neither end the
    // meeting, nor start a shared screen, nor switch private mode on.
    QCOMPARE(fixture.count(NoticeBoard::LOGOUT_ENDMEETING), 0);
    QCOMPARE(fixture.count(NoticeBoard::PLAY_SHARE_SCREEN_STREAM), 0);
    QVERIFY(!UtilityClass::getInstance()->isPrivateModeOn());
}

// Repeats on a replaced object what callbacksArriveThroughSharedObjectsToo() does on a live one,
// where clearAllMessages is reported. After the reconnection the same call must produce nothing.
void tst_CallsAndCallbacks::callsFromReplacedObjectsAreIgnored()
{
    // Fetched before the drop, because sharedObject() returns the most recent object of that name
    // and would give the replacement afterwards.
    RecordingSharedObject *oldCammic = fixture.sharedObject(QStringLiteral("cammicSO"));
    RecordingNetConnection *old = connection;
    old->drop();
    // Goes through the fixture, since the connection member still points to the dropped one. The
    // new connection is accepted under another ID, c2.
    fixture.connection()->succeed(QStringLiteral("c2"));
    // Drops the notifications of the disconnection and reconnection, which would otherwise fail
    // the check for an empty list.
    fixture.clearDelivered();

    oldCammic->invokeClient(QStringLiteral("clearAllMessages"), {});
    oldCammic->serverSync(Value::object({{"c9", Value("microphone camera")}}));
    QVERIFY(fixture.names().isEmpty());
}

void tst_CallsAndCallbacks::hostileAttendeeListStaysWithinItsEntries_data()
{
    QTest::addColumn<Value>("total");
    // The largest signed 32-bit integer: it still fits an int, but adding one to it as an int
    // would overflow.
    QTest::newRow("2^31 - 1") << Value(2147483647.0);
    QTest::newRow("five million as text") << Value("5000000");
    QTest::newRow("ten million") << Value(10000000);
}

// TOTAL comes from the server and may not be used as a loop bound or a row count on its own. The
// meeting screen has to be up before the list arrives, as its attendee list is what gets measured.
void tst_CallsAndCallbacks::hostileAttendeeListStaysWithinItsEntries()
{
    QFETCH(Value, total);
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    auto *screen = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    QVERIFY(screen);
    Value list = attendeeList();
    // Overwrites the existing slot, so the list still has seven entries whatever number it claims.
    list.set("TOTAL", total);

    // Two attendees in seven slots claim millions: the pod builds no row that the list cannot
    // hold, and the session goes on.
    connection->invokeClient(QStringLiteral("parseListOfAllUsers"), {list});

    // Its slots and the redraw mark that the session adds.
    const int held = int(list.size()) + 1;
    // With seven slots and the redraw mark the limit is 8. It is an upper bound and not the
    // expected count, which leaves the pod free in how it arranges its rows.
    QVERIFY2(screen->attendeesList()->rowCount() <= held,
             qPrintable(QString::number(screen->attendeesList()->rowCount())));
    QVERIFY(screen->attendeesList()->attendeeCount() <= held);
    // The real entries must survive the false total: the first row shows the name from NAME-0, and
    // "(Host)" follows from OPERATOR-0 being "true".
    QCOMPARE(screen->attendeesList()
                 ->data(screen->attendeesList()->index(0), AttendeesComponent::LabelRole)
                 .toString(),
             QStringLiteral("Ann Host (Host)"));
    QVERIFY(connection->isConnected());
    // Exactly the two IDs present in the list, with no blank ones for claimed entries that do not
    // exist. The outer parentheses keep the macro from splitting its argument at the comma inside
    // the braces.
    QCOMPARE(UtilityClass::getInstance()->attendeeIDs(),
             (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
}

// Supplies main(), which runs the private slots as tests. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_CallsAndCallbacks)
#include "tst_CallsAndCallbacks.moc"
