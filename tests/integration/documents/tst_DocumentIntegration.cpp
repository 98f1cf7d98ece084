// A host and a guest in one meeting of the local service: uploads with progress that every
// client lists through the change marker, a refused upload, a delete of three files, the
// administrator's folder, a guest without the download right, and names that must survive
// the round trip through the form fields, the listing and the download link.
#include "HeadlessClient.h"
#include "MeetingServiceProcess.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int SIGN_IN_MS = 60000;
constexpr int EVENT_MS = 60000;

QStringList rowNames(const QJsonObject &state)
{
    QStringList names;
    for (const QJsonValue &row : state.value("documents").toObject().value("rows").toArray())
        names << row.toObject().value("name").toString();
    return names;
}

} // namespace

class tst_DocumentIntegration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void uploadsDeletesAndRights();

private:
    HeadlessClient *join(const QString &label, bool host, const QString &name,
                         const QString &secret);
    QString writeFile(const QString &name, qint64 size);
    static QJsonObject waitForRows(HeadlessClient *client,
                                   const std::function<bool(const QStringList &)> &match);

    QTemporaryDir data;
    MeetingServiceProcess service;
    QString settingsFile;
    std::vector<std::unique_ptr<HeadlessClient>> clients;
};

void tst_DocumentIntegration::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY2(QFileInfo(HeadlessClient::binaryPath()).isExecutable(),
             qPrintable(HeadlessClient::binaryPath()));
    QVERIFY2(service.start(data.filePath(QStringLiteral("service"))),
             qPrintable(service.errorText));
    settingsFile = data.filePath(QStringLiteral("client.ini"));
    QFile settings(settingsFile);
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Text));
    settings.write(QStringLiteral("[service]\nbaseUrlMain=%1\nbaseUrlStage1=%1\n")
                       .arg(service.baseUrl())
                       .toUtf8());
}

void tst_DocumentIntegration::cleanupTestCase()
{
    clients.clear();
    service.stop();
}

void tst_DocumentIntegration::cleanup()
{
    if (QTest::currentTestFailed()) {
        for (const auto &client : clients)
            qWarning().noquote() << client->transcript();
    }
    clients.clear();
}

HeadlessClient *tst_DocumentIntegration::join(const QString &label, bool host, const QString &name,
                                              const QString &secret)
{
    auto client = std::make_unique<HeadlessClient>(label);
    QString error;
    if (!client->start(settingsFile, &error)) {
        qWarning().noquote() << error;
        return nullptr;
    }
    client->send((host ? QStringLiteral("host ") : QStringLiteral("guest ")) + name +
                 QLatin1Char(' ') + secret);
    HeadlessClient *joined = client.get();
    clients.push_back(std::move(client));
    if (joined->notification(QStringLiteral("populateAttendeesList"), SIGN_IN_MS).isEmpty())
        return nullptr;
    return joined;
}

QString tst_DocumentIntegration::writeFile(const QString &name, qint64 size)
{
    const QString path = data.filePath(QStringLiteral("files/") + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 31 + 7);
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), qMin<qint64>(left, block.size()));
    return path;
}

QJsonObject
tst_DocumentIntegration::waitForRows(HeadlessClient *client,
                                     const std::function<bool(const QStringList &)> &match)
{
    return client->stateWhere([&](const QJsonObject &state) { return match(rowNames(state)); },
                              EVENT_MS);
}

void tst_DocumentIntegration::uploadsDeletesAndRights()
{
    const QJsonObject meeting = service.control(
        "POST", QStringLiteral("/meetings"),
        {{QStringLiteral("title"), QStringLiteral("Documents")},
         {QStringLiteral("host"), QJsonObject{{QStringLiteral("username"), "dochost"},
                                              {QStringLiteral("password"), "doc-secret-pw"}}},
         {QStringLiteral("guest_code"), "97531"}});
    const QString conferenceId = meeting.value(QStringLiteral("conference_id")).toString();
    QVERIFY(!conferenceId.isEmpty());

    HeadlessClient *host = join(QStringLiteral("host"), true, "dochost", "doc-secret-pw");
    QVERIFY(host);
    HeadlessClient *guest = join(QStringLiteral("guest"), false, "Gwen", "97531");
    QVERIFY(guest);
    // Each client lists its folder on the marker's first synchronisation.
    QVERIFY(!host->notification(QStringLiteral("populateUploadedFiles"), EVENT_MS).isEmpty());
    QVERIFY(!guest->notification(QStringLiteral("populateUploadedFiles"), EVENT_MS).isEmpty());

    // A real 20 MB file, with the progress group on the way.
    const QString big = writeFile(QStringLiteral("twenty.bin"), 20 << 20);
    QVERIFY(!big.isEmpty());
    host->send(QStringLiteral("documents upload ") + big);
    const QJsonObject during = host->stateWhere(
        [](const QJsonObject &s) {
            return s.value("documents").toObject().value("progressVisible").toBool();
        },
        EVENT_MS);
    QVERIFY(during.value("documents").toObject().value("progressVisible").toBool());
    QVERIFY(!host->notification(QStringLiteral("updateFilesObject"), EVENT_MS).isEmpty());
    const QJsonObject listedHost =
        waitForRows(host, [](const QStringList &n) { return n.contains("twenty.bin"); });
    QVERIFY(rowNames(listedHost).contains("twenty.bin"));
    QVERIFY(!listedHost.value("documents").toObject().value("progressVisible").toBool());
    QVERIFY(rowNames(waitForRows(guest, [](const QStringList &n) {
                return n.contains("twenty.bin");
            })).contains("twenty.bin"));

    // A name the service refuses: the alert, and nothing new in the list.
    const QString refused = writeFile(QStringLiteral(".hidden"), 10);
    host->send(QStringLiteral("documents upload ") + refused);
    const QJsonObject alert = host->event(QStringLiteral("popup"), EVENT_MS);
    QVERIFY2(QJsonDocument(alert).toJson().contains("could not be uploaded"),
             QJsonDocument(alert).toJson().constData());
    host->send(QStringLiteral("popup close"));
    QVERIFY(!host->state().value("documents").toObject().value("progressVisible").toBool());

    // Names with blanks, "&", "%" and letters beyond ASCII; then two more for the delete.
    const QString odd = QString::fromUtf8("Bericht & Plan 100% Übersicht – ĳ.txt");
    for (const QString &name : {odd, QStringLiteral("one.txt"), QStringLiteral("two.txt")}) {
        host->send(QStringLiteral("documents upload ") + writeFile(name, 1000));
        QVERIFY(!host->notification(QStringLiteral("updateFilesObject"), EVENT_MS).isEmpty());
    }
    const QJsonObject withOdd = waitForRows(guest, [&](const QStringList &n) {
        return n.contains(odd) && n.contains("one.txt") && n.contains("two.txt");
    });
    QVERIFY(rowNames(withOdd).contains(odd));
    QVERIFY(rowNames(withOdd).size() == 4);

    // The host opens the odd name: the link brings back exactly the bytes uploaded.
    host->send(QStringLiteral("documents tap ") + odd);
    const QJsonObject opened = host->event(QStringLiteral("browser"), EVENT_MS);
    const QString link = opened.value("url").toString();
    QVERIFY2(link.startsWith(service.baseUrl()), qPrintable(link));
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(link)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(EVENT_MS));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QFile original(data.filePath("files/" + odd));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(reply->readAll(), original.readAll());
    reply->deleteLater();

    // The guest holds no download right: a tap on a name opens nothing.
    const int before = guest->mark();
    guest->send(QStringLiteral("documents tap one.txt"));
    const QJsonObject guestState = guest->state();
    QVERIFY(!guestState.value("documents").toObject().value("download").toBool());
    QVERIFY(!guestState.value("documents").toObject().value("delete").toBool());
    bool browserOpened = false;
    const QList<QJsonObject> lines = guest->lines();
    for (int i = before; i < lines.size(); ++i)
        browserOpened |= lines[i].value("event").toString() == QLatin1String("browser");
    QVERIFY(!browserOpened);

    // Delete three: one marker touch after the third answer, and both lists lose them.
    const int hostMark = host->mark();
    for (const QString &name : {odd, QStringLiteral("one.txt"), QStringLiteral("two.txt")})
        host->send(QStringLiteral("documents tick ") + name);
    host->send(QStringLiteral("documents delete"));
    QVERIFY(!host->notification(QStringLiteral("deleteSelectedFiles"), EVENT_MS).isEmpty());
    QVERIFY(!host->notification(QStringLiteral("updateFilesObject"), EVENT_MS).isEmpty());
    const QJsonObject afterDelete =
        waitForRows(guest, [](const QStringList &n) { return n == QStringList{"twenty.bin"}; });
    QCOMPARE(rowNames(afterDelete), QStringList{"twenty.bin"});
    QVERIFY(!host->sawSince(host->mark(), QStringLiteral("updateFilesObject"), 500));
    int touches = 0;
    const QList<QJsonObject> hostLines = host->lines();
    for (int i = hostMark; i < hostLines.size(); ++i)
        touches += hostLines[i].value("name").toString() == QLatin1String("updateFilesObject");
    QCOMPARE(touches, 1);
}

QTEST_MAIN(tst_DocumentIntegration)
#include "tst_DocumentIntegration.moc"
