// The web side of meeting-service, driven over HTTP as the client and a browser drive it.
#include "MeetingServiceProcess.h"

#include <BuildSettings.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

using Fields = QList<QPair<QString, QString>>;

// A finished HTTP answer copied out of the QNetworkReply, so a test can keep it after send() has
// handed that object over for deletion.
struct Reply
{
    // Stays 0 when no HTTP status arrived, for instance after a refused connection or the timeout
    // in send(), so a comparison with a real status code then fails.
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // Names are lower-cased here and again when send() fills the map, so lookups ignore case. An
    // absent header gives an empty value.
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QMap<QByteArray, QByteArray> headers;
};

const QString hostUser = QStringLiteral("demohost");
// The characters "&", "=", "%" and "+" all mean something in a form body. A value sent unencoded
// or encoded twice would therefore fail the host login. In post() it becomes
// "Pa55-word%26%3D%25%2B".
const QString hostPassword = QStringLiteral("Pa55-word&=%+");
// Also the text that invitationsAndAddressBook() looks for in recorded mail, so it has to be a
// string that would not turn up there by chance.
const QString guestCode = QStringLiteral("24680135");

// The client's reading of a key=value answer: split at "&", then at the first "=".
QMap<QString, QString> pairs(const QString &text)
{
    QMap<QString, QString> out;
    for (const auto &piece : text.split(QLatin1Char('&'))) {
        // Splitting at each "=" and taking the second part means that "a=b=c" yields "b". A value
        // that holds "=" or "&" has to arrive percent-encoded, as the guest link in verification()
        // does.
        const auto parts = piece.split(QLatin1Char('='));
        // A piece without "=" is skipped, "a=" gives an empty value, and a repeated key keeps its
        // last value. Since a missing key also reads as empty, tests that need a value check that
        // it is not empty.
        if (parts.size() >= 2) {
            out.insert(parts[0], parts[1]);
        }
    }
    return out;
}

// The client's cut of a guest answer: between the first ")" and the next, first line feed gone.
QString guestPart(QString text)
{
    // Text without any ")" comes back unchanged, line feed included.
    const auto first = text.indexOf(QLatin1Char(')'));
    if (first < 0) {
        return text;
    }
    const auto second = text.indexOf(QLatin1Char(')'), first + 1);
    // A length of -1 takes the rest of the text when there is no second ")". For
    // "abc)\nstatus=1)x" the positions are 3 and 13, so 9 characters from position 4 remain:
    // "\nstatus=1".
    text = text.mid(first + 1, second < 0 ? -1 : second - first - 1);
    const auto feed = text.indexOf(QLatin1Char('\n'));
    // Left in place, the line feed would become part of the first key, and looking up "status" in
    // pairs() would find nothing.
    if (feed >= 0) {
        text.remove(feed, 1);
    }
    return text;
}

// ECMAScript escape(), as the client writes download links.
QString escaped(const QString &text)
{
    static const QString kept = QStringLiteral("@*_+-./");
    QString out;
    // The loop walks UTF-16 units, so a character beyond U+FFFF comes out as two "%u" groups.
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // The limit of 128 matters because isLetterOrNumber() also accepts letters such as "ü",
        // which have to be escaped.
        if ((u < 128 && QChar(u).isLetterOrNumber()) || kept.contains(c)) {
            out += c;
        } else if (u < 256) {
            // Two hex digits of the character's own code, not of its UTF-8 bytes: a space becomes
            // "%20" and "ü" becomes "%FC".
            out +=
                QLatin1Char('%') + QStringLiteral("%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        } else {
            // Four digits for the rest, so "€" becomes "%u20AC". The upper-casing applies to the
            // digits alone and leaves the "u" small.
            out += QStringLiteral("%u") +
                   QStringLiteral("%1").arg(u, 4, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

// Listing entries: six lines each.
QList<QStringList> entries(const QByteArray &listing)
{
    const auto lines = QString::fromUtf8(listing).split(QLatin1Char('\n'));
    QList<QStringList> out;
    // An incomplete block at the end is dropped. Twelve lines with a closing line feed split into
    // 13 pieces: the blocks at 0 and 6 are taken, and the one at 12 would need a piece 17.
    for (int i = 0; i + 5 < lines.size(); i += 6) {
        // An empty name drops the block, but the step stays six lines, so the blocks after it keep
        // their alignment.
        if (!lines[i].isEmpty()) {
            out.append(lines.mid(i, 6));
        }
    }
    return out;
}

// Keeps the order of the listing, so an index found in the names also selects the full entry, as
// in top[names(top).indexOf(...)].
QStringList names(const QList<QStringList> &listing)
{
    QStringList out;
    for (const auto &entry : listing) {
        out.append(entry[0]);
    }
    return out;
}

// Builds the body by hand rather than with QHttpMultiPart, so that the file name goes out byte for
// byte. That lets documentPathsRefused() send names with slashes, ".." or a NUL. The boundary must
// not occur in the content.
QByteArray multipart(const QByteArray &boundary, const Fields &fields, const QByteArray &fileName,
                     const QByteArray &content)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // Each delimiter is the boundary with two more dashes in front, and the empty line ends
        // the headers of the part.
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() +
                "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    }
    // The file goes last, after the plain fields, under the field name "Filedata".
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"Filedata\"; filename=\"" +
            fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n";
    // The two dashes after the boundary close the body. A body that breaks off before this point
    // is the "broken multipart" case of badInput_data().
    body += "--" + boundary + "--\r\n";
    return body;
}

} // namespace

// Drives one running service through a shared data directory. Qt Test runs the slots in the order
// they are declared, and later tests build on what earlier ones leave: otherMeetingUntouched()
// needs the Agenda.txt that documents() keeps, and persistsAcrossRestart() needs the address book
// entry and the login flags made before it. Moving a slot, or running one alone, can change what
// it finds. Each "_data" slot supplies the rows for the test of the same name.
class tst_MeetingService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void verification_data();
    void verification();
    void loginFlag_data();
    void loginFlag();
    void mediaServerFile();
    void slides();
    void documents();
    void documentPathsRefused_data();
    void documentPathsRefused();
    void otherMeetingUntouched();
    void videoLinksAndPlayer();
    void invitationsAndAddressBook();
    void pages_data();
    void pages();
    void badInput_data();
    void badInput();
    void bodyLimits_data();
    void bodyLimits();
    void persistsAcrossRestart();
    void refusesBadCommandLines_data();
    void refusesBadCommandLines();

private:
    // Blocks until the answer is complete or the time is up. The body has no effect when the verb
    // is GET.
    Reply send(const QByteArray &verb, const QUrl &url, const QByteArray &body = {},
               const QByteArray &contentType = {},
               const QList<QPair<QByteArray, QByteArray>> &headers = {});
    Reply post(const QString &path, const Fields &fields);
    // The path may carry a query string, which is how the download tests use it.
    Reply get(const QString &path) { return send("GET", service.url(path)); }
    Reply upload(const Fields &fields, const QByteArray &fileName, const QByteArray &content);
    QString downloadPath(const QString &folder, const QString &name) const;

    // Declared before the service and therefore destroyed after it, so the directory outlives the
    // object that runs the process on it. The restart test starts the service a second time on the
    // same directory.
    QTemporaryDir dataDir;
    MeetingServiceProcess service;
    QNetworkAccessManager network;
    // Read from the accounts file in initTestCase(). downloadPath() derives the document folder
    // from it, so it has to be set before any download link is built.
    QString conferenceId;
    // The opID from the host's login. The slide requests send it along with a hash made from it.
    QString opId;
    QString hostUserId;
    // A second meeting, used to show that its ID gives no access to the demo meeting's files or
    // guests.
    QString otherConferenceId;
    // verification_data() spells this name out again as "busy-host", so the two have to change
    // together.
    QString busyHostUser;
};

Reply tst_MeetingService::send(const QByteArray &verb, const QUrl &url, const QByteArray &body,
                               const QByteArray &contentType,
                               const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(url);
    // Without a content type no header is set here, which suits the GET requests.
    if (!contentType.isEmpty()) {
        request.setRawHeader("Content-Type", contentType);
    }
    for (const auto &[name, value] : headers) {
        request.setRawHeader(name, value);
    }
    QNetworkReply *reply =
        verb == "GET" ? network.get(request) : network.sendCustomRequest(request, verb, body);
    // The finished signal is delivered through the event loop, so connecting after the request was
    // started loses nothing. The local loop turns the asynchronous call into a blocking one.
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 60 seconds, so a silent service makes the test fail instead of hang. The
    // loop is the timer's context, so a late timeout does not fire once the loop is gone.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    // The map holds one value for each name, so a later header of the same name replaces an
    // earlier one.
    for (const auto &[name, value] : reply->rawHeaderPairs()) {
        out.headers.insert(name.toLower(), value);
    }
    out.contentType = out.header("content-type");
    // Status, body and headers have been copied by now. deleteLater() leaves the deletion to the
    // event loop, as Qt advises for network replies.
    reply->deleteLater();
    return out;
}

Reply tst_MeetingService::post(const QString &path, const Fields &fields)
{
    // Each value percent-encoded once, as the client builds its forms.
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // The body is still empty at the first field, so no "&" comes before it.
        if (!body.isEmpty()) {
            body += '&';
        }
        // The second argument lists characters to leave as they are. A space becomes "%20" and a
        // plus sign "%2B", so neither depends on the rule that "+" means a space. Field names go
        // out unencoded and so must not hold "&" or "=".
        body += name.toUtf8() + '=' + QUrl::toPercentEncoding(value, "!~*'()");
    }
    return send("POST", service.url(path), body, "application/x-www-form-urlencoded");
}

Reply tst_MeetingService::upload(const Fields &fields, const QByteArray &fileName,
                                 const QByteArray &content)
{
    // Given here without the two extra dashes that multipart() puts in front of each delimiter.
    // The file contents in the tests must not contain it.
    const QByteArray boundary = "----conference-test-boundary-7d3f";
    return send("POST", service.url(QStringLiteral("cp/doccenter/dc.php")),
                multipart(boundary, fields, fileName, content),
                "multipart/form-data; boundary=" + boundary);
}

QString tst_MeetingService::downloadPath(const QString &folder, const QString &name) const
{
    // The first part of the path is the MD5 of the meeting's ID followed by the folder suffix, as
    // lower-case hex. The suffix comes from the build settings, so a change there needs no edit
    // here.
    const auto digest =
        QCryptographicHash::hash(
            (conferenceId + QString::fromUtf8(buildsettings::docFolderSuffix)).toUtf8(),
            QCryptographicHash::Md5)
            .toHex();
    // escaped() leaves "/" alone, so the parts stay separate. An empty folder gives the digest,
    // "//" and the name, the form used for files in the top folder.
    return QStringLiteral("cp/doccenter/dc.php?action=downloadFile&h=") +
           escaped(QString::fromLatin1(digest) + QLatin1Char('/') + folder + QLatin1Char('/') +
                   name);
}

// Prepares accounts and states that the tests rely on. If a check fails here, Qt Test runs none of
// the test functions, so they can take the IDs as given.
void tst_MeetingService::initTestCase()
{
    QVERIFY(dataDir.isValid());
    // The names and codes are passed in, so the tests know the credentials without reading them
    // from the service's output.
    QVERIFY2(service.start(dataDir.path(),
                           {QStringLiteral("--seed-demo"), QStringLiteral("--demo-host-user"),
                            hostUser, QStringLiteral("--demo-host-password"), hostPassword,
                            QStringLiteral("--demo-guest-code"), guestCode}),
             qPrintable(service.errorText));

    QFile accounts(dataDir.filePath(QStringLiteral("demo-accounts.txt")));
    QVERIFY(accounts.open(QIODevice::ReadOnly));
    // The file holds the password in plain text, so group and others may neither read nor write
    // it. The mask leaves the owner's bits out of the comparison.
    QCOMPARE(QFileInfo(accounts).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    const auto text = QString::fromUtf8(accounts.readAll());
    // The password stands in the file as typed, without percent-encoding.
    QVERIFY(text.contains(QStringLiteral("host_password=") + hostPassword));
    // Takes everything up to the next white space. Without a match the capture is empty, which the
    // check below catches.
    conferenceId =
        QRegularExpression(QStringLiteral("conference_id=(\\S+)")).match(text).captured(1);
    QVERIFY(!conferenceId.isEmpty());

    const auto host = pairs(QString::fromUtf8(
        post(QStringLiteral("cp/users/checkMobile.php"),
             {{"action", "verify_host"}, {"username", hostUser}, {"password", hostPassword}})
            .body));
    opId = host.value(QStringLiteral("opID"));
    hostUserId = host.value(QStringLiteral("user_id"));
    // Covers a failed login too, since the answer then has no opID and value() returns an empty
    // string.
    QVERIFY(!opId.isEmpty());

    // A second meeting whose host is already signed in and whose guest logins are closed, and a
    // banned guest code in the demo meeting.
    busyHostUser = QStringLiteral("busy-host");
    // This meeting's guest code, 97531, is the one that verification() uses for closed guest
    // logins.
    const auto other = service.control(
        "POST", QStringLiteral("/meetings"),
        {{"title", "Second meeting"},
         {"host", QJsonObject{{"username", busyHostUser}, {"password", "busy-secret"}}},
         {"guest_code", "97531"}});
    QCOMPARE(other.value("httpStatus").toInt(), 200);
    otherConferenceId = other.value("conference_id").toString();
    // With this host marked as signed in, the right password is answered with status -1 in
    // verification() instead of 1.
    QCOMPARE(
        service
            .control("POST", "/host-signed-in", {{"username", busyHostUser}, {"signed_in", true}})
            .value("httpStatus")
            .toInt(),
        200);
    // Closes guest logins for the second meeting alone, so guests of the demo meeting can still
    // log in.
    QCOMPARE(service
                 .control("POST", "/guest-logins",
                          {{"conference_id", otherConferenceId}, {"open", false}})
                 .value("httpStatus")
                 .toInt(),
             200);
    // Creating the code returns the guest's ID, and the ban is placed by that ID. Code 86420 then
    // gives -1, which persistsAcrossRestart() checks again after the restart.
    const auto banned = service.control("POST", "/guest-codes",
                                        {{"conference_id", conferenceId}, {"code", "86420"}});
    QCOMPARE(service
                 .control("POST", "/guests/ban",
                          {{"guest_user_id", banned.value("guest_user_id").toInteger()},
                           {"banned", true}})
                 .value("httpStatus")
                 .toInt(),
             200);
}

void tst_MeetingService::cleanupTestCase()
{
    service.stop();
}

// Two statuses are involved. The HTTP status tells whether the request was well formed, while the
// status column is the value in the answer, so a refused login is still HTTP 200. Rows that expect
// 400 leave the other columns unused.
void tst_MeetingService::verification_data()
{
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("guest");
    QTest::addColumn<QStringList>("keys");

    // The fields a successful host login must return, each with a value.
    const QStringList hostKeys = {"user_id", "conference_id", "email",
                                  "name",    "opID",          "publicguesthashID"};
    QTest::newRow("host") << Fields{{"action", "verify_host"},
                                    {"username", hostUser},
                                    {"password", hostPassword}}
                          << 200 << "1" << false << hostKeys;
    // A wrong password and an unknown user both give "0", so the answer does not tell which of the
    // two was wrong.
    QTest::newRow("host wrong password")
        << Fields{{"action", "verify_host"}, {"username", hostUser}, {"password", "nope"}} << 200
        << "0" << false << QStringList();
    QTest::newRow("host unknown") << Fields{{"action", "verify_host"},
                                            {"username", "nobody"},
                                            {"password", hostPassword}}
                                  << 200 << "0" << false << QStringList();
    // Name and password are those of the second meeting's host from initTestCase(). The password
    // is right, so the -1 comes from the host being signed in.
    QTest::newRow("host already signed in")
        << Fields{{"action", "verify_host"}, {"username", "busy-host"}, {"password", "busy-secret"}}
        << 200 << "-1" << false << QStringList();
    QTest::newRow("guest") << Fields{{"password", guestCode}, {"action", "verify_invitedGuest"}}
                           << 200 << "1" << true << QStringList{"user_id", "session_id"};
    QTest::newRow("guest wrong code")
        << Fields{{"password", "1111"}, {"action", "verify_invitedGuest"}} << 200 << "0" << true
        << QStringList();
    // An empty code counts as a wrong code and gives "0". A password field that is absent
    // altogether is a malformed request and gives 400, as in the last row.
    QTest::newRow("guest empty code") << Fields{{"password", ""}, {"action", "verify_invitedGuest"}}
                                      << 200 << "0" << true << QStringList();
    // The code that initTestCase() added to the demo meeting and then banned.
    QTest::newRow("guest banned") << Fields{{"password", "86420"},
                                            {"action", "verify_invitedGuest"}}
                                  << 200 << "-1" << true << QStringList();
    // The code of the second meeting, where guest logins were closed. It is correct, yet the
    // answer is -2.
    QTest::newRow("guest logins closed")
        << Fields{{"password", "97531"}, {"action", "verify_invitedGuest"}} << 200 << "-2" << true
        << QStringList();
    QTest::newRow("unknown action") << Fields{{"action", "verify_admin"}, {"password", "x"}} << 400
                                    << "" << false << QStringList();
    QTest::newRow("missing password") << Fields{{"action", "verify_host"}, {"username", hostUser}}
                                      << 400 << "" << false << QStringList();
}

void tst_MeetingService::verification()
{
    QFETCH(Fields, fields);
    QFETCH(int, httpStatus);
    QFETCH(QString, status);
    QFETCH(bool, guest);
    QFETCH(QStringList, keys);

    const auto reply = post(QStringLiteral("cp/users/checkMobile.php"), fields);
    QCOMPARE(reply.status, httpStatus);
    // A refused request carries no key=value answer, so nothing is left to compare.
    if (httpStatus != 200) {
        return;
    }
    // Removes a line end after the last value, which would otherwise count as part of it. The line
    // feed after ")" in a guest answer lies inside the text and stays.
    const auto text = QString::fromUtf8(reply.body).trimmed();
    // The two kinds of login answer in different forms, and the client cuts the guest form before
    // it reads the pairs. A position above 0 means that some text stands before the ")".
    if (guest) {
        // A prefix up to ")" and a line feed come before the pairs.
        QVERIFY2(text.indexOf(QLatin1Char(')')) > 0, qPrintable(text));
        QVERIFY(text.mid(text.indexOf(QLatin1Char(')')) + 1).startsWith(QLatin1Char('\n')));
    } else {
        QVERIFY(!text.contains(QLatin1Char(')')));
    }
    const auto answer = pairs(guest ? guestPart(text) : text);
    QCOMPARE(answer.value(QStringLiteral("status")), status);
    // Catches a key that is absent as well as one without a value, since both read as empty.
    for (const auto &key : keys) {
        QVERIFY2(!answer.value(key).isEmpty(), qPrintable(key));
    }
    // For a guest, session_id carries the ID of the meeting that the code belongs to.
    if (guest && status == QLatin1String("1")) {
        QCOMPARE(answer.value(QStringLiteral("session_id")), conferenceId);
    }
    if (!guest && status == QLatin1String("1")) {
        QCOMPARE(answer.value(QStringLiteral("conference_id")), conferenceId);
        // The link is percent-encoded inside the answer, so pairs() can split the answer without
        // cutting the link. Decoded, it has to point at this service and open without a login.
        const auto link = QUrl::fromPercentEncoding(answer.value("publicguesthashID").toUtf8());
        QVERIFY2(link.startsWith(service.baseUrl() + QStringLiteral("guest/")), qPrintable(link));
        QCOMPARE(send("GET", QUrl(link)).status, 200);
    }
}

// Two user IDs are placeholders that loginFlag() resolves: empty stands for the demo host, and
// "guest" for the user ID of a guest login made on the spot.
void tst_MeetingService::loginFlag_data()
{
    QTest::addColumn<QString>("userType");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<int>("httpStatus");

    QTest::newRow("host") << "host"
                          << "" << 200;
    QTest::newRow("guest") << "invitedGuest"
                           << "guest" << 200;
    // The empty ID becomes the host's valid one, so the 400 comes from the user type alone.
    QTest::newRow("unknown user type") << "admin"
                                       << "" << 400;
    // A well-formed ID that belongs to nobody gives 404, while "7x" in the next row is not a
    // number and gives 400.
    QTest::newRow("unknown user") << "host"
                                  << "999999" << 404;
    QTest::newRow("not a number") << "host"
                                  << "7x" << 400;
}

void tst_MeetingService::loginFlag()
{
    QFETCH(QString, userType);
    QFETCH(QString, userId);
    QFETCH(int, httpStatus);

    if (userId.isEmpty()) {
        userId = hostUserId;
    } else if (userId == QLatin1String("guest")) {
        // The guest's user ID is known only from a login answer, so one is made here.
        const auto answer = pairs(guestPart(
            QString::fromUtf8(post(QStringLiteral("cp/users/checkMobile.php"),
                                   {{"password", guestCode}, {"action", "verify_invitedGuest"}})
                                  .body)));
        userId = answer.value(QStringLiteral("user_id"));
    }
    // The flags add up from row to row. Comparing with the count before the request keeps each row
    // independent of those that ran earlier.
    const auto before = service.control("GET", "/login-flags?conference_id=" + conferenceId)
                            .value("login_flags")
                            .toArray();
    const auto reply = post(QStringLiteral("cp/users/flag.php"),
                            {{"action", "login"}, {"user_type", userType}, {"user_id", userId}});
    QCOMPARE(reply.status, httpStatus);
    const auto after = service.control("GET", "/login-flags?conference_id=" + conferenceId)
                           .value("login_flags")
                           .toArray();
    // An accepted request adds exactly one flag, and a refused one leaves the list as it was.
    QCOMPARE(after.size(), before.size() + (httpStatus == 200 ? 1 : 0));
    if (httpStatus == 200) {
        // New flags are expected at the end of the list.
        QCOMPARE(after.last().toObject().value("user_type").toString(), userType);
        QCOMPARE(QString::number(after.last().toObject().value("user_id").toInteger()), userId);
    }
}

void tst_MeetingService::mediaServerFile()
{
    const auto reply = get(QStringLiteral("swf/ip.txt"));
    QCOMPARE(reply.status, 200);
    // Trimmed so that a line end does not stick to the last value, which would break the
    // comparison of the port.
    const auto config = pairs(QString::fromUtf8(reply.body).trimmed());
    QCOMPARE(config.value(QStringLiteral("_ip")), QStringLiteral("127.0.0.1"));
    // The file has to name the port the media server really listens on in this run.
    QCOMPARE(config.value(QStringLiteral("_port")), QString::number(service.rtmpPort));
}

void tst_MeetingService::slides()
{
    // The hashID is the MD5, in hex, of a prefix, the opID and a suffix, the last two fixed parts
    // coming from the build settings. persistsAcrossRestart() computes the same value.
    const auto hash = [](const QString &op) {
        return QString::fromLatin1(
            QCryptographicHash::hash((QString::fromUtf8(buildsettings::hashPrefix) + op +
                                      QString::fromUtf8(buildsettings::hashSuffix))
                                         .toUtf8(),
                                     QCryptographicHash::Md5)
                .toHex());
    };
    // The opID sent is always the right one. Only the hash varies, so a refusal is due to the
    // hash.
    const auto list = [&](const QString &hashId) {
        return post(QStringLiteral("cp/slidepresenter/sp.php"),
                    {{"hashID", hashId}, {"action", "enumeratePresentations"}, {"opID", opId}});
    };

    auto reply = list(hash(opId));
    QCOMPARE(reply.status, 200);
    // An empty line separates the presentations. Trimming first keeps a line end at the close of
    // the body from adding another piece.
    auto blocks = QString::fromUtf8(reply.body).trimmed().split(QStringLiteral("\r\n\r\n"));
    QCOMPARE(blocks.size(), 3);
    // The four lines of a block are the presentation's ID, its title, the base URL of its pictures
    // and the number of slides.
    const auto first = blocks[0].split(QStringLiteral("\r\n"));
    QCOMPARE(first.size(), 4);
    QCOMPARE(first[1], QStringLiteral("Quarterly Review"));
    const int total = first[3].toInt();
    QCOMPARE(total, 6);

    // Checks both ends of the range. Slides count from 1, so with six slides Slide6.jpg exists and
    // Slide7.jpg is expected to give 404.
    for (int n : {1, total}) {
        const auto picture = send("GET", QUrl(first[2] + QStringLiteral("/Slide%1.jpg").arg(n)));
        QCOMPARE(picture.status, 200);
        QCOMPARE(picture.contentType, QByteArray("image/jpeg"));
        // Data that is not a JPEG gives a null image of size 0 by 0, so the size check also covers
        // the decoding.
        const auto image = QImage::fromData(picture.body, "JPEG");
        QCOMPARE(image.size(), QSize(1024, 768));
    }
    QCOMPARE(send("GET", QUrl(first[2] + QStringLiteral("/Slide%1.jpg").arg(total + 1))).status,
             404);

    // The hash is right here, so the 400 is due to the unknown action. With a wrong hash the same
    // kind of request gives 403, as badInput_data() has it.
    QCOMPARE(post(QStringLiteral("cp/slidepresenter/sp.php"),
                  {{"hashID", hash(opId)}, {"action", "shuffle"}, {"opID", opId}})
                 .status,
             400);

    // A wrong hash is refused and changes nothing; the right one deletes.
    QCOMPARE(list(hash(opId + QLatin1Char('1'))).status, 403);
    const auto remove = [&](const QString &hashId) {
        return post(QStringLiteral("cp/slidepresenter/sp.php"), {{"hashID", hashId},
                                                                 {"presentationID", first[0]},
                                                                 {"action", "deletePresentation"},
                                                                 {"opID", opId}});
    };
    // Has the shape of an MD5 in hex, so it is refused for its value and not for its form.
    QCOMPARE(remove(QStringLiteral("0123456789abcdef0123456789abcdef")).status, 403);
    QCOMPARE(QString::fromUtf8(list(hash(opId)).body).split(QStringLiteral("\r\n\r\n")).size(), 3);
    reply = remove(hash(opId));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.trimmed(), QByteArray("status=1"));
    blocks = QString::fromUtf8(list(hash(opId)).body).split(QStringLiteral("\r\n\r\n"));
    QCOMPARE(blocks.size(), 2);
    // The line end is part of the comparison, so that an ID which merely begins with the deleted
    // one, such as 12 after 1, does not count as a match.
    QVERIFY(!blocks[0].startsWith(first[0] + QStringLiteral("\r\n")));
    // Deleting the presentation has to take its pictures with it, not just its entry in the list.
    QCOMPARE(send("GET", QUrl(first[2] + QStringLiteral("/Slide1.jpg"))).status, 404);
}

void tst_MeetingService::documents()
{
    // A refused listing comes back as an empty list, so the checks on names fail when the status
    // was not 200. The second argument is needed only inside the administrator's folder.
    const auto list = [&](const QString &folder, const QString &admin = {}) {
        const auto reply =
            post(QStringLiteral("cp/doccenter/dc.php"), {{"conference_id", conferenceId},
                                                         {"action", "listDocuments"},
                                                         {"folder", folder},
                                                         {"adminFolder", admin}});
        return reply.status == 200 ? entries(reply.body) : QList<QStringList>();
    };

    // The top folder: the administrator's folder first, then the meeting's folders and files.
    auto top = list(QString());
    QVERIFY2(names(top).contains(QStringLiteral("Company Policies")),
             qPrintable(names(top).join(',')));
    const auto admin = top[names(top).indexOf(QStringLiteral("Company Policies"))];
    QCOMPARE(admin[1], QStringLiteral("directory"));
    // The last line of the entry repeats the folder's name. The client sends it back as
    // adminFolder when it opens that folder. The meeting's own Agenda.txt below has it empty.
    QCOMPARE(admin[5], QStringLiteral("Company Policies"));
    const auto agenda = top[names(top).indexOf(QStringLiteral("Agenda.txt"))];
    QVERIFY(agenda[1] != QLatin1String("directory"));
    QVERIFY(agenda[2].toInt() > 0);
    QCOMPARE(agenda[3], QStringLiteral("Demo Host"));
    QVERIFY(agenda[5].isEmpty());

    // Nested folders, and the administrator's folder as the client enters it.
    QCOMPARE(names(list(QStringLiteral("Notes"))),
             QStringList({QStringLiteral("Archive"), QStringLiteral("Minutes.txt")}));
    // Deeper folders are named by their path from the top, with "/" between the parts and none in
    // front.
    QCOMPARE(names(list(QStringLiteral("Notes/Archive"))),
             QStringList{QStringLiteral("2023 Summary.txt")});
    // Inside the administrator's folder, folder and adminFolder both carry its name, and each
    // entry read there repeats it in the last line.
    const auto policies =
        list(QStringLiteral("Company Policies"), QStringLiteral("Company Policies"));
    QVERIFY(names(policies).contains(QStringLiteral("Handbook.txt")));
    QCOMPARE(policies.first()[5], QStringLiteral("Company Policies"));

    // A guest uploads a file whose name needs escaping; the listing names the guest.
    const QString fileName = QStringLiteral("Plan + Ideen für 2025 €.txt");
    // The listing has to report the size in bytes: 11 for the first line and 12 for the second, 23
    // in all.
    const QByteArray content = "first line\nsecond line\n";
    // For a guest, user_id is the display name that the listing then shows. For a host it is the
    // numeric ID, from which the service finds the name.
    auto reply = upload({{"conference_id", conferenceId},
                         {"user_id", "Gina Guest"},
                         {"user_type", "guest"},
                         {"action", "uploadFile"},
                         {"folder", "Notes"}},
                        fileName.toUtf8(), content);
    QCOMPARE(reply.status, 200);
    const auto notes = list(QStringLiteral("Notes"));
    const auto uploaded = notes[names(notes).indexOf(fileName)];
    QCOMPARE(uploaded[2], QString::number(content.size()));
    QCOMPARE(uploaded[3], QStringLiteral("Gina Guest"));

    // Download links as the client forms them, in a sub-folder and in the top folder ("//").
    reply = get(downloadPath(QStringLiteral("Notes"), fileName));
    // The link reads "Plan%20+%20Ideen%20f%FCr%202025%20%u20AC.txt" at its end, which covers each
    // branch of escaped(). The "+" stays as it is, so the service must not take it for a space.
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, content);
    QVERIFY(reply.header("content-disposition").startsWith("attachment"));
    reply = get(downloadPath(QString(), QStringLiteral("Agenda.txt")));
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.startsWith("1. Welcome"));
    // Here "admin/Company Policies" stands where other links have the digest. Folder and file name
    // follow as usual, which is why the folder's name appears twice.
    reply = get(QStringLiteral("cp/doccenter/dc.php?action=downloadFile&h=") +
                escaped(QStringLiteral("admin/Company Policies/Company Policies/Handbook.txt")));
    QCOMPARE(reply.status, 200);

    // A host's upload names the host; uploads replace a file of the same name.
    reply = upload({{"conference_id", conferenceId},
                    {"user_id", hostUserId},
                    {"user_type", "host"},
                    {"action", "uploadFile"},
                    {"folder", ""}},
                   "Agenda.txt", "new agenda\n");
    // The replaced Agenda.txt is left in place, and otherMeetingUntouched() later checks that it
    // still downloads.
    QCOMPARE(reply.status, 200);
    QCOMPARE(get(downloadPath(QString(), QStringLiteral("Agenda.txt"))).body,
             QByteArray("new agenda\n"));
    // The ID has the right form but belongs to no host, so the upload is refused with 403.
    reply = upload({{"conference_id", conferenceId},
                    {"user_id", "999999"},
                    {"user_type", "host"},
                    {"action", "uploadFile"},
                    {"folder", ""}},
                   "x.txt", "x");
    QCOMPARE(reply.status, 403);
    // A folder that does not exist gives 404, while a path that climbs out of the folder gives 400
    // in documentPathsRefused().
    reply = upload({{"conference_id", conferenceId},
                    {"user_id", "Gina"},
                    {"user_type", "guest"},
                    {"action", "uploadFile"},
                    {"folder", "No such folder"}},
                   "x.txt", "x");
    QCOMPARE(reply.status, 404);

    // Delete: the path is the current folder, "/" and the name, also at the top ("/Agenda.txt").
    reply = post(
        QStringLiteral("cp/doccenter/dc.php"),
        {{"conference_id", conferenceId}, {"path", "Notes/" + fileName}, {"action", "deleteFile"}});
    QCOMPARE(reply.body.trimmed(), QByteArray("status=1"));
    // The link that worked before the delete must now find nothing.
    QCOMPARE(get(downloadPath(QStringLiteral("Notes"), fileName)).status, 404);
    reply =
        post(QStringLiteral("cp/doccenter/dc.php"),
             {{"conference_id", conferenceId}, {"path", "/Budget.csv"}, {"action", "deleteFile"}});
    QCOMPARE(reply.body.trimmed(), QByteArray("status=1"));
    QVERIFY(!names(list(QString())).contains(QStringLiteral("Budget.csv")));

    // An administrator's file cannot be deleted: the delete answers, and the file stays.
    reply = post(QStringLiteral("cp/doccenter/dc.php"), {{"conference_id", conferenceId},
                                                         {"path", "Company Policies/Handbook.txt"},
                                                         {"action", "deleteFile"}});
    QCOMPARE(reply.status, 200);
    // The refusal shows in the body, not in the HTTP status, so a test that looked at the status
    // alone would miss it.
    QCOMPARE(reply.body.trimmed(), QByteArray("status=0"));
    QVERIFY(names(list(QStringLiteral("Company Policies"), QStringLiteral("Company Policies")))
                .contains(QStringLiteral("Handbook.txt")));
}

// The kind tells documentPathsRefused() which request to send and which of its fields carries the
// value. The other fields stay valid, so the value is what gets refused.
void tst_MeetingService::documentPathsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("value");

    for (const QByteArray &name : {QByteArray("../escape.txt"), QByteArray("a/b.txt"),
                                   QByteArray("a\\b.txt"), QByteArray("..")}) {
        QTest::newRow("upload " + name) << "upload" << name;
    }
    // The length is given because a plain literal would end at the NUL. The seven bytes are "a",
    // NUL, "b" and ".txt".
    QTest::newRow("upload NUL") << "upload" << QByteArray("a\0b.txt", 7);
    QTest::newRow("upload into ..") << "uploadFolder" << QByteArray("Notes/../..");
    QTest::newRow("list ..") << "list" << QByteArray("../..");
    QTest::newRow("list admin ..") << "listAdmin" << QByteArray("..");
    // Names the service's own database, which really exists, so the check at the end of the test
    // would notice if it were deleted.
    QTest::newRow("delete ..") << "delete" << QByteArray("Notes/../../meeting-service.sqlite");
    QTest::newRow("download ..") << "download" << QByteArray("../meeting-service.sqlite");
    QTest::newRow("download absolute") << "download" << QByteArray("/etc/passwd");
}

void tst_MeetingService::documentPathsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, value);

    // Taken before the request and compared afterwards, so a file written straight into the data
    // directory would show up. The listing does not look into sub-folders.
    const auto before = QDir(dataDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    Reply reply;
    if (kind == QLatin1String("upload") || kind == QLatin1String("uploadFolder")) {
        // One helper serves two cases: either the file name is bad and the folder is the top one,
        // or the name is plain and the folder is bad.
        const bool nameCase = kind == QLatin1String("upload");
        reply = upload({{"conference_id", conferenceId},
                        {"user_id", "Mallory"},
                        {"user_type", "guest"},
                        {"action", "uploadFile"},
                        {"folder", nameCase ? QString() : QString::fromUtf8(value)}},
                       nameCase ? value : QByteArray("x.txt"), "payload");
        QCOMPARE(reply.status, 400);
    } else if (kind.startsWith(QLatin1String("list"))) {
        // For the adminFolder case the folder is a harmless "x", so the refusal has to come from
        // the administrator's path.
        const bool admin = kind == QLatin1String("listAdmin");
        reply = post(QStringLiteral("cp/doccenter/dc.php"),
                     {{"conference_id", conferenceId},
                      {"action", "listDocuments"},
                      {"folder", admin ? QStringLiteral("x") : QString::fromUtf8(value)},
                      {"adminFolder", admin ? QString::fromUtf8(value) : QString()}});
        // Both codes count as a refusal. What matters is that no listing comes back.
        QVERIFY2(reply.status == 400 || reply.status == 403,
                 qPrintable(QString::number(reply.status)));
    } else if (kind == QLatin1String("delete")) {
        reply = post(QStringLiteral("cp/doccenter/dc.php"), {{"conference_id", conferenceId},
                                                             {"path", QString::fromUtf8(value)},
                                                             {"action", "deleteFile"}});
        QCOMPARE(reply.status, 400);
    } else {
        reply = get(QStringLiteral("cp/doccenter/dc.php?action=downloadFile&h=") +
                    escaped(QString::fromUtf8(value)));
        // A download outside the folders looks the same as a file that does not exist, unlike the
        // 400 for uploads and deletes.
        QCOMPARE(reply.status, 404);
    }
    QCOMPARE(QDir(dataDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(QFile::exists(dataDir.filePath(QStringLiteral("meeting-service.sqlite"))));
}

void tst_MeetingService::otherMeetingUntouched()
{
    // The other meeting's ID cannot reach the demo meeting's files.
    auto reply = post(
        QStringLiteral("cp/doccenter/dc.php"),
        {{"conference_id", otherConferenceId}, {"path", "/Agenda.txt"}, {"action", "deleteFile"}});
    // The second meeting has no Agenda.txt of its own. Status 0 together with the download below
    // shows that the path was looked up in that meeting and not in the demo one.
    QCOMPARE(reply.body.trimmed(), QByteArray("status=0"));
    QCOMPARE(get(downloadPath(QString(), QStringLiteral("Agenda.txt"))).status, 200);
    // The demo meeting can open this folder with the same fields, so the 403 depends on which
    // meeting asks.
    reply = post(QStringLiteral("cp/doccenter/dc.php"), {{"conference_id", otherConferenceId},
                                                         {"action", "listDocuments"},
                                                         {"folder", "Company Policies"},
                                                         {"adminFolder", "Company Policies"}});
    QCOMPARE(reply.status, 403);
    reply = post(QStringLiteral("cp/doccenter/dc.php"), {{"conference_id", otherConferenceId},
                                                         {"action", "listDocuments"},
                                                         {"folder", ""},
                                                         {"adminFolder", ""}});
    QCOMPARE(reply.status, 200);
    // An empty folder is a success with an empty body, which sets it apart from a refusal.
    QVERIFY(reply.body.isEmpty());
    // This guest is in the demo meeting's address book and has to stay there, since the next but
    // one test expects her as the first entry.
    reply = post(QStringLiteral("cp/addressbook/removeguest.php"),
                 {{"conference_id", otherConferenceId}, {"email", "ann@guests.example"}});
    QCOMPARE(reply.body.trimmed(), QByteArray("status=0"));
}

void tst_MeetingService::videoLinksAndPlayer()
{
    // Asks the service anew at each call, so the checks see the state after each change.
    const auto links = [&] {
        return QString::fromUtf8(post(QStringLiteral("cp/presentvideo/url/geturls.php"),
                                      {{"conference_id", conferenceId}})
                                     .body);
    };
    QVERIFY(links().contains(QStringLiteral("https://youtu.be/demoClip01")));

    // Added and removed through the two-slash paths that the client sends, with "&" in the
    // name and the link arriving as typed.
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=abc&t=5");
    const QString name = QStringLiteral("Q&A session");
    // Built by hand because the address needs the extra slash. Encoding matters for this link: an
    // unencoded "&t=5" would be read as a field of its own and the link would lose its end.
    auto reply =
        send("POST", QUrl(service.baseUrl() + QStringLiteral("/cp/presentvideo/url/addurl.php")),
             "url=" + QUrl::toPercentEncoding(link) + "&name=" + QUrl::toPercentEncoding(name) +
                 "&conference_id=" + conferenceId.toUtf8(),
             "application/x-www-form-urlencoded");
    QCOMPARE(reply.status, 200);
    // An entry holds the name and then the link on the next line.
    QVERIFY(links().contains(name + QStringLiteral("\r\n") + link));
    reply =
        send("POST", QUrl(service.baseUrl() + QStringLiteral("/cp/presentvideo/url/delurl.php")),
             "url=" + QUrl::toPercentEncoding(link) + "&conference_id=" + conferenceId.toUtf8(),
             "application/x-www-form-urlencoded");
    QCOMPARE(reply.body.trimmed(), QByteArray("status=1"));
    QVERIFY(!links().contains(link));

    reply = get(QStringLiteral("apiplayer?version=3&enablejsapi=1"));
    QCOMPARE(reply.status, 200);
    // Checks that the page mentions the functions and events by name. The script itself is not
    // run.
    for (const char *api : {"loadVideoById", "stopVideo", "getCurrentTime", "getDuration",
                            "setSize", "onStateChange", "onReady", "onError", "takePlayerEvents"}) {
        QVERIFY2(reply.body.contains(api), api);
    }
    for (const char *type : {"webm", "mp4"}) {
        // Both ends of a byte range count, so 0-99 asks for 100 bytes. Status 206 shows that the
        // range was honoured and not answered with the whole file.
        reply = send("GET", service.url(QStringLiteral("videos/demoClip01.%1").arg(type)), {}, {},
                     {{"Range", "bytes=0-99"}});
        QCOMPARE(reply.status, 206);
        QCOMPARE(reply.body.size(), 100);
        QCOMPARE(reply.contentType, QByteArray("video/") + type);
    }
    QCOMPARE(get(QStringLiteral("videos/noSuchClip.webm")).status, 404);
    // "%2F" is an encoded slash, so the path leaves the videos folder only once it is decoded. The
    // target is the real database, and the answer has to be the same as for an unknown clip.
    QCOMPARE(get(QStringLiteral("videos/..%2Fmeeting-service.sqlite")).status, 404);
}

void tst_MeetingService::invitationsAndAddressBook()
{
    // Two empty lines separate the entries. Dropping empty parts keeps a separator at the end from
    // counting as another guest.
    const auto book = [&] {
        return QString::fromUtf8(post(QStringLiteral("cp/addressbook/findguests.php"),
                                      {{"conference_id", conferenceId}})
                                     .body)
            .split(QStringLiteral("\r\n\r\n\r\n"), Qt::SkipEmptyParts);
    };
    const auto seeded = book();
    QCOMPARE(seeded.size(), 3);
    // An entry is the name, the address and the number of days. A guest without a name has just
    // the last two lines, as the second entry shows.
    QCOMPARE(seeded[0].split(QStringLiteral("\r\n")),
             QStringList({QStringLiteral("Ann Example"), QStringLiteral("ann@guests.example"),
                          QStringLiteral("14")}));
    QCOMPARE(seeded[1].split(QStringLiteral("\r\n")),
             QStringList({QStringLiteral("bob@guests.example"), QStringLiteral("7")}));

    // The list mixes a comma and a semicolon as separators, a bare address, one with a name in
    // front and one text that is no address.
    auto reply =
        post(QStringLiteral("cp/invite/invite.php"),
             {{"conference_id", conferenceId},
              {"emails", "dora@guests.example, Eve Example <eve@guests.example>; not-an-address"},
              {"days", "5"},
              {"msg", "Join us & bring ideas"},
              {"op_email", "host@demo.example"},
              {"op_name", "Demo Host"}});
    QCOMPARE(reply.status, 200);
    // The invalid item is passed over without failing the request. Two invitations go out, and the
    // address book grows from 3 entries to 5.
    QCOMPARE(pairs(QString::fromUtf8(reply.body)).value(QStringLiteral("sent")),
             QStringLiteral("2"));
    QCOMPARE(book().size(), 5);
    QVERIFY(book().contains(QStringLiteral("Eve Example\r\neve@guests.example\r\n5")));

    // One guest from this test and one from the seeded data, which brings the book back from 5
    // entries to 3. Eve stays, since the mail below and persistsAcrossRestart() need her.
    for (const char *address : {"dora@guests.example", "ann@guests.example"}) {
        reply = post(QStringLiteral("cp/addressbook/removeguest.php"),
                     {{"conference_id", conferenceId}, {"email", address}});
        QCOMPARE(reply.body.trimmed(), QByteArray("status=1"));
    }
    QCOMPARE(book().size(), 3);

    reply = post(QStringLiteral("cp/addressbook/sendmail.php"),
                 {{"conference_id", conferenceId},
                  {"emails", "bob@guests.example,eve@guests.example"},
                  {"msg", "Starting in five minutes"},
                  {"op_email", "host@demo.example"},
                  {"op_name", "Demo Host"}});
    QCOMPARE(reply.status, 200);

    // Recorded, never sent; and no access code in any of them.
    const auto emails =
        service.control("GET", "/emails?conference_id=" + conferenceId).value("emails").toArray();
    // Two invitations and two messages from sendmail.php, in the order they were made: Dora is at
    // index 0 and Eve's second mail at index 3. The fixed count relies on no earlier test sending
    // mail for this meeting.
    QCOMPARE(emails.size(), 4);
    QCOMPARE(emails[0].toObject().value("kind").toString(), QStringLiteral("invitation"));
    QCOMPARE(emails[0].toObject().value("recipient").toString(),
             QStringLiteral("dora@guests.example"));
    QVERIFY(emails[0].toObject().value("body").toString().contains(
        QStringLiteral("Join us & bring ideas")));
    QCOMPARE(emails[3].toObject().value("kind").toString(), QStringLiteral("guestEmail"));
    QCOMPARE(emails[3].toObject().value("recipient").toString(),
             QStringLiteral("eve@guests.example"));
    for (const auto &email : emails) {
        QVERIFY(!email.toObject().value("body").toString().contains(guestCode));
    }

    // A list without a single valid address is refused, whereas the mixed list above was accepted.
    QCOMPARE(post(QStringLiteral("cp/invite/invite.php"), {{"conference_id", conferenceId},
                                                           {"emails", "nobody"},
                                                           {"days", "5"},
                                                           {"msg", ""},
                                                           {"op_email", ""},
                                                           {"op_name", ""}})
                 .status,
             400);
    // The address is valid here, so the 400 is due to the number of days.
    QCOMPARE(post(QStringLiteral("cp/invite/invite.php"), {{"conference_id", conferenceId},
                                                           {"emails", "a@b.example"},
                                                           {"days", "many"},
                                                           {"msg", ""},
                                                           {"op_email", ""},
                                                           {"op_name", ""}})
                 .status,
             400);
}

void tst_MeetingService::pages_data()
{
    QTest::addColumn<QString>("path");
    for (const char *path : {"cp/h/recover-password.php", "help/fl/index.html", "cp/h/login.php",
                             "tos.html", "privacy.html", "logout.html", "dismiss.html", "ban.html",
                             "endmeeting.html", "subscribe.html"}) {
        QTest::newRow(path) << QString::fromLatin1(path);
    }
}

void tst_MeetingService::pages()
{
    QFETCH(QString, path);
    const auto reply = get(path);
    QCOMPARE(reply.status, 200);
    // Compares the start only, because a character set may follow the type.
    QVERIFY(reply.contentType.startsWith("text/html"));
    QVERIFY(reply.body.contains("<h1>"));
}

// Each row is one malformed or misplaced request with the HTTP status it should get. The text
// "{conf}" in a body stands for the demo meeting's ID, which badInput() fills in.
void tst_MeetingService::badInput_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("httpStatus");

    const QByteArray form = "application/x-www-form-urlencoded";
    QTest::newRow("GET on a form script")
        << QByteArray("GET") << "cp/users/checkMobile.php" << QByteArray() << QByteArray() << 405;
    QTest::newRow("unknown script")
        << QByteArray("POST") << "cp/users/nothing.php" << QByteArray("a=b") << form << 404;
    // The value alone is 1,048,576 bytes, and the 28 characters before it take the form past 1
    // MiB.
    QTest::newRow("form too large")
        << QByteArray("POST") << "cp/users/checkMobile.php"
        << QByteArray("action=verify_host&username=").append(QByteArray(1 << 20, 'x')) << form
        << 413;
    // Both the hash and the action are wrong, so 403 shows that the hash is judged first.
    QTest::newRow("wrong slide hash") << QByteArray("POST") << "cp/slidepresenter/sp.php"
                                      << QByteArray("hashID=x&action=dance&opID=1") << form << 403;
    // The hash is wrong here as well, yet the answer is 400: the fields have to be there before
    // the hash is checked.
    QTest::newRow("missing opID") << QByteArray("POST") << "cp/slidepresenter/sp.php"
                                  << QByteArray("hashID=x&action=enumeratePresentations") << form
                                  << 400;
    QTest::newRow("unknown document action")
        << QByteArray("POST") << "cp/doccenter/dc.php"
        << QByteArray("action=format&conference_id=x") << form << 400;
    QTest::newRow("unknown meeting") << QByteArray("POST") << "cp/addressbook/findguests.php"
                                     << QByteArray("conference_id=nope") << form << 404;
    QTest::newRow("multipart without boundary")
        << QByteArray("POST") << "cp/doccenter/dc.php" << QByteArray("garbage")
        << QByteArray("multipart/form-data") << 400;
    // The body ends within the headers of its first part, with no empty line, value or closing
    // delimiter.
    QTest::newRow("broken multipart")
        << QByteArray("POST") << "cp/doccenter/dc.php"
        << QByteArray("--b\r\nContent-Disposition: form-data; name=\"action\"\r\n")
        << QByteArray("multipart/form-data; boundary=b") << 400;
    // Meeting, user and folder are all in order, so the 400 is due to the file that an uploadFile
    // request needs and a plain form cannot carry.
    QTest::newRow("upload without file")
        << QByteArray("POST") << "cp/doccenter/dc.php"
        << QByteArray("action=uploadFile&conference_id={conf}&user_id=a"
                      "&user_type=guest&folder=")
        << form << 400;
    // "%ZZ" and a "%" at the very end are not valid percent codes. The service has to answer them
    // with 400 rather than fail.
    QTest::newRow("percent garbage") << QByteArray("POST") << "cp/users/checkMobile.php"
                                     << QByteArray("action=%ZZ%&password=%") << form << 400;
    QTest::newRow("download without h")
        << QByteArray("GET") << "cp/doccenter/dc.php?action=downloadFile" << QByteArray()
        << QByteArray() << 400;
    // The script accepts GET for downloads, so the 405 depends on the action and not on the path.
    QTest::newRow("listing by GET")
        << QByteArray("GET") << "cp/doccenter/dc.php?action=listDocuments" << QByteArray()
        << QByteArray() << 405;
}

void tst_MeetingService::badInput()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(int, httpStatus);

    body.replace("{conf}", conferenceId.toUtf8());
    const auto reply = send(verb, service.url(path), body, contentType);
    QCOMPARE(reply.status, httpStatus);
    // A refusal carries a short message, neither empty nor a long error page.
    QVERIFY(!reply.body.trimmed().isEmpty());
    QVERIFY(reply.body.size() < 200);
    // The service is still there.
    QCOMPARE(get(QStringLiteral("swf/ip.txt")).status, 200);
}

// The requests are written out byte by byte, because QNetworkAccessManager does not let a test
// announce a length that it never sends.
void tst_MeetingService::bodyLimits_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");

    // Ends after one header line. Each row adds its own headers and the empty line that closes
    // them.
    const QByteArray head = "POST /cp/doccenter/dc.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // Refused on the header alone, before any of the body is read.
    QTest::newRow("upload over 50 MiB")
        << head +
               "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 62914560\r\n\r\n"
        << QByteArray("413");
    // 2,000,000 bytes are announced, which is above the limit of 1,048,576. The content type
    // matters, since an upload of that size would be within its own limit.
    QTest::newRow("form over 1 MiB announced")
        << head +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 2000000\r\n\r\n"
        << QByteArray("413");
    // A length that is not a number is a malformed request and gives 400, not 413.
    QTest::newRow("bad length") << head + "Content-Length: lots\r\n\r\n" << QByteArray("400");
    // Without a length the body is read, then refused by its size.
    QByteArray chunked = head + "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n";
    const QByteArray piece(64 * 1024, 'a');
    // 24 chunks of 65,536 bytes make 1,572,864 bytes, half as much again as 1 MiB. Each chunk
    // starts with its size in hex, here 10000.
    for (int i = 0; i < 24; ++i) {
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    // A chunk of size zero ends the body.
    chunked += "0\r\n\r\n";
    QTest::newRow("chunked form over 1 MiB") << chunked << QByteArray("413");
}

void tst_MeetingService::bodyLimits()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(service.httpPort));
    QVERIFY(socket.waitForConnected(5000));
    socket.write(request);
    QByteArray answer;
    QDeadlineTimer deadline(30000);
    // Waits for the status line alone, at most 30 seconds in all. No event loop runs here, so
    // waitForReadyRead() also has to send what write() queued.
    while (!answer.contains("\r\n") && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(80).constData());
    // Refusing a body must not stop the service from answering the next client.
    QCOMPARE(get(QStringLiteral("swf/ip.txt")).status, 200);
}

void tst_MeetingService::persistsAcrossRestart()
{
    // The variable hides the method of the same name, so the call needs "this->".
    const auto upload = this->upload({{"conference_id", conferenceId},
                                      {"user_id", "Gina"},
                                      {"user_type", "guest"},
                                      {"action", "uploadFile"},
                                      {"folder", ""}},
                                     "kept.txt", "kept\n");
    QCOMPARE(upload.status, 200);
    // Remembers the count instead of expecting a fixed number, so mail added by earlier tests does
    // not matter here.
    const auto emailCount = service.control("GET", "/emails?conference_id=" + conferenceId)
                                .value("emails")
                                .toArray()
                                .size();
    const auto oldPort = service.httpPort;

    service.stop();
    // Started without the demo arguments, so accounts, meeting and files have to come from the
    // data directory.
    QVERIFY2(service.start(dataDir.path()), qPrintable(service.errorText));
    QVERIFY(service.httpPort > 0);
    Q_UNUSED(oldPort);

    const auto host = pairs(QString::fromUtf8(
        post(QStringLiteral("cp/users/checkMobile.php"),
             {{"action", "verify_host"}, {"username", hostUser}, {"password", hostPassword}})
            .body));
    QCOMPARE(host.value(QStringLiteral("status")), QStringLiteral("1"));
    QCOMPARE(host.value(QStringLiteral("conference_id")), conferenceId);
    const auto guest = pairs(
        guestPart(QString::fromUtf8(post(QStringLiteral("cp/users/checkMobile.php"),
                                         {{"password", "86420"}, {"action", "verify_invitedGuest"}})
                                        .body)));
    // The ban was placed in initTestCase() and has to hold after the restart.
    QCOMPARE(guest.value(QStringLiteral("status")), QStringLiteral("-1"));

    const auto listing =
        post(QStringLiteral("cp/doccenter/dc.php"), {{"conference_id", conferenceId},
                                                     {"action", "listDocuments"},
                                                     {"folder", ""},
                                                     {"adminFolder", ""}});
    const auto rows = entries(listing.body);
    QVERIFY(names(rows).contains(QStringLiteral("kept.txt")));
    // Index 3 is the uploader, so the name given by the guest was stored along with the file.
    QCOMPARE(rows[names(rows).indexOf(QStringLiteral("kept.txt"))][3], QStringLiteral("Gina"));
    QCOMPARE(get(downloadPath(QString(), QStringLiteral("kept.txt"))).body, QByteArray("kept\n"));
    QCOMPARE(service.control("GET", "/emails?conference_id=" + conferenceId)
                 .value("emails")
                 .toArray()
                 .size(),
             emailCount);
    QVERIFY(QString::fromUtf8(post(QStringLiteral("cp/addressbook/findguests.php"),
                                   {{"conference_id", conferenceId}})
                                  .body)
                .contains(QStringLiteral("eve@guests.example")));
    // Relies on the flags that loginFlag() recorded before the restart.
    QVERIFY(!service.control("GET", "/login-flags?conference_id=" + conferenceId)
                 .value("login_flags")
                 .toArray()
                 .isEmpty());

    // Slide URLs follow the new port.
    const auto hash = QString::fromLatin1(
        QCryptographicHash::hash((QString::fromUtf8(buildsettings::hashPrefix) + opId +
                                  QString::fromUtf8(buildsettings::hashSuffix))
                                     .toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex());
    // Uses the opID from the login before the restart, so it also shows that this ID stays the
    // same.
    const auto decks = QString::fromUtf8(
        post(QStringLiteral("cp/slidepresenter/sp.php"),
             {{"hashID", hash}, {"action", "enumeratePresentations"}, {"opID", opId}})
            .body);
    // baseUrl() is read after the restart and so holds the address now in use.
    QVERIFY(decks.contains(service.baseUrl() + QStringLiteral("slides/")));
}

// Exit code 2 is for arguments refused as such, and 1 for arguments that are well formed but
// cannot be used. The suffix rows break the pattern in different ways: small letters, the
// underscore at the wrong end, or one letter too few.
void tst_MeetingService::refusesBadCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // A valid base for the rows about other options, so that the added option is the one fault.
    // Port 0 lets the system pick a free port, which avoids clashes with a running service.
    const QStringList ports{"--http", "127.0.0.1:0", "--rtmp", "127.0.0.1:0"};
    QTest::newRow("http on every address")
        << QStringList{"--http", "0.0.0.0:0", "--rtmp", "127.0.0.1:0"} << 2 << "loopback";
    QTest::newRow("rtmp on a LAN address")
        << QStringList{"--http", "127.0.0.1:0", "--rtmp", "192.168.1.2:0"} << 2 << "loopback";
    // "[::]" is the IPv6 form of every address. The control interface is held to the same loopback
    // rule as the other two.
    QTest::newRow("control on IPv6 any")
        << ports + QStringList{"--control", "[::]:0"} << 2 << "loopback";
    // A host name is refused with the loopback message as well, so addresses have to be given as
    // numbers here.
    QTest::newRow("host name") << QStringList{"--http", "example.org:80", "--rtmp", "127.0.0.1:0"}
                               << 2 << "loopback";
    QTest::newRow("ping timeout not a number")
        << ports + QStringList{"--ping-timeout-ms", "soon"} << 2 << "--ping-timeout-ms needs";
    QTest::newRow("certificate without key")
        << ports + QStringList{"--tls-cert", "/nonexistent.pem"} << 2
        << "--tls-cert and --tls-key go together";
    // Both options are given, so the pair check passes and the failure comes later, when the file
    // is read. That is why this row expects 1.
    QTest::newRow("certificate that cannot be read")
        << ports + QStringList{"--tls-cert", "/nonexistent.pem", "--tls-key", "/nonexistent.key"}
        << 1 << "cannot use the TLS certificate";
    // The folder suffix has the client's form, an underscore and two capital letters.
    for (const char *suffix : {"_docs", "_dc", "DC_", "_D"})
        QTest::addRow("document-folder suffix %s", suffix)
            << ports + QStringList{"--doc-folder-suffix", QString::fromLatin1(suffix)} << 2
            << "--doc-folder-suffix takes an underscore and two capital letters";
}

void tst_MeetingService::refusesBadCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // A directory of its own keeps this process away from the data of the service that the other
    // tests use.
    QTemporaryDir dir;
    QProcess process;
    process.start(MeetingServiceProcess::binaryPath(),
                  QStringList{QStringLiteral("--data"), dir.path()} + arguments);
    // The process has to end by itself. One that accepted the arguments would keep running and
    // fail this check after 30 seconds.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), exitCode);
    // Nothing may appear on standard output, so the reason for the refusal has to be on standard
    // error.
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY2(QString::fromUtf8(process.readAllStandardError()).contains(message),
             qPrintable(message));
}

// Creates a QCoreApplication, which gives the network classes their event loop without needing a
// display. QImage decodes the slides without one too.
QTEST_GUILESS_MAIN(tst_MeetingService)
#include "tst_MeetingService.moc"
