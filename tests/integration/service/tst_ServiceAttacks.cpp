// meeting-service probed as a hostile user probes it: connects that claim to be a host, clients
// that send their requests slowly or never finish them, guessed guest codes, text that is not
// UTF-8. Each test is the attack, followed by what the service must still do for everyone else.
#include "MeetingServiceProcess.h"
#include "RtmpTestClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringDecoder>

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>
#include <algorithm>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// createMeeting registers each host with this password and signIn sends it back, so the two must
// use the same value for a sign-in to return 1.
const QString hostPassword = QStringLiteral("Attack-host-7");

// Holds what post reads from a reply, because the network objects behind it are gone once post
// returns. A status of 0 means no HTTP status was received, for instance when the 30 second wait
// ran out, so a comparison with an expected code then fails.
struct Answer
{
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
};

// The decoder converts only when its result is turned into a QString, and it notes errors while
// converting. That is why text exists although nothing reads it: without it hasError would have
// nothing to report. Empty input counts as valid.
bool isUtf8(const QByteArray &bytes)
{
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

class tst_ServiceAttacks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void guessedHostIdsRefused();
    void hostWithoutSignInRefused();
    void secondHostConnection_data();
    void secondHostConnection();
    void hostConnectOncePerSignIn();
    void slowClientsDelayNoOne_data();
    void slowClientsDelayNoOne();
    void tricklingClientsDelayNoOne_data();
    void tricklingClientsDelayNoOne();
    void bodyWithoutLengthAnswered();
    void wrongGuestCodeCostsOneHash();
    void unusableGuestCodesRefused_data();
    void unusableGuestCodesRefused();
    void invalidUtf8Refused_data();
    void invalidUtf8Refused();
    void connectionLimitIsASetting();
    void quietPeersPinged();
    void busyPublisherKept();
    void halfOpenConnectionsLockNoOneOut();

private:
    // hostUserId is the decimal text of the number the service returned, because the connect
    // arguments take it as a string. If the reply lacks its keys, conferenceId is empty and
    // hostUserId is "0".
    struct Meeting
    {
        QString conferenceId;
        QString hostUser;
        QString hostUserId;
    };
    Meeting createMeeting(const QString &hostUser, const QString &guestCode = {});
    Answer post(const QString &path, const QList<QPair<QString, QString>> &fields);
    // Sends the body byte for byte, for a test that writes its own percent escapes. The overload
    // above encodes its fields and ends here too.
    Answer post(const QString &path, const QByteArray &body);
    QString signIn(const QString &user);
    // answering: a client that keeps answering the server while the connect waits.
    std::unique_ptr<RtmpTestClient> connectAsHost(const Meeting &meeting, const QString &userId,
                                                  RtmpTestClient *answering = nullptr);
    QJsonArray attendees(const Meeting &meeting);

    // Declared before service and therefore destroyed after it, so the directory outlasts the
    // object whose process works in it.
    QTemporaryDir dataDir;
    MeetingServiceProcess service;
    Meeting meeting;
};

tst_ServiceAttacks::Meeting tst_ServiceAttacks::createMeeting(const QString &hostUser,
                                                              const QString &guestCode)
{
    QJsonObject body{{"title", "Attack meeting"},
                     {"host", QJsonObject{{"username", hostUser}, {"password", hostPassword}}}};
    // An empty code means a meeting without one: the key is left out rather than sent as an empty
    // string.
    if (!guestCode.isEmpty()) {
        body.insert("guest_code", guestCode);
    }
    const auto created = service.control("POST", "/meetings", body);
    return {created.value("conference_id").toString(), hostUser,
            QString::number(created.value("host_user_id").toInteger())};
}

Answer tst_ServiceAttacks::post(const QString &path, const QList<QPair<QString, QString>> &fields)
{
    QUrlQuery query;
    for (const auto &[name, value] : fields) {
        query.addQueryItem(name, value);
    }
    return post(path, query.query(QUrl::FullyEncoded).toUtf8());
}

Answer tst_ServiceAttacks::post(const QString &path, const QByteArray &body)
{
    // The reply is a child of this manager and dies with it at the return, so status, body and
    // headers are copied into an Answer first.
    QNetworkAccessManager manager;
    QNetworkRequest request(service.url(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    auto *reply = manager.post(request, body);
    // The spy may be attached after the request is sent, because the reply finishes only when the
    // event loop runs, which happens inside wait. The result of wait is not checked here; a
    // timeout shows up as status 0.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(30000);
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->readAll(), reply->rawHeaderPairs()};
    reply->deleteLater();
    return answer;
}

QString tst_ServiceAttacks::signIn(const QString &user)
{
    const auto answer =
        post(QStringLiteral("cp/users/checkMobile.php"),
             {{"action", "verify_host"}, {"username", user}, {"password", hostPassword}});
    // Takes the number out of the answer as text: "status=1" gives "1" and "status=-2" gives "-2".
    // Without a match the result is an empty string, which equals none of the values the tests
    // expect.
    return QRegularExpression(QStringLiteral("status=(-?\\d+)"))
        .match(QString::fromUtf8(answer.body))
        .captured(1);
}

// Returns the connected client, which the caller must keep for as long as the connection should
// last, or null when the connect fails. The answering client is only borrowed: the caller still
// owns it and must keep it alive during the connect.
std::unique_ptr<RtmpTestClient> tst_ServiceAttacks::connectAsHost(const Meeting &target,
                                                                  const QString &userId,
                                                                  RtmpTestClient *answering)
{
    auto client = std::make_unique<RtmpTestClient>(service.rtmpPort);
    if (answering) {
        client->answering.push_back(answering);
    }
    if (!client->connect(RtmpTestClient::arguments("Mallory", target.conferenceId.toStdString(),
                                                   true, userId.toStdString()))) {
        return nullptr;
    }
    return client;
}

// A reply without the list reads as an empty array, so check the size before taking the first
// entry.
QJsonArray tst_ServiceAttacks::attendees(const Meeting &target)
{
    return service.control("GET", "/attendees?conference_id=" + target.conferenceId)
        .value("attendees")
        .toArray();
}

void tst_ServiceAttacks::initTestCase()
{
    // When a check in initTestCase fails, Qt Test runs none of the test functions, so they can
    // rely on a running service and a valid meeting.
    QVERIFY(dataDir.isValid());
    QVERIFY2(service.start(dataDir.path()), qPrintable(service.errorText));
    // The guest code stored here is used again: wrongGuestCodeCostsOneHash expects it to be
    // accepted, and unusableGuestCodesRefused expects it to be taken.
    meeting = createMeeting(QStringLiteral("attackedhost"), QStringLiteral("3141592"));
    QVERIFY(!meeting.conferenceId.isEmpty());
}

void tst_ServiceAttacks::guessedHostIdsRefused()
{
    // The host has just signed in, so a guess with the right ID would be taken now.
    QCOMPARE(signIn(meeting.hostUser), QStringLiteral("1"));
    const qint64 real = meeting.hostUserId.toLongLong();
    // Tries the numbers someone would guess if IDs were simply counted. The loop also fails if the
    // real ID is itself between 1 and 40, since that guess would then be right just after a
    // sign-in.
    for (qint64 guess = 1; guess <= 40; ++guess) {
        QVERIFY2(!connectAsHost(meeting, QString::number(guess)),
                 qPrintable(QString::number(guess)));
    }
    // A near miss must be refused as well, which rules out a service whose check is satisfied by
    // an ID close to the real one.
    for (const qint64 neighbour : {real - 1, real + 1}) {
        QVERIFY(!connectAsHost(meeting, QString::number(neighbour)));
    }
    // Nothing of this touched the real host.
    QCOMPARE(signIn(meeting.hostUser), QStringLiteral("1"));
}

void tst_ServiceAttacks::hostWithoutSignInRefused()
{
    // A guest of the meeting learns its conference ID; the host's ID leaked some other way.
    const auto quiet = createMeeting(QStringLiteral("quiethost"));
    auto attacker = connectAsHost(quiet, quiet.hostUserId);
    // This connect and the one below use identical arguments, with only the sign-in between them.
    // The first is refused and the second accepted, so the sign-in alone makes the difference. The
    // meeting is new, so no earlier sign-in of its host can count.
    QVERIFY(!attacker);
    QCOMPARE(signIn(quiet.hostUser), QStringLiteral("1"));
    auto host = connectAsHost(quiet, quiet.hostUserId);
    QVERIFY(host);
}

void tst_ServiceAttacks::secondHostConnection_data()
{
    QTest::addColumn<bool>("hostAnswers");
    QTest::newRow("host answering") << true;
    // Its side of the TCP connection was reset: the service still holds the connection.
    QTest::newRow("host silent") << false;
}

void tst_ServiceAttacks::secondHostConnection()
{
    QFETCH(bool, hostAnswers);
    // The flag becomes part of the name, busyhost-1 or busyhost-0, so each row has its own host
    // and meeting and meets no connection left over from the other row.
    const auto target = createMeeting(QStringLiteral("busyhost-%1").arg(hostAnswers));
    QCOMPARE(signIn(target.hostUser), QStringLiteral("1"));
    auto host = connectAsHost(target, target.hostUserId);
    QVERIFY(host);
    const auto publishId = host->createStream();
    QVERIFY(publishId);
    // Gives the old connection something to lose. The test waits until the service has confirmed
    // the publish, because the stream counts below start from exactly one stream.
    host->session.publish(*publishId, host->clientId);
    host->flush();
    QVERIFY(host->waitForStatus("NetStream.Publish.Start"));
    // Asks the service anew at each call, so the same expression gives the count before and after
    // the second connect.
    const auto streams = [&] {
        return service.control("GET", "/streams?conference_id=" + target.conferenceId)
            .value("streams")
            .toArray();
    };
    QCOMPARE(streams().size(), 1);

    // Within the sign-in's window, with every ID right.
    auto second = connectAsHost(target, target.hostUserId, hostAnswers ? host.get() : nullptr);
    const auto listed = attendees(target);
    // One host is listed in either case; the client ID compared below tells which of the two
    // connections it is.
    QCOMPARE(listed.size(), 1);
    if (hostAnswers) {
        // The host is connected, so no one else.
        QVERIFY(!second);
        QCOMPARE(listed.first()["client_id"].toString().toStdString(), host->clientId);
        // A call answered over the old connection shows that it still works, which the attendee
        // list alone would not prove.
        host->call("sendListOfAttendees", RtmpTestClient::Value::object({}));
        QVERIFY(host->waitForCall("parseListOfAllUsers"));
        QCOMPARE(streams().size(), 1);
    } else {
        // The old connection left like any that dropped, its stream with it.
        QVERIFY(second);
        QCOMPARE(listed.first()["client_id"].toString().toStdString(), second->clientId);
        QVERIFY(host->waitForClose());
        QCOMPARE(streams().size(), 0);
        // The new connection is the host now, and it answers: a third one is refused.
        host = connectAsHost(target, target.hostUserId, second.get());
        QVERIFY(!host);
    }
}

// What one sign-in allows is one host connect and, after each end of the host's connection, one
// more, as many times as the client reconnects by itself; whoever else holds the host's IDs
// gets no more from it.
void tst_ServiceAttacks::hostConnectOncePerSignIn()
{
    const auto target = createMeeting(QStringLiteral("oncehost"));
    QCOMPARE(signIn(target.hostUser), QStringLiteral("1"));
    const auto gone = [&] { return attendees(target).isEmpty(); };
    auto host = connectAsHost(target, target.hostUserId);
    QVERIFY(host);
    for (int reconnection = 1; reconnection <= 3; ++reconnection) {
        host.reset();
        QTRY_VERIFY_WITH_TIMEOUT(gone(), 10000);
        host = connectAsHost(target, target.hostUserId);
        QVERIFY2(host, qPrintable(QStringLiteral("reconnection %1").arg(reconnection)));
    }
    host.reset();
    QTRY_VERIFY_WITH_TIMEOUT(gone(), 10000);
    QVERIFY(!connectAsHost(target, target.hostUserId));
    QVERIFY(!connectAsHost(target, target.hostUserId));
    // A new sign-in allows one again, and that one is taken at once.
    QCOMPARE(signIn(target.hostUser), QStringLiteral("1"));
    host = connectAsHost(target, target.hostUserId);
    QVERIFY(host);
    QVERIFY(!connectAsHost(target, target.hostUserId, host.get()));
    QCOMPARE(attendees(target).size(), 1);
}

void tst_ServiceAttacks::slowClientsDelayNoOne_data()
{
    QTest::addColumn<QByteArray>("start");

    QTest::newRow("half a request line") << QByteArray("GET /swf/ip.txt HT");
    QTest::newRow("head without its end")
        << QByteArray("POST /cp/users/flag.php HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // The body sent is 12 bytes long while 1000 are announced, so the service is left waiting for
    // 988 bytes that never come.
    QTest::newRow("body shorter than its length")
        << QByteArray("POST /cp/users/flag.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Content-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: 1000\r\n\r\naction=login");
}

void tst_ServiceAttacks::slowClientsDelayNoOne()
{
    QFETCH(QByteArray, start);

    // Far more than a fixed pool of workers.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    // Each partial request is written out before the next socket opens, and the vector keeps the
    // sockets alive, so 100 unfinished requests are pending when the ordinary one below is sent.
    for (int i = 0; i < 100; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(service.httpPort));
        QVERIFY(socket->waitForConnected(5000));
        socket->write(start);
        QVERIFY(socket->waitForBytesWritten(5000));
        slow.push_back(std::move(socket));
    }

    QNetworkAccessManager manager;
    auto *reply = manager.get(QNetworkRequest(service.url(QStringLiteral("swf/ip.txt"))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
    // Answered while every slow client still holds its connection: nobody waited for them.
    for (const auto &socket : slow) {
        // The wait above ran the event loop, so a connection the service had already closed would
        // no longer show as connected here.
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    }

    // And none of them may take its time forever.
    QDeadlineTimer deadline(30000);
    // All 100 sockets share the one 30 second deadline. waitForReadyRead lets a socket notice that
    // the other side closed it, and readAll discards whatever the service sent first. A socket
    // still connected at the deadline fails the comparison.
    for (const auto &socket : slow) {
        while (socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket->waitForReadyRead(100);
            socket->readAll();
        }
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    }
}

void tst_ServiceAttacks::tricklingClientsDelayNoOne_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("trickle");

    QTest::newRow("head") << QByteArray("GET /swf/ip.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
                          << QByteArray("a");
    QTest::newRow("body") << QByteArray("POST /cp/users/flag.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                        "Content-Type: application/x-www-form-urlencoded\r\n"
                                        "Content-Length: 100000\r\n\r\naction=login&x=")
                          << QByteArray("b");
}

// Clients that send one byte a second never fall silent for long, and they take every
// connection the web side serves at once: a normal request is still answered while they go on,
// and none of them keeps its connection past the time its request may take.
void tst_ServiceAttacks::tricklingClientsDelayNoOne()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, trickle);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MeetingServiceProcess limited;
    QVERIFY2(
        limited.start(dir.path(), {QStringLiteral("--max-web-connections"), QStringLiteral("8")}),
        qPrintable(limited.errorText));
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 8; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(limited.httpPort));
        QVERIFY(socket->waitForConnected(5000));
        socket->write(start);
        QVERIFY(socket->waitForBytesWritten(5000));
        slow.push_back(std::move(socket));
    }
    QElapsedTimer sinceStart;
    sinceStart.start();
    qint64 lastTrickle = 0;
    const auto trickleAll = [&] {
        if (sinceStart.elapsed() - lastTrickle < 1000) {
            return;
        }
        lastTrickle = sinceStart.elapsed();
        for (const auto &socket : slow) {
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(trickle);
                socket->waitForBytesWritten(100);
                socket->readAll();
            }
        }
    };
    const auto connectedCount = [&] {
        return std::count_if(slow.begin(), slow.end(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        });
    };

    // Let the slow ones take their threads, then ask as anyone would.
    while (sinceStart.elapsed() < 1500) {
        trickleAll();
        QTest::qWait(50);
    }
    QNetworkAccessManager manager;
    auto *reply = manager.get(QNetworkRequest(limited.url(QStringLiteral("swf/ip.txt"))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    while (finished.isEmpty() && sinceStart.elapsed() < 8000) {
        trickleAll();
        finished.wait(50);
    }
    QVERIFY2(!finished.isEmpty(), "a normal request waited behind the slow ones");
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
    QVERIFY2(connectedCount() > 0, "the slow clients were all gone before the request came");

    // However steadily they trickle, each is ended once its request's time is out.
    while (connectedCount() > 0 && sinceStart.elapsed() < 25000) {
        trickleAll();
        for (const auto &socket : slow) {
            socket->waitForReadyRead(10);
            socket->readAll();
        }
    }
    QCOMPARE(connectedCount(), 0);
}

void tst_ServiceAttacks::bodyWithoutLengthAnswered()
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(service.httpPort));
    QVERIFY(socket.waitForConnected(5000));
    // The blank line completes the head, but no header tells how long the body is. The service
    // must answer with 411, Length Required, instead of waiting for more.
    socket.write("POST /cp/users/flag.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\n\r\naction=login");
    QByteArray answer;
    QDeadlineTimer deadline(30000);
    // Reads until the first line break, since only the status line is checked. A closed connection
    // or the deadline ends the loop too, and then the check below fails on whatever has arrived.
    while (!answer.contains("\r\n") && socket.state() == QAbstractSocket::ConnectedState &&
           !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 411"), answer.left(80).constData());
}

void tst_ServiceAttacks::wrongGuestCodeCostsOneHash()
{
    // Many meetings, each with its code: before, a wrong code was tried against every one.
    for (int i = 0; i < 40; ++i) {
        // The codes run from 8100000 to 8100039, all different and well formed. With the one from
        // initTestCase the service then holds 41.
        QCOMPARE(service
                     .control("POST", "/guest-codes",
                              {{"conference_id", meeting.conferenceId},
                               {"code", QStringLiteral("8%1").arg(i + 100000)}})
                     .value("httpStatus")
                     .toInt(),
                 200);
    }
    const auto verify = [&](const QString &code) {
        return QString::fromUtf8(post(QStringLiteral("cp/users/checkMobile.php"),
                                      {{"action", "verify_invitedGuest"}, {"password", code}})
                                     .body);
    };
    const auto verifications = [&] {
        // If the counter is missing, both readings are -1 and their difference is 0, so the
        // comparison with 1 fails instead of passing by accident.
        return service.control("GET", "/status").value("hash_verifications").toInteger(-1);
    };
    const int rounds = 5;
    for (int i = 0; i < rounds; ++i) {
        // The counter covers the whole service, so it is read right before and right after a
        // single verification and only the difference counts.
        const auto before = verifications();
        QVERIFY(verify(QStringLiteral("3141592")).contains(QStringLiteral("status=1")));
        QCOMPARE(verifications() - before, 1);
    }
    // Tried against each of the 41 stored codes, a wrong code would cost 41 hashes.
    for (int i = 0; i < rounds; ++i) {
        const auto before = verifications();
        // The codes 9000000 to 9000004 match no stored one but have the same length and an allowed
        // first digit, so they are not turned down for their form.
        QVERIFY(verify(QStringLiteral("%1").arg(9000000 + i)).endsWith(QStringLiteral("status=0")));
        QCOMPARE(verifications() - before, 1);
    }
}

void tst_ServiceAttacks::unusableGuestCodesRefused_data()
{
    // A status of 400 is expected for a code whose form is refused, 409 for a well formed one that
    // is already in use.
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");

    QTest::newRow("letters") << QStringLiteral("52a41") << 400;
    QTest::newRow("leading 0") << QStringLiteral("052341") << 400;
    QTest::newRow("leading 1") << QStringLiteral("152341") << 400;
    QTest::newRow("empty") << QString() << 400;
    QTest::newRow("space") << QStringLiteral("5234 1") << 400;
    // Unique across the service: a code alone names its guest.
    QTest::newRow("taken in another meeting") << QStringLiteral("3141592") << 409;
}

void tst_ServiceAttacks::unusableGuestCodesRefused()
{
    QFETCH(QString, code);
    QFETCH(int, status);

    // The row's name goes into the host's name, so each row has a meeting of its own. The code
    // from initTestCase therefore collides with a different meeting.
    const auto other = createMeeting(QStringLiteral("codehost-") + QTest::currentDataTag());
    // Here the key is sent even when the code is empty, so that row tests an empty string and not
    // a missing field.
    const auto answer = service.control("POST", "/guest-codes",
                                        {{"conference_id", other.conferenceId}, {"code", code}});
    QCOMPARE(answer.value("httpStatus").toInt(), status);
    QVERIFY(!answer.value("error").toString().isEmpty());
}

void tst_ServiceAttacks::invalidUtf8Refused_data()
{
    QTest::addColumn<QString>("field");

    QTest::newRow("address") << QStringLiteral("emails");
    QTest::newRow("message") << QStringLiteral("msg");
    QTest::newRow("sender name") << QStringLiteral("op_name");
}

void tst_ServiceAttacks::invalidUtf8Refused()
{
    QFETCH(QString, field);

    QList<QPair<QByteArray, QByteArray>> fields = {{"conference_id", meeting.conferenceId.toUtf8()},
                                                   {"emails", "a@example.org"},
                                                   {"days", "5"},
                                                   {"msg", "Hello"},
                                                   {"op_email", "host@example.org"},
                                                   {"op_name", "Host"}};
    QByteArray body;
    for (auto &[name, value] : fields) {
        // Just one field per row gets the bad bytes, written as ready escapes: msg becomes
        // "Hello%C0%AF". The others are encoded properly, so a refusal can only be due to the
        // field under test.
        if (name == field.toUtf8()) {
            // An overlong encoding of "/".
            value += "%C0%AF";
        } else {
            value = QUrl::toPercentEncoding(QString::fromUtf8(value));
        }
        body += (body.isEmpty() ? "" : "&") + name + "=" + value;
    }
    const auto answer = post(QStringLiteral("cp/invite/invite.php"), body);
    QCOMPARE(answer.status, 400);
    QVERIFY(answer.body.contains("UTF-8"));
    // The refusal must not repeat the bad bytes in a header, nor carry a header with EXCEPTION in
    // its name.
    for (const auto &[name, value] : answer.headers) {
        QVERIFY2(isUtf8(value) && !name.contains("EXCEPTION"), name.constData());
    }

    // Reads the address book, and below it the mail and invitation lists, to see that they can
    // still be served after the refused request.
    const auto book = post(QStringLiteral("cp/addressbook/findguests.php"),
                           {{"conference_id", meeting.conferenceId}});
    QCOMPARE(book.status, 200);
    QVERIFY(isUtf8(book.body));
    for (const char *path : {"/emails", "/invitations"}) {
        const auto listed = service.control(
            "GET",
            QStringLiteral("%1?conference_id=%2").arg(QLatin1String(path), meeting.conferenceId));
        QCOMPARE(listed.value("httpStatus").toInt(), 200);
    }
}

// The media server's bound on connections comes from its option: past it a connection is closed
// at once, and the room one leaves is taken again.
void tst_ServiceAttacks::connectionLimitIsASetting()
{
    // The limit is given at start, so this test runs its own service on its own directory and
    // leaves the shared one as it is.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MeetingServiceProcess limited;
    QVERIFY2(limited.start(dir.path(), {QStringLiteral("--max-connections"), QStringLiteral("3")}),
             qPrintable(limited.errorText));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(limited.rtmpPort));
        QVERIFY(held.back()->waitForConnected(5000));
    }
    QTcpSocket refused;
    refused.connectToHost(QStringLiteral("127.0.0.1"), quint16(limited.rtmpPort));
    // The system completes a TCP connect before the service decides about it, so even the refused
    // client connects first and sees the close afterwards.
    QVERIFY(refused.waitForConnected(5000));
    // waitForDisconnected returns false on a socket that is already closed, so the state is looked
    // at first.
    QVERIFY(refused.state() == QAbstractSocket::UnconnectedState ||
            refused.waitForDisconnected(10000));
    for (const auto &socket : held) {
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    }

    // One leaves: a client that speaks RTMP gets an answer (here a refusal of its unknown
    // meeting), so it was let in.
    held.front()->disconnectFromHost();
    held.erase(held.begin());
    // Repeated for up to 10 seconds, because the service can reuse the place only after noticing
    // that the old client left. A failed connect alone could also mean being turned away at the
    // limit; the rejection value shows that an RTMP answer came.
    const bool answered = QTest::qWaitFor(
        [&] {
            RtmpTestClient client(limited.rtmpPort);
            return !client.connect(RtmpTestClient::arguments("Ann", "123", false, "1")) &&
                   !client.rejection.isNullish();
        },
        10000);
    QVERIFY(answered);
}

// A joined peer that has nothing to say still hears the service's pings: one that answers them
// stays as long as it likes, one that answers nothing is dropped after the timeout.
void tst_ServiceAttacks::quietPeersPinged()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MeetingServiceProcess pinging;
    QVERIFY2(
        pinging.start(dir.path(), {QStringLiteral("--ping-timeout-ms"), QStringLiteral("600")}),
        qPrintable(pinging.errorText));
    const auto created = pinging.control(
        "POST", "/meetings",
        {{"title", "Quiet meeting"},
         {"host", QJsonObject{{"username", "quiethost"}, {"password", hostPassword}}},
         {"guest_code", "2718281"}});
    const auto conference = created.value("conference_id").toString().toStdString();
    const auto guestId = QString::number(created.value("guest_user_id").toInteger()).toStdString();
    QVERIFY(!conference.empty());

    RtmpTestClient quiet(pinging.rtmpPort);
    RtmpTestClient gone(pinging.rtmpPort);
    QVERIFY(quiet.connect(RtmpTestClient::arguments("Quinn", conference, false, guestId)));
    QVERIFY(gone.connect(RtmpTestClient::arguments("Gone", conference, false, guestId)));
    const auto listed = [&] {
        QStringList ids;
        const auto list = pinging
                              .control("GET", QStringLiteral("/attendees?conference_id=%1")
                                                  .arg(QString::fromStdString(conference)))
                              .value("attendees")
                              .toArray();
        for (const auto &entry : list) {
            ids << entry.toObject().value("client_id").toString();
        }
        return ids;
    };
    QCOMPARE(listed().size(), 2);

    // The quiet one only reads (the engine answers pings by itself); the other reads nothing.
    const auto before = quiet.bytesRead;
    quiet.pump(3000);
    QVERIFY2(quiet.bytesRead > before, "no ping arrived");
    QCOMPARE(quiet.socket.state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE_WITH_TIMEOUT(listed(), QStringList{QString::fromStdString(quiet.clientId)}, 5000);
    QVERIFY(gone.waitForClose(5000));
    // Still a full member of the meeting.
    quiet.call("sendListOfAttendees", RtmpTestClient::Value::object({}));
    const auto list = quiet.waitForCall("parseListOfAllUsers");
    QVERIFY(list);
    QCOMPARE(int(list->arguments.at(0).get("TOTAL").toNumber()), 1);
}

// A publisher's answer to a ping waits behind the media it has queued, which a busy service reads
// more slowly than it comes: while its media keeps coming it is not taken for gone, however late
// its answer. Here it answers never (it reads nothing), and is dropped once it falls silent.
void tst_ServiceAttacks::busyPublisherKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MeetingServiceProcess pinging;
    QVERIFY2(
        pinging.start(dir.path(), {QStringLiteral("--ping-timeout-ms"), QStringLiteral("600")}),
        qPrintable(pinging.errorText));
    const auto created = pinging.control(
        "POST", "/meetings",
        {{"title", "Busy meeting"},
         {"host", QJsonObject{{"username", "busyhost"}, {"password", hostPassword}}},
         {"guest_code", "3583582"}});
    const auto conference = created.value("conference_id").toString();
    const auto guestId = QString::number(created.value("guest_user_id").toInteger()).toStdString();
    QVERIFY(!conference.isEmpty());
    RtmpTestClient publisher(pinging.rtmpPort);
    QVERIFY(publisher.connect(
        RtmpTestClient::arguments("Pia", conference.toStdString(), false, guestId)));
    const auto streamId = publisher.createStream();
    QVERIFY(streamId);
    publisher.session.publish(*streamId, publisher.clientId);
    publisher.flush();
    QVERIFY(publisher.waitForStatus("NetStream.Publish.Start"));
    const auto listed = [&] {
        return !pinging.control("GET", "/attendees?conference_id=" + conference)
                    .value("attendees")
                    .toArray()
                    .isEmpty();
    };

    // From here on the publisher only sends: five timeouts of media, one frame every 40 ms.
    QElapsedTimer sending;
    sending.start();
    uint32_t timestamp = 0;
    std::vector<uint8_t> frame(4000, 0x5A);
    frame[0] = 0x27;
    frame[1] = 0x01;
    while (sending.elapsed() < 3000) {
        QVERIFY(publisher.session.sendVideo(*streamId, timestamp += 40, frame));
        publisher.flush();
        QTest::qSleep(40);
    }
    QVERIFY2(listed(), "a publisher whose media kept coming was dropped");
    QCOMPARE(publisher.socket.state(), QAbstractSocket::ConnectedState);
    // Silent now, and its answer still does not come.
    QTRY_VERIFY_WITH_TIMEOUT(!listed(), 5000);
}

// Sockets that send only the handshake's first byte, far more than the service lets handshake at
// once: an attendee already in the meeting keeps its place, a guest who comes now gets in, and
// none of the sockets is held for longer than a handshake may take.
void tst_ServiceAttacks::halfOpenConnectionsLockNoOneOut()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MeetingServiceProcess limited;
    QVERIFY2(limited.start(dir.path(), {QStringLiteral("--max-connections"), QStringLiteral("48"),
                                        QStringLiteral("--max-handshaking"), QStringLiteral("16")}),
             qPrintable(limited.errorText));
    const auto created = limited.control(
        "POST", "/meetings",
        {{"title", "Crowded meeting"},
         {"host", QJsonObject{{"username", "crowdhost"}, {"password", hostPassword}}},
         {"guest_code", "5161803"}});
    const auto conference = created.value("conference_id").toString().toStdString();
    const auto guestId = QString::number(created.value("guest_user_id").toInteger()).toStdString();
    QVERIFY(!conference.empty());
    RtmpTestClient inside(limited.rtmpPort);
    QVERIFY(inside.connect(RtmpTestClient::arguments("Ida", conference, false, guestId)));

    std::vector<std::unique_ptr<QTcpSocket>> halfOpen;
    QElapsedTimer sinceOpened;
    sinceOpened.start();
    for (int i = 0; i < 64; ++i) {
        halfOpen.push_back(std::make_unique<QTcpSocket>());
        halfOpen.back()->connectToHost(QStringLiteral("127.0.0.1"), quint16(limited.rtmpPort));
        QVERIFY(halfOpen.back()->waitForConnected(5000));
        halfOpen.back()->write("\x03", 1);
        QVERIFY(halfOpen.back()->waitForBytesWritten(5000));
    }
    RtmpTestClient newcomer(limited.rtmpPort);
    QVERIFY(newcomer.connect(RtmpTestClient::arguments("Nell", conference, false, guestId)));
    inside.call("sendListOfAttendees", RtmpTestClient::Value::object({}));
    const auto list = inside.waitForCall("parseListOfAllUsers");
    QVERIFY(list);
    QCOMPARE(int(list->arguments.at(0).get("TOTAL").toNumber()), 2);

    // Each is dropped within a few seconds of its first byte; the sessions stay.
    for (const auto &socket : halfOpen) {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               sinceOpened.elapsed() < 12000) {
            socket->waitForDisconnected(100);
            inside.pump(1);
            newcomer.pump(1);
        }
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    }
    QVERIFY2(sinceOpened.elapsed() < 12000,
             "a half-open socket was held past the handshake's bound");
    newcomer.call("sendListOfAttendees", RtmpTestClient::Value::object({}));
    QVERIFY(newcomer.waitForCall("parseListOfAllUsers"));
}

// The network classes need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_ServiceAttacks)
#include "tst_ServiceAttacks.moc"
