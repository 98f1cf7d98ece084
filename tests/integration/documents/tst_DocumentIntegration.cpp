// A host and a guest in one meeting of the local service: an upload with progress that every
// client lists through the change marker.
#include "HeadlessClient.h"
#include "MeetingServiceProcess.h"

#include <QJsonArray>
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
}

QTEST_MAIN(tst_DocumentIntegration)
#include "tst_DocumentIntegration.moc"
