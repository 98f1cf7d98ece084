// The media server "conference" of meeting-service, driven by RTMP clients built on the engine
// and by the control interface.
#include "MeetingServiceProcess.h"
#include "RtmpTestClient.h"

#include <JsonForm.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using rtmp::SharedObjectEventType;
using Value = rtmp::amf::Value;

namespace {

// Runs the meeting service as a process of its own and checks it from outside, over RTMP and
// through its HTTP control interface. initTestCase starts the service and creates two meetings,
// and the tests then connect clients through join, act with one of them or with a control request,
// and check what other clients receive. The process, its data directory and the meetings are
// shared by the tests, so state left by one can be seen by a later one: persistenceAndPresence
// expects the fullscreen value that controlActions wrote. Calls of one connection are handled in
// order, and many tests use this by sending a harmless call or write last and waiting for its
// effect.
const QString hostPassword = QStringLiteral("Media-host-9");
const QString guestCode = QStringLiteral("55221");

// Takes ints so that callers may pass computed values such as i & 0xff, which a list of uint8_t
// would reject as narrowing. A value outside 0 to 255 keeps its low eight bits.
std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(uint8_t(v));
    }
    return out;
}

// Type and key must match in the same event; the value is not looked at. This suits Remove and
// Success, where the tests care only about which slot is meant.
bool hasEvent(const rtmp::SharedObjectMessage &message, SharedObjectEventType type,
              const std::string &key)
{
    for (const auto &event : message.events) {
        if (event.type == type && event.key == key) {
            return true;
        }
    }
    return false;
}

// Gives the value of the first Change event for the key. The pointer refers into the message, so
// it is good only while that message lives. Null means that the message changes no such slot,
// which some tests use as the proof that a slot was left alone.
const Value *changed(const rtmp::SharedObjectMessage &message, const std::string &key)
{
    for (const auto &event : message.events) {
        if (event.type == SharedObjectEventType::Change && event.key == key) {
            return &event.value;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase first, and a slot
// ending in _data supplies the rows for the test of the same name. The order matters here because
// the service lives on between the tests; persistenceAndPresence, which restarts it, comes last.
class tst_MediaServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectArguments_data();
    void connectArguments();
    void attendeesAndJoinLeave();
    void sharedObjectWrites_data();
    void sharedObjectWrites();
    void repeatedWritesPassedOn_data();
    void repeatedWritesPassedOn();
    void otherMeetingsObjectsUnreachable();
    void chatAndTyping();
    void methodsChangeObjects();
    void unusableTextRefused_data();
    void unusableTextRefused();
    void streamRelay();
    void playerThatStopsReading();
    void keyFramesAboveTheVideoBound();
    void controlActions();
    void anySlotWithAnyValue_data();
    void anySlotWithAnyValue();
    void anyCallbackWithAnyArguments_data();
    void anyCallbackWithAnyArguments();
    void kickBanAndDrop_data();
    void kickBanAndDrop();
    void desktopShare();
    void hostileBytes();
    void persistenceAndPresence();

private:
    std::unique_ptr<RtmpTestClient> join(const QString &name, bool host,
                                         const QString &userId = {});
    // An object's full name is its base name, a hyphen and the meeting's ID, so "layoutSO" in a
    // meeting "12" is "layoutSO-12". RTMP clients use this full name, while the control interface
    // takes the base name and the meeting separately. It needs conferenceId, so it works only
    // after initTestCase.
    QString so(const char *base) const { return QString::fromLatin1(base) + '-' + conferenceId; }
    std::string soName(const char *base) const { return so(base).toStdString(); }
    QString verifyHost();
    // The guest plays the host's camera stream, which the host then publishes with its AVC
    // configuration; the host's stream ID once the configuration reached the guest.
    std::optional<uint32_t> relayStarted(RtmpTestClient &host, RtmpTestClient &guest);

    // Declared before service, and therefore destroyed after it: the directory still exists while
    // the process object is being torn down. The restart in persistenceAndPresence passes the same
    // path again to find the stored state.
    QTemporaryDir dataDir;
    MeetingServiceProcess service;
    // The IDs are kept as text because the RTMP connect arguments are texts. They are filled once
    // by initTestCase and not changed afterwards.
    QString conferenceId;
    QString hostUserId;
    QString guestUserId;
    QString otherConferenceId;
};

// Returns a connected client that the caller owns, or null when the sign-in or the connect fails,
// so callers check the result before use. Destroying the client closes its connection, which is
// how tests let somebody leave a meeting.
std::unique_ptr<RtmpTestClient> tst_MediaServer::join(const QString &name, bool host,
                                                      const QString &userId)
{
    // A host connect is taken only shortly after a verified sign-in, and not while an earlier
    // connection of the host is still open on the server's side.
    if (host && !QTest::qWaitFor([&] { return verifyHost() == QLatin1String("1"); }, 10000)) {
        return nullptr;
    }
    auto client = std::make_unique<RtmpTestClient>(service.rtmpPort);
    // An ID that is passed in wins over the role; without one the role picks the host's or the
    // guest's account. kickBanAndDrop passes an ID to act on a guest of its own.
    const auto id = userId.isEmpty() ? (host ? hostUserId : guestUserId) : userId;
    if (!client->connect(RtmpTestClient::arguments(name.toStdString(), conferenceId.toStdString(),
                                                   host, id.toStdString()))) {
        return nullptr;
    }
    return client;
}

// Plays before it publishes and waits for the answer to each step, so that the relay is known to
// be running when the ID is returned. Any step that fails gives an empty result instead of failing
// the test here; the caller has to check it.
std::optional<uint32_t> tst_MediaServer::relayStarted(RtmpTestClient &host, RtmpTestClient &guest)
{
    const auto playId = guest.createStream();
    if (!playId)
        return {};
    // A camera stream is named after the client ID of its publisher, so both sides can name it
    // without asking the service.
    guest.session.play(*playId, host.clientId);
    guest.flush();
    if (!guest.waitForStatus("NetStream.Play.Start"))
        return {};
    const auto publishId = host.createStream();
    if (!publishId)
        return {};
    host.session.publish(*publishId, host.clientId);
    host.flush();
    if (!host.waitForStatus("NetStream.Publish.Start") ||
        !guest.waitForStatus("NetStream.Play.PublishNotify"))
        return {};
    // In the FLV video header 0x17 marks an AVC key frame, and the 0x00 after it marks decoder
    // configuration rather than a picture. Waiting for it below also takes it out of the guest's
    // events, so the caller's first video is one that the caller sent.
    host.session.sendVideo(*publishId, 0, bytes({0x17, 0x00, 0, 0, 0, 1, 0x42, 0, 0x1e}));
    host.flush();
    if (!guest.waitForMedia(rtmp::MessageType::Video))
        return {};
    // This is the host's stream ID, not the guest's: callers send media on it and close it at the
    // end.
    return publishId;
}

// Signs the host in over HTTP and returns the number after "status=" as text: "1" when the sign-in
// is accepted, "-1" while the host still has a live connection. An answer without a status gives
// an empty string, which callers treat like any other refusal and try again.
QString tst_MediaServer::verifyHost()
{
    QNetworkAccessManager manager;
    QNetworkRequest request(service.url(QStringLiteral("cp/users/checkMobile.php")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The user name must be the one that initTestCase creates. The password is percent-encoded
    // because a character such as "&" would otherwise end the field.
    auto *reply = manager.post(request, "action=verify_host&username=mediahost&password=" +
                                            QUrl::toPercentEncoding(hostPassword));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Either the finished reply or this timer ends the loop, so a silent service cannot hang the
    // test. The loop object is the timer's receiver; once the function has returned, a timer still
    // pending has nothing left to call.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    const auto text = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    // The optional minus sign is needed for "-1", which is a regular answer here. With digits
    // alone the pattern would not match such an answer at all.
    return QRegularExpression(QStringLiteral("status=(-?\\d+)")).match(text).captured(1);
}

// When a check fails here, Qt Test does not run the test functions, so the others may rely on the
// service running and the IDs being set.
void tst_MediaServer::initTestCase()
{
    QVERIFY(dataDir.isValid());
    QVERIFY2(service.start(dataDir.path()), qPrintable(service.errorText));
    const auto meeting = service.control("POST", "/meetings",
                                         {{"title", "Media meeting"},
                                          {"host", QJsonObject{{"username", "mediahost"},
                                                               {"password", hostPassword},
                                                               {"name", "Hanna Host"}}},
                                          {"guest_code", guestCode}});
    QCOMPARE(meeting.value("httpStatus").toInt(), 200);
    conferenceId = meeting.value("conference_id").toString();
    // The control interface gives user IDs as JSON numbers. toInteger reads them with 64 bits
    // before they become text.
    hostUserId = QString::number(meeting.value("host_user_id").toInteger());
    guestUserId = QString::number(meeting.value("guest_user_id").toInteger());
    // A second meeting with a host of its own lets later tests name a meeting that exists but is
    // not theirs, which is a different case from an unknown ID.
    const auto other = service.control(
        "POST", "/meetings",
        {{"title", "Other meeting"},
         {"host", QJsonObject{{"username", "otherhost"}, {"password", "other-secret"}}}});
    otherConferenceId = other.value("conference_id").toString();
    QVERIFY(!otherConferenceId.isEmpty());
}

// The arguments are the name, the meeting, the host flag as text, the user ID and the meeting once
// more. Each refused row departs from an accepted one in a single respect, so a wrong result
// points at the rule concerned.
void tst_MediaServer::connectArguments_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");

    // %c: this meeting, %h: its host, %g: its guest, %o: the other meeting.
    QTest::newRow("host") << "conference" << QStringList{"Hanna", "%c", "true", "%h", "%c"} << true;
    QTest::newRow("guest") << "conference" << QStringList{"Gus", "%c", "false", "%g", "%c"} << true;
    QTest::newRow("other application")
        << "live" << QStringList{"Hanna", "%c", "true", "%h", "%c"} << false;
    QTest::newRow("four arguments")
        << "conference" << QStringList{"Hanna", "%c", "true", "%h"} << false;
    QTest::newRow("unknown meeting")
        << "conference" << QStringList{"Hanna", "nope", "true", "%h", "nope"} << false;
    // Both meetings exist here; the row is refused because the second and the fifth argument must
    // name the same one.
    QTest::newRow("meetings differ")
        << "conference" << QStringList{"Hanna", "%c", "true", "%h", "%o"} << false;
    QTest::newRow("guest as host")
        << "conference" << QStringList{"Gus", "%c", "true", "%g", "%c"} << false;
    // The two meeting arguments agree and the user is a real host, so what remains to refuse is
    // that this host belongs to a different meeting.
    QTest::newRow("host of another meeting")
        << "conference" << QStringList{"Hanna", "%o", "true", "%h", "%o"} << false;
    QTest::newRow("user not a number")
        << "conference" << QStringList{"Hanna", "%c", "true", "x", "%c"} << false;
    QTest::newRow("empty name") << "conference" << QStringList{"", "%c", "false", "%g", "%c"}
                                << false;
}

void tst_MediaServer::connectArguments()
{
    QFETCH(QString, app);
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);

    std::vector<Value> values;
    // The loop variable is a copy because replace changes the string in place. Arguments without a
    // placeholder, such as "nope", go out as they are.
    for (auto argument : arguments) {
        argument.replace("%c", conferenceId)
            .replace("%h", hostUserId)
            .replace("%g", guestUserId)
            .replace("%o", otherConferenceId);
        values.emplace_back(argument.toStdString());
    }
    // Done for refused rows as well: without a fresh sign-in a host row could be turned away for
    // that reason and pass without testing its own arguments. The macro evaluates the expression
    // again on each try, so each try is a new request, until the host connection of an earlier row
    // is gone.
    QTRY_COMPARE_WITH_TIMEOUT(verifyHost(), QStringLiteral("1"), 10000);
    RtmpTestClient client(service.rtmpPort);
    QCOMPARE(client.connect(values, app.toStdString()), accepted);
    if (accepted) {
        QVERIFY(!client.clientId.empty());
    } else {
        // A refused client must not only hear the refusal; the server also has to close the
        // connection.
        QVERIFY(client.waitForClose());
    }
}

// The host joins first and the guest second, and this order decides both who hears
// newUserConnected and the positions in the attendee list.
void tst_MediaServer::attendeesAndJoinLeave()
{
    auto host = join(QStringLiteral("Hanna Host"), true);
    QVERIFY(host);
    auto guest = join(QStringLiteral("Gus Guest"), false);
    QVERIFY(guest);
    QVERIFY(host->clientId != guest->clientId);

    const auto joined = host->waitForCall("newUserConnected");
    QVERIFY(joined);
    QCOMPARE(joined->arguments.at(0).get("ID").toText(), guest->clientId);
    QCOMPARE(joined->arguments.at(0).get("NAME").toText(), std::string("Gus Guest"));
    QCOMPARE(joined->arguments.at(0).get("OPERATOR").toText(), std::string("false"));

    guest->call("sendListOfAttendees", Value::object({{"sessionID", conferenceId.toStdString()}}));
    const auto list = guest->waitForCall("parseListOfAllUsers");
    QVERIFY(list);
    const auto &record = list->arguments.at(0);
    // An exact total: it also requires that the connections of earlier tests are gone from the
    // meeting by now.
    QCOMPARE(int(record.get("TOTAL").toNumber()), 2);
    // The list is one flat record whose keys end in a position counted from 0 in the order of
    // joining, so ID-0, NAME-0 and OPERATOR-0 belong to the host. OPERATOR is the text "true" or
    // "false", while TOTAL is a number.
    QCOMPARE(record.get("ID-0").toText(), host->clientId);
    QCOMPARE(record.get("NAME-0").toText(), std::string("Hanna Host"));
    QCOMPARE(record.get("OPERATOR-0").toText(), std::string("true"));
    QCOMPARE(record.get("ID-1").toText(), guest->clientId);
    QCOMPARE(record.get("OPERATOR-1").toText(), std::string("false"));

    // The private-mode list: hosts marked with "@".
    guest->session.useSharedObject(soName("meetingAttendeesSO"), true);
    guest->flush();
    const auto attendees =
        guest->waitForSharedObject(soName("meetingAttendeesSO"), SharedObjectEventType::UseSuccess);
    QVERIFY(attendees);
    // The message that confirms the use of an object also carries its present slots as Change
    // events, so no separate change has to be awaited. Slots are keyed by client ID.
    QCOMPARE(changed(*attendees, host->clientId)->toText(), std::string("@Hanna Host"));
    // Only the end of the guest's entry is fixed, because the name may have another mark in front;
    // the next check excludes the host's mark.
    QVERIFY(changed(*attendees, guest->clientId)->toText().ends_with("Gus Guest"));
    QVERIFY(!changed(*attendees, guest->clientId)->toText().starts_with("@"));

    // Copied first, since reset destroys the client and its ID with it. The destruction closes the
    // connection, and the host must be told who left.
    const auto guestId = guest->clientId;
    guest.reset();
    const auto left = host->waitForCall("newUserDisconnected");
    QVERIFY(left);
    QCOMPARE(left->arguments.at(0).get("ID").toText(), guestId);
}

void tst_MediaServer::sharedObjectWrites_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<bool>("hostWrites");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("host sets the layout") << "layoutSO"
                                          << "bigBoxVisible" << true << true;
    QTest::newRow("host sets the slide") << "slidePresenterSO"
                                         << "img" << true << true;
    QTest::newRow("guest sets the layout") << "layoutSO"
                                           << "bigBoxVisible" << false << false;
    // Being host is not enough for this slot. The ENDED state changes through the control request
    // that controlActions sends, not through a client's write.
    QTest::newRow("host ends the meeting") << "onOffSO"
                                           << "ENDED" << true << false;
    QTest::newRow("guest sets rights") << "guestRightsSO"
                                       << "VOIP" << false << false;
}

// The writer and the reader are chosen per row, and both use the object before anything is
// written. An accepted write is followed from the writer to the reader; a refused one is checked
// three ways: in the answer to the writer, in the silence towards the reader and in the service's
// own copy.
void tst_MediaServer::sharedObjectWrites()
{
    QFETCH(QString, object);
    QFETCH(QString, slot);
    QFETCH(bool, hostWrites);
    QFETCH(bool, accepted);

    auto host = join(QStringLiteral("Hanna"), true);
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(host && guest);
    const auto name = so(object.toLatin1().constData()).toStdString();
    for (auto *client : {host.get(), guest.get()}) {
        client->session.useSharedObject(name, true);
        client->flush();
        // Waiting here makes sure that the reader is subscribed before the write, so what arrives
        // later is the change and not part of the initial state.
        QVERIFY(client->waitForSharedObject(name, SharedObjectEventType::UseSuccess));
    }

    auto &writer = hostWrites ? *host : *guest;
    auto &reader = hostWrites ? *guest : *host;
    // The row's name is part of the value, for example ["written", "guest sets the layout"]. What
    // an earlier row left in the same slot can therefore not be mistaken for this row's write.
    const Value value = Value::array({Value("written"), Value(QTest::currentDataTag())});
    writer.session.requestChange(name, slot.toStdString(), value);
    writer.flush();
    if (accepted) {
        // The writer hears a success, everyone else the change.
        const auto own = writer.waitForSharedObject(name, SharedObjectEventType::Success);
        QVERIFY(own);
        QVERIFY(hasEvent(*own, SharedObjectEventType::Success, slot.toStdString()));
        const auto other = reader.waitForSharedObject(name, SharedObjectEventType::Change);
        QVERIFY(other);
        QCOMPARE(*changed(*other, slot.toStdString()), value);
    } else {
        // The writer's copy is put back; nobody else hears of it.
        const auto back = writer.waitForSharedObjectMessage(name);
        QVERIFY(back);
        // The service puts the writer's copy right in one of two ways: Remove when it holds no
        // such slot, or Change with the value that it does hold. The guest's layout write is an
        // example of the second, since the host's row before it filled bigBoxVisible.
        const auto *restored = changed(*back, slot.toStdString());
        QVERIFY(hasEvent(*back, SharedObjectEventType::Remove, slot.toStdString()) ||
                (restored && *restored != value));
        // Silence can only be shown over a span of time. After half a second no message of any
        // type about this object may be among the reader's events, not just no Change.
        reader.pump(500);
        for (const auto &event : reader.events) {
            const auto *message = std::get_if<rtmp::SharedObjectReceived>(&event);
            QVERIFY(!message || message->message.name != name);
        }
        // The messages show what clients were told; this asks the service what it actually holds.
        const auto state = service.control("GET", "/shared-object?conference_id=" + conferenceId +
                                                      "&name=" + object);
        QCOMPARE(state.value("httpStatus").toInt(), 200);
        QVERIFY(state.value("slots").toObject().value(slot) !=
                QJsonArray({"written", QString::fromLatin1(QTest::currentDataTag())}));
    }
}

void tst_MediaServer::repeatedWritesPassedOn_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QStringList>("writes");

    // The host taps the pod that is shown already.
    QTest::newRow("layout written again") << "layoutSO"
                                          << "bigBoxVisible" << QStringList{"chat", "chat"};
    // A three-slide deck as the host loads it.
    QTest::newRow("deck loading") << "slidePresenterSO"
                                  << "img"
                                  << QStringList{"changeSlide", "changeSlide", "changeSlide",
                                                 "change",      "changeSlide", "loaded"};
}

// Every write reaches the other clients, also one of the value the slot holds already.
void tst_MediaServer::repeatedWritesPassedOn()
{
    QFETCH(QString, object);
    QFETCH(QString, slot);
    QFETCH(QStringList, writes);

    auto host = join(QStringLiteral("Hanna"), true);
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(host && guest);
    const auto name = so(object.toLatin1().constData()).toStdString();
    for (auto *client : {host.get(), guest.get()}) {
        client->session.useSharedObject(name, true);
        client->flush();
        QVERIFY(client->waitForSharedObject(name, SharedObjectEventType::UseSuccess));
    }
    const auto key = slot.toStdString();
    // The writes are queued and leave with one flush, so the service may get them in a single
    // read. Merging writes of the same slot would shorten the list that the guest collects.
    for (const auto &write : writes) {
        host->session.requestChange(name, key, Value::array({Value(write.toStdString())}));
    }
    host->flush();
    QStringList seen;
    std::uint32_t lastVersion = 0;
    // Ends when as many changes have come as were written, or when two seconds pass without one.
    // In the second case the comparison below fails and shows the values that did arrive.
    while (seen.size() < writes.size()) {
        const auto message = guest->waitForSharedObject(name, SharedObjectEventType::Change, 2000);
        if (!message) {
            break;
        }
        const auto *value = changed(*message, key);
        QVERIFY(value);
        // Each write needs a version above the one before, also when the value is the same.
        // Starting from 0 means that the first version must be at least 1.
        QVERIFY2(message->version > lastVersion, "a write without a new version");
        lastVersion = message->version;
        seen << QString::fromStdString(value->at(0).toText());
    }
    QCOMPARE(seen, writes);
    // The writer is owed one Success for each write, repeated values included: six for the deck
    // row.
    for (qsizetype i = 0; i < writes.size(); ++i) {
        QVERIFY(host->waitForSharedObject(name, SharedObjectEventType::Success));
    }
}

// Asks for an object of another meeting and for a name that the service does not know. Neither may
// end the connection, which a call with an answer proves afterwards.
void tst_MediaServer::otherMeetingsObjectsUnreachable()
{
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(guest);
    const auto foreign = (QStringLiteral("layoutSO-") + otherConferenceId).toStdString();
    guest->session.useSharedObject(foreign, true);
    // This name ends in the guest's own meeting, so it is the unknown base name that is being
    // tried and not the meeting.
    guest->session.useSharedObject("notInTheCatalogue-" + conferenceId.toStdString(), true);
    guest->flush();
    QVERIFY(!guest->waitForSharedObject(foreign, SharedObjectEventType::UseSuccess, 1000));
    // The connection is still good.
    guest->call("getEntireChat", Value::object({{"sessionID", conferenceId.toStdString()}}));
    QVERIFY(guest->waitForCall("receiveEntireChat"));
}

void tst_MediaServer::chatAndTyping()
{
    // Chat is kept between tests, and the counts below are exact, so the history has to start
    // empty.
    QCOMPARE(service.control("POST", "/clear-chat", {{"conference_id", conferenceId}})
                 .value("httpStatus")
                 .toInt(),
             200);
    auto host = join(QStringLiteral("Hanna"), true);
    auto guest = join(QStringLiteral("Gus"), false);
    auto second = join(QStringLiteral("Greta"), false);
    QVERIFY(host && guest && second);

    // Builds a message that always comes from the guest; only the text and the recipient vary. It
    // reads guest->clientId at each call, so the guest must still be connected.
    const auto message = [&](const std::string &text, const std::string &to) {
        return Value::object({{"newMessage", text},
                              {"date", Value::date(0)},
                              {"from", guest->clientId},
                              {"to", to},
                              {"user", "Gus"},
                              {"conference_id", conferenceId.toStdString()}});
    };
    guest->call("changeChatSharedObject", message("hello all", "Everyone"));
    for (auto *reader : {host.get(), second.get()}) {
        const auto delivered = reader->waitForCall("newMessage");
        QVERIFY(delivered);
        QCOMPARE(delivered->arguments.at(0).get("chatMessage").toText(), std::string("hello all"));
        QCOMPARE(delivered->arguments.at(0).get("from").toText(), guest->clientId);
        QCOMPARE(delivered->arguments.at(0).get("user").toText(), std::string("Gus"));
    }
    // The sender gets no copy of its own message.
    QVERIFY(!guest->waitForCall("newMessage", 300));

    // To one attendee, and to the hosts only.
    guest->call("changeChatSharedObject", message("just you", host->clientId));
    guest->call("changeChatSharedObject", message("hosts only", "$ChatOnlyWithHost$"));
    // Both messages came over the guest's connection, so the host must receive them in the order
    // of sending.
    QCOMPARE(host->waitForCall("newMessage")->arguments.at(0).get("chatMessage").toText(),
             std::string("just you"));
    QCOMPARE(host->waitForCall("newMessage")->arguments.at(0).get("chatMessage").toText(),
             std::string("hosts only"));
    // The second guest is neither the named recipient nor a host, so both private messages must
    // pass it by.
    QVERIFY(!second->waitForCall("newMessage", 500));

    second->call("getEntireChat", Value::object({{"sessionID", conferenceId.toStdString()}}));
    const auto history = second->waitForCall("receiveEntireChat");
    QVERIFY(history);
    // The history is filtered for the one who asks. Three messages were sent, and this guest may
    // see only the one to everyone, while the host below gets all 3. Entries are numbered from 1
    // here, unlike the attendee list, which counts from 0.
    QCOMPARE(int(history->arguments.at(0).get("numberOfMessages").toNumber()), 1);
    QCOMPARE(history->arguments.at(0).get("chatMessage - 1").toText(), std::string("hello all"));
    QCOMPARE(history->arguments.at(0).get("to - 1").toText(), std::string("Everyone"));
    host->call("getEntireChat", Value::object({{"sessionID", conferenceId.toStdString()}}));
    QCOMPARE(int(host->waitForCall("receiveEntireChat")
                     ->arguments.at(0)
                     .get("numberOfMessages")
                     .toNumber()),
             3);

    guest->call("changeTypingStatus",
                Value::object({{"typing", "yes"},
                               {"to", "Everyone"},
                               {"userID", guest->clientId},
                               {"userName", "Gus"},
                               {"conferenceID", conferenceId.toStdString()}}));
    // Calls of two connections have no order between them: let the guest's arrive first.
    guest->call("getEntireChat", Value::object({{"sessionID", conferenceId.toStdString()}}));
    QVERIFY(guest->waitForCall("receiveEntireChat"));
    host->call("getTypingStatus", Value::object({{"sessionID", conferenceId.toStdString()}}));
    auto typing = host->waitForCall("receiveTypingStatus");
    QVERIFY(typing);
    QCOMPARE(int(typing->arguments.at(0).get("totalTyping").toNumber()), 1);
    QCOMPARE(typing->arguments.at(0).get("userName").toText(), std::string("Gus"));
    // The guest is typing itself, yet gets 0: one's own typing is left out of the answer.
    guest->call("getTypingStatus", Value::object({{"sessionID", conferenceId.toStdString()}}));
    QCOMPARE(int(guest->waitForCall("receiveTypingStatus")
                     ->arguments.at(0)
                     .get("totalTyping")
                     .toNumber()),
             0);
    // No user ID is given this time, and the count still falls to 0, so the service must know the
    // typist from the connection.
    guest->call("changeTypingStatus", Value::object({{"typing", "no"}, {"to", "Everyone"}}));
    guest->call("getEntireChat", Value::object({{"sessionID", conferenceId.toStdString()}}));
    QVERIFY(guest->waitForCall("receiveEntireChat"));
    host->call("getTypingStatus", Value::object({{"sessionID", conferenceId.toStdString()}}));
    QCOMPARE(int(host->waitForCall("receiveTypingStatus")
                     ->arguments.at(0)
                     .get("totalTyping")
                     .toNumber()),
             0);

    QCOMPARE(service.control("POST", "/clear-chat", {{"conference_id", conferenceId}})
                 .value("httpStatus")
                 .toInt(),
             200);
    QVERIFY(guest->waitForCall("clearAllMessages"));
    second->call("getEntireChat", Value::object({{"sessionID", conferenceId.toStdString()}}));
    // After clearing, the answer leaves numberOfMessages out altogether instead of sending 0, so
    // the test asks for the key and not for a value.
    QVERIFY(
        !second->waitForCall("receiveEntireChat")->arguments.at(0).contains("numberOfMessages"));
}

// Here shared objects change as a result of method calls, not of direct writes. Both clients use
// the objects beforehand, so each can observe what the other's call does, including calls that
// must have no effect.
void tst_MediaServer::methodsChangeObjects()
{
    auto host = join(QStringLiteral("Hanna"), true);
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(host && guest);
    for (const char *base : {"cammicSO", "guestRightsSO", "documentCenterSO", "youTubeSO"}) {
        for (auto *client : {host.get(), guest.get()}) {
            client->session.useSharedObject(soName(base), true);
            client->flush();
            QVERIFY(client->waitForSharedObject(soName(base), SharedObjectEventType::UseSuccess));
        }
    }

    // Cam/mic: one's own slot only, seen by everyone, the writer included.
    guest->call("changeCammicSharedObject",
                Value::object({{"cammic_" + guest->clientId, "microphone camera"}}));
    // The argument's key is "cammic_" followed by a client ID, and the slot that changes is named
    // by the ID alone. Naming the host's ID from the guest's connection must have no effect.
    guest->call("changeCammicSharedObject",
                Value::object({{"cammic_" + host->clientId, "null null"}}));
    for (auto *client : {host.get(), guest.get()}) {
        const auto sync =
            client->waitForSharedObject(soName("cammicSO"), SharedObjectEventType::Change);
        QVERIFY(sync);
        QCOMPARE(changed(*sync, guest->clientId)->toText(), std::string("microphone camera"));
        QVERIFY(!changed(*sync, host->clientId));
    }

    // Guest rights: hosts only.
    guest->call("updateGuestRightsObject", Value::object({{"VOIP", "true"}}));
    // The guest's attempt has to stay without a change for the host. It is checked before the
    // host's own update, whose change would otherwise be taken for the guest's.
    QVERIFY(
        !host->waitForSharedObject(soName("guestRightsSO"), SharedObjectEventType::Change, 500));
    host->call("updateGuestRightsObject",
               Value::object({{"VOIP", "false"}, {"TEXT_CHAT", "true"}}));
    const auto rights =
        guest->waitForSharedObject(soName("guestRightsSO"), SharedObjectEventType::Change);
    QVERIFY(rights);
    // Both rights were sent in one call and have to arrive together in one message.
    QCOMPARE(changed(*rights, "VOIP")->toText(), std::string("false"));
    QCOMPARE(changed(*rights, "TEXT_CHAT")->toText(), std::string("true"));

    host->call("changeSpecificUserRights",
               Value::object({{"ID", guest->clientId}, {"VOIP", "true"}}));
    const auto specific = guest->waitForCall("updateSpecificUserRights");
    QVERIFY(specific);
    QCOMPARE(specific->arguments.at(0).get("VOIP").toText(), std::string("true"));
    // Rights for one person go as a call to that client only; the host who sent them hears nothing
    // back.
    QVERIFY(!host->waitForCall("updateSpecificUserRights", 300));

    // Unlike the rights, this object may be changed by a guest, and a number has to arrive as a
    // number.
    guest->call("changeDocumentCenterSharedObject",
                Value::object({{"documentCenterValue", 0.4242}}));
    const auto marker =
        host->waitForSharedObject(soName("documentCenterSO"), SharedObjectEventType::Change);
    QVERIFY(marker);
    QCOMPARE(changed(*marker, "documentCenterValue")->toNumber(), 0.4242);

    host->call(
        "changeYouTubeSharedObject",
        Value::object({{"status", "playing"}, {"streamName", "https://youtu.be/demoClip01"}}));
    const auto video =
        guest->waitForSharedObject(soName("youTubeSO"), SharedObjectEventType::Change);
    QVERIFY(video);
    QCOMPARE(changed(*video, "status")->toText(), std::string("playing"));

    // An unknown method changes nothing and ends nothing.
    guest->call("formatTheDisk", Value::object());
    guest->call("getEntireChat", Value::object({{"sessionID", conferenceId.toStdString()}}));
    QVERIFY(guest->waitForCall("receiveEntireChat"));

    // Leaving must also clear the cam/mic slot of the client that left, and the remaining client
    // hears this as a Remove for that ID.
    const auto guestId = guest->clientId;
    guest.reset();
    const auto gone = host->waitForSharedObject(soName("cammicSO"), SharedObjectEventType::Remove);
    QVERIFY(gone);
    QVERIFY(hasEvent(*gone, SharedObjectEventType::Remove, guestId));
}

// The column names a branch in the test below, not anything in the service. A new row needs a
// branch of its own there, or it would check nothing.
void tst_MediaServer::unusableTextRefused_data()
{
    QTest::addColumn<QString>("what");

    QTest::newRow("chat recipient") << "chat to";
    QTest::newRow("long chat recipient") << "long chat to";
    QTest::newRow("cam/mic status") << "cammic";
    QTest::newRow("layout slot name") << "layout key";
    QTest::newRow("layout value") << "layout value";
    QTest::newRow("guest rights") << "rights";
    QTest::newRow("one guest's rights") << "specific rights";
    QTest::newRow("online video record") << "online video";
}

// Text that is not UTF-8 (here an overlong "/") is refused wherever it would be stored or passed
// on; the same action with good text after it is what the others see first.
void tst_MediaServer::unusableTextRefused()
{
    QFETCH(QString, what);

    auto host = join(QStringLiteral("Hanna"), true);
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(host && guest);
    // The escape ends before the "y" because y is not a hexadecimal digit. The letters around the
    // bad bytes make sure that the text is neither empty nor made of bad bytes alone.
    const std::string bad = "x\xC0\xAFy";
    const auto conference = conferenceId.toStdString();
    // Lets both clients use the object. A failed check inside a lambda leaves only the lambda, so
    // the test itself goes on to its next statement.
    const auto use = [&](const char *base) {
        for (auto *client : {host.get(), guest.get()}) {
            client->session.useSharedObject(soName(base), true);
            client->flush();
            QVERIFY(client->waitForSharedObject(soName(base), SharedObjectEventType::UseSuccess));
        }
    };
    const auto chat = [&](const std::string &text, const std::string &to) {
        guest->call(
            "changeChatSharedObject",
            Value::object({{"newMessage", text}, {"to", to}, {"conference_id", conference}}));
    };
    // Looks a message up by its text in the history that the control interface returns, so it
    // tells what was stored and not just what was delivered. An empty object means that there is
    // no such entry.
    const auto chatEntry = [&](const QString &text) {
        const auto history = service.control("GET", "/chat?conference_id=" + conferenceId);
        for (const auto &entry : history.value("chat").toArray()) {
            if (entry.toObject().value("chatMessage").toString() == text) {
                return entry.toObject();
            }
        }
        return QJsonObject();
    };
    // The next change of the slot that the other client sees.
    const auto nextChange = [&](RtmpTestClient &reader, const char *base, const std::string &key) {
        const auto message =
            reader.waitForSharedObject(soName(base), SharedObjectEventType::Change, 5000);
        // A timeout and a message about a different slot both end as a null value. The comparison
        // in the caller then fails with a readable difference instead of following an empty
        // pointer.
        const auto *value = message ? changed(*message, key) : nullptr;
        return value ? *value : Value::null();
    };

    if (what == "chat to") {
        chat("wrongly addressed", "Every" + bad + "one");
        chat("fence", "Everyone");
        const auto first = host->waitForCall("newMessage");
        QVERIFY(first);
        // The bad message went first on the same connection, so if it had been delivered, the host
        // would have received it before this one.
        QCOMPARE(first->arguments.at(0).get("chatMessage").toText(), std::string("fence"));
        QVERIFY(chatEntry(QStringLiteral("wrongly addressed")).isEmpty());
    } else if (what == "long chat to") {
        // Cut at 64 bytes, the recipient would end inside the "é".
        const std::string to = std::string(63, 'a') + "\xC3\xA9" + "b";
        // The recipient is 63 letters, two bytes for the accented one and a "b", 66 bytes in all.
        // A plain cut at 64 would keep the first half of the two-byte letter. The cut therefore
        // has to fall back to 63 bytes, which is the length expected below.
        chat("to nobody", to);
        chat("fence", "Everyone");
        // Waiting for the second message shows that the first has been handled, so its entry can
        // be looked up. The first is addressed to nobody present and would give the host nothing
        // to wait for.
        QVERIFY(host->waitForCall("newMessage"));
        const auto entry = chatEntry(QStringLiteral("to nobody"));
        QVERIFY(!entry.isEmpty());
        QCOMPARE(entry.value("to").toString(), QString(63, QLatin1Char('a')));
    } else if (what == "cammic") {
        use("cammicSO");
        guest->call("changeCammicSharedObject",
                    Value::object({{"cammic_" + guest->clientId, "microphone " + bad}}));
        guest->call("changeCammicSharedObject",
                    Value::object({{"cammic_" + guest->clientId, "microphone camera"}}));
        QCOMPARE(nextChange(*host, "cammicSO", guest->clientId).toText(),
                 std::string("microphone camera"));
    } else if (what == "layout key" || what == "layout value") {
        use("layoutSO");
        if (what == "layout key") {
            host->session.requestChange(soName("layoutSO"), "bigBox" + bad, Value("chat"));
        } else {
            // The bad text sits in an object inside an array next to good text, so a check of only
            // the outermost value would let it through.
            host->session.requestChange(soName("layoutSO"), "bigBoxVisible",
                                        Value::array({Value("ok"), Value::object({{"pod", bad}})}));
        }
        host->session.requestChange(soName("layoutSO"), "bigBoxVisible", Value("fence"));
        host->flush();
        QCOMPARE(nextChange(*guest, "layoutSO", "bigBoxVisible"), Value("fence"));
        const auto state = service.control("GET", "/shared-object?conference_id=" + conferenceId +
                                                      "&name=layoutSO");
        // U+FFFD is what a decoder puts in place of malformed UTF-8. A slot name containing it
        // would show that the bad name had been stored after all.
        for (const auto &key : state.value("slots").toObject().keys()) {
            QVERIFY2(!key.contains(QChar(0xFFFD)), qPrintable(key));
        }
    } else if (what == "rights") {
        use("guestRightsSO");
        host->call("updateGuestRightsObject", Value::object({{"VOIP", bad}}));
        host->call("updateGuestRightsObject", Value::object({{"VOIP", "fence"}}));
        QCOMPARE(nextChange(*guest, "guestRightsSO", "VOIP").toText(), std::string("fence"));
    } else if (what == "specific rights") {
        // These rights travel as a call and not as a shared object, so the first call to reach the
        // guest has to be the one with the good text.
        host->call("changeSpecificUserRights",
                   Value::object({{"ID", guest->clientId}, {"VOIP", bad}}));
        host->call("changeSpecificUserRights",
                   Value::object({{"ID", guest->clientId}, {"VOIP", "fence"}}));
        const auto rights = guest->waitForCall("updateSpecificUserRights");
        QVERIFY(rights);
        QCOMPARE(rights->arguments.at(0).get("VOIP").toText(), std::string("fence"));
    } else if (what == "online video") {
        use("youTubeSO");
        host->call("changeYouTubeSharedObject", Value::object({{"status", bad}}));
        host->call("changeYouTubeSharedObject", Value::object({{"status", "fence"}}));
        QCOMPARE(nextChange(*guest, "youTubeSO", "status").toText(), std::string("fence"));
    }
}

// Follows one camera stream from the waiting player to the end of the publication. The player's
// stream, the list in streamsSO and the status messages must agree at each stage.
void tst_MediaServer::streamRelay()
{
    auto host = join(QStringLiteral("Hanna"), true);
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(host && guest);
    guest->session.useSharedObject(soName("streamsSO"), false);
    guest->flush();
    QVERIFY(guest->waitForSharedObject(soName("streamsSO"), SharedObjectEventType::UseSuccess));

    // The guest plays the host's stream before it exists; publishing starts it.
    const auto playId = guest->createStream();
    QVERIFY(playId);
    guest->session.play(*playId, host->clientId);
    guest->flush();
    QVERIFY(guest->waitForStatus("NetStream.Play.Start"));

    const auto publishId = host->createStream();
    QVERIFY(publishId);
    host->session.publish(*publishId, host->clientId);
    host->flush();
    QVERIFY(host->waitForStatus("NetStream.Publish.Start"));
    QVERIFY(guest->waitForStatus("NetStream.Play.PublishNotify"));
    const auto listed =
        guest->waitForSharedObject(soName("streamsSO"), SharedObjectEventType::Change);
    QVERIFY(listed);
    // A published stream is listed under its name with the same name as the value.
    QCOMPARE(changed(*listed, host->clientId)->toText(), host->clientId);

    // AVC configuration, an inter frame (held back: no key frame yet), a key frame, audio.
    const auto config = bytes({0x17, 0x00, 0, 0, 0, 1, 0x42, 0, 0x1e});
    const auto inter = bytes({0x27, 0x01, 0, 0, 0, 0xAA});
    const auto key = bytes({0x17, 0x01, 0, 0, 0, 0xBB});
    const auto audio = bytes({0x52, 0x11, 0x22});
    host->session.sendVideo(*publishId, 0, config);
    host->session.sendVideo(*publishId, 40, inter);
    host->session.sendVideo(*publishId, 80, key);
    host->session.sendAudio(*publishId, 90, audio);
    host->flush();
    auto first = guest->waitForMedia(rtmp::MessageType::Video);
    QVERIFY(first);
    QCOMPARE(first->payload, config);
    auto second = guest->waitForMedia(rtmp::MessageType::Video);
    QVERIFY(second);
    QCOMPARE(second->payload, key);
    // The configuration went out at 0, the inter frame at 40 and the key frame at 80. Receiving 80
    // directly after the configuration shows that the inter frame was held back and that the
    // sender's timestamps are passed on unchanged.
    QCOMPARE(second->timestamp, 80u);
    auto sound = guest->waitForMedia(rtmp::MessageType::Audio);
    QVERIFY(sound);
    QCOMPARE(sound->payload, audio);

    // A guest may publish its own name only.
    const auto guestPublish = guest->createStream();
    guest->session.publish(*guestPublish, host->clientId + "_H263");
    guest->flush();
    QVERIFY(guest->waitForStatus("NetStream.Publish.BadName"));
    // The suffix is allowed after one's own client ID. The same stream is used again, so a refused
    // name must not make the stream unusable.
    guest->session.publish(*guestPublish, guest->clientId + "_H263");
    guest->flush();
    QVERIFY(guest->waitForStatus("NetStream.Publish.Start"));

    // Closing the stream ends the publication while the host stays connected. The player gets a
    // status message, and the entry in streamsSO goes away.
    host->session.closeStream(*publishId);
    host->flush();
    const auto ended = guest->waitForStatus("NetStream.Play.UnpublishNotify");
    QVERIFY(ended);
    QCOMPARE(ended->description(), host->clientId + " is now unpublished");
    const auto removed =
        guest->waitForSharedObject(soName("streamsSO"), SharedObjectEventType::Remove);
    QVERIFY(removed);
    QVERIFY(hasEvent(*removed, SharedObjectEventType::Remove, host->clientId));
}

namespace {

// Reads the resident memory of a process from the Linux proc file system, in the file's own unit,
// so a line "VmRSS: 5120 kB" gives 5120. It returns -1 when the file cannot be opened or has no
// such line, which the caller tells apart by requiring a value above 0.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const auto match = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)"))
                           .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

// A guest that plays the host's camera and then reads nothing must not make the service hold
// the stream for it: its queue is bounded, video beyond it is dropped up to the next key frame,
// sound and commands are kept, and once it reads again its picture starts on a key frame.
void tst_MediaServer::playerThatStopsReading()
{
    auto host = join(QStringLiteral("Hanna"), true);
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(host && guest);
    const auto publishId = relayStarted(*host, *guest);
    QVERIFY(publishId);

    // The guest stops reading: Qt keeps at most 64 KiB for it, the kernel's buffers fill, and
    // then the service's queue. 48 MB of video go out, a key frame every 40 frames.
    guest->socket.setReadBufferSize(64 << 10);
    // Measured after the relay has started, so the memory for the two connections and the stream
    // is already in the base value and the later difference comes from the frames.
    const qint64 before = residentKiB(service.process.processId());
    QVERIFY(before > 0);
    constexpr int frames = 400;
    constexpr int keyEvery = 40;
    for (int i = 0; i < frames; ++i) {
        // Each frame has 120 KiB, so 400 of them make 48000 KiB, far more than the growth allowed
        // below.
        std::vector<uint8_t> frame(120 << 10, uint8_t(i));
        // The frames 0, 40, 80 and so on up to 360 are key frames; those between carry the inter
        // frame mark.
        frame[0] = i % keyEvery == 0 ? 0x17 : 0x27;
        frame[1] = 0x01;
        // The frame number is spread over two bytes, since 400 does not fit into one. Frame 399
        // becomes 143 and 1, and the reading loop puts it together again as 143 + 256.
        frame[5] = uint8_t(i & 0xff);
        frame[6] = uint8_t(i >> 8);
        const auto timestamp = uint32_t(40 + i * 40);
        QVERIFY(host->session.sendVideo(*publishId, timestamp, frame));
        QVERIFY(
            host->session.sendAudio(*publishId, timestamp + 1, bytes({0x52, i & 0xff, i >> 8})));
        host->flush();
        // Empties the host's own send buffer before the next frame. Otherwise the data could pile
        // up in the test process, and the service's memory would say nothing about its queue.
        while (host->socket.bytesToWrite() > 0) {
            QVERIFY(host->socket.waitForBytesWritten(10000));
        }
        if (i % 20 == 0) {
            host->pump(1);
        }
    }
    // The last frame is small and a key frame, sent again as a camera sends key frames until
    // one goes out: the guest's picture starts again on it once the queue has room.
    const auto last = bytes({0x17, 0x01, 0, 0, 0, 0xEE, 0xEE});
    // One step after the last numbered frame: that one has 16000, this one 16040.
    uint32_t lastTimestamp = 40 + frames * 40;
    host->session.sendVideo(*publishId, lastTimestamp, last);
    host->flush();
    // Gives the service time to take in what was sent before its memory is measured.
    host->pump(300);
    const qint64 during = residentKiB(service.process.processId());
    // Unbounded, the service would hold most of the 48 MB for this one guest.
    QVERIFY2(during - before < 16 << 10,
             qPrintable(QStringLiteral("the service grew by %1 KiB").arg(during - before)));

    // The guest reads again: every sound, and video that restarts on key frames only.
    guest->socket.setReadBufferSize(0);
    // The numbers of the frames and sounds that arrive are collected in order of arrival, so that
    // gaps and swaps can be found afterwards.
    std::vector<int> videos;
    std::vector<int> sounds;
    bool lastSeen = false;
    QDeadlineTimer deadline(30000);
    QElapsedTimer sinceKeyFrame;
    sinceKeyFrame.start();
    while (!lastSeen && !deadline.hasExpired()) {
        guest->pump(20);
        // Any single copy of the closing key frame may still be dropped while the queue is full,
        // so it is repeated every 200 ms with a later timestamp until one is seen.
        if (sinceKeyFrame.elapsed() >= 200) {
            lastTimestamp += 200;
            host->session.sendVideo(*publishId, lastTimestamp, last);
            host->flush();
            sinceKeyFrame.restart();
        }
        for (auto it = guest->events.begin(); it != guest->events.end();) {
            auto *media = std::get_if<rtmp::MediaReceived>(&*it);
            // Events that are not media stay in the list, because the wait for the unpublish
            // status at the end may need them. Media events are erased, and erase returns the next
            // position.
            if (!media) {
                ++it;
                continue;
            }
            if (media->type == rtmp::MessageType::Audio && media->payload.size() == 3) {
                sounds.push_back(media->payload[1] | media->payload[2] << 8);
            } else if (media->type == rtmp::MessageType::Video) {
                // This comparison must come before the size test. The closing frame has seven
                // bytes and would otherwise count as a numbered frame with 0xEE in both places,
                // which is 61166.
                if (media->payload == last) {
                    lastSeen = true;
                } else if (media->payload.size() > 6) {
                    videos.push_back(media->payload[5] | media->payload[6] << 8);
                }
            }
            it = guest->events.erase(it);
        }
    }
    QVERIFY(lastSeen);
    // Sound is not subject to dropping: all 400 packets must be there, in order and without
    // repeats.
    QCOMPARE(int(sounds.size()), frames);
    for (int i = 0; i < frames; ++i) {
        QCOMPARE(sounds[size_t(i)], i);
    }
    // If nothing had been dropped, the queue would never have reached its bound and the checks on
    // gaps would prove nothing.
    QVERIFY2(int(videos.size()) < frames, "no video was dropped");
    for (size_t i = 0; i < videos.size(); ++i) {
        // A frame must either follow its direct predecessor or be a key frame. So 57, 80, 81 is
        // accepted and 57, 63 is not, and the very first frame must be a key frame, as it has no
        // predecessor to look at.
        const bool continues = i > 0 && videos[i] == videos[i - 1] + 1;
        QVERIFY2(continues || videos[i] % keyEvery == 0,
                 qPrintable(QStringLiteral("frame %1 follows a gap").arg(videos[i])));
    }
    host->session.closeStream(*publishId);
    host->flush();
    QVERIFY(guest->waitForStatus("NetStream.Play.UnpublishNotify"));
}

// Key frames larger than a player's least video bound (128 KiB), each right behind inter frames
// that the player's queue may still hold when the key frame comes: a player that reads all the
// time receives every one of them.
void tst_MediaServer::keyFramesAboveTheVideoBound()
{
    auto host = join(QStringLiteral("Hanna"), true);
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(host && guest);
    // The list holds a plain pointer to the host's client. The host is declared before the guest
    // and so destroyed after it, which keeps the pointer good for the guest's whole life.
    guest->answering.push_back(host.get());
    const auto publishId = relayStarted(*host, *guest);
    QVERIFY(publishId);

    // The number fills the body and is cut to one byte. Key frames use 0 to 11 and inter frames
    // 200 and 201, so no two of them in a group look alike. The size must be at least 6 for the
    // header bytes set here.
    const auto frame = [](bool key, int number, std::size_t size) {
        std::vector<uint8_t> body(size, uint8_t(number));
        body[0] = key ? 0x17 : 0x27;
        body[1] = 0x01;
        body[5] = uint8_t(number);
        return body;
    };
    uint32_t timestamp = 40;
    constexpr int groups = 12;
    for (int group = 0; group < groups; ++group) {
        // Two inter frames and the key frame of the next group in one write.
        for (int i = 0; i < 2; ++i) {
            // Two inter frames of 60 KiB put 120 KiB in front of a key frame of 140 KiB. The key
            // frame alone is above the 128 KiB bound, and together they make 260 KiB.
            host->session.sendVideo(*publishId, timestamp, frame(false, 200 + i, 60 << 10));
            timestamp += 33;
        }
        const auto key = frame(true, group, 140 << 10);
        host->session.sendVideo(*publishId, timestamp, key);
        timestamp += 33;
        host->flush();
        bool arrived = false;
        QDeadlineTimer deadline(5000);
        // Inter frames are passed over until the key frame comes, which is compared as a whole and
        // must therefore be complete. The next group is sent only after that, so the player is
        // never far behind.
        while (!arrived && !deadline.hasExpired()) {
            const auto media = guest->waitForMedia(rtmp::MessageType::Video, 200);
            arrived = media && media->payload == key;
        }
        QVERIFY2(arrived, qPrintable(QStringLiteral("key frame %1 was dropped").arg(group)));
    }
    host->session.closeStream(*publishId);
    host->flush();
    QVERIFY(guest->waitForStatus("NetStream.Play.UnpublishNotify"));
}

// Sends the control interface's requests and watches their effect through one guest. The guest
// uses the objects first, so each request shows up as a change and not as initial state.
void tst_MediaServer::controlActions()
{
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(guest);
    for (const char *base : {"onOffSO", "hideAttendeesSO", "privateModeSO", "layoutSO", "youTubeSO",
                             "youTubeTimerSO"}) {
        guest->session.useSharedObject(soName(base), true);
        guest->flush();
        QVERIFY(guest->waitForSharedObject(soName(base), SharedObjectEventType::UseSuccess));
    }

    QCOMPARE(
        service
            .control("POST", "/private-mode",
                     {{"conference_id", conferenceId}, {"on", true}, {"show_guest_count", true}})
            .value("httpStatus")
            .toInt(),
        200);
    const auto shown =
        guest->waitForSharedObject(soName("privateModeSO"), SharedObjectEventType::Change);
    // One request changes two objects: the guest count arrives here as a Boolean, while the hiding
    // of attendees arrives in an object of its own as the text "true".
    QVERIFY(shown && changed(*shown, "showNrOfGuests")->asBool());
    const auto hidden =
        guest->waitForSharedObject(soName("hideAttendeesSO"), SharedObjectEventType::Change);
    QVERIFY(hidden);
    QCOMPARE(changed(*hidden, "HIDE_ATTENDEES")->toText(), std::string("true"));
    // Switched off again at once, because later tests use the same meeting.
    service.control("POST", "/private-mode", {{"conference_id", conferenceId}, {"on", false}});

    // Several slots go in one request and are expected in one message, texts as texts and numbers
    // as numbers. The fullscreen slot is left set on purpose for later: persistenceAndPresence
    // expects it after the restart.
    service.control("POST", "/layout",
                    {{"conference_id", conferenceId},
                     {"slots", QJsonObject{{"fullscreen", "true"},
                                           {"liveVideoConferencingBoxQuality", 1},
                                           {"liveVideoConferencingBoxSize", 3}}}});
    const auto layout =
        guest->waitForSharedObject(soName("layoutSO"), SharedObjectEventType::Change);
    QVERIFY(layout);
    QCOMPARE(changed(*layout, "fullscreen")->toText(), std::string("true"));
    QCOMPARE(int(changed(*layout, "liveVideoConferencingBoxSize")->toNumber()), 3);

    service.control("POST", "/online-video",
                    {{"conference_id", conferenceId},
                     {"record", QJsonObject{{"status", "playing"},
                                            {"streamName", "https://youtu.be/demoClip02"}}},
                     {"playbackTime", 30}});
    // The record and the playback time go to different objects, so the single request has to
    // produce a change in each.
    const auto timer =
        guest->waitForSharedObject(soName("youTubeTimerSO"), SharedObjectEventType::Change);
    QVERIFY(timer);
    QCOMPARE(changed(*timer, "playbackTime")->toNumber(), 30.0);
    const auto video =
        guest->waitForSharedObject(soName("youTubeSO"), SharedObjectEventType::Change);
    QVERIFY(video);
    QCOMPARE(changed(*video, "streamName")->toText(), std::string("https://youtu.be/demoClip02"));

    service.control("POST", "/attendees-info",
                    {{"conference_id", conferenceId}, {"info", QJsonObject{{"note", "hello"}}}});
    // This information reaches the attendees as a method call, not as a shared object.
    const auto info = guest->waitForCall("updateAttendeesInfo");
    QVERIFY(info);
    QCOMPARE(info->arguments.at(0).get("note").toText(), std::string("hello"));

    QCOMPARE(service
                 .control("POST", "/meeting/end",
                          {{"conference_id", conferenceId},
                           {"page", "http://127.0.0.1/own-end.html"},
                           {"message", "Thanks for coming"}})
                 .value("httpStatus")
                 .toInt(),
             200);
    // The end of the meeting is one message: the two Booleans, the page and the text must be in it
    // together, so no client sees an ended meeting without its page.
    const auto ended = guest->waitForSharedObject(soName("onOffSO"), SharedObjectEventType::Change);
    QVERIFY(ended);
    QVERIFY(changed(*ended, "ENDED")->asBool());
    QVERIFY(changed(*ended, "END_CHECK")->asBool());
    QCOMPARE(changed(*ended, "END_URL")->toText(), std::string("http://127.0.0.1/own-end.html"));
    QCOMPARE(changed(*ended, "END_MESSAGE")->toText(), std::string("Thanks for coming"));
    // The later tests join the same meeting, so it must not stay ended.
    service.control("POST", "/meeting/reopen", {{"conference_id", conferenceId}});
    const auto reopened =
        guest->waitForSharedObject(soName("onOffSO"), SharedObjectEventType::Change);
    QVERIFY(reopened && !changed(*reopened, "ENDED")->asBool());

    // An unknown meeting or client is answered with 404, and slots that are not an object with
    // 400.
    QCOMPARE(service.control("POST", "/meeting/end", {{"conference_id", "nope"}})
                 .value("httpStatus")
                 .toInt(),
             404);
    QCOMPARE(service.control("POST", "/kick", {{"client_id", "nope"}}).value("httpStatus").toInt(),
             404);
    QCOMPARE(service.control("POST", "/layout", {{"conference_id", conferenceId}, {"slots", 5}})
                 .value("httpStatus")
                 .toInt(),
             400);
}

namespace {

// One value in amfcat's JSON form, as the control interface takes it.
Value fromForm(const QByteArray &json)
{
    // The form's reader takes a list of values, as for the arguments of a call. A single value is
    // therefore wrapped into an array of one and taken out again.
    return amfcat::JsonForm::fromJson(
               amfcat::JsonForm::Json::array({amfcat::JsonForm::Json::parse(json.toStdString())}))
        .front();
}

// A Qt JSON document holds an array or an object at the top, so a bare value such as true is put
// into brackets for parsing. Text that cannot be parsed gives an undefined value.
QJsonValue formValue(const QByteArray &json)
{
    return QJsonDocument::fromJson("[" + json + "]").array().first();
}

} // namespace

void tst_MediaServer::anySlotWithAnyValue_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    // What a media server may send that a well-behaved one would not.
    QTest::newRow("a Boolean where a text is expected, temporary object")
        << "cammicSO"
        << "c-unknown" << QByteArray("true");
    // Slots that the other tests do not read, since each row removes its slot again.
    QTest::newRow("an integer 0") << "meetingAttendeesSO"
                                  << "c-gone" << QByteArray(R"({"int":0})");
    QTest::newRow("undefined") << "layoutSO"
                               << "unknownSlot" << QByteArray(R"({"undefined":true})");
    // The raw string is split in two pieces only for width; they join into one JSON text. It nests
    // an integer and a double in an array in a typed object, so the conversion has to work at
    // every depth.
    QTest::newRow("a typed object with an array inside")
        << "slidePresenterSO"
        << "img"
        << QByteArray(R"({"object":{"class":"Deck","sealed":1,"members":[["id","d1"],)"
                      R"(["pages",{"array":{"dense":[{"int":1},{"double":2.5}]}}]]}})");
}

// Writes a value through the control interface and compares what the guest receives with the same
// JSON text converted here. The slot is removed at the end, which checks the Remove event and
// leaves the object as later tests expect it.
void tst_MediaServer::anySlotWithAnyValue()
{
    QFETCH(QString, base);
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(guest);
    const std::string name = (base + '-' + conferenceId).toStdString();
    guest->session.useSharedObject(name, false);
    guest->flush();
    QVERIFY(guest->waitForSharedObject(name, SharedObjectEventType::UseSuccess));

    const QJsonObject answer = service.control("POST", "/shared-object/slots",
                                               {{"conference_id", conferenceId},
                                                {"name", base},
                                                {"slots", QJsonObject{{key, formValue(value)}}}});
    QCOMPARE(answer.value("httpStatus").toInt(), 200);
    const auto change = guest->waitForSharedObject(name, SharedObjectEventType::Change);
    QVERIFY(change);
    const Value *written = changed(*change, key.toStdString());
    QVERIFY(written);
    QVERIFY(*written == fromForm(value));

    QCOMPARE(
        service
            .control("POST", "/shared-object/slots",
                     {{"conference_id", conferenceId}, {"name", base}, {"remove", QJsonArray{key}}})
            .value("httpStatus")
            .toInt(),
        200);
    const auto removal = guest->waitForSharedObject(name, SharedObjectEventType::Remove);
    QVERIFY(removal && hasEvent(*removal, SharedObjectEventType::Remove, key.toStdString()));
}

void tst_MediaServer::anyCallbackWithAnyArguments_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<int>("status");
    QTest::newRow("typing status without argument")
        << "receiveTypingStatus" << QByteArray("[]") << 200;
    QTest::newRow("attendee list with TOTAL 0")
        << "parseListOfAllUsers" << QByteArray(R"([{"object":{"members":[["TOTAL",{"int":0}]]}}])")
        << 200;
    QTest::newRow("three arguments of three kinds")
        << "newMessage" << QByteArray(R"([null, false, {"date": 1000}])") << 200;
    // The JSON itself is valid here, but it names no kind of value that the form knows, so the
    // request must be refused as a whole.
    QTest::newRow("a value not in the form")
        << "newMessage" << QByteArray(R"([{"nonsense":1}])") << 400;
}

void tst_MediaServer::anyCallbackWithAnyArguments()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, args);
    QFETCH(int, status);
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(guest);
    const QJsonObject answer =
        service.control("POST", "/client-call",
                        {{"client_id", QString::fromStdString(guest->clientId)},
                         {"method", method},
                         {"args", QJsonDocument::fromJson(args).array()}});
    QCOMPARE(answer.value("httpStatus").toInt(), status);
    // A refused request sends nothing to the client, so there is no call to wait for.
    if (status != 200)
        return;
    const auto call = guest->waitForCall(method.toStdString());
    QVERIFY(call);
    const auto expected =
        amfcat::JsonForm::fromJson(amfcat::JsonForm::Json::parse(args.toStdString()));
    // The sizes are compared first, which keeps the index in range in the loop below.
    QCOMPARE(call->arguments.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        QVERIFY(call->arguments[i] == expected[i]);

    QCOMPARE(service.control("POST", "/client-call", {{"client_id", "nope"}, {"method", method}})
                 .value("httpStatus")
                 .toInt(),
             404);
}

// The callback is the method that the client hears before its connection closes. It is empty for
// the drop, where the connection ends without a word.
void tst_MediaServer::kickBanAndDrop_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("callback");
    QTest::newRow("kick") << "/kick"
                          << "kick";
    QTest::newRow("drop") << "/drop-connection"
                          << "";
    QTest::newRow("ban") << "/ban"
                         << "ban";
}

void tst_MediaServer::kickBanAndDrop()
{
    QFETCH(QString, action);
    QFETCH(QString, callback);

    // Codes are unique across the service: one of its own for each row.
    const auto code = QStringLiteral("7%1").arg(int(QTest::currentDataTag()[0]));
    // The code is built from the character value of the row name's first letter: "kick" gives 107
    // and so "71079999". Row names must therefore begin with different letters.
    const auto account = service.control(
        "POST", "/guest-codes", {{"conference_id", conferenceId}, {"code", code + "9999"}});
    // A guest account of its own keeps the ban away from the account that the other tests join
    // with.
    const auto userId = QString::number(account.value("guest_user_id").toInteger());
    auto guest = join(QStringLiteral("Gina"), false, userId);
    QVERIFY(guest);
    QCOMPARE(
        service.control("POST", action, {{"client_id", QString::fromStdString(guest->clientId)}})
            .value("httpStatus")
            .toInt(),
        200);
    if (!callback.isEmpty()) {
        QVERIFY(guest->waitForCall(callback.toStdString()));
    }
    QVERIFY(guest->waitForClose(10000));

    // A banned guest cannot come back; the others can.
    auto again = join(QStringLiteral("Gina"), false, userId);
    // join returns null when the connect is refused, so a client exists here in every case but the
    // ban.
    QCOMPARE(bool(again), callback != QLatin1String("ban"));
}

// The service itself is the publisher here. It announces the stream in shareDesktopSO, and the
// guest takes the name to play from the answer to the start request.
void tst_MediaServer::desktopShare()
{
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(guest);
    guest->session.useSharedObject(soName("shareDesktopSO"), false);
    guest->flush();
    QVERIFY(
        guest->waitForSharedObject(soName("shareDesktopSO"), SharedObjectEventType::UseSuccess));

    const auto started =
        service.control("POST", "/desktop/start", {{"conference_id", conferenceId}}, 120000);
    QCOMPARE(started.value("httpStatus").toInt(), 200);
    const auto name = started.value("stream_name").toString().toStdString();
    const auto sync =
        guest->waitForSharedObject(soName("shareDesktopSO"), SharedObjectEventType::Change);
    QVERIFY(sync);
    QCOMPARE(changed(*sync, "broadcasting")->toText(), std::string("true"));
    QCOMPARE(changed(*sync, "streamName")->toText(), name);

    const auto playId = guest->createStream();
    guest->session.play(*playId, name);
    guest->flush();
    // The stream was already running when the guest asked for it, so a late player must be told of
    // the publication as well.
    QVERIFY(guest->waitForStatus("NetStream.Play.PublishNotify"));
    // The first picture is the decoder configuration, then a key frame.
    const auto configuration = guest->waitForMedia(rtmp::MessageType::Video);
    QVERIFY(configuration);
    QCOMPARE(configuration->payload.at(0), uint8_t(0x17));
    QCOMPARE(configuration->payload.at(1), uint8_t(0x00));
    const auto frame = guest->waitForMedia(rtmp::MessageType::Video);
    QVERIFY(frame);
    // A player that comes in during the stream must still begin with the configuration and a key
    // frame, since it could not decode an inter frame without them.
    QCOMPARE(frame->payload.at(0), uint8_t(0x17));

    QCOMPARE(service.control("POST", "/desktop/stop", {{"conference_id", conferenceId}})
                 .value("httpStatus")
                 .toInt(),
             200);
    const auto ended = guest->waitForStatus("NetStream.Play.UnpublishNotify");
    QVERIFY(ended);
    QCOMPARE(ended->description(), name + " is now unpublished");
    const auto stopped =
        guest->waitForSharedObject(soName("shareDesktopSO"), SharedObjectEventType::Change);
    QVERIFY(stopped);
    QCOMPARE(changed(*stopped, "broadcasting")->toText(), std::string("false"));
}

void tst_MediaServer::hostileBytes()
{
    // Garbage instead of a handshake, and a connect that lies about its length, each end their
    // own connection only.
    for (const QByteArray &garbage :
         {QByteArray(4000, '\x07'), QByteArray("\x03") + QByteArray(1536, '\0') +
                                        QByteArray(1536, '\xff') + QByteArray(64, '\xc3')}) {
        // The client is connected at socket level only, so no handshake of its own goes ahead of
        // the raw bytes. The second block has the length of a full RTMP handshake, 1 + 1536 + 1536
        // bytes, so its last 64 bytes are read as the data after it.
        RtmpTestClient client(service.rtmpPort);
        client.socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(service.rtmpPort));
        QVERIFY(client.socket.waitForConnected(5000));
        client.writeRaw(garbage);
        QVERIFY(client.waitForClose(20000));
    }
    // A normal join afterwards shows that the service is still running and taking connections.
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(guest);
}

void tst_MediaServer::persistenceAndPresence()
{
    {
        // The host lives in a block of its own, so its connection closes at the end of the block
        // and before the service is stopped.
        auto host = join(QStringLiteral("Hanna"), true);
        QVERIFY(host);
        // A host with a live connection is "already logged in".
        QCOMPARE(verifyHost(), QStringLiteral("-1"));
        // Two objects that behave differently are filled: the layout has to survive the restart,
        // and the cam/mic slots, which belong to live connections, must not.
        host->session.useSharedObject(soName("layoutSO"), true);
        host->session.useSharedObject(soName("cammicSO"), false);
        host->flush();
        QVERIFY(host->waitForSharedObject(soName("layoutSO"), SharedObjectEventType::UseSuccess));
        host->session.requestChange(soName("layoutSO"), "bigBoxVisible", Value("documentCenter"));
        host->call("changeCammicSharedObject",
                   Value::object({{"cammic_" + host->clientId, "microphone null"}}));
        host->flush();
        // Both answers are awaited before the host goes, so the writes are known to have been
        // handled and their state after the restart means something.
        QVERIFY(host->waitForSharedObject(soName("layoutSO"), SharedObjectEventType::Success));
        QVERIFY(host->waitForSharedObject(soName("cammicSO"), SharedObjectEventType::Change));
    }
    // The sign-in is accepted again only once the service has noticed that the host left, so this
    // waits for the answer to turn from "-1" to "1".
    QTRY_COMPARE_WITH_TIMEOUT(verifyHost(), QStringLiteral("1"), 10000);

    service.stop();
    // The same directory is used, and no meeting is created again. The guest can join only if the
    // meeting and its accounts were stored too.
    QVERIFY2(service.start(dataDir.path()), qPrintable(service.errorText));
    auto guest = join(QStringLiteral("Gus"), false);
    QVERIFY(guest);
    guest->session.useSharedObject(soName("layoutSO"), true);
    guest->session.useSharedObject(soName("cammicSO"), false);
    guest->flush();
    const auto layout =
        guest->waitForSharedObject(soName("layoutSO"), SharedObjectEventType::UseSuccess);
    QVERIFY(layout);
    QCOMPARE(changed(*layout, "bigBoxVisible")->toText(), std::string("documentCenter"));
    // Written by controlActions through the control interface, so a value set that way has to last
    // as well, not just one that a client wrote.
    QCOMPARE(changed(*layout, "fullscreen")->toText(), std::string("true"));
    const auto cammic =
        guest->waitForSharedObject(soName("cammicSO"), SharedObjectEventType::UseSuccess);
    QVERIFY(cammic);
    QVERIFY(!changed(*cammic, "microphone null"));
    // An object without slots is confirmed without any Change event, so a single one here would
    // mean that a slot of an old connection had come back.
    for (const auto &event : cammic->events) {
        QVERIFY(event.type != SharedObjectEventType::Change);
    }
}

// Creates an application object without a GUI, which the sockets, timers and event loops need, so
// the test runs without a display. The include after it is required because the class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_MediaServer)
#include "tst_MediaServer.moc"
