/*
 * Runs the real application facade with its proxies against a local web server and checks both
 * ends: the form fields the server receives and the notifications that come out. A test scripts
 * answers, sends a request notification and waits until RecordingMediator has heard the expected
 * names in order. Where nothing is reported, it can wait on the shared client's resultCol or fault
 * instead. Proxies take the base address, host flag, folders and login record from global objects,
 * so init sets these before each test and starts fresh proxies.
 */
#include "ApplicationFacade.h"
#include "LocalWebServer.h"
#include "Views/components/DocumentUpload.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/proxys/DocumentCenterProxy.h"
#include "model/proxys/LoginProxy.h"
#include "model/proxys/PresentSlideProxy.h"
#include "model/vocs/GuestEmailRequest.h"
#include "model/vocs/InvitationRequest.h"
#include "model/vocs/LoginCredentials.h"
#include "model/vocs/MyURLService.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/Settings.h"
#include "platform/rtmp/RecordingNetStream.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The body is kept untyped, as notifications differ in what they carry; a reader has to cast to
// exactly the type that was sent.
struct Heard
{
    QString name;
    std::any body;
};

// Hears the reports, and the requests that proxies send on to other proxies.
class RecordingMediator : public mvc::Mediator
{
public:
    static constexpr const char *NAME = "recordingMediator";
    RecordingMediator() : mvc::Mediator(NAME) {}
    // Acts as the filter of the log: a notification not listed here leaves no trace, so an empty
    // names() only says that none of these was sent. Both the requests passed from proxy to proxy
    // and the success and failure reports are included, which lets a test pin down a whole chain
    // in order.
    std::vector<std::string> listNotificationInterests() const override
    {
        return {NoticeBoard::LOGIN_RESULT_COMPLETED,
                NoticeBoard::SAVE_MEDIA_SERVER_URL,
                NoticeBoard::INVITATIONS_SEND_SUCCESS,
                NoticeBoard::GET_ADDRESSBOOK_SUCCESS,
                NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS,
                NoticeBoard::SEND_EMAIL_GUEST_SUCCESS,
                NoticeBoard::POPULATE_UPLOADED_FILES,
                NoticeBoard::PRESENT_SLIDE_RESULT,
                NoticeBoard::POPULATE_PRESENT_VIDEO_RESULT,
                NoticeBoard::VIDEO_LINK_ADDED,
                ApplicationFacade::GET_SERVER_PATH,
                ApplicationFacade::GET_PRESENTER_SLIDES,
                ApplicationFacade::GET_PRESENT_VIDEO_DATA,
                ApplicationFacade::UPDATE_FILES_OBJECT,
                NoticeBoard::INVITATIONS_SEND_FAILED,
                NoticeBoard::GET_ADDRESSBOOK_FAILED,
                NoticeBoard::SEND_EMAIL_GUEST_FAILED,
                NoticeBoard::DELETE_GUEST_INVITATION_FAILED};
    }
    void handleNotification(const mvc::Notification &n) override
    {
        heard.push_back({QString::fromStdString(n.getName()), n.getBody()});
    }
    QStringList names() const
    {
        QStringList result;
        for (const Heard &h : heard)
            result << h.name;
        return result;
    }
    // Gives the body of the first entry with this name that holds a QString. The pointer form of
    // any_cast yields null on another type instead of throwing, so such entries are passed over;
    // without a match the result is a null string.
    QString textOf(const QString &name) const
    {
        for (const Heard &h : heard) {
            if (h.name == name) {
                if (const auto *s = std::any_cast<QString>(&h.body))
                    return *s;
            }
        }
        return {};
    }
    std::vector<Heard> heard;
};

ApplicationFacade &facade()
{
    return ApplicationFacade::getInstance();
}

// Lets the system choose a port and gives it up again, which leaves an address where connections
// are refused.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Stands for callers that hand over text already encoded.
QString enc(const QString &v)
{
    return MyURLService::encodeURIComponent(v);
}

} // namespace

class tst_WebProxies : public QObject
{
    Q_OBJECT

private:
    LocalWebServer server;
    // Owned by the facade through the shared pointer it was registered with; this is only a view
    // of it.
    RecordingMediator *recorder = nullptr;
    QTemporaryDir dir;

    // Waits until the shared client has taken the answer that marks the end of a request.
    void waitForAnswer(const QString &answer)
    {
        // Needs an answer text that differs from what resultCol holds already, so it relies on
        // init having emptied it. A timeout marks the test as failed but leaves just this helper,
        // so the caller goes on. processEvents then lets follow-up work queued by the answer run.
        QTRY_COMPARE_WITH_TIMEOUT(MyURLService::getInstance()->resultCol, answer, 20000);
        QCoreApplication::processEvents();
    }
    void waitForFault()
    {
        // Any fault text will do. It depends on init having emptied fault, or an old one would end
        // the wait at once.
        QTRY_VERIFY_WITH_TIMEOUT(!MyURLService::getInstance()->fault.isEmpty(), 30000);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        const QString ini = dir.filePath("settings.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[service]\nhashPrefix=pre\nhashSuffix=suf\ndocFolderSuffix=_XY\n");
        f.close();
        // Loaded before the application starts, so the values expected in the tests rest on these
        // fixed settings and not on those of the machine.
        Settings::instance().loadFrom(ini);

        facade().startApplication(nullptr);
        auto mediator = std::make_shared<RecordingMediator>();
        // The raw pointer is taken before registration. The mediator stays registered while init
        // restarts the application, so one recorder serves the whole run.
        recorder = mediator.get();
        facade().registerMediator(mediator);
    }

    void init()
    {
        server.clear();
        recorder->heard.clear();
        ServicesUrl::BASE_URL = server.baseUrl();
        MyURLService::getInstance()->resultCol.clear();
        MyURLService::getInstance()->fault.clear();
        UtilityClass *s = UtilityClass::getInstance();
        s->setIsHost(true);
        s->setCurrentFolder(QString());
        s->setAdminFolder(QString());
        s->setUserName(QString());
        // Comes after setIsHost(true): for a guest this call would rebuild conference_id from
        // session_id, which is absent here. Requests in the tests take conference abc, operator 42
        // and user 7 from this record.
        s->preserveSuccessLoginState(
            "status=1&user_id=7&conference_id=abc&opID=42&email=h@x.example&name=Host Name");
        PopupHost::instance()->closeAll();
        // Fresh proxies, as every return to the login screen gives.
        facade().startApplication(nullptr);
    }

    // Follows a host from login to the last start-up request. The login answer alone starts
    // nothing further; SET_LOGIN_FLAG sets off the rest: flag, configuration file, then slides
    // and, after the slide answer, videos.
    void hostSignInChain()
    {
        server.setAnswer("/cp/users/checkMobile.php",
                         "\nstatus=1&user_id=7&conference_id=abc&opID=42&email=h@x&name=Host\n");
        server.setAnswer("/cp/users/flag.php", "flag-ok");
        // The meeting mediator connects to it; nothing listens there.
        server.setAnswer(
            "/swf/ip.txt",
            QStringLiteral("_ip=127.0.0.1&_port=%1\r\n").arg(closedPort()).toStdString());
        server.setAnswer("/cp/slidepresenter/sp.php", "1\r\nDeck\r\nhttp://x/deck\r\n3");
        server.setAnswer("/cp/presentvideo/url/geturls.php", "video-list");

        // Both values contain characters that would split or alter the form if sent raw: & and =
        // would make new fields, and + would arrive as a space.
        const LoginCredentials credentials{QStringLiteral("h&st=1"),
                                           QString::fromUtf8("p=w%+ü &x")};
        facade().sendNotification(ApplicationFacade::TRY_USER_LOGIN, credentials);
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(), QStringList{"loginResultComplete"}, 20000);
        QCOMPARE(UtilityClass::getInstance()->loginConfiguration().value("opID"), QString("42"));

        facade().sendNotification(ApplicationFacade::SET_LOGIN_FLAG);
        // The configuration answer leads to two notifications, the request for slides first and
        // then the media-server address. The slide answer is reported before the videos are asked
        // for. The video list itself arrives as populatePresentSlideResult, a name easily taken
        // for the slides.
        const QStringList chain = {"loginResultComplete",        "getServerPath",
                                   "getPresenterSlides",         "saveMediaServerUrl",
                                   "presentSlideResultComplete", "getPresentVideoData",
                                   "populatePresentSlideResult"};
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(), chain, 30000);
        QCOMPARE(recorder->textOf("presentSlideResultComplete"),
                 QStringLiteral("1\r\nDeck\r\nhttp://x/deck\r\n3"));
        QCOMPARE(recorder->textOf("populatePresentSlideResult"), QStringLiteral("video-list"));
        QCOMPARE(UtilityClass::getInstance()->mediaServerConfig().value("_ip"),
                 QString("127.0.0.1"));

        const auto verify = server.requestsTo("/cp/users/checkMobile.php");
        QCOMPARE(verify.size(), size_t(1));
        QCOMPARE(verify[0].fieldNames(), (QStringList{"action", "username", "password"}));
        QCOMPARE(verify[0].field("action"), QStringLiteral("verify_host"));
        QCOMPARE(verify[0].field("username"), credentials.userName);
        QCOMPARE(verify[0].field("password"), credentials.password);
        const auto flag = server.requestsTo("/cp/users/flag.php");
        QCOMPARE(flag[0].fieldNames(), (QStringList{"action", "user_type", "user_id"}));
        QCOMPARE(flag[0].field("user_type"), QStringLiteral("host"));
        QCOMPARE(flag[0].field("user_id"), QStringLiteral("7"));
        // The configuration is a plain file and is fetched without a form.
        QCOMPARE(server.requestsTo("/swf/ip.txt")[0].method, std::string("GET"));
        const auto slides = server.requestsTo("/cp/slidepresenter/sp.php");
        QCOMPARE(slides[0].fieldNames(), (QStringList{"hashID", "action", "opID"}));
        QCOMPARE(slides[0].field("hashID"), QStringLiteral("a978a22162a2a0a7a4f104eb880f8084"));
        QCOMPARE(slides[0].field("action"), QStringLiteral("enumeratePresentations"));
        QCOMPARE(slides[0].field("opID"), QStringLiteral("42"));
        const auto videos = server.requestsTo("/cp/presentvideo/url/geturls.php");
        QCOMPARE(videos[0].fieldNames(), QStringList{"conference_id"});
        QCOMPARE(videos[0].field("conference_id"), QStringLiteral("abc"));
    }

    void guestSignInChain()
    {
        // The flag has to be set before the login: it selects the fields sent, the parsing of the
        // answer and the length of the chain.
        UtilityClass::getInstance()->setIsHost(false);
        // Only the text between the two parentheses counts, less the line feed after the first:
        // status=1&user_id=g5&session_id=S9. The greeting and ignored=1 are dropped.
        server.setAnswer("/cp/users/checkMobile.php",
                         "Welcome guest)\nstatus=1&user_id=g5&session_id=S9)ignored=1");
        server.setAnswer("/cp/users/flag.php", "flag-ok");
        server.setAnswer("/swf/ip.txt",
                         QStringLiteral("_ip=127.0.0.1&_port=%1").arg(closedPort()).toStdString());
        facade().sendNotification(ApplicationFacade::TRY_USER_LOGIN,
                                  LoginCredentials{QStringLiteral("Guest"), QStringLiteral("123")});
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(), QStringList{"loginResultComplete"}, 20000);
        const KeyValueRecord login = UtilityClass::getInstance()->loginConfiguration();
        // conference_id was not in the answer. It is added at the end with the value of
        // session_id.
        QCOMPARE(login.keys(), (QStringList{"status", "user_id", "session_id", "conference_id"}));
        QCOMPARE(login.value("conference_id"), QStringLiteral("S9"));

        facade().sendNotification(ApplicationFacade::SET_LOGIN_FLAG);
        // For a guest the chain ends at the media-server address; neither slides nor videos are
        // requested.
        QTRY_COMPARE_WITH_TIMEOUT(
            recorder->names(),
            (QStringList{"loginResultComplete", "getServerPath", "saveMediaServerUrl"}), 30000);
        const auto verify = server.requestsTo("/cp/users/checkMobile.php");
        // A guest signs in with the password alone; the name Guest is not sent.
        QCOMPARE(verify[0].fieldNames(), (QStringList{"password", "action"}));
        QCOMPARE(verify[0].field("action"), QStringLiteral("verify_invitedGuest"));
        const auto flag = server.requestsTo("/cp/users/flag.php");
        QCOMPARE(flag[0].field("user_type"), QStringLiteral("invitedGuest"));
        QCOMPARE(flag[0].field("user_id"), QStringLiteral("g5"));
        QVERIFY(server.requestsTo("/cp/slidepresenter/sp.php").empty());
    }

    // The text after the first ) up to the next one is kept, and one line feed at its start is
    // removed. In the row with two line feeds after x) the second therefore stays, as does the one
    // at the end.
    void guestAnswerPrefix_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("pairs");
        QTest::newRow("prefix, line feed, pairs") << "Hello)\nstatus=1&a=2"
                                                  << "status=1&a=2";
        QTest::newRow("second parenthesis ends it") << "x)\nstatus=1)rest"
                                                    << "status=1";
        QTest::newRow("only the first line feed goes") << "x)\n\nstatus=1\n"
                                                       << "\nstatus=1\n";
        QTest::newRow("no parenthesis: whole") << "status=1&b=2"
                                               << "status=1&b=2";
        // With the only ) at the end nothing follows it, so the result is empty, not the text
        // before it.
        QTest::newRow("parenthesis at the end") << "status=1)"
                                                << "";
    }
    void guestAnswerPrefix()
    {
        QFETCH(QString, answer);
        QFETCH(QString, pairs);
        QCOMPARE(LoginProxy::guestAnswerPairs(answer), pairs);
    }

    // A host's answer does not go through the guest rule, which would keep just &x=1, the text
    // after the parenthesis, and lose the name.
    void hostAnswerIsParsedWhole()
    {
        server.setAnswer("/cp/users/checkMobile.php", "status=1&name=A (B)&x=1");
        facade().sendNotification(ApplicationFacade::TRY_USER_LOGIN,
                                  LoginCredentials{QStringLiteral("h"), QStringLiteral("p")});
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(), QStringList{"loginResultComplete"}, 20000);
        QCOMPARE(UtilityClass::getInstance()->loginConfiguration().value("name"),
                 QStringLiteral("A (B)"));
    }

    void failedRequests_data()
    {
        QTest::addColumn<QString>("request");
        // What follows the failure: nothing, except in the start-up chain, where a missing
        // media-server address is reported as a lost connection and a missing deck list lets
        // the chain go on without it.
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("lossPopup");
        QTest::newRow("verification")
            << ApplicationFacade::TRY_USER_LOGIN << QStringList{} << false;
        QTest::newRow("login flag") << ApplicationFacade::SET_LOGIN_FLAG << QStringList{} << false;
        QTest::newRow("configuration file")
            << ApplicationFacade::GET_SERVER_PATH << QStringList{} << true;
        // The chain carries on as if the deck list had arrived; only PRESENT_SLIDE_RESULT is
        // missing.
        QTest::newRow("slide list") << ApplicationFacade::GET_PRESENTER_SLIDES
                                    << QStringList{NoticeBoard::SAVE_MEDIA_SERVER_URL,
                                                   ApplicationFacade::GET_PRESENT_VIDEO_DATA}
                                    << false;
        QTest::newRow("video list")
            << ApplicationFacade::GET_PRESENT_VIDEO_DATA << QStringList{} << false;
        // The host waits for the address book, so its failure is told.
        QTest::newRow("address book")
            << ApplicationFacade::GET_ADDRESS_BOOK_DATA
            << QStringList{NoticeBoard::GET_ADDRESSBOOK_FAILED} << false;
    }
    void failedRequests()
    {
        QFETCH(QString, request);
        QFETCH(QStringList, reports);
        QFETCH(bool, lossPopup);
        // Takes the place of the server address from init, so the request under test is refused.
        ServicesUrl::BASE_URL = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
        const std::string name = request.toStdString();
        // The body type has to fit the request: credentials, a map with the conference, or
        // nothing.
        if (request == ApplicationFacade::TRY_USER_LOGIN)
            facade().sendNotification(name, LoginCredentials{"h", "p"});
        else if (request == ApplicationFacade::GET_ADDRESS_BOOK_DATA)
            facade().sendNotification(name, QVariantMap{{"conference_id", "abc"}});
        else
            facade().sendNotification(name);
        waitForFault();
        QVERIFY(MyURLService::getInstance()->fault.startsWith("IO_ERROR : "));
        // The request itself, which the recorder may have heard, is not a report. The
        // connection that a report starts, and the video list, fail later on their own.
        QStringList names = recorder->names();
        names.removeAll(request);
        // Only the beginning is compared, as later failures may add entries. With no reports
        // expected, mid(0, 0) is empty and fits any log, hence the stricter check below.
        QCOMPARE(names.mid(0, reports.size()), reports);
        QVERIFY(!names.contains(NoticeBoard::PRESENT_SLIDE_RESULT));
        if (reports.isEmpty())
            QCOMPARE(names, QStringList{});
        // The popup comes with the failure itself. (Where a connection starts, its own
        // failures may bring one later.)
        const QList<QObject *> popups = PopupHost::instance()->popups();
        if (lossPopup) {
            QCOMPARE(popups.size(), 1);
            auto *popup = qobject_cast<MyPopupComponent *>(popups.first());
            QVERIFY(popup);
            QCOMPARE(popup->title(), QStringLiteral("Server Connection Interrupted"));
        }
    }

    void hashIdDependsOnTheOperatorOnly()
    {
        QCOMPARE(PresentSlideProxy::hashID("42"),
                 QStringLiteral("a978a22162a2a0a7a4f104eb880f8084"));
        // Two calls give the same text, so the hash must not depend on the time or on chance;
        // another operator ID gives another one.
        QCOMPARE(PresentSlideProxy::hashID("42"), PresentSlideProxy::hashID("42"));
        QVERIFY(PresentSlideProxy::hashID("43") != PresentSlideProxy::hashID("42"));
        QCOMPARE(PresentSlideProxy::hashID("42").size(), 32);
    }

    void deletePresentationSendsItsFieldsAndReportsNothing()
    {
        server.setAnswer("/cp/slidepresenter/sp.php", "deleted-1");
        facade().sendNotification(ApplicationFacade::DELETE_PRESENTETION, QString("p&9"));
        // No notification marks the end of this request, so the wait is on resultCol. Checking the
        // recorder before that would pass without proving anything.
        waitForAnswer("deleted-1");
        const auto r = server.requestsTo("/cp/slidepresenter/sp.php");
        QCOMPARE(r.size(), size_t(1));
        QCOMPARE(r[0].fieldNames(), (QStringList{"hashID", "presentationID", "action", "opID"}));
        QCOMPARE(r[0].field("presentationID"), QStringLiteral("p&9"));
        QCOMPARE(r[0].field("action"), QStringLiteral("deletePresentation"));
        QCOMPARE(recorder->names(), QStringList{});
    }

    void videoLinksArriveAsTyped()
    {
        // The URL handed to the HTTP layer has two slashes before "cp"; Qt's HTTP stack
        // normalises the request path, so the service sees one.
        // The second add is answered first; each answer still reports its own link.
        server.setResponder("/cp/presentvideo/url/addurl.php",
                            [](const LocalWebServer::Request &r) {
                                if (r.field("name") == "Tom & Jerry")
                                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                return std::string("added");
                            });
        // The map goes in encoded. The service receives the decoded text, while the report hands
        // back the map exactly as it was sent in.
        const QVariantMap first{{"url", enc("https://www.youtube.com/watch?v=abc&t=10")},
                                {"name", enc("Tom & Jerry")}};
        const QVariantMap second{{"url", enc("live_stream=1")}, {"name", enc("Zweite ü")}};
        facade().sendNotification(ApplicationFacade::ADD_ONLINE_VIDEO, first);
        facade().sendNotification(ApplicationFacade::ADD_ONLINE_VIDEO, second);
        QTRY_COMPARE_WITH_TIMEOUT(recorder->heard.size(), size_t(2), 20000);
        QCOMPARE(recorder->names(), (QStringList{"videoLinkAdded", "videoLinkAdded"}));
        // The second link comes back first. Each report must hold the link of its own request,
        // which a single stored last link could not give.
        QCOMPARE(std::any_cast<QVariantMap>(recorder->heard[0].body), second);
        QCOMPARE(std::any_cast<QVariantMap>(recorder->heard[1].body), first);

        const auto adds = server.requestsTo("/cp/presentvideo/url/addurl.php");
        QCOMPARE(adds.size(), size_t(2));
        // The two requests may reach the server in either order, so the one to check is picked by
        // name.
        const auto &tom = adds[0].field("name") == "Tom & Jerry" ? adds[0] : adds[1];
        QCOMPARE(tom.fieldNames(), (QStringList{"url", "name", "conference_id"}));
        QCOMPARE(tom.field("url"), QStringLiteral("https://www.youtube.com/watch?v=abc&t=10"));
        QCOMPARE(tom.field("conference_id"), QStringLiteral("abc"));
    }

    void unencodedVideoTextCannotSplitFields()
    {
        server.setAnswer("/cp/presentvideo/url/addurl.php", "added");
        // Text that was not encoded beforehand: a&conference_id=evil would add a second
        // conference_id if sent as it is, and 50% is no valid escape. Both have to arrive as
        // typed, and the conference stays abc.
        facade().sendNotification(ApplicationFacade::ADD_ONLINE_VIDEO,
                                  QVariantMap{{"url", "a&conference_id=evil"}, {"name", "50%"}});
        QTRY_COMPARE_WITH_TIMEOUT(recorder->heard.size(), size_t(1), 20000);
        const auto r = server.requestsTo("/cp/presentvideo/url/addurl.php");
        QCOMPARE(r[0].fieldNames(), (QStringList{"url", "name", "conference_id"}));
        QCOMPARE(r[0].field("url"), QStringLiteral("a&conference_id=evil"));
        QCOMPARE(r[0].field("name"), QStringLiteral("50%"));
        QCOMPARE(r[0].field("conference_id"), QStringLiteral("abc"));
    }

    void removeVideoLinkReportsNothing()
    {
        server.setAnswer("/cp/presentvideo/url/delurl.php", "removed-1");
        facade().sendNotification(ApplicationFacade::REMOVE_ONLINE_VIDEO,
                                  QString("https://youtu.be/x?a=1&b=2"));
        waitForAnswer("removed-1");
        const auto r = server.requestsTo("/cp/presentvideo/url/delurl.php");
        QCOMPARE(r[0].fieldNames(), (QStringList{"url", "conference_id"}));
        // The & in the link arrives inside the url field, so the link is encoded on the way even
        // though the caller passed it plain.
        QCOMPARE(r[0].field("url"), QStringLiteral("https://youtu.be/x?a=1&b=2"));
        QCOMPARE(recorder->names(), QStringList{});
    }

    void documentListing()
    {
        UtilityClass::getInstance()->setCurrentFolder("a/b");
        UtilityClass::getInstance()->setAdminFolder("boss");
        server.setAnswer("/cp/doccenter/dc.php", "f.txt\nfile\n12\nHost\n2024-01-01\n\n");
        facade().sendNotification(ApplicationFacade::GET_UPLOADED_DOCUMENTS);
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(), QStringList{"populateUploadedFiles"}, 20000);
        // The answer is reported without its two final line feeds; those between the five lines
        // stay.
        QCOMPARE(recorder->textOf("populateUploadedFiles"),
                 QStringLiteral("f.txt\nfile\n12\nHost\n2024-01-01"));
        const auto r = server.requestsTo("/cp/doccenter/dc.php");
        // The administrator folder is sent as a field of its own, apart from the current folder.
        QCOMPARE(r[0].fieldNames(),
                 (QStringList{"conference_id", "action", "folder", "adminFolder"}));
        QCOMPARE(r[0].field("action"), QStringLiteral("listDocuments"));
        QCOMPARE(r[0].field("folder"), QStringLiteral("a/b"));
        QCOMPARE(r[0].field("adminFolder"), QStringLiteral("boss"));
    }

    void deleteChainGoesOneByOne()
    {
        server.setAnswer("/cp/doccenter/dc.php", "ok");
        facade().sendNotification(ApplicationFacade::DELETE_SELECTED_FILES,
                                  QStringList{"a.txt", "b & c.txt", "ü.pdf"});
        // One report for three files, after the last answer. A report after each file would make
        // the list longer and the comparison fail.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(), QStringList{"updateFilesObject"}, 30000);
        const auto r = server.requestsTo("/cp/doccenter/dc.php");
        QCOMPARE(r.size(), size_t(3));
        QStringList paths;
        for (const auto &req : r) {
            QCOMPARE(req.fieldNames(), (QStringList{"conference_id", "path", "action"}));
            QCOMPARE(req.field("action"), QStringLiteral("deleteFile"));
            paths << req.field("path");
        }
        // A path is folder, slash, file name; the folder is empty here, so it starts with the
        // slash. The order shows that the files go out as listed.
        QCOMPARE(paths, (QStringList{"/a.txt", "/b & c.txt", QString::fromUtf8("/ü.pdf")}));
    }

    void deleteInAdministratorFolderStopsWithAlert()
    {
        UtilityClass::getInstance()->setAdminFolder("boss");
        UtilityClass::getInstance()->setCurrentFolder("x");
        server.setAnswer("/cp/doccenter/dc.php", "ok");
        facade().sendNotification(ApplicationFacade::DELETE_SELECTED_FILES,
                                  QStringList{"a.txt", "b.txt"});
        // One request still goes out, for a.txt, but the alert takes the place of the second
        // request and of the report.
        QTRY_COMPARE_WITH_TIMEOUT(PopupHost::instance()->count(), 1, 20000);
        auto *popup = qobject_cast<MyPopupComponent *>(PopupHost::instance()->popups().first());
        QVERIFY(popup);
        QCOMPARE(popup->title(), QStringLiteral("Warning"));
        QCOMPARE(
            popup->message(),
            QStringLiteral("This folder has been created by an administrator and is read-only."));
        QCOMPARE(popup->closeLabel(), QStringLiteral("OK"));
        // Gives a second request time to show up before the count is taken.
        QTest::qWait(100);
        QCOMPARE(server.requestsTo("/cp/doccenter/dc.php").size(), size_t(1));
        QCOMPARE(server.requestsTo("/cp/doccenter/dc.php")[0].field("path"),
                 QStringLiteral("x/a.txt"));
        QCOMPARE(recorder->names(), QStringList{});
    }

    void failedDeleteEndsTheChain()
    {
        ServicesUrl::BASE_URL = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
        auto *proxy = facade().retrieveProxy<DocumentCenterProxy>(DocumentCenterProxy::NAME);
        QVERIFY(proxy);
        facade().sendNotification(ApplicationFacade::DELETE_SELECTED_FILES,
                                  QStringList{"a.txt", "b.txt"});
        // There is no event to wait for: a chain that fails on its first file reports nothing. The
        // pause lets the refusal arrive.
        QTest::qWait(500);
        // count is 0 once the chain has ended, ready for the next deletion.
        QCOMPARE(proxy->count, 0);
        QCOMPARE(recorder->names(), QStringList{});
    }

    // MyURLService delivers such answers as complete, whatever the status; it is the upload and
    // document code above it that must treat them as failures.
    void refusedAnswersAreFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("bad request") << 400;
        QTest::newRow("too large") << 413;
        QTest::newRow("server fault") << 500;
    }
    void refusedAnswersAreFailures()
    {
        QFETCH(int, status);
        // Runs on each way out, also when a failing check returns early, so the bad status does
        // not outlive the test.
        const auto reset = qScopeGuard([this] { server.setStatus("/cp/doccenter/dc.php", 200); });
        server.setAnswer("/cp/doccenter/dc.php", "refused");
        server.setStatus("/cp/doccenter/dc.php", status);
        const QString path = dir.filePath("refused.bin");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        DocumentUpload upload;
        QSignalSpy done(&upload, &DocumentUpload::completed);
        QSignalSpy failed(&upload, &DocumentUpload::failed);
        upload.start(path);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        QCOMPARE(done.count(), 0);
        // The message names the status, for instance 413, so the reason can be shown.
        QVERIFY(failed.first().at(0).toString().contains(QString::number(status)));

        // A refused listing leaves the rows as they were: nothing is reported.
        facade().sendNotification(ApplicationFacade::GET_UPLOADED_DOCUMENTS);
        // Two requests: the upload and the listing.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), size_t(2), 20000);
        // The third request only starts after the second failed, so its arrival proves the
        // listing's failure was handled.
        facade().sendNotification(ApplicationFacade::DELETE_SELECTED_FILES, QStringList{"a", "b"});
        // The third is the deletion of a. Its refusal ends the chain, so b is not sent and the
        // total stays at three.
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), size_t(3), 20000);
        auto *proxy = facade().retrieveProxy<DocumentCenterProxy>(DocumentCenterProxy::NAME);
        QTRY_COMPARE_WITH_TIMEOUT(proxy->count, 0, 20000);
        QCoreApplication::processEvents();
        QCOMPARE(server.requestsTo("/cp/doccenter/dc.php").size(), size_t(3));
        QCOMPARE(recorder->names(), QStringList{});
    }

    void deleteChainFailingHalfWayStillTouchesTheMarker()
    {
        const auto reset = qScopeGuard([this] { server.setStatus("/cp/doccenter/dc.php", 200); });
        // The first answer succeeds and makes every later one a server fault.
        server.setResponder("/cp/doccenter/dc.php", [this](const LocalWebServer::Request &) {
            server.setStatus("/cp/doccenter/dc.php", 500);
            return std::string("status=1");
        });
        facade().sendNotification(ApplicationFacade::DELETE_SELECTED_FILES,
                                  QStringList{"a.txt", "b.txt", "c.txt"});
        // Unlike a chain refused at its first file, this one has already deleted something, so
        // updateFilesObject is still sent.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(), QStringList{"updateFilesObject"}, 20000);
        // a.txt was accepted and b.txt refused; c.txt is not tried.
        QCOMPARE(server.requestsTo("/cp/doccenter/dc.php").size(), size_t(2));
    }

    void downloadLink_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("adminFolder");
        QTest::addColumn<QString>("link");
        const QString script = "cp/doccenter/dc.php?action=downloadFile&h=";
        // Folder and name each follow a slash. With the folder empty the two slashes meet, giving
        // //a.txt after the hash.
        QTest::newRow("top folder: two slashes")
            << ""
            << "a.txt"
            << "" << script + "4f43dcbc671949da7e9116f16167ab4d//a.txt";
        // The escaping is that of JavaScript's escape(), not UTF-8: ü is %FC and ß %DF, one byte
        // each, while €, being above 255, is written %u20AC.
        QTest::newRow("sub folder, blanks and umlaut")
            << "x/y" << QString::fromUtf8("Grüße €.pdf") << ""
            << script + "4f43dcbc671949da7e9116f16167ab4d/x/y/Gr%FC%DFe%20%u20AC.pdf";
        // For an administrator folder the hash is replaced by admin/ and the folder's name. The
        // characters + @ * _ - . stay as they are under escape(), but ~ becomes %7E.
        QTest::newRow("administrator folder") << "x"
                                              << "b+c@d*e_f-g.h~"
                                              << "boss" << script + "admin/boss/x/b+c@d*e_f-g.h%7E";
    }
    void downloadLink()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, adminFolder);
        QFETCH(QString, link);
        UtilityClass::getInstance()->setCurrentFolder(folder);
        QCOMPARE(DocumentCenterProxy::downloadLink(name, adminFolder), server.baseUrl() + link);
    }

    void upload_data()
    {
        QTest::addColumn<bool>("isHost");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("userType");
        // The display name is Gast Ä in both rows. A host is still identified by user_id 7 from
        // the login record, a guest by the display name and with the type guest, not the
        // invitedGuest used for the login flag.
        QTest::newRow("host") << true << "7"
                              << "host";
        QTest::newRow("guest names the display name") << false << "Gast Ä"
                                                      << "guest";
    }
    void upload()
    {
        QFETCH(bool, isHost);
        QFETCH(QString, userId);
        QFETCH(QString, userType);
        // The login record from init is not parsed again, so a guest here still has conference
        // abc.
        UtilityClass::getInstance()->setIsHost(isHost);
        UtilityClass::getInstance()->setUserName("Gast Ä");
        UtilityClass::getInstance()->setCurrentFolder("docs");
        const QString path = dir.filePath("upload.bin");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(256 * 1024, 'z'));
        }
        server.setAnswer("/cp/doccenter/dc.php", "uploaded");
        DocumentUpload upload;
        QSignalSpy progress(&upload, &DocumentUpload::progress);
        QSignalSpy done(&upload, &DocumentUpload::completed);
        upload.start(path);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
        QVERIFY(progress.count() > 0);
        // The last report must show as much sent as there is in total.
        QCOMPARE(progress.last().at(0).toLongLong(), progress.last().at(1).toLongLong());
        const auto r = server.requestsTo("/cp/doccenter/dc.php");
        QCOMPARE(r.size(), size_t(1));
        QCOMPARE(r[0].field("user_id"), userId);
        QCOMPARE(r[0].field("user_type"), userType);
        QCOMPARE(r[0].field("action"), QStringLiteral("uploadFile"));
        QCOMPARE(r[0].field("folder"), QStringLiteral("docs"));
        QCOMPARE(r[0].field("conference_id"), QStringLiteral("abc"));
        QCOMPARE(r[0].field("Filedata").size(), 256 * 1024);
    }

    void invitationAndGuestEmail()
    {
        server.setAnswer("/cp/invite/invite.php", "invited");
        server.setAnswer("/cp/addressbook/sendmail.php", "mailed");
        facade().sendNotification(ApplicationFacade::SEND_INVITATIONS,
                                  InvitationRequest{"abc", "a@x.example; b@y.example", "7",
                                                    "Hi & welcome", "h@x.example", "Host Name"});
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(), QStringList{"invitationsSendSuccess"}, 20000);
        const auto inv = server.requestsTo("/cp/invite/invite.php");
        // Only the invitation has days; the guest e-mail below has the same fields without it.
        QCOMPARE(inv[0].fieldNames(),
                 (QStringList{"conference_id", "emails", "days", "msg", "op_email", "op_name"}));
        QCOMPARE(inv[0].field("msg"), QStringLiteral("Hi & welcome"));
        QCOMPARE(inv[0].field("op_name"), QStringLiteral("Host Name"));

        facade().sendNotification(
            ApplicationFacade::SEND_GUEST_EMAIL,
            GuestEmailRequest{"abc", "a@x.example,b@y.example", "Again", "h@x.example", "Host"});
        // The recorder is not cleared between the two, so the second report makes two.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names().size(), 2, 20000);
        QCOMPARE(recorder->names().last(), QStringLiteral("sendEmailGuestSuccess"));
        const auto mail = server.requestsTo("/cp/addressbook/sendmail.php");
        QCOMPARE(mail[0].fieldNames(),
                 (QStringList{"conference_id", "emails", "msg", "op_email", "op_name"}));
        QCOMPARE(mail[0].field("emails"), QStringLiteral("a@x.example,b@y.example"));
    }

    void removingGuests_data()
    {
        QTest::addColumn<QStringList>("emails");
        // c+d@x shows that the plus sign is encoded, else it would arrive as a space.
        QTest::newRow("three") << QStringList{"a@x", "b@x", "c+d@x"};
        QTest::newRow("one") << QStringList{"a@x"};
        // With nobody to remove, the address book is read straight away and the same success is
        // reported.
        QTest::newRow("none") << QStringList{};
    }
    void removingGuests()
    {
        QFETCH(QStringList, emails);
        server.setAnswer("/cp/addressbook/removeguest.php", "removed");
        server.setAnswer("/cp/addressbook/findguests.php", "Guest\r\ng@x\r\n3");
        facade().sendNotification(ApplicationFacade::DELETE_GUEST_INVITATION, emails);
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(), QStringList{"deleteGuestInvitationSuccess"},
                                  30000);
        // The report carries the address book read after the last removal, not the answer to a
        // removal.
        QCOMPARE(recorder->textOf("deleteGuestInvitationSuccess"),
                 QStringLiteral("Guest\r\ng@x\r\n3"));
        QStringList order;
        // Takes the requests to both paths in order of arrival, which shows that the removals
        // follow the list and that the reading comes last.
        for (const auto &r : server.requests())
            order << QString::fromStdString(r.path) + " " + r.field("email");
        QStringList expected;
        for (const QString &e : emails)
            expected << "/cp/addressbook/removeguest.php " + e;
        // This request has no email field, which leaves the blank at the end.
        expected << "/cp/addressbook/findguests.php ";
        QCOMPARE(order, expected);
        QTest::qWait(100);
        QCOMPARE(recorder->names().size(), 1);
    }

    void addressBook()
    {
        server.setAnswer("/cp/addressbook/findguests.php", "");
        facade().sendNotification(ApplicationFacade::GET_ADDRESS_BOOK_DATA,
                                  QVariantMap{{"conference_id", "c 1"}});
        // An empty address book is a success, not a failure.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(), QStringList{"getAddressBookSuccess"}, 20000);
        QCOMPARE(recorder->textOf("getAddressBookSuccess"), QString(""));
        QCOMPARE(server.requestsTo("/cp/addressbook/findguests.php")[0].field("conference_id"),
                 QStringLiteral("c 1"));
    }

    void refusedInvitationRequestsAreFailures_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("report");
        QTest::newRow("invitation")
            << ApplicationFacade::SEND_INVITATIONS << 400 << NoticeBoard::INVITATIONS_SEND_FAILED;
        QTest::newRow("guest e-mail")
            << ApplicationFacade::SEND_GUEST_EMAIL << 404 << NoticeBoard::SEND_EMAIL_GUEST_FAILED;
        QTest::newRow("address book") << ApplicationFacade::GET_ADDRESS_BOOK_DATA << 500
                                      << NoticeBoard::GET_ADDRESSBOOK_FAILED;
    }
    void refusedInvitationRequestsAreFailures()
    {
        QFETCH(QString, request);
        QFETCH(int, status);
        QFETCH(QString, report);
        // Refuses all three paths; only the one that the request uses is called.
        for (const char *path : {"/cp/invite/invite.php", "/cp/addressbook/sendmail.php",
                                 "/cp/addressbook/findguests.php"}) {
            server.setAnswer(path, "refused page");
            server.setStatus(path, status);
        }
        const std::string name = request.toStdString();
        if (request == ApplicationFacade::SEND_INVITATIONS)
            facade().sendNotification(
                name, InvitationRequest{"abc", "a@x.example", "7", "m", "h@x.example", "Host"});
        else if (request == ApplicationFacade::SEND_GUEST_EMAIL)
            facade().sendNotification(
                name, GuestEmailRequest{"abc", "a@x.example", "m", "h@x.example", "Host"});
        else
            facade().sendNotification(name, QVariantMap{{"conference_id", "abc"}});
        // Exactly one report: the failure, with no success before it.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(), QStringList{report}, 20000);
        QCOMPARE(server.requestCount(), size_t(1));
    }

    void refusedRemovalStopsTheChain_data()
    {
        QTest::addColumn<QString>("refusedPath");
        QTest::addColumn<int>("removalsSent");
        QTest::addColumn<int>("removed");
        // a@x is refused, so b@x and c@x are not sent and nobody counts as removed.
        QTest::newRow("removal refused") << "/cp/addressbook/removeguest.php" << 1 << 0;
        // All three removals went through and only the reading failed. The outcome is still a
        // failure, but with removed equal to total a listener can tell the two cases apart.
        QTest::newRow("reading refused") << "/cp/addressbook/findguests.php" << 3 << 3;
    }
    void refusedRemovalStopsTheChain()
    {
        QFETCH(QString, refusedPath);
        QFETCH(int, removalsSent);
        QFETCH(int, removed);
        server.setAnswer("/cp/addressbook/removeguest.php", "status=1");
        server.setAnswer("/cp/addressbook/findguests.php", "g@x\r\n3");
        server.setStatus(refusedPath.toStdString(), 403);
        facade().sendNotification(ApplicationFacade::DELETE_GUEST_INVITATION,
                                  QStringList{"a@x", "b@x", "c@x"});
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(),
                                  QStringList{NoticeBoard::DELETE_GUEST_INVITATION_FAILED}, 20000);
        const auto progress = std::any_cast<QVariantMap>(recorder->heard.front().body);
        QCOMPARE(progress.value("removed").toInt(), removed);
        QCOMPARE(progress.value("total").toInt(), 3);
        QCOMPARE(int(server.requestsTo("/cp/addressbook/removeguest.php").size()), removalsSent);
    }

    void logoutReleasesStreamsAndFlags()
    {
        UtilityClass *s = UtilityClass::getInstance();
        s->setPublishVideo(true);
        s->setPublishAudio(true);
        s->setAllowAudio(true);
        s->setAllowVideo(true);
        // The parent keeps the stream alive after logout has let go of it, so closeCount can still
        // be read.
        auto *played = new RecordingNetStream(nullptr, this);
        played->play("u2");
        s->setStream("u2", played);
        // A null entry may stand in the map; logout has to pass over it.
        s->setStream("u3", nullptr);
        facade().sendNotification(ApplicationFacade::LOGOUT_USER_STATUS);
        QCOMPARE(played->closeCount, 1);
        QVERIFY(!s->publishVideo() && !s->publishAudio() && !s->allowAudio() && !s->allowVideo());
        // The keys stay and only the pointers are cleared, so a lookup of u2 gives null and not a
        // closed stream.
        QCOMPARE(s->streamsArray().keys(), (QStringList{"u2", "u3"}));
        QVERIFY(!s->stream("u2") && !s->stream("u3"));
        // Logout works on local state and sends nothing to this server.
        QVERIFY(server.requests().empty());
    }
};

QTEST_MAIN(tst_WebProxies)
#include "tst_WebProxies.moc"
