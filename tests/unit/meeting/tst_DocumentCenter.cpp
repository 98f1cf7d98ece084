// The document pod without QML: the listing's rows, sizes, folder navigation, open and
// download by the rights, the delete list with its alerts, the buttons by role and rights,
// the upload with its progress group, and the file browser on a real temporary folder.
#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "LocalWebServer.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/BrowseFilePopup.h"
#include "Views/components/DocumentCenter.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/vocs/DocumentRow.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/QtFileSystem.h"
#include "platform/ScreenNavigator.h"
#include "platform/Settings.h"
#include "platform/rtmp/RecordingNetConnection.h"
#include "platform/rtmp/RecordingSharedObject.h"

#include <QAbstractItemModelTester>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Builds one entry as six lines: name, type, size, two fixed fields, administrator name. The
// closing line feed lets entries be joined with + into a whole answer. An empty admin still leaves
// its own empty line, so the next entry starts at the right place.
QString entry(const QString &name, const QString &type, const QString &size = "10",
              const QString &admin = "")
{
    return QStringList{name, type, size, "Host", "2024-05-01 10:00", admin}.join('\n') + '\n';
}

const QString kListing = entry("docs", "directory", "0") + entry("a.txt", "file", "1536") +
                         entry("b c.pdf", "file", "2048") +
                         entry("policy.pdf", "file", "99", "Company");

} // namespace

// Most slots come in pairs: the one ending in _data fills a table and its partner runs once per
// table row. State kept in singletons outlives a case, so cleanup has to put it back.
class tst_DocumentCenter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each case and each data row, also when a check failed and the case
    // returned early.
    void cleanup()
    {
        // The upload and browser cases set a file system rooted in a temporary folder that is
        // deleted when the case returns, so it must not stay in place for the next one.
        PlatformServices::setFileSystem(nullptr);
        fixture.tearDown();
        // The folder pair lives in the UtilityClass singleton. Cases such as the button tests
        // never set it and count on starting with both values empty.
        UtilityClass::getInstance()->setCurrentFolder(QString());
        UtilityClass::getInstance()->setAdminFolder(QString());
    }

    void listingEntries_data();
    void listingEntries();
    void sizeText_data();
    void sizeText();
    void rowsOfAFolder_data();
    void rowsOfAFolder();
    void navigation_data();
    void navigation();
    void tapOnAFileOpensItsLinkByTheRights_data();
    void tapOnAFileOpensItsLinkByTheRights();
    void downloadOpensTickedFilesOnePerFrame();
    void deleteList_data();
    void deleteList();
    void buttonsByRoleAndRights_data();
    void buttonsByRoleAndRights();
    void rightsReachThePodThroughTheSession_data();
    void rightsReachThePodThroughTheSession();
    void checkBoxSizeFollowsTheScreen();
    void uploadInAnAdministratorFolderIsRefused_data();
    void uploadInAnAdministratorFolderIsRefused();
    void uploadShowsProgressAndTouchesTheMarker();
    void failedUploadHidesTheBarAndAlerts();
    void browserStaysInsideItsStartFolder();

private:
    AfterHostLoginView *openMeeting(bool host);
    static QStringList names(const DocumentCenter *pod);
    // Names of the ticked rows, in list order.
    static QStringList ticked(DocumentCenter *pod);
    static QStringList alerts();

    // Set up by openMeeting, or directly by the browser case, and torn down in cleanup. The pure
    // parsing cases never set it up, so tearDown must also work without a setUp before it.
    SessionFixture fixture;
};

// Brings a case to an opened meeting and returns the view that holds the pod. Role and client id
// are written to the shared state before the view is created and initialised, so the pod finds
// them in place.
AfterHostLoginView *tst_DocumentCenter::openMeeting(bool host)
{
    fixture.setUp(host);
    UtilityClass::getInstance()->setIsHost(host);
    UtilityClass::getInstance()->setClientID(QStringLiteral("me"));
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    meeting->initialize();
    // Opening the meeting may already send notifications. Dropping them here lets a case count
    // only what its own steps cause.
    fixture.clearDelivered();
    return meeting;
}

// Reads the flag from the model's rows rather than recording taps, so a row tapped twice is
// missing from the result and the order of tapping does not show.
QStringList tst_DocumentCenter::ticked(DocumentCenter *pod)
{
    QStringList out;
    for (const DocumentRow &row : pod->documentCenterList()->rows()) {
        if (row.selected)
            out << row.ActualFileName;
    }
    return out;
}

// The result includes the ".." row when there is one, so an index found in it can be passed
// straight to nameTapped or checkBoxTapped.
QStringList tst_DocumentCenter::names(const DocumentCenter *pod)
{
    QStringList out;
    for (const DocumentRow &row : const_cast<DocumentCenter *>(pod)->documentCenterList()->rows())
        out << row.ActualFileName;
    return out;
}

// Joins title and message of each open alert as "title: message", so that one list comparison
// checks the number of alerts, their order and both texts.
QStringList tst_DocumentCenter::alerts()
{
    QStringList out;
    for (MyPopupComponent *popup : SessionFixture::popups())
        out << popup->title() + ": " + popup->message();
    return out;
}

void tst_DocumentCenter::listingEntries_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QStringList>("admins");

    QTest::newRow("two entries, trailing line feed")
        << entry("x", "directory") + entry("y.txt", "file") << QStringList{"x", "y.txt"}
        << QStringList{"Directory", "File"} << QStringList{"", ""};
    // The nameless entry must be dropped together with all its six lines, or "z" would be read
    // from the wrong place. The unknown type "other" comes out as File.
    QTest::newRow("nameless entry skipped")
        << entry("", "file") + entry("z", "other") << QStringList{"z"} << QStringList{"File"}
        << QStringList{""};
    // The second entry has only two of its six lines and no closing line feed. It must still give
    // a row, with the administrator name empty.
    QTest::newRow("short last entry: missing lines empty")
        << entry("a", "file") + "b\ndirectory" << QStringList{"a", "b"}
        << QStringList{"File", "Directory"} << QStringList{"", ""};
    // With CRLF line ends the carriage return must not stay on the values: the name has to be
    // exactly "p" and the administrator exactly "Boss".
    QTest::newRow("administrator entry, CRLF")
        << QString(entry("p", "file", "1", "Boss")).replace("\n", "\r\n") << QStringList{"p"}
        << QStringList{"File"} << QStringList{"Boss"};
    QTest::newRow("empty answer") << "" << QStringList{} << QStringList{} << QStringList{};
}

void tst_DocumentCenter::listingEntries()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, names);
    QFETCH(QStringList, types);
    QFETCH(QStringList, admins);
    const QList<DocumentRow> rows = DocumentRow::fromListing(answer);
    QStringList gotNames, gotTypes, gotAdmins;
    for (const DocumentRow &row : rows) {
        gotNames << row.ActualFileName;
        gotTypes << row.FileType;
        gotAdmins << row.AdminFolder;
        // The flag and the name must agree in each row: isAdmin is set exactly when AdminFolder
        // has text.
        QCOMPARE(row.isAdmin, !row.AdminFolder.isEmpty());
        QVERIFY(!row.selected);
        // entry() gives a directory the size "10" unless told otherwise, so this shows that the
        // size of a directory is blanked and not merely absent from the answer.
        if (row.isDirectory())
            QCOMPARE(row.FileSize, QString());
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotTypes, types);
    QCOMPARE(gotAdmins, admins);
}

// The unit is chosen from the raw byte count and the quotient is then rounded to a whole number
// with comma grouping. 1535 / 1024 is 1.499 and gives 1 KB, while 1536 / 1024 is 1.5 and gives 2
// KB.
void tst_DocumentCenter::sizeText_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << "0"
                       << "0 bytes";
    QTest::newRow("1023") << "1023"
                          << "1,023 bytes";
    QTest::newRow("1024") << "1024"
                          << "1 KB";
    QTest::newRow("1535") << "1535"
                          << "1 KB";
    QTest::newRow("1536") << "1536"
                          << "2 KB";
    // One byte below a megabyte stays in KB although it rounds up to 1,024, because the unit is
    // picked before rounding.
    QTest::newRow("1048575") << "1048575"
                             << "1,024 KB";
    QTest::newRow("1048576") << "1048576"
                             << "1 MB";
    QTest::newRow("1500000000") << "1500000000"
                                << "1,431 MB";
    // This size does not fit a signed 32-bit integer, so the text has to be parsed into a wider
    // type. 3000000000 / 1048576 is about 2861.02, and MB remains the unit however large the
    // number.
    QTest::newRow("3000000000") << "3000000000"
                                << "2,861 MB";
    // Text that is not wholly a number counts as zero; the leading 12 is not used.
    QTest::newRow("not a number") << "12kB"
                                  << "0 bytes";
}

void tst_DocumentCenter::sizeText()
{
    QFETCH(QString, size);
    QFETCH(QString, text);
    QCOMPARE(DocumentRow::sizeText(size), text);
}

void tst_DocumentCenter::rowsOfAFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("names");
    // The listing itself never holds a parent row. The pod adds ".." in front when the current
    // folder is not empty, which moves all other rows down by one.
    QTest::newRow("top: no parent row")
        << "" << QStringList{"docs", "a.txt", "b c.pdf", "policy.pdf"};
    QTest::newRow("one down: parent first")
        << "docs" << QStringList{"..", "docs", "a.txt", "b c.pdf", "policy.pdf"};
}

void tst_DocumentCenter::rowsOfAFolder()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, names);
    AfterHostLoginView *meeting = openMeeting(true);
    DocumentCenter *pod = meeting->documentCenter();
    // Watches the model for the rest of the case and turns a broken model rule, such as a row
    // change without its signals, into a test failure. It has to exist before the first listing
    // arrives.
    QAbstractItemModelTester tester(pod->documentCenterList(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The folder must be set before the listing is sent, because the parent row is decided while
    // the rows are built.
    UtilityClass::getInstance()->setCurrentFolder(folder);
    SessionFixture::send(NoticeBoard::POPULATE_UPLOADED_FILES, kListing);
    // The fetched column hides the method of the same name, hence this->.
    QCOMPARE(this->names(pod), names);
    // The last row is tapped once and the one before it twice. The second tap takes the tick away
    // again, so only policy.pdf stays ticked.
    pod->checkBoxTapped(names.size() - 1);
    pod->checkBoxTapped(names.size() - 2);
    pod->checkBoxTapped(names.size() - 2);
    QCOMPARE(ticked(pod), QStringList{"policy.pdf"});
    const DocumentRow *a = pod->documentCenterList()->row(names.indexOf("a.txt"));
    // The row holds the finished text, not the raw 1536 of the listing.
    QCOMPARE(a->FileSize, QStringLiteral("2 KB"));
    // A new listing starts unticked.
    SessionFixture::send(NoticeBoard::POPULATE_UPLOADED_FILES, kListing);
    QCOMPARE(ticked(pod), QStringList{});
}

void tst_DocumentCenter::navigation_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("admin");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QString>("tapped");
    QTest::addColumn<QString>("newFolder");
    QTest::addColumn<QString>("newAdmin");
    // Going up cuts the path at its last slash: "a/b" becomes "a", and a path without a slash
    // becomes empty.
    QTest::newRow("parent of a/b is a") << "a/b"
                                        << "" << entry("f", "file") << ".."
                                        << "a"
                                        << "";
    // Reaching the top also clears the administrator name. Otherwise the top folder would go on
    // being treated as read-only.
    QTest::newRow("parent of a is the top, admin cleared")
        << "a"
        << "Boss" << entry("f", "file", "1", "Boss") << ".."
        << ""
        << "";
    // Going from "Boss/x" to "Boss" does not leave the administrator's tree, so the name has to
    // survive.
    QTest::newRow("parent inside an admin folder keeps it")
        << "Boss/x"
        << "Boss" << entry("f", "file", "1", "Boss") << ".."
        << "Boss"
        << "Boss";
    QTest::newRow("folder at the top") << ""
                                       << "" << entry("docs", "directory") << "docs"
                                       << "docs"
                                       << "";
    QTest::newRow("folder below") << "a"
                                  << "" << entry("docs", "directory") << "docs"
                                  << "a/docs"
                                  << "";
    // Entering a directory whose entry carries an administrator name sets that name along with the
    // folder. This is what later blocks uploading and deleting in it.
    QTest::newRow("administrator's folder")
        << ""
        << "" << entry("Boss", "directory", "0", "Boss") << "Boss"
        << "Boss"
        << "Boss";
}

void tst_DocumentCenter::navigation()
{
    QFETCH(QString, folder);
    QFETCH(QString, admin);
    QFETCH(QString, listing);
    QFETCH(QString, tapped);
    QFETCH(QString, newFolder);
    QFETCH(QString, newAdmin);
    AfterHostLoginView *meeting = openMeeting(true);
    UtilityClass *state = UtilityClass::getInstance();
    // Both values go in before setDataProvider, since the rows, the ".." row among them, are built
    // from the state at that moment.
    state->setCurrentFolder(folder);
    state->setAdminFolder(admin);
    DocumentCenter *pod = meeting->documentCenter();
    pod->setDataProvider(listing);
    pod->nameTapped(names(pod).indexOf(tapped));
    QCOMPARE(state->currentFolder(), newFolder);
    QCOMPARE(state->adminFolder(), newAdmin);
    // Tapping a folder or the parent row only moves the state; no link may be opened for it.
    QCOMPARE(fixture.browser->opened.size(), 0);
    // An index beyond the rows must be ignored and leave the folder as it was.
    pod->nameTapped(99);
    QCOMPARE(state->currentFolder(), newFolder);
}

void tst_DocumentCenter::tapOnAFileOpensItsLinkByTheRights_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("link");
    const QString script = "cp/doccenter/dc.php?action=downloadFile&h=";
    // An ordinary file lies in an area named by the MD5, in lower-case hex, of the conference id
    // followed directly by the configured suffix. The expected value is computed here from the
    // same two parts.
    const QString area = QString::fromLatin1(
        QCryptographicHash::hash((QString::fromLatin1(SessionFixture::CONFERENCE_ID) +
                                  Settings::instance().docFolderSuffix())
                                     .toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex());
    // The link is area, slash, folder, slash, name. With an empty folder both slashes remain,
    // which gives "//a.txt".
    QTest::newRow("host, top folder: two slashes") << true << ""
                                                   << ""
                                                   << "a.txt" << script + area + "//a.txt";
    // The space in the name must reach the browser as %20, and the folder "x" stands between the
    // two slashes.
    QTest::newRow("guest with the right, escaped name")
        << false << "true"
        << "x" << QString::fromUtf8("b c.pdf") << script + area + "/x/b%20c.pdf";
    // A file with an administrator name uses "admin/" and that name in place of the hashed area.
    // The rest of the path is built in the same way.
    QTest::newRow("administrator folder") << true << ""
                                          << ""
                                          << "policy.pdf" << script + "admin/Company//policy.pdf";
    QTest::newRow("guest without the right opens nothing") << false << "false"
                                                           << ""
                                                           << "a.txt" << QString();
    // The right is compared as exact lower-case text, so "TRUE" grants nothing.
    QTest::newRow("upper-case TRUE is no right") << false << "TRUE"
                                                 << ""
                                                 << "a.txt" << QString();
}

void tst_DocumentCenter::tapOnAFileOpensItsLinkByTheRights()
{
    QFETCH(bool, host);
    QFETCH(QString, download);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, link);
    AfterHostLoginView *meeting = openMeeting(host);
    UtilityClass *state = UtilityClass::getInstance();
    // Only a guest gets a rights record; the host rows open files without one. Uploading is
    // granted each time, so the download text alone decides the outcome.
    if (!host)
        state->setGuestRights({{"DOWNLOAD_FILES", download}, {"UPLOAD_FILES", "true"}});
    state->setCurrentFolder(folder);
    DocumentCenter *pod = meeting->documentCenter();
    pod->setDataProvider(kListing);
    pod->nameTapped(names(pod).indexOf(name));
    // An empty link in the table stands for a tap that must open nothing.
    if (link.isEmpty()) {
        QCOMPARE(fixture.browser->opened.size(), 0);
        return;
    }
    QCOMPARE(fixture.browser->opened.size(), 1);
    // Both sides are written fully encoded, so a difference in escaping shows up instead of being
    // hidden by the display form of the URL.
    QCOMPARE(fixture.browser->opened.first().toString(QUrl::FullyEncoded),
             QUrl(ServicesUrl::BASE_URL + link).toString(QUrl::FullyEncoded));
}

// Ticked files are opened one at a time: the first at once, each further one from a deferred call.
// The fixture's timers run those calls by hand, so the steps can be counted.
void tst_DocumentCenter::downloadOpensTickedFilesOnePerFrame()
{
    AfterHostLoginView *meeting = openMeeting(true);
    // A non-empty folder is needed for the ".." row to exist, because the case ticks it too.
    UtilityClass::getInstance()->setCurrentFolder("x");
    DocumentCenter *pod = meeting->documentCenter();
    pod->setDataProvider(kListing);
    // Four rows are ticked but only the two files may be opened; the parent row and the directory
    // are passed over.
    for (const QString &name : {"..", "docs", "a.txt", "policy.pdf"})
        pod->checkBoxTapped(names(pod).indexOf(name));
    pod->btn_downloadFile_clickHandler();
    QCOMPARE(fixture.browser->opened.size(), 1);
    QVERIFY(fixture.browser->opened[0].toString().endsWith("/x/a.txt"));
    QCOMPARE(fixture.timers->runDeferred(), 1);
    QCOMPARE(fixture.browser->opened.size(), 2);
    QVERIFY(fixture.browser->opened[1].toString().contains("admin/Company/x/policy.pdf"));
    // After the last file no further call may be waiting, otherwise this would run one.
    QCOMPARE(fixture.timers->runDeferred(), 0);
}

void tst_DocumentCenter::deleteList_data()
{
    QTest::addColumn<QString>("admin");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QStringList>("alerts");
    const QString readOnly = QStringLiteral(
        "Warning: This folder has been created by an administrator and is read-only.");
    const QString adminFiles = QStringLiteral("Warning: One or more documents have been uploaded "
                                              "by an administrator and cannot be deleted!");
    QTest::newRow("nothing ticked") << "" << QStringList{} << QStringList{} << QStringList{};
    // An administrator's file does not stop the rest: a.txt and "b c.pdf" are still requested,
    // policy.pdf is left out, and a single alert tells of it.
    QTest::newRow("two ordinary and an administrator's")
        << "" << QStringList{"a.txt", "policy.pdf", "b c.pdf"} << QStringList{"a.txt", "b c.pdf"}
        << QStringList{adminFiles};
    QTest::newRow("parent row never goes in")
        << "" << QStringList{"..", "docs"} << QStringList{"docs"} << QStringList{};
    // Here the folder itself belongs to an administrator, so the whole request is refused, even
    // for a file that carries no administrator name.
    QTest::newRow("inside an administrator folder")
        << "Boss" << QStringList{"a.txt"} << QStringList{} << QStringList{readOnly};
}

void tst_DocumentCenter::deleteList()
{
    QFETCH(QString, admin);
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, alerts);
    AfterHostLoginView *meeting = openMeeting(true);
    UtilityClass::getInstance()->setCurrentFolder("x");
    UtilityClass::getInstance()->setAdminFolder(admin);
    DocumentCenter *pod = meeting->documentCenter();
    pod->setDataProvider(kListing);
    for (const QString &name : ticked)
        pod->checkBoxTapped(names(pod).indexOf(name));
    // Cleared once more just before the click, so that the requests found below come from the
    // delete button alone.
    fixture.clearDelivered();
    pod->btn_deleteFile_clickHandler();
    const auto requests =
        fixture.delivered(QString::fromLatin1(ApplicationFacade::DELETE_SELECTED_FILES));
    if (deleted.isEmpty()) {
        QCOMPARE(requests.size(), 0);
    } else {
        QCOMPARE(requests.size(), 1);
        // The body must hold exactly a QStringList; any_cast throws for any other type. The names
        // are expected in list order.
        QCOMPARE(std::any_cast<QStringList>(requests.first().body), deleted);
    }
    QCOMPARE(this->alerts(), alerts);
}

// The last four columns are the expected visibility of the three buttons and of the row around
// them. The row is shown when at least one button is.
void tst_DocumentCenter::buttonsByRoleAndRights_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("upload");
    QTest::addColumn<QString>("download");
    QTest::addColumn<bool>("uploadShown");
    QTest::addColumn<bool>("downloadShown");
    QTest::addColumn<bool>("deleteShown");
    QTest::addColumn<bool>("rowShown");
    QTest::newRow("host keeps all three") << true << ""
                                          << "" << true << true << true << true;
    QTest::newRow("guest with both rights") << false << "true"
                                            << "true" << true << true << false << true;
    QTest::newRow("guest with upload only") << false << "true"
                                            << "false" << true << false << false << true;
    // "yes" is not the text "true" and so grants no download. With no button left, the row goes as
    // well.
    QTest::newRow("guest without rights: no button row")
        << false << "false"
        << "yes" << false << false << false << false;
}

void tst_DocumentCenter::buttonsByRoleAndRights()
{
    QFETCH(bool, host);
    QFETCH(QString, upload);
    QFETCH(QString, download);
    QFETCH(bool, uploadShown);
    QFETCH(bool, downloadShown);
    QFETCH(bool, deleteShown);
    QFETCH(bool, rowShown);
    AfterHostLoginView *meeting = openMeeting(host);
    DocumentCenter *pod = meeting->documentCenter();
    if (!host) {
        // Before any record a guest holds no document rights.
        QVERIFY(!pod->btnUploadFile()->visible());
        QVERIFY(!pod->btnDownloadFile()->visible());
        // The meeting-wide record as it arrives.
        UtilityClass::getInstance()->setGuestRights(
            {{"UPLOAD_FILES", upload}, {"DOWNLOAD_FILES", download}});
    }
    // The listing is sent after the rights, so the checks also show that filling the rows does not
    // disturb the buttons.
    SessionFixture::send(NoticeBoard::POPULATE_UPLOADED_FILES, kListing);
    QCOMPARE(pod->btnUploadFile()->visible(), uploadShown);
    QCOMPARE(pod->btnDownloadFile()->visible(), downloadShown);
    QCOMPARE(pod->btnDeleteFile()->visible(), deleteShown);
    QCOMPARE(pod->hbBtnsVisible(), rowShown);
    // A per-guest record applies over the meeting-wide one.
    pod->setGuestRights({{"UPLOAD_FILES", "false"}, {"DOWNLOAD_FILES", "true"}});
    // The pod applies this record whatever the role: in the host's data row too, the upload button
    // disappears here.
    QVERIFY(!pod->btnUploadFile()->visible());
    QVERIFY(pod->btnDownloadFile()->visible());
    QVERIFY(pod->hbBtnsVisible());
}

void tst_DocumentCenter::rightsReachThePodThroughTheSession_data()
{
    using rtmp::amf::Value;
    QTest::addColumn<bool>("host");
    QTest::addColumn<Value>("meetingWide");
    QTest::addColumn<Value>("ownRecord");
    QTest::addColumn<QStringList>("shownByMeetingWide");
    QTest::addColumn<QStringList>("shownByOwnRecord");
    // Makes a record as a guest would receive it, with one right unrelated to documents and the id
    // "c2", the client the case connects as.
    auto rights = [](const char *upload, const char *download) {
        return Value::object({{"UPLOAD_FILES", Value(upload)},
                              {"DOWNLOAD_FILES", Value(download)},
                              {"TEXT_CHAT", Value("true")},
                              {"ID", Value("c2")}});
    };
    QTest::newRow("guest: upload for all, download for this guest")
        << false << rights("true", "false") << rights("false", "true")
        << QStringList{"btn_UploadFile"} << QStringList{"btn_downloadFile"};
    QTest::newRow("guest: nothing for all, both for this guest")
        << false << rights("false", "false") << rights("true", "true") << QStringList{}
        << QStringList{"btn_UploadFile", "btn_downloadFile"};
    // Neither "TRUE" nor "yes" counts in the first record, and in the second an empty download
    // text leaves only the upload button.
    QTest::newRow("guest: only the exact text true grants")
        << false << rights("TRUE", "yes") << rights("true", "") << QStringList{}
        << QStringList{"btn_UploadFile"};
    // The undefined second value makes the case skip the per-guest step. The host keeps all three
    // buttons although the record denies both rights.
    QTest::newRow("host: the meeting-wide record is the guests'")
        << true << rights("false", "false") << Value()
        << QStringList{"btn_UploadFile", "btn_downloadFile", "btn_deleteFile"}
        << QStringList{"btn_UploadFile", "btn_downloadFile", "btn_deleteFile"};
}

// The records arrive as the media server sends them: the rights object's synchronisation
// after the attendee list, and the per-guest callback; a later meeting-wide record wins again.
void tst_DocumentCenter::rightsReachThePodThroughTheSession()
{
    using rtmp::amf::Value;
    QFETCH(bool, host);
    QFETCH(Value, meetingWide);
    QFETCH(Value, ownRecord);
    QFETCH(QStringList, shownByMeetingWide);
    QFETCH(QStringList, shownByOwnRecord);
    AfterHostLoginView *meeting = openMeeting(host);
    DocumentCenter *pod = meeting->documentCenter();
    fixture.connectAs(QStringLiteral("c2"));
    SessionFixture::send(NoticeBoard::POPULATE_UPLOADED_FILES, kListing);
    // Collects the object names of the visible buttons in the fixed order upload, download,
    // delete; the expected lists must keep that order.
    auto shown = [pod] {
        QStringList out;
        for (ScreenButton *button :
             {pod->btnUploadFile(), pod->btnDownloadFile(), pod->btnDeleteFile()}) {
            if (button->visible())
                out << button->objectName();
        }
        return out;
    };
    // Listens before any record arrives. When the first record shows nothing and the guest's own
    // one shows a button, the row appears and then goes again with the repeated record, which
    // makes at least two signals.
    QSignalSpy rowChanges(pod, &DocumentCenter::hbBtnsVisibleChanged);
    // The fields are numbered from 0 and TOTAL gives their count. The client connected above,
    // "c2", is in the list as a non-operator.
    QVERIFY(fixture.connection()->invokeClient(QStringLiteral("parseListOfAllUsers"),
                                               {Value::object({{"TOTAL", Value(2)},
                                                               {"ID-0", Value("c1")},
                                                               {"NAME-0", Value("Ann Host")},
                                                               {"OPERATOR-0", Value("true")},
                                                               {"ID-1", Value("c2")},
                                                               {"NAME-1", Value("Gus")},
                                                               {"OPERATOR-1", Value("false")}})}));
    RecordingSharedObject *rightsObject = fixture.sharedObject(QStringLiteral("guestRightsSO"));
    QVERIFY(rightsObject);
    rightsObject->serverSync(meetingWide);
    QCOMPARE(shown(), shownByMeetingWide);
    QCOMPARE(pod->hbBtnsVisible(), !shownByMeetingWide.isEmpty());

    if (!ownRecord.isUndefined()) {
        QVERIFY(fixture.connection()->invokeClient(QStringLiteral("updateSpecificUserRights"),
                                                   {ownRecord}));
        QCOMPARE(shown(), shownByOwnRecord);
        QCOMPARE(pod->hbBtnsVisible(), !shownByOwnRecord.isEmpty());
        // Sending the same meeting-wide record again must undo the guest's own one: the record
        // that came last applies.
        rightsObject->serverSync(meetingWide);
        QCOMPARE(shown(), shownByMeetingWide);
    }
    // The QML binds the row to this signal: each change of the row's presence is told.
    if (!ownRecord.isUndefined() && shownByMeetingWide.isEmpty() != shownByOwnRecord.isEmpty())
        QVERIFY(rowChanges.count() >= 2);
    // A listing that arrives afterwards keeps a guest's delete button hidden and the rights.
    SessionFixture::send(NoticeBoard::POPULATE_UPLOADED_FILES, kListing);
    QCOMPARE(shown(), shownByMeetingWide);
}

// The view size is changed while the meeting is open, so the scale has to follow without the pod
// being created anew. The step from 0.6 to 0.9 must also be signalled, or bound QML would keep the
// old size.
void tst_DocumentCenter::checkBoxSizeFollowsTheScreen()
{
    AfterHostLoginView *meeting = openMeeting(true);
    DocumentCenter *pod = meeting->documentCenter();
    QSignalSpy changed(pod, &DocumentCenter::checkBoxScaleChanged);
    ScreenNavigator::instance()->setViewSize(QSizeF(640, 360));
    QCOMPARE(pod->checkBoxScale(), 0.6);
    ScreenNavigator::instance()->setViewSize(QSizeF(800, 1280));
    QCOMPARE(pod->checkBoxScale(), 0.9);
    QVERIFY(changed.count() >= 1);
}

void tst_DocumentCenter::uploadInAnAdministratorFolderIsRefused_data()
{
    QTest::addColumn<QString>("mark"); // what a translation puts before each text
    QTest::newRow("untranslated") << QString();
    QTest::newRow("translated") << QStringLiteral("[fr] ");
}

void tst_DocumentCenter::uploadInAnAdministratorFolderIsRefused()
{
    QFETCH(QString, mark);
    // Every text of the pod's context, translated by marking it.
    class MarkingTranslator : public QTranslator
    {
    public:
        explicit MarkingTranslator(QString mark) : mark(std::move(mark)) {}
        // A QTranslator that has loaded no file calls itself empty, and Qt does not treat an empty
        // one as a working translation.
        bool isEmpty() const override { return false; }
        QString translate(const char *context, const char *source, const char *, int) const override
        {
            // A null string means no translation here, so texts of other contexts stay as they are
            // and only the pod's own are marked.
            if (qstrcmp(context, "DocumentCenter") != 0)
                return {};
            return mark + QString::fromUtf8(source);
        }

    private:
        QString mark;
    } translator(mark);
    if (!mark.isEmpty())
        QCoreApplication::installTranslator(&translator);
    // Runs on every way out, including a failed check that returns early, so the marks cannot leak
    // into later cases. Removing a translator that was never installed does nothing harmful.
    auto uninstall =
        qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

    AfterHostLoginView *meeting = openMeeting(true);
    UtilityClass::getInstance()->setAdminFolder("Boss");
    meeting->documentCenter()->btn_UploadFile_clickHandler();
    // Title and text are translated separately, so the mark is expected twice: "[fr] Warning: [fr]
    // This folder...".
    QCOMPARE(alerts(), QStringList{mark + "Warning: " + mark +
                                   "This folder has been created by an administrator "
                                   "and is read-only."});
    QCOMPARE(SessionFixture::popups().first()->closeLabel(), mark + "OK");
    // The refusal must come before the file browser is opened, not after a file has been picked.
    for (QObject *popup : PopupHost::instance()->popups())
        QVERIFY(!qobject_cast<BrowseFilePopup *>(popup));
    QVERIFY(!meeting->progressVisible());
}

void tst_DocumentCenter::uploadShowsProgressAndTouchesTheMarker()
{
    LocalWebServer server;
    server.setAnswer("/cp/doccenter/dc.php", "status=1");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QFile file(home.filePath("big.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Four megabytes make the transfer long enough to report progress in several steps; the case
    // needs at least two values.
    file.write(QByteArray(4 * 1024 * 1024, 'u'));
    file.close();
    // The temporary folder becomes the browser's start folder. It holds one file, so big.bin is
    // entry 0.
    PlatformServices::setFileSystem(std::make_shared<QtFileSystem>(home.path()));

    AfterHostLoginView *meeting = openMeeting(true);
    // Points the services at the local server before the upload starts.
    ServicesUrl::BASE_URL = server.baseUrl();
    meeting->documentCenter()->btn_UploadFile_clickHandler();
    QCOMPARE(PopupHost::instance()->count(), 1);
    auto *browser = qobject_cast<BrowseFilePopup *>(PopupHost::instance()->popups().first());
    QVERIFY(browser);
    QList<int> percents;
    // Values are noted only while the bar is visible, so the change that hides it at the end does
    // not add a value after 100.
    connect(meeting, &AfterHostLoginView::progressChanged, this, [&] {
        if (meeting->progressVisible())
            percents << meeting->progressRange();
    });
    browser->entryTapped(0);
    QVERIFY(meeting->progressVisible());
    QCOMPARE(meeting->lblValue(), QStringLiteral("0%"));
    // Waits with the event loop running until the finished upload has announced the changed files.
    // The count must be exactly 1, so one upload gives one announcement.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.count(ApplicationFacade::UPDATE_FILES_OBJECT), 1, 30000);
    QVERIFY(!meeting->progressVisible());
    QVERIFY(percents.size() >= 2);
    QCOMPARE(percents.first(), 0);
    QCOMPARE(percents.last(), 100);
    // The bar may repeat a value but must never go back.
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    // The server has to have received the whole file in the form field, not just the right number
    // of progress steps.
    QCOMPARE(server.requestsTo("/cp/doccenter/dc.php").at(0).field("Filedata").size(),
             4 * 1024 * 1024);
    QCOMPARE(alerts(), QStringList{});
}

void tst_DocumentCenter::failedUploadHidesTheBarAndAlerts()
{
    AfterHostLoginView *meeting = openMeeting(false);
    meeting->uploadSelectedFile(QDir::temp().filePath("no-such-file-for-upload.bin"));
    QVERIFY(meeting->progressVisible());
    // The bar is shown at once and the failure is reported later from the event loop, which is why
    // the alert is waited for and not checked directly.
    QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
    QCOMPARE(alerts().first(), QStringLiteral("Warning: The file could not be uploaded because of "
                                              "an unknown problem. Please try again."));
    QVERIFY(!meeting->progressVisible());
    // A failed upload must not tell the others that the files changed.
    QCOMPARE(fixture.count(ApplicationFacade::UPDATE_FILES_OBJECT), 0);
}

void tst_DocumentCenter::browserStaysInsideItsStartFolder()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir dir(root.path());
    QVERIFY(dir.mkpath("home/sub/deeper"));
    QVERIFY(dir.mkpath("outside"));
    // Opening a temporary QFile for writing creates an empty file, and its destructor closes it at
    // the end of the statement.
    QFile(dir.filePath("outside/secret.txt")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("home/sub/report.pdf")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("home/notes.txt")).open(QIODevice::WriteOnly);
    // Two links lead out of the start folder, one to a folder and one to a file; a third stays
    // inside it. Only the third may appear in the browser.
    QVERIFY(QFile::link(dir.filePath("outside"), dir.filePath("home/escape")));
    QVERIFY(QFile::link(dir.filePath("outside/secret.txt"), dir.filePath("home/secret-link")));
    QVERIFY(QFile::link(dir.filePath("home/sub"), dir.filePath("home/inner-link")));
    PlatformServices::setFileSystem(std::make_shared<QtFileSystem>(dir.filePath("home")));
    // The temporary folder's own path may run through a link, so the expected paths are built on
    // the resolved one.
    const QString home = QFileInfo(dir.filePath("home")).canonicalFilePath();

    fixture.setUp(true);
    auto *popup = new BrowseFilePopup;
    QAbstractItemModelTester tester(popup->fileListing(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy picked(popup, &BrowseFilePopup::uploadselectedFile);
    popup->show();
    // Reads the labels through the model's role, the way a view does, and so also covers data()
    // and not just the stored entries.
    auto labels = [popup] {
        QStringList out;
        for (int i = 0; i < popup->fileListing()->count(); ++i)
            out << popup->fileListing()
                       ->data(popup->fileListing()->index(i), FileListing::LabelRole)
                       .toString();
        return out;
    };
    // The folder as a person names it, never the system's path.
    QCOMPARE(popup->currentDirLabel(), QStringLiteral("Browsing: Home"));
    QVERIFY(!popup->folderEmpty());
    // Folders come first with a slash after the name, then files, each group by name. The inner
    // link counts as a folder; "escape" and "secret-link" are missing.
    QCOMPARE(labels(), (QStringList{"inner-link/", "sub/", "notes.txt"}));
    QVERIFY(!popup->btnGoUpEnabled());
    // A disabled button is not enough: the handler called directly must also refuse to climb above
    // the start folder.
    popup->btn_goUp_clickHandler();
    QCOMPARE(popup->currentFolder(), home);

    popup->entryTapped(1);
    QCOMPARE(popup->currentDirLabel(), QString::fromUtf8("Browsing: Home \u203a sub"));
    QCOMPARE(labels(), (QStringList{"deeper/", "report.pdf"}));
    QVERIFY(popup->btnGoUpEnabled());
    // The folder "sub" has two entries, so both -1 and 7 are out of range and must change nothing.
    popup->entryTapped(-1);
    popup->entryTapped(7);
    QCOMPARE(popup->currentFolder(), home + "/sub");
    popup->btn_goUp_clickHandler();
    QCOMPARE(popup->currentFolder(), home);
    QVERIFY(!popup->btnGoUpEnabled());

    // Entry 2 is notes.txt, after the two folders. Tapping a file picks it: the full path is
    // signalled once and stored in the shared state, and the popup closes and leaves the host.
    popup->entryTapped(2);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.first().at(0).toString(), home + "/notes.txt");
    QCOMPARE(UtilityClass::getInstance()->filePathForSelecteFile(), home + "/notes.txt");
    QVERIFY(!popup->isOpen());
    QCOMPARE(PopupHost::instance()->count(), 0);
}

// The class with Q_OBJECT is defined in this .cpp, so its meta-object code has to be included here
// after it.
QTEST_MAIN(tst_DocumentCenter)
#include "tst_DocumentCenter.moc"
