// A host and a guest in one meeting of the local service: uploads with progress that every
// client lists through the change marker, a refused upload, deleting several files, the rights
// on a guest's pod, names that need escaping, downloads through the link, and an
// administrator's read-only folder.
#include "HeadlessMeeting.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The limit in milliseconds for a single wait, not for a whole test.
constexpr int EVENT_MS = 60000;
// expectAlert() compares the whole text, so these three have to match the client's wording to the
// letter.
const QString UPLOAD_FAILED = QStringLiteral(
    "The file could not be uploaded because of an unknown problem. Please try again.");
const QString READ_ONLY =
    QStringLiteral("This folder has been created by an administrator and is read-only.");
const QString ADMIN_FILES = QStringLiteral(
    "One or more documents have been uploaded by an administrator and cannot be deleted!");
// Put into the administrator's folder by initTestCase() and compared byte for byte with the
// download in administratorFolder().
const QByteArray POLICY_TEXT = "Badges are worn at all times.\n";

QJsonObject documentsOf(const QJsonObject &state)
{
    return state.value(QStringLiteral("documents")).toObject();
}

// Keeps the order of the rows and takes in folders and the ".." row as well as files.
QStringList rowNames(const QJsonObject &state)
{
    QStringList names;
    for (const QJsonValue &row : documentsOf(state).value("rows").toArray())
        names << row.toObject().value("name").toString();
    return names;
}

} // namespace

// The tests share one service, one meeting and two clients, and Qt Test runs the slots in the
// order of their declaration. twenty.bin from uploadWithProgress() is needed by three later tests,
// so moving or running a test alone can break it. A test that changes rights or selections puts
// them back for the next one.
class tst_DocumentIntegration : public QObject, private HeadlessMeeting
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void uploadWithProgress();
    void refusedUpload_data();
    void refusedUpload();
    void deleteThreeFiles();
    void guestWithoutDownloadOpensNothing();
    void awkwardNameRoundTrip();
    void administratorFolder();

private:
    QString writeFile(const QString &name, qint64 size);
    void upload(HeadlessClient *client, const QString &path);
    QByteArray fetch(const QString &url, QString *disposition = nullptr);
    static QJsonObject waitForRows(HeadlessClient *client,
                                   const std::function<bool(const QStringList &)> &match);
    void expectAlert(HeadlessClient *client, const QString &message);
    // Taps a row's name and returns the page that it opened.
    static QString nextPage(HeadlessClient *client, const QString &name);

    QTemporaryDir data;
    // Borrowed from HeadlessMeeting::clients and valid until stop().
    HeadlessClient *host = nullptr;
    HeadlessClient *guest = nullptr;
};

void tst_DocumentIntegration::initTestCase()
{
    // A failure anywhere in initTestCase() makes Qt Test skip the tests, so they can rely on both
    // clients being signed in.
    QVERIFY(data.isValid());
    QVERIFY2(start(data.path()), qPrintable(errorText));

    const Meeting meeting = createMeeting(QStringLiteral("Documents"));
    const QString conferenceId = meeting.conferenceId;
    QVERIFY2(!conferenceId.isEmpty(), qPrintable(errorText));
    // Made before anyone signs in, so the clients' first listing can already show the folder.
    const QJsonObject folder = service().control(
        "POST", QStringLiteral("/admin-folders"),
        {{QStringLiteral("conference_id"), conferenceId},
         {QStringLiteral("name"), QStringLiteral("Company")},
         {QStringLiteral("files"),
          QJsonObject{{QStringLiteral("policy.txt"), QString::fromUtf8(POLICY_TEXT)}}}});
    QVERIFY2(!folder.contains(QStringLiteral("error")),
             qPrintable(folder.value("error").toString()));

    host = joinHost(meeting);
    QVERIFY(host);
    guest = joinGuest(meeting, QStringLiteral("guest"), QStringLiteral("Gwen"));
    QVERIFY(guest);
    // Each client lists its folder on the marker's first synchronisation.
    QVERIFY(!host->notification(QStringLiteral("populateUploadedFiles"), EVENT_MS).isEmpty());
    QVERIFY(!guest->notification(QStringLiteral("populateUploadedFiles"), EVENT_MS).isEmpty());
    // The record sets the rights it does not name to "false", so TEXT_CHAT is listed here only to
    // keep it.
    host->send(QStringLiteral("call updateGuestRights '") +
               rightsJson({"UPLOAD_FILES", "DOWNLOAD_FILES", "TEXT_CHAT"}) + QLatin1Char('\''));
    // stateWhere() returns the last state on a timeout too, so the right is tested again on what
    // it returned.
    QVERIFY(documentsOf(guest->stateWhere(
                            [](const QJsonObject &s) {
                                return documentsOf(s).value("download").toBool() &&
                                       documentsOf(s).value("upload").toBool();
                            },
                            EVENT_MS))
                .value("download")
                .toBool());
}

void tst_DocumentIntegration::cleanupTestCase()
{
    // The members of this class are destroyed before its base, so `data` would be removed under a
    // running service if that were left to the base destructor.
    stop();
}

void tst_DocumentIntegration::cleanup()
{
    // Only prints. The clients live on for the next test, which is why endClients() is not used
    // here.
    dumpOnFailure();
}

QString tst_DocumentIntegration::writeFile(const QString &name, qint64 size)
{
    const QString path = data.filePath(QStringLiteral("files/") + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // At most 1 MiB is held in memory. The bytes run 7, 38, 69 and so on, repeating after 256, so
    // a lost or shifted piece shows in a comparison where a file of zeros would hide it.
    QByteArray block(qMin<qint64>(size, 1 << 20), '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 31 + 7);
    // The last write is cut to what is left: a file of 52,428,801 bytes takes 50 whole blocks and
    // one single byte. A size of 0 skips the loop and leaves an empty file.
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), qMin<qint64>(left, block.size()));
    return path;
}

// Uploads and waits until the uploader and the other client both list the file.
void tst_DocumentIntegration::upload(HeadlessClient *client, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    client->send(QStringLiteral("documents upload ") + path);
    // QVERIFY2 returns from this function only, not from the test that called it. Callers check
    // currentTestFailed() afterwards, or they would go on without the file.
    for (HeadlessClient *each : {host, guest})
        QVERIFY2(rowNames(waitForRows(each, [&](const QStringList &n) { return n.contains(name); }))
                     .contains(name),
                 qPrintable(each->label + QStringLiteral(" does not list ") + name));
}

QByteArray tst_DocumentIntegration::fetch(const QString &url, QString *disposition)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    // The request advances only while the event loop runs, which first happens in wait(), so the
    // spy is connected before finished() can be emitted.
    QSignalSpy done(reply, &QNetworkReply::finished);
    // On a timeout the reply still reports NoError, so both conditions are needed. The empty
    // result then fails the caller's comparison with the expected bytes.
    if (!done.wait(EVENT_MS) || reply->error() != QNetworkReply::NoError) {
        qWarning() << url << reply->errorString();
        delete reply;
        return {};
    }
    if (disposition)
        *disposition = QString::fromUtf8(reply->rawHeader("Content-Disposition"));
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

QJsonObject
tst_DocumentIntegration::waitForRows(HeadlessClient *client,
                                     const std::function<bool(const QStringList &)> &match)
{
    // On a timeout this is the last state, which does not match, so callers test the rows once
    // more.
    return client->stateWhere([&](const QJsonObject &state) { return match(rowNames(state)); },
                              EVENT_MS);
}

void tst_DocumentIntegration::expectAlert(HeadlessClient *client, const QString &message)
{
    // The key "alert" has a cursor of its own in each client, so every call takes the next warning
    // after the one it took before. A timeout gives an empty object, and the comparison below
    // fails on its empty message.
    const QJsonObject popup = client->next(
        QStringLiteral("alert"),
        [](const QJsonObject &line) {
            return line.value("event").toString() == QLatin1String("popup") &&
                   line.value("title").toString() == QLatin1String("Warning");
        },
        EVENT_MS);
    QCOMPARE(popup.value("message").toString(), message);
    // Reached only when the text matched, since QCOMPARE leaves the function on a mismatch.
    client->send(QStringLiteral("popup close"));
}

QString tst_DocumentIntegration::nextPage(HeadlessClient *client, const QString &name)
{
    client->send(QStringLiteral("documents tap ") + name);
    // The "page" cursor moves past the page it returns, so a second tap on the same row yields its
    // own new line and not the old one. After a timeout the URL is empty, and fetch() has nothing
    // to load.
    return client
        ->next(
            QStringLiteral("page"),
            [&](const QJsonObject &line) {
                return line.value("event").toString() == QLatin1String("browser") &&
                       line.value("url").toString().contains(QStringLiteral("downloadFile"));
            },
            EVENT_MS)
        .value("url")
        .toString();
}

void tst_DocumentIntegration::uploadWithProgress()
{
    // A real 20 MB file, with the progress group on the way.
    const QString big = writeFile(QStringLiteral("twenty.bin"), 20 << 20);
    QVERIFY(!big.isEmpty());
    // Taken before the upload, so that a popup at any stage of it is counted below.
    const int from = host->mark();
    host->send(QStringLiteral("documents upload ") + big);
    // The progress is caught by asking for the state about every 200 ms, so the upload has to last
    // long enough for one answer to fall within it. That is what the size of the file is for.
    const QJsonObject during = host->stateWhere(
        [](const QJsonObject &s) { return documentsOf(s).value("progressVisible").toBool(); },
        EVENT_MS);
    QVERIFY(documentsOf(during).value("progressVisible").toBool());
    QVERIFY(!host->notification(QStringLiteral("updateFilesObject"), EVENT_MS).isEmpty());
    const QJsonObject listedHost =
        waitForRows(host, [](const QStringList &n) { return n.contains("twenty.bin"); });
    QVERIFY(rowNames(listedHost).contains("twenty.bin"));
    // Read from the same state that lists the file: the progress group has to be gone by the time
    // the row appears.
    QVERIFY(!documentsOf(listedHost).value("progressVisible").toBool());
    QVERIFY(linesSince(*host, from, QStringLiteral("popup")).isEmpty());
    const QJsonObject listedGuest =
        waitForRows(guest, [](const QStringList &n) { return n.contains("twenty.bin"); });
    // 20 << 20 is 20,971,520 bytes, which divided twice by 1024 is exactly the 20 of "20 MB".
    for (const QJsonValue &row : documentsOf(listedGuest).value("rows").toArray()) {
        if (row.toObject().value("name").toString() == QLatin1String("twenty.bin"))
            QCOMPARE(row.toObject().value("size").toString(), QStringLiteral("20 MB"));
    }
}

void tst_DocumentIntegration::refusedUpload_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    // Each row has one reason to be refused: this file is tiny but has two dots in its name, the
    // next has a plain name but is one byte larger than 50 MB. Both end in the same alert.
    QTest::newRow("refused name") << QStringLiteral("draft..txt") << qint64(100);
    QTest::newRow("too large") << QStringLiteral("huge.bin") << qint64((50 << 20) + 1);
}

void tst_DocumentIntegration::refusedUpload()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    const QString path = writeFile(name, size);
    QVERIFY(!path.isEmpty());
    // The listing before the attempt, compared with the one after it: a refused file must neither
    // appear nor push out another.
    const QStringList before = rowNames(host->state());
    const int from = host->mark();
    host->send(QStringLiteral("documents upload ") + path);
    expectAlert(host, UPLOAD_FAILED);
    // Asked for after the alert, when the refusal has been dealt with.
    const QJsonObject after = host->state();
    QVERIFY(!documentsOf(after).value("progressVisible").toBool());
    QCOMPARE(rowNames(after), before);
    // No touch of the change marker reached the host, so the refusal gave the clients no cause to
    // list again.
    QVERIFY(linesSince(*host, from, QStringLiteral("notification"), "updateFilesObject").isEmpty());
    QFile::remove(path);
}

void tst_DocumentIntegration::deleteThreeFiles()
{
    const QStringList names{QStringLiteral("one.txt"), QStringLiteral("two.txt"),
                            QStringLiteral("three.txt")};
    for (const QString &name : names)
        upload(host, writeFile(name, 64));
    // A failed check inside upload() does not stop this test by itself.
    if (QTest::currentTestFailed())
        return;
    for (const QString &name : names)
        host->send(QStringLiteral("documents tick ") + name);
    // Placed after the uploads and the ticks, so the notifications received for the uploads stay
    // out of the counts below.
    const int from = host->mark();
    host->send(QStringLiteral("documents delete"));
    // Serves both as the condition to wait for and as the check on the state that came back.
    auto noneLeft = [&](const QStringList &rows) {
        return std::none_of(names.begin(), names.end(),
                            [&](const QString &n) { return rows.contains(n); });
    };
    // The guest lists again only through a marker touch after the last delete: a touch per
    // delete would have come three times by then.
    QVERIFY(noneLeft(rowNames(waitForRows(guest, noneLeft))));
    QVERIFY(noneLeft(rowNames(waitForRows(host, noneLeft))));
    const QList<QJsonObject> asked =
        linesSince(*host, from, QStringLiteral("notification"), "deleteSelectedFiles");
    // Three ticked files go out in one request.
    QCOMPARE(asked.size(), 1);
    QStringList listed = names;
    // Sorting gives one, three, two, while the ticks were made in the order one, two, three.
    listed.sort();
    // The listing's order, in which the rows stand.
    QCOMPARE(asked.first().value("body").toVariant().toStringList(), listed);
    QCOMPARE(linesSince(*host, from, QStringLiteral("notification"), "updateFilesObject").size(),
             1);
    // Deleting takes the ticked files only: the upload of the first test is still listed.
    QVERIFY(rowNames(host->state()).contains("twenty.bin"));
}

void tst_DocumentIntegration::guestWithoutDownloadOpensNothing()
{
    // Leaving DOWNLOAD_FILES out of the record withdraws it, and UPLOAD_FILES is named again to
    // keep it.
    host->send(QStringLiteral("call updateGuestRights '") +
               rightsJson({"UPLOAD_FILES", "TEXT_CHAT"}) + QLatin1Char('\''));
    const QJsonObject withheld = guest->stateWhere(
        [](const QJsonObject &s) { return !documentsOf(s).value("download").toBool(); }, EVENT_MS);
    QVERIFY(!documentsOf(withheld).value("download").toBool());
    // Only downloading was withdrawn, so uploading has to remain; deleting is not offered to this
    // guest either.
    QVERIFY(documentsOf(withheld).value("upload").toBool());
    QVERIFY(!documentsOf(withheld).value("delete").toBool());
    const int from = guest->mark();
    // Tries both ways to a file: a tap on its name, and a tick followed by the download command.
    guest->send(QStringLiteral("documents tap twenty.bin"));
    guest->send(QStringLiteral("documents tick twenty.bin"));
    guest->send(QStringLiteral("documents download"));
    // A tap opens the browser before the runner reads its next line, so the state's answer
    // comes after any page that the tap opened.
    guest->state();
    QVERIFY(linesSince(*guest, from, QStringLiteral("browser")).isEmpty());
    // A refused page would have its own event, so this shows that the client did not even try to
    // open one.
    QVERIFY(linesSince(*guest, from, QStringLiteral("browserRefused")).isEmpty());
    // Pairs with the tick above, so that the row is not left selected for later tests.
    guest->send(QStringLiteral("documents tick twenty.bin"));

    // awkwardNameRoundTrip() uploads and downloads as the guest, so the right is given back, and
    // the wait below makes sure it has arrived before that test begins.
    host->send(QStringLiteral("call updateGuestRights '") +
               rightsJson({"UPLOAD_FILES", "DOWNLOAD_FILES", "TEXT_CHAT"}) + QLatin1Char('\''));
    QVERIFY(documentsOf(
                guest->stateWhere(
                    [](const QJsonObject &s) { return documentsOf(s).value("download").toBool(); },
                    EVENT_MS))
                .value("download")
                .toBool());
}

void tst_DocumentIntegration::awkwardNameRoundTrip()
{
    // Spaces, "&" and "%" have a meaning in URLs, and the accented and Greek letters take more
    // than one byte in UTF-8, so a step that escapes too little or twice changes the name.
    const QString name = QString::fromUtf8("Q3 plan & budget 100% Übersicht café Ωmega.txt");
    const QString path = writeFile(name, 3000);
    QVERIFY(!path.isEmpty());
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // Read back from the disk as the reference for both downloads.
    const QByteArray bytes = original.readAll();
    // The guest uploads, so the service records the guest's display name as the uploader.
    upload(guest, path);
    if (QTest::currentTestFailed())
        return;
    for (const QJsonValue &row : documentsOf(host->state()).value("rows").toArray()) {
        if (row.toObject().value("name").toString() == name) {
            QCOMPARE(row.toObject().value("user").toString(), QStringLiteral("Gwen"));
            // 3000 bytes are about 2.93 times 1024, so the size is not cut down to 2.
            QCOMPARE(row.toObject().value("size").toString(), QStringLiteral("3 KB"));
        }
    }
    // Both clients open their own link, and both must get the bytes that the guest uploaded.
    for (HeadlessClient *client : {host, guest}) {
        QString disposition;
        QCOMPARE(fetch(nextPage(client, name), &disposition), bytes);
        // The header is expected to carry the name percent-encoded from UTF-8: a space as %20, "&"
        // as %26, "%" as %25 and "Ü" as %C3%9C. The encoded form is plain ASCII, so fromLatin1()
        // loses nothing.
        QVERIFY2(disposition.contains(QString::fromLatin1(QUrl::toPercentEncoding(name))),
                 qPrintable(disposition));
    }
    host->send(QStringLiteral("documents tick ") + name);
    host->send(QStringLiteral("documents delete"));
    // The host deletes the guest's file and the guest's listing is awaited, which shows that the
    // deletion reached the other client.
    QVERIFY(!rowNames(waitForRows(guest, [&](const QStringList &n) {
                 return !n.contains(name);
             })).contains(name));
}

void tst_DocumentIntegration::administratorFolder()
{
    QVERIFY(rowNames(host->state()).contains("Company"));
    // At the top the folder itself is the administrator's.
    host->send(QStringLiteral("documents tick Company"));
    host->send(QStringLiteral("documents delete"));
    expectAlert(host, ADMIN_FILES);
    // The same tick again, as the refused deletion left the folder in place and its row should not
    // stay selected.
    host->send(QStringLiteral("documents tick Company"));

    host->send(QStringLiteral("documents tap Company"));
    const QJsonObject inside =
        waitForRows(host, [](const QStringList &n) { return n.contains("policy.txt"); });
    // The exact list and order: the way up comes first, then the single file that initTestCase()
    // put there. A file from the top level showing up here would fail.
    QCOMPARE(rowNames(inside), (QStringList{"..", "policy.txt"}));
    QCOMPARE(documentsOf(inside).value("adminFolder").toString(), QStringLiteral("Company"));

    // Covers both refusals below, the upload and the deletion.
    const int from = host->mark();
    // No path is given: the alert has to come from pressing the button, before a file is chosen.
    host->send(QStringLiteral("documents uploadButton"));
    expectAlert(host, READ_ONLY);
    host->send(QStringLiteral("documents tick policy.txt"));
    host->send(QStringLiteral("documents delete"));
    // Within the folder the refusal speaks of the folder, while at the top the same command gave
    // ADMIN_FILES.
    expectAlert(host, READ_ONLY);
    host->send(QStringLiteral("documents tick policy.txt"));
    // The client refused by itself: no request to delete went out.
    QVERIFY(
        linesSince(*host, from, QStringLiteral("notification"), "deleteSelectedFiles").isEmpty());

    // Read-only still allows reading, so the file opens and arrives unchanged.
    QCOMPARE(fetch(nextPage(host, QStringLiteral("policy.txt"))), POLICY_TEXT);

    host->send(QStringLiteral("documents tap .."));
    // twenty.bin stands at the top level only, so seeing it proves that the listing has left the
    // folder.
    const QJsonObject top =
        waitForRows(host, [](const QStringList &n) { return n.contains("twenty.bin"); });
    QCOMPARE(documentsOf(top).value("currentFolder").toString(), QString());
    QCOMPARE(documentsOf(top).value("adminFolder").toString(), QString());
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the code that
// moc makes for it is included below, where the class is complete.
QTEST_MAIN(tst_DocumentIntegration)
#include "tst_DocumentIntegration.moc"
