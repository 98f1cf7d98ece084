/*
 * Exercises MyURLService, the shared HTTP client, against a local web server that runs with the
 * tests. A test scripts the server's answers, registers handlers under an owner object, sends a
 * request in that owner's name and spins the event loop until a handler has run. The client is a
 * singleton: its resultCol and fault hold the latest outcome and are read inside the handlers,
 * which are attached before the request is sent. Afterwards the request, as the server received
 * it, is compared field by field.
 */
#include "LocalWebServer.h"
#include "model/vocs/MyURLService.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString complete = QLatin1String(MyURLService::EVENT_COMPLETE);
const QString error = QLatin1String(MyURLService::EVENT_ERROR);
const QString get = QLatin1String(MyURLService::SERVICEMETHOD_GET);
const QString post = QLatin1String(MyURLService::SERVICEMETHOD_POST);

// Handlers of one owner, recording what the shared client held when they ran.
struct Listener
{
    // The address of this object is the identity under which handlers are registered and requests
    // sent. The handlers capture this, so a Listener has to stay where it is; the QObject member
    // also rules out copying.
    QObject owner;
    QStringList answers;
    QStringList faults;

    // resultCol and fault are shared by all requests, so they are copied inside the handler, while
    // they still belong to the request that has just ended.
    void attach()
    {
        MyURLService *s = MyURLService::getInstance();
        s->addEventListener(complete, &owner, [this, s] { answers << s->resultCol; });
        s->addEventListener(error, &owner, [this, s] { faults << s->fault; });
    }
    // Adds answers and faults, so a wait on it also ends when the other kind of outcome arrives,
    // and the checks after it then tell which.
    int outcomes() const { return int(answers.size() + faults.size()); }
};

// Port 0 makes the system pick a free port. Closing the probe leaves a number on which nothing
// listens, so a connection to it is refused.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class tst_MyURLService : public QObject
{
    Q_OBJECT

private:
    LocalWebServer server;

private slots:
    // Runs before each test function and each data row, so answers and recorded requests do not
    // carry over.
    void init() { server.clear(); }

    void answerIsTrimmedAtBothEndsOnly_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line breaks and spaces around")
            << QByteArray("\n   status=1&user_id=7\n") << 200 << "status=1&user_id=7";
        // The leading CR LF and tab and the trailing blanks go, but the line breaks between 1,
        // Name and 2 stay, since multi-line answers carry their records in them.
        QTest::newRow("CR LF inside stays")
            << QByteArray("\r\n\t1\r\nName\r\n\r\n2\r\n \t") << 200 << "1\r\nName\r\n\r\n2";
        QTest::newRow("empty body") << QByteArray() << 200 << "";
        QTest::newRow("blanks only") << QByteArray(" \r\n\t ") << 200 << "";
        QTest::newRow("UTF-8 text") << QByteArray("  Gr\xc3\xbc\xc3\x9f"
                                                  "e  ")
                                    << 200 << QString::fromUtf8("Grüße");
        // The client passes an error page on as an ordinary answer: with status 500 or 404 the
        // complete event still fires, so a handler cannot tell from the event alone that the
        // status was bad.
        QTest::newRow("error status still an answer")
            << QByteArray("status=0\n") << 500 << "status=0";
        QTest::newRow("not found still an answer") << QByteArray("missing") << 404 << "missing";
    }
    void answerIsTrimmedAtBothEndsOnly()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, expected);
        server.setAnswer("/answer.php", body.toStdString());
        server.setStatus("/answer.php", status);
        Listener l;
        l.attach();
        MyURLService::getInstance()->send(server.baseUrl() + "answer.php", "a=1", post, &l.owner);
        QTRY_COMPARE_WITH_TIMEOUT(l.outcomes(), 1, 20000);
        QCOMPARE(l.answers, QStringList{expected});
        QCOMPARE(MyURLService::getInstance()->resultCol, expected);
    }

    void valuesArriveAsSingleFields_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("value");
        // These values put a naive query string to the test: & and = split fields, + turns into a
        // space, and a second decoding would make %41% into A%. The null string at the end must
        // arrive as an empty field, not vanish.
        const QStringList values = {QStringLiteral("a&b=c"),
                                    QStringLiteral("x=y"),
                                    QStringLiteral("100% sure"),
                                    QStringLiteral("1+1 = 2"),
                                    QStringLiteral("%41%"),
                                    QString::fromUtf8("Grüße, 日本 👋"),
                                    QStringLiteral("  padded\r\nlines  "),
                                    QString()};
        for (const QString &method : {get, post}) {
            // The text goes in as an argument of addRow, so the per cent signs in it are not taken
            // for format codes.
            for (const QString &v : values)
                QTest::addRow("%s %s", qPrintable(method), qPrintable(v)) << method << v;
        }
    }
    void valuesArriveAsSingleFields()
    {
        QFETCH(QString, method);
        QFETCH(QString, value);
        server.setAnswer("/form.php", "ok");
        Listener l;
        l.attach();
        // Only the value is encoded. For a&b=c the query is first=a%26b%3Dc&second=fixed, which
        // the server must split into exactly two fields.
        const QString query = QStringLiteral("first=") + MyURLService::encodeURIComponent(value) +
                              QStringLiteral("&second=fixed");
        MyURLService::getInstance()->send(server.baseUrl() + "form.php", query, method, &l.owner);
        QTRY_COMPARE_WITH_TIMEOUT(l.outcomes(), 1, 20000);
        QCOMPARE(l.answers, QStringList{"ok"});
        const auto requests = server.requestsTo("/form.php");
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(QString::fromStdString(requests[0].method), method);
        QCOMPARE(requests[0].fieldNames(), (QStringList{"first", "second"}));
        QCOMPARE(requests[0].field("first"), value);
        QCOMPARE(requests[0].field("second"), QStringLiteral("fixed"));
        if (method == post)
            QVERIFY(requests[0].contentType.rfind("application/x-www-form-urlencoded", 0) == 0);
    }

    void encodeURIComponent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("unreserved") << "AZaz09-_.!~*'()"
                                    << "AZaz09-_.!~*'()";
        QTest::newRow("reserved") << "&=+%/?#:@ "
                                  << "%26%3D%2B%25%2F%3F%23%3A%40%20";
        QTest::newRow("two-byte") << QString::fromUtf8("ü") << "%C3%BC";
        // Outside the basic plane the character is two UTF-16 units; they must be joined before
        // the UTF-8 bytes are formed. Encoding each unit alone would not give these four bytes.
        QTest::newRow("astral") << QString::fromUtf8("👋") << "%F0%9F%91%8B";
        QTest::newRow("empty") << ""
                               << "";
    }
    void encodeURIComponent()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(MyURLService::encodeURIComponent(text), encoded);
        // Reads the encoded text back through queryToFields, so both directions must agree. An
        // empty value gives k=, which still counts as one field.
        const auto fields = MyURLService::queryToFields("k=" + encoded);
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields[0].second, text);
    }

    void overlappingRequestsReachOnlyTheirOwnHandlers()
    {
        // The first request is answered last, so a shared "last request" would mix them up.
        server.setAnswer("/slow.php", "slow answer", 600);
        server.setAnswer("/fast.php", "fast answer");
        Listener slow, fast;
        slow.attach();
        fast.attach();
        MyURLService *s = MyURLService::getInstance();
        s->send(server.baseUrl() + "slow.php", "who=slow", post, &slow.owner);
        s->send(server.baseUrl() + "fast.php", "who=fast", post, &fast.owner);
        QTRY_COMPARE_WITH_TIMEOUT(slow.outcomes() + fast.outcomes(), 2, 20000);
        QCOMPARE(fast.answers, QStringList{"fast answer"});
        QCOMPARE(slow.answers, QStringList{"slow answer"});
        QTest::qWait(50);
        QCOMPARE(slow.outcomes() + fast.outcomes(), 2);
    }

    void failuresCarryTheirKind_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("refused connection")
            << QStringLiteral("http://127.0.0.1:%1/x.php").arg(closedPort()) << "IO_ERROR : ";
        // TLS to a server that speaks plain HTTP: the handshake cannot succeed.
        QTest::newRow("TLS handshake")
            << QStringLiteral("https://127.0.0.1:%1/x.php").arg(server.port())
            << "SECURITY_ERROR : ";
    }
    void failuresCarryTheirKind()
    {
        QFETCH(QString, url);
        QFETCH(QString, prefix);
        Listener l;
        l.attach();
        MyURLService::getInstance()->send(url, "a=1", post, &l.owner);
        QTRY_COMPARE_WITH_TIMEOUT(l.outcomes(), 1, 30000);
        QVERIFY(l.answers.isEmpty());
        QVERIFY2(l.faults.first().startsWith(prefix), qPrintable(l.faults.first()));
        QVERIFY(l.faults.first().size() > prefix.size());
        QCOMPARE(MyURLService::getInstance()->fault, l.faults.first());
    }

    void secondAttachAndOtherMethodsHaveNoEffect()
    {
        server.setAnswer("/once.php", "done");
        MyURLService *s = MyURLService::getInstance();
        QObject owner;
        int first = 0, second = 0;
        s->addEventListener(complete, &owner, [&] { ++first; });
        s->addEventListener(complete, &owner, [&] { ++second; });
        // PUT and lower-case post are dropped without a request, as the method name has to match
        // exactly. Only the GET goes out, so the server sees one request and the first handler
        // runs once. The second handler, registered for the same event and owner, is not taken.
        s->send(server.baseUrl() + "once.php", "a=1", QStringLiteral("PUT"), &owner);
        s->send(server.baseUrl() + "once.php", "a=1", QStringLiteral("post"), &owner);
        s->send(server.baseUrl() + "once.php", QString(), get, &owner);
        QTRY_COMPARE_WITH_TIMEOUT(first, 1, 20000);
        QCOMPARE(second, 0);
        QCOMPARE(server.requestsTo("/once.php").size(), size_t(1));
        s->removeEventListener(complete, &owner);
        QVERIFY(!s->hasEventListener(complete, &owner));
    }

    void detachedOrDestroyedOwnerHearsNothing()
    {
        // The 300 ms delay lets the owner be deleted while its request is still under way.
        server.setAnswer("/late.php", "late", 300);
        MyURLService *s = MyURLService::getInstance();
        int calls = 0;
        auto *gone = new QObject;
        s->addEventListener(complete, gone, [&] { ++calls; });
        s->send(server.baseUrl() + "late.php", QString(), post, gone);
        delete gone;
        // A new owner, possibly at the same address, must not take the old answer.
        Listener next;
        next.attach();
        s->send(server.baseUrl() + "late.php", QString(), post, &next.owner);
        QTRY_COMPARE_WITH_TIMEOUT(next.outcomes(), 1, 20000);
        QCOMPARE(next.answers, QStringList{"late"});
        // Both requests have the same delay and the deleted owner's went first, so its answer
        // would have been due by now.
        QCOMPARE(calls, 0);
    }

    void uploadSendsFieldsAndFileWithProgress()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromUtf8("Bericht Q3 – ü.pdf"));
        // 3 MiB plus 17 bytes, so the size is no multiple of a round buffer size. As 31 is odd, i
        // * 31 runs through all 256 byte values in each 256 steps, so zero bytes and line breaks
        // are in the file too.
        QByteArray content(3 * 1024 * 1024 + 17, '\0');
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 31);
        {
            // The block closes the file, and so writes out its buffer, before the upload opens it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        server.setAnswer("/cp/doccenter/dc.php", "\nuploaded\n");
        MyURLService *s = MyURLService::getInstance();
        Listener l;
        l.attach();
        Listener other;
        QList<qint64> sent;
        qint64 total = 0;
        int foreignReports = 0;
        connect(s, &MyURLService::uploadProgress, this,
                [&](const QObject *owner, qint64 bytes, qint64 all) {
                    if (owner != &l.owner) {
                        ++foreignReports;
                        return;
                    }
                    sent << bytes;
                    total = all;
                });
        s->upload(server.baseUrl() + "cp/doccenter/dc.php",
                  {{"conference_id", "c&1"}, {"action", "uploadFile"}, {"folder", "a/b"}}, path,
                  "Filedata", &l.owner);
        QTRY_COMPARE_WITH_TIMEOUT(l.outcomes(), 1, 30000);
        QCOMPARE(l.answers, QStringList{"uploaded"});
        QVERIFY(!sent.isEmpty());
        // The total counts the whole multipart body, with field texts and part headers, and is
        // therefore larger than the file.
        QVERIFY(total > content.size());
        QCOMPARE(sent.last(), total);
        QVERIFY(std::is_sorted(sent.begin(), sent.end()));
        QCOMPARE(foreignReports, 0);

        const auto requests = server.requestsTo("/cp/doccenter/dc.php");
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].field("conference_id"), QStringLiteral("c&1"));
        QCOMPARE(requests[0].field("folder"), QStringLiteral("a/b"));
        const auto file = std::find_if(requests[0].parts.begin(), requests[0].parts.end(),
                                       [](const auto &p) { return p.name == "Filedata"; });
        QVERIFY(file != requests[0].parts.end());
        QCOMPARE(QString::fromStdString(file->filename), QString::fromUtf8("Bericht Q3 – ü.pdf"));
        QCOMPARE(QByteArray::fromStdString(file->content), content);
    }

    void uploadOfMissingFileFails()
    {
        Listener l;
        l.attach();
        MyURLService::getInstance()->upload(server.baseUrl() + "up.php", {}, "/no/such/file.bin",
                                            "Filedata", &l.owner);
        QCOMPARE(l.outcomes(), 0); // announced later, never inside the call
        QTRY_COMPARE_WITH_TIMEOUT(l.outcomes(), 1, 20000);
        QVERIFY(l.faults.first().startsWith("IO_ERROR : "));
        QCOMPARE(server.requestCount(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(tst_MyURLService)
#include "tst_MyURLService.moc"
