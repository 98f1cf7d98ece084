// The sign-in chain of the client core against the real meeting-service on loopback.
#include "FakeWebServer.h"
#include "FlowRecorder.h"
#include "MeetingServiceInstance.h"
#include "PathFailureProxy.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "Views/mediators/LoginMediator.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/vocs/KeyValueRecord.h"
#include "model/vocs/MyURLService.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/Settings.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QMutex>
#include <QtTest>

namespace {

// An upper limit, not a delay: the QTRY macros go on as soon as their condition holds, so the full
// time passes only in a failing test.
constexpr int chainTimeoutMs = 30000;

// Every line the client logs, to prove that no secret is among them.
QStringList &logLines()
{
    static QStringList lines;
    return lines;
}
// Guards logLines(), because Qt may call the message handler from any thread that logs.
QMutex logMutex;
QtMessageHandler previousHandler = nullptr;

// Keeps a copy of each message and passes it on, so the usual output still appears. The lock ends
// before the previous handler runs: a handler that logged something itself would otherwise block
// on this non-recursive mutex.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines().append(message);
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

// The name and the password hold characters that have a meaning in URLs and form data. A value
// sent unescaped would be split at & or =, and one decoded once too often would turn %41 into A
// and + into a space.
const QString hostUser = QStringLiteral("ann&b=c%41+d");
const QString hostPassword = QStringLiteral("p&=%+Zq9x secret");
// Starts with neither 0 nor 1, the digits that select a site in baseUrlSwitch, so it is sent
// whole.
const QString guestCode = QStringLiteral("8302957146");

// The notifications of a successful host sign-in in their exact order. The slide list is requested
// before the media server address is saved, and the chain runs on to the video links.
QStringList hostChain()
{
    return {u"tryHostLogin"_qs,
            u"loginResultComplete"_qs,
            u"setLoginFlag"_qs,
            u"getServerPath"_qs,
            u"getPresenterSlides"_qs,
            u"saveMediaServerUrl"_qs,
            u"presentSlideResultComplete"_qs,
            u"getPresentVideoData"_qs,
            u"populatePresentSlideResult"_qs};
}

// A guest requests no slides, so the chain goes from the server path straight to the media server
// address and ends there.
QStringList guestChain()
{
    return {u"tryHostLogin"_qs, u"loginResultComplete"_qs, u"setLoginFlag"_qs, u"getServerPath"_qs,
            u"saveMediaServerUrl"_qs};
}

bool meetingMediatorRegistered()
{
    return ApplicationFacade::getInstance().hasMediator("afterHostLoginView");
}

// With the meeting mediator in place, it answers saveMediaServerUrl at once with the
// connection request.
QStringList withConnectionRequest(QStringList chain)
{
    // The list is a copy, so the caller's stays as it was. In the host's chain saveMediaServerUrl
    // has index 5 and the request goes in at 6, before presentSlideResultComplete; in the guest's
    // chain it has index 4 and the request becomes the last entry.
    if (meetingMediatorRegistered()) {
        chain.insert(chain.indexOf(u"saveMediaServerUrl"_qs) + 1, u"connectRemoteObject"_qs);
    }
    return chain;
}

} // namespace

// The client core consists of singletons that outlive a test, so init() puts them back to a known
// state before each data row. The services belong to a single row: startService() adds them to the
// list and cleanup() checks and deletes them.
class tst_SignInFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hostSignIn();
    void guestSignIn();
    void verificationRefused_data();
    void verificationRefused();
    void requestFails_data();
    void requestFails();
    void baseUrlSwitch();

private:
    MeetingServiceInstance *startService();
    void pointClientAt(const QString &mainBase, const QString &stage1Base);
    QJsonObject createMeeting(MeetingServiceInstance *service, const QString &conferenceId,
                              const QString &password = hostPassword);
    TivoraLoginView *pressLogin(bool host, const QString &name, const QString &password);
    static TivoraLoginView *activeLoginScreen()
    {
        return qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView());
    }
    QJsonArray loginFlags(MeetingServiceInstance *service, const QString &conferenceId);
    void verifyNoSecretWritten(MeetingServiceInstance *service);

    // Shared with the facade, where it stays registered for the whole run; tests empty its record
    // instead of creating another one.
    std::shared_ptr<FlowRecorder> recorder;
    std::shared_ptr<RecordingBrowser> browser;
    // Owned by this list alone, since the services have no parent object; cleanup() deletes them.
    QList<MeetingServiceInstance *> services;
    QTemporaryDir settingsDir;
    QString settingsFile;
};

void tst_SignInFlow::initTestCase()
{
    // When initTestCase fails, Qt Test runs none of the tests, so a missing service binary is
    // reported once, with its path.
    QVERIFY2(QFileInfo(MeetingServiceInstance::binaryPath()).isExecutable(),
             qPrintable(MeetingServiceInstance::binaryPath()));
    // Installed before any client code is set up, so that the search for secrets covers the log
    // from the start.
    previousHandler = qInstallMessageHandler(captureMessage);

    browser = std::make_shared<RecordingBrowser>();
    // The doubles replace the platform's services before the first sign-in. The browser is also
    // kept in a member, because init() empties its list of opened pages.
    PlatformServices::setBrowser(browser);
    PlatformServices::setDevice(std::make_shared<RecordingDevice>());
    PlatformServices::setLocalStore(std::make_shared<RecordingLocalStore>());
    auto network = std::make_shared<RecordingNetworkInfo>();
    network->add(QStringLiteral("WIFI"), true);
    PlatformServices::setNetworkInfo(network);

    // Registered before the first start-up, so it sees each notification before the
    // mediators that answer it.
    recorder = std::make_shared<FlowRecorder>();
    ApplicationFacade::getInstance().registerMediator(recorder);

    QVERIFY(settingsDir.isValid());
    settingsFile = settingsDir.filePath(QStringLiteral("settings.ini"));
}

void tst_SignInFlow::init()
{
    // This drops the hook as well as the entries, so a test has to set its hook in its own body.
    recorder->clear();
    browser->opened.clear();
    ScreenNavigator::instance()->clear();
    PopupHost::instance()->closeAll();
    // Views released with deleteLater() would otherwise live until the event loop next handles
    // them, possibly in the middle of the coming test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UtilityClass *session = UtilityClass::getInstance();
    // Starting as host makes the guest tests meaningful: isHost() can become false only through
    // the guest login itself.
    session->setIsHost(true);
    session->setUserName(QString());
    session->setLoginConfiguration(KeyValueRecord());
    session->setMediaServerConfig(KeyValueRecord());
    // Must be empty at the start, because requestFails waits for any text here as the sign of a
    // failure and hostSignIn expects none.
    MyURLService::getInstance()->fault.clear();
}

void tst_SignInFlow::cleanup()
{
    ScreenNavigator::instance()->clear();
    PopupHost::instance()->closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (MeetingServiceInstance *service : std::as_const(services)) {
        // The order matters. stop() waits for the process, so its files are complete when they are
        // searched, and the search comes before the delete, which removes the data folder.
        service->stop();
        verifyNoSecretWritten(service);
        delete service;
    }
    services.clear();
    // The hook set in requestFails holds a pointer to a service that has just been deleted.
    recorder->hook = nullptr;
}

MeetingServiceInstance *tst_SignInFlow::startService()
{
    auto *service = new MeetingServiceInstance;
    // Listed before it is started, so that cleanup() also takes care of a service that fails to
    // start.
    services.append(service);
    QString error;
    if (!service->start(&error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return service;
}

// Writes both site addresses to the settings file and makes the client read them. The steps depend
// on each other: the variable names the file, reload() reads it, and reset() then takes the
// addresses over. The comparisons at the end confirm that they arrived.
void tst_SignInFlow::pointClientAt(const QString &mainBase, const QString &stage1Base)
{
    QFile file(settingsFile);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[service]\nbaseUrlMain=" + mainBase.toUtf8() +
               "\nbaseUrlStage1=" + stage1Base.toUtf8() + "\n");
    file.close();
    qputenv("CONFERENCE_SETTINGS", QFile::encodeName(settingsFile));
    Settings::instance().reload();
    ServicesUrl::reset();
    QCOMPARE(ServicesUrl::BASE_URL_MAIN, mainBase);
    QCOMPARE(ServicesUrl::BASE_URL_STAGE1, stage1Base);
}

// Each meeting uses the same host name and guest code. That works because a service instance gets
// one meeting at most, and the conference ID tells the instances apart.
QJsonObject tst_SignInFlow::createMeeting(MeetingServiceInstance *service,
                                          const QString &conferenceId, const QString &password)
{
    int status = 0;
    const QJsonObject answer =
        service->post(QStringLiteral("/meetings"),
                      QJsonObject{{u"conference_id"_qs, conferenceId},
                                  {u"title"_qs, u"Sign-in test"_qs},
                                  {u"host"_qs, QJsonObject{{u"username"_qs, hostUser},
                                                           {u"password"_qs, password},
                                                           {u"name"_qs, u"Ann"_qs},
                                                           {u"email"_qs, u"ann@host.example"_qs}}},
                                  {u"guest_code"_qs, guestCode}},
                      &status);
    // The Qt Test checks return without a value and so cannot be used in a function that returns
    // one. A bad status is logged here, and the caller finds the IDs missing from the answer.
    if (status != 200) {
        qWarning("creating the meeting answered %d", status);
    }
    return answer;
}

// Signs in the way a user does: from a new selection screen to the host's or guest's login screen,
// then the fields and the button. It returns while the sign-in is still under way, so callers wait
// on the recorder. Null means that no login screen came up.
TivoraLoginView *tst_SignInFlow::pressLogin(bool host, const QString &name, const QString &password)
{
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->resetTo([] { return new LoginSelectionView; });
    auto *selection = qobject_cast<LoginSelectionView *>(navigator->activeView());
    host ? selection->hostLogin_clickHandler() : selection->guestLogin_clickHandler();
    TivoraLoginView *view = activeLoginScreen();
    if (!view) {
        return nullptr;
    }
    view->setUserNameText(name);
    view->setPasswordText(password);
    // Empties the entries only, since recorder->clear() would also remove the hook that
    // requestFails sets before calling this.
    recorder->entries.clear();
    view->btnTryLogin_clickHandler();
    return view;
}

// Reads the flags from the service's own record, which shows that the client's request arrived and
// not merely that it was sent.
QJsonArray tst_SignInFlow::loginFlags(MeetingServiceInstance *service, const QString &conferenceId)
{
    return service->get(QStringLiteral("/login-flags?conference_id=") + conferenceId)
        .value(QStringLiteral("login_flags"))
        .toArray();
}

// Searches the client's log, the service's error output, the settings file, the local store and
// the service's data folder for every secret the tests type. A failed check returns from this
// function only, so cleanup() still deletes the service.
void tst_SignInFlow::verifyNoSecretWritten(MeetingServiceInstance *service)
{
    // The variants without the first character catch a value that was cut like one with a selector
    // digit, and the percent-encoded one catches a logged request. The last entry is the
    // baseUrlSwitch password without its digit, so it also matches the typed forms with 0 or 1 in
    // front.
    const QList<QByteArray> secrets{
        hostPassword.toUtf8(),     hostPassword.mid(1).toUtf8(),          guestCode.toUtf8(),
        guestCode.mid(1).toUtf8(), QUrl::toPercentEncoding(hostPassword), "pw&main"};
    QStringList lines;
    {
        QMutexLocker lock(&logMutex);
        // Copied under the lock, so the searches below run without holding it. The lines are not
        // cleared between tests, so each call covers the whole run so far.
        lines = logLines();
    }
    const QByteArray clientLog = lines.join(QLatin1Char('\n')).toUtf8();
    const QByteArray serviceLog = service->diagnostics();
    QFile settings(settingsFile);
    QByteArray settingsText;
    if (settings.open(QIODevice::ReadOnly)) {
        settingsText = settings.readAll();
    }
    // The cast holds because initTestCase installed a RecordingLocalStore as the local store.
    auto *store = static_cast<RecordingLocalStore *>(PlatformServices::localStore());
    QByteArray storeText;
    for (const QVariantMap &values : std::as_const(store->current)) {
        for (const QVariant &value : values) {
            storeText += value.toString().toUtf8() + '\n';
        }
    }
    for (const QByteArray &secret : secrets) {
        QVERIFY2(!clientLog.contains(secret), "a secret reached the client's log");
        QVERIFY2(!serviceLog.contains(secret), "a secret reached the service's log");
        QVERIFY2(!settingsText.contains(secret), "a secret reached the settings file");
        QVERIFY2(!storeText.contains(secret), "a secret reached the local store");
    }
    // Hidden files and subfolders are included, so the search is not limited to the files at the
    // top of the folder.
    QDirIterator files(service->dataDir(), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray content = file.readAll();
        for (const QByteArray &secret : secrets) {
            QVERIFY2(!content.contains(secret),
                     qPrintable(u"a secret reached "_qs + file.fileName()));
        }
    }
}

void tst_SignInFlow::hostSignIn()
{
    MeetingServiceInstance *service = startService();
    QVERIFY(service);
    // Both sites have the same address here, so it makes no difference which of them is selected.
    pointClientAt(service->baseUrl(), service->baseUrl());
    const QJsonObject meeting = createMeeting(service, u"mhost1"_qs);
    const qint64 hostUserId = meeting.value(u"host_user_id"_qs).toInteger();
    // A missing or non-numeric ID reads as 0, so this also catches a meeting that was not created.
    QVERIFY(hostUserId > 0);

    // The password starts with neither selector, so it is sent whole.
    TivoraLoginView *view = pressLogin(true, hostUser, hostPassword);
    QVERIFY(view);
    // Checked before the event loop runs again: the form is locked from the press until the answer
    // comes.
    QVERIFY(!view->fieldsEnabled());
    const QStringList expected = withConnectionRequest(hostChain());
    // This is the last notification of the host's chain, so the record is complete and can be
    // compared as a whole, order included.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->contains(u"populatePresentSlideResult"_qs), chainTimeoutMs);
    QCOMPARE(recorder->names(), expected);

    // The meeting screen was up before the login flag was asked for.
    QCOMPARE(recorder->screenAt(u"loginResultComplete"_qs), u"TivoraLoginView"_qs);
    // The active view has changed between the two notifications, from the login screen to the
    // meeting screen.
    QCOMPARE(recorder->screenAt(u"setLoginFlag"_qs), u"AfterHostLoginView"_qs);
    UtilityClass *session = UtilityClass::getInstance();
    QCOMPARE(session->userName(), hostUser);
    const KeyValueRecord answer = session->loginConfiguration();
    QCOMPARE(answer.value(u"status"_qs), u"1"_qs);
    QCOMPARE(answer.value(u"conference_id"_qs), u"mhost1"_qs);
    QCOMPARE(answer.value(u"user_id"_qs), QString::number(hostUserId));
    QCOMPARE(session->mediaServerConfig().value(u"_ip"_qs), u"127.0.0.1"_qs);
    QCOMPARE(session->mediaServerConfig().value(u"_port"_qs), QString::number(service->rtmpPort()));

    const QJsonArray flags = loginFlags(service, u"mhost1"_qs);
    // Exactly one flag: a repeated request would show up here as a second entry.
    QCOMPARE(flags.size(), 1);
    QCOMPARE(flags.at(0)[u"user_type"_qs].toString(), u"host"_qs);
    QCOMPARE(flags.at(0)[u"user_id"_qs].toInteger(), qint64(hostUserId));
    QVERIFY(MyURLService::getInstance()->fault.isEmpty());
}

void tst_SignInFlow::guestSignIn()
{
    MeetingServiceInstance *service = startService();
    QVERIFY(service);
    pointClientAt(service->baseUrl(), service->baseUrl());
    const QJsonObject meeting = createMeeting(service, u"mguest1"_qs);
    const qint64 guestUserId = meeting.value(u"guest_user_id"_qs).toInteger();
    QVERIFY(guestUserId > 0);

    // Reserved characters again, this time in a display name that the guest chooses freely; it
    // must come through unchanged.
    const QString name = u"Bob & Co=1%+"_qs;
    TivoraLoginView *view = pressLogin(false, name, guestCode);
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->contains(u"saveMediaServerUrl"_qs), chainTimeoutMs);
    // Nothing of the host's slide chain follows.
    QTest::qWait(300);
    QCOMPARE(recorder->names(), withConnectionRequest(guestChain()));
    QCOMPARE(recorder->screenAt(u"setLoginFlag"_qs), u"AfterHostLoginView"_qs);

    UtilityClass *session = UtilityClass::getInstance();
    // init() set this to true, so the guest's login path must have changed it.
    QVERIFY(!session->isHost());
    QCOMPARE(session->userName(), name);
    QCOMPARE(session->loginConfiguration().value(u"conference_id"_qs), u"mguest1"_qs);
    QCOMPARE(session->loginConfiguration().value(u"user_id"_qs), QString::number(guestUserId));
    QCOMPARE(session->mediaServerConfig().value(u"_port"_qs), QString::number(service->rtmpPort()));
    const QJsonArray flags = loginFlags(service, u"mguest1"_qs);
    QCOMPARE(flags.size(), 1);
    QCOMPARE(flags.at(0)[u"user_type"_qs].toString(), u"invitedGuest"_qs);
    QCOMPARE(flags.at(0)[u"user_id"_qs].toInteger(), qint64(guestUserId));
}

void tst_SignInFlow::verificationRefused_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("password");
    // The values ban, close and signedIn name a state that verificationRefused sets up on the
    // service before the sign-in; rows with another value prepare nothing.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");

    // The host and the guest get the same message for wrong credentials, whichever of the two
    // forms was used.
    QTest::newRow("wrong password")
        << true << u"wrong-one"_qs << u""_qs << LoginMediator::MSG_WRONG_CREDENTIALS;
    QTest::newRow("wrong access code")
        << false << u"55555"_qs << u""_qs << LoginMediator::MSG_WRONG_CREDENTIALS;
    QTest::newRow("banned guest") << false << guestCode << u"ban"_qs << LoginMediator::MSG_BANNED;
    QTest::newRow("guest logins closed")
        << false << guestCode << u"close"_qs << LoginMediator::MSG_GUEST_LOGINS_CLOSED;
    QTest::newRow("host already signed in")
        << true << hostPassword << u"signedIn"_qs << LoginMediator::MSG_ALREADY_LOGGED_IN;
}

// The service refuses the sign-in for the row's reason. The client must stay on the login screen
// with the form usable and the matching message shown, and must not go on to the login flag.
void tst_SignInFlow::verificationRefused()
{
    QFETCH(bool, host);
    QFETCH(QString, password);
    QFETCH(QString, setup);
    QFETCH(QString, message);

    MeetingServiceInstance *service = startService();
    QVERIFY(service);
    pointClientAt(service->baseUrl(), service->baseUrl());
    const QJsonObject meeting = createMeeting(service, u"mrefused"_qs);
    int status = 0;
    if (setup == u"ban"_qs) {
        service->post(
            u"/guests/ban"_qs,
            {{u"guest_user_id"_qs, meeting.value(u"guest_user_id"_qs)}, {u"banned"_qs, true}},
            &status);
    } else if (setup == u"close"_qs) {
        service->post(u"/guest-logins"_qs,
                      {{u"conference_id"_qs, u"mrefused"_qs}, {u"open"_qs, false}}, &status);
    } else if (setup == u"signedIn"_qs) {
        service->post(u"/host-signed-in"_qs, {{u"username"_qs, hostUser}, {u"signed_in"_qs, true}},
                      &status);
    } else {
        // No request was made in this case, so the status is set by hand to pass the common check
        // below.
        status = 200;
    }
    // Checked before the sign-in, because a state that was not set up would otherwise look like a
    // refusal that did not work.
    QCOMPARE(status, 200);

    TivoraLoginView *view = pressLogin(host, host ? hostUser : u"Ann"_qs, password);
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(recorder->contains(u"loginResultComplete"_qs), chainTimeoutMs);
    // Comparing the pointers shows that it is the same screen as before and not a new one of the
    // same class.
    QCOMPARE(activeLoginScreen(), view);
    QVERIFY(view->fieldsEnabled());
    QVERIFY(view->errorVisible());
    QCOMPARE(view->errorText(), message);
    QCOMPARE(recorder->names(), (QStringList{u"tryHostLogin"_qs, u"loginResultComplete"_qs}));
    // The service's record agrees with the notifications: a refused user leaves no login flag
    // behind.
    QVERIFY(loginFlags(service, u"mrefused"_qs).isEmpty());
}

void tst_SignInFlow::requestFails_data()
{
    QTest::addColumn<bool>("host");
    // "stopped": the service is ended before the press, or when the named notification comes
    // (before the next request is made); "not http" and "junk answer": the verification goes to
    // a server that answers so; "garbage" and "dropped": the one path fails in a proxy in front
    // of the service.
    QTest::addColumn<QString>("how");
    // The meaning depends on the column before it: for "stopped" it is the notification at which
    // the service ends, for "garbage" and "dropped" the request path that fails. The two fake
    // servers do not use it.
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<bool>("meetingShown");
    // Compared only in rows where the login screen stays, because the test returns earlier once
    // the meeting screen is shown.
    QTest::addColumn<bool>("fieldsEnabled");
    QTest::addColumn<QString>("last");
    // What the start-up chain does after its failure: "" nothing; "loss": the loss popup, whose
    // button leads back to sign-in; "connect": the meeting goes on without the deck list.
    QTest::addColumn<QString>("goesOn");

    // A verification that fails gives the form back and says that the service could not be
    // reached.
    QTest::newRow("verification, service stopped")
        << true << u"stopped"_qs << u""_qs << false << true << u"loginServiceUnreachable"_qs
        << u""_qs;
    QTest::newRow("verification, no HTTP") << false << u"not http"_qs << u""_qs << false << true
                                           << u"loginServiceUnreachable"_qs << u""_qs;
    // A proper HTTP answer with a useless body is no transport error, so the chain ends with
    // loginResultComplete and not with loginServiceUnreachable.
    QTest::newRow("verification, junk answer") << true << u"junk answer"_qs << u""_qs << false
                                               << true << u"loginResultComplete"_qs << u""_qs;
    QTest::newRow("login flag, service stopped")
        << true << u"stopped"_qs << u"loginResultComplete"_qs << true << true << u"setLoginFlag"_qs
        << u""_qs;
    QTest::newRow("login flag, dropped") << false << u"dropped"_qs << u"cp/users/flag.php"_qs
                                         << true << true << u"setLoginFlag"_qs << u""_qs;
    QTest::newRow("configuration file, host, garbage")
        << true << u"garbage"_qs << u"swf/ip.txt"_qs << true << true << u"getServerPath"_qs
        << u"loss"_qs;
    QTest::newRow("configuration file, guest, dropped")
        << false << u"dropped"_qs << u"swf/ip.txt"_qs << true << true << u"getServerPath"_qs
        << u"loss"_qs;
    QTest::newRow("slide list, garbage")
        << true << u"garbage"_qs << u"cp/slidepresenter/sp.php"_qs << true << true
        << u"populatePresentSlideResult"_qs << u"connect"_qs;
    QTest::newRow("slide list, dropped")
        << true << u"dropped"_qs << u"cp/slidepresenter/sp.php"_qs << true << true
        << u"populatePresentSlideResult"_qs << u"connect"_qs;
}

// Makes one request of the sign-in chain fail and checks where the chain stops. The rows then part
// into three endings: the meeting connects without slides, the loss popup leads back to sign-in,
// or the client stays on the screen it had reached.
void tst_SignInFlow::requestFails()
{
    QFETCH(bool, host);
    QFETCH(QString, how);
    QFETCH(QString, failAt);
    QFETCH(bool, meetingShown);
    QFETCH(bool, fieldsEnabled);
    QFETCH(QString, last);
    QFETCH(QString, goesOn);

    MeetingServiceInstance *service = startService();
    QVERIFY(service);
    createMeeting(service, u"mfail"_qs);
    QString base = service->baseUrl();
    FakeWebServer *fake = nullptr;
    PathFailureProxy *proxy = nullptr;
    if (how == u"not http"_qs) {
        fake = FakeWebServer::notHttp(this);
    } else if (how == u"junk answer"_qs) {
        fake = FakeWebServer::httpAnswer("<html><body>Service busy</body></html>\n", this);
    } else if (how == u"garbage"_qs || how == u"dropped"_qs) {
        // Everything but the failing path goes through to the real service, so the sign-in gets as
        // far as the request under test.
        proxy = new PathFailureProxy(service->httpPort(), failAt.toUtf8(),
                                     how == u"garbage"_qs ? PathFailureProxy::Failure::Garbage
                                                          : PathFailureProxy::Failure::Dropped,
                                     this);
        QVERIFY(proxy->isListening());
        base = proxy->baseUrl();
    }
    if (fake) {
        QVERIFY(fake->isListening());
        base = fake->baseUrl();
    }
    pointClientAt(base, base);

    if (how == u"stopped"_qs) {
        // Without a notification to wait for, the service ends before the button is pressed, so
        // even the first request finds nobody there.
        if (failAt.isEmpty()) {
            service->kill();
        } else {
            // The recorder hears the report before anyone answers it, so the service is gone
            // before the next request exists.
            recorder->hook = [service, failAt](const QString &name) {
                if (name == failAt) {
                    service->kill();
                }
            };
        }
    }

    TivoraLoginView *view =
        pressLogin(host, host ? hostUser : u"Ann"_qs, host ? hostPassword : guestCode);
    QVERIFY(view);
    // The junk answer sets no fault, so waiting for one would run into the timeout; this row waits
    // for the verification result instead.
    if (how == u"junk answer"_qs) {
        QTRY_VERIFY_WITH_TIMEOUT(recorder->contains(u"loginResultComplete"_qs), chainTimeoutMs);
        QVERIFY(MyURLService::getInstance()->fault.isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!MyURLService::getInstance()->fault.isEmpty(), chainTimeoutMs);
        QVERIFY2(MyURLService::getInstance()->fault.startsWith(u"IO_ERROR : "_qs),
                 qPrintable(MyURLService::getInstance()->fault));
    }
    if (goesOn == u"connect"_qs) {
        // Without decks, but connected, and on to the video links.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names().last(), last, chainTimeoutMs);
        const QStringList names = recorder->names();
        const qsizetype from = names.indexOf(u"getPresenterSlides"_qs);
        // The saved address follows the slide request directly, with no presentSlideResultComplete
        // between them: the failed list is skipped and the connection does not depend on it.
        QCOMPARE(names.mid(from), (QStringList{u"getPresenterSlides"_qs, u"saveMediaServerUrl"_qs,
                                               u"connectRemoteObject"_qs, u"getPresentVideoData"_qs,
                                               u"populatePresentSlideResult"_qs}));
        // Shows that the request really met the failing path, so the result above is not that of
        // an undisturbed sign-in.
        QVERIFY(proxy->failed >= 1);
        // The notifications show only that a connection was requested; this waits until it is up.
        // The null check comes first because the connection object may not exist yet.
        QTRY_VERIFY_WITH_TIMEOUT(UtilityClass::getInstance()->netConnection() &&
                                     UtilityClass::getInstance()->netConnection()->isConnected(),
                                 chainTimeoutMs);
        return;
    }
    // Nothing is retried and nothing follows.
    QTest::qWait(500);
    QCOMPARE(recorder->names().last(), last);
    // The chain broke off before the media server address was saved, so no connection may have
    // been requested either.
    QVERIFY(!recorder->contains(u"saveMediaServerUrl"_qs));
    QVERIFY(!recorder->contains(u"connectRemoteObject"_qs));
    if (goesOn == u"loss"_qs) {
        // The user learns that the meeting cannot be reached, and its button leaves it.
        const QList<QObject *> popups = PopupHost::instance()->popups();
        QCOMPARE(popups.size(), 1);
        auto *popup = qobject_cast<MyPopupComponent *>(popups.first());
        QVERIFY(popup);
        QCOMPARE(popup->title(), u"Server Connection Interrupted"_qs);
        popup->buttonClosePressed();
        // The popup's button starts the logout, which reports its success and then brings the
        // login screen back; both come later, hence the retries.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->contains(u"logoutSuccess"_qs), chainTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(activeLoginScreen(), chainTimeoutMs);
        QVERIFY(!UtilityClass::getInstance()->isLogoutClick());
        return;
    }
    // In the remaining rows the failure brings up no popup.
    QVERIFY(PopupHost::instance()->popups().isEmpty());
    // The HTTP layer may try a dropped connection again; the client asks once.
    if (fake) {
        QVERIFY(fake->requests >= 1);
    }
    if (proxy) {
        QVERIFY(proxy->failed >= 1);
    }

    // The login flag rows end here: the meeting screen was already up when the request failed, and
    // it stays.
    if (meetingShown) {
        QVERIFY(qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView()));
        return;
    }
    QCOMPARE(activeLoginScreen(), view);
    QCOMPARE(view->fieldsEnabled(), fieldsEnabled);
    // Only an unreachable service puts an error on the form. The junk answer also gives the form
    // back, but without a visible error.
    const bool unreachable = last == u"loginServiceUnreachable"_qs;
    QCOMPARE(view->errorVisible(), unreachable);
    if (unreachable)
        QCOMPARE(view->errorText(), u"The service could not be reached. Please check your "
                                    "connection and try again."_qs);
    // The back link still works, and the login screen comes back fresh.
    view->hostLogin_clickHandler();
    // Going back and choosing the host login again must give a form that is ready for input, so
    // the failed attempt has left nothing locked.
    auto *selection = qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView());
    QVERIFY(selection);
    selection->hostLogin_clickHandler();
    QVERIFY(activeLoginScreen());
    QVERIFY(activeLoginScreen()->fieldsEnabled());
}

// The first character typed can select the site: 0 the main one, 1 the first stage, and it is not
// part of the password. Every later request of the same sign-in must then go to that site.
void tst_SignInFlow::baseUrlSwitch()
{
    MeetingServiceInstance *mainSite = startService();
    MeetingServiceInstance *stage1 = startService();
    QVERIFY(mainSite && stage1);
    pointClientAt(mainSite->baseUrl(), stage1->baseUrl());
    // Both sites accept the same host name and password, so the credentials cannot decide which
    // one answers; the conference ID shows which one did.
    createMeeting(mainSite, u"mmain"_qs, u"pw&main"_qs);
    createMeeting(stage1, u"mstage"_qs, u"pw&main"_qs);
    QCOMPARE(ServicesUrl::BASE_URL, stage1->baseUrl());

    struct Step
    {
        bool host;
        QString typed;
        MeetingServiceInstance *site;
        QString conference;
    };
    // The order matters: the third step types no selector and relies on the second having chosen
    // stage1, and the fourth then switches back to the main site.
    const QList<Step> steps{
        {true, u"0pw&main"_qs, mainSite, u"mmain"_qs},
        {true, u"1pw&main"_qs, stage1, u"mstage"_qs},
        // No selector: the site chosen last holds.
        {false, guestCode, stage1, u"mstage"_qs},
        {false, u"0"_qs + guestCode, mainSite, u"mmain"_qs},
    };
    for (const Step &step : steps) {
        const QString label = step.typed + u" -> "_qs + step.conference;
        // Emptied so that the port compared below cannot be left over from the step before.
        UtilityClass::getInstance()->setMediaServerConfig(KeyValueRecord());
        // Each site is used twice, so its flags add up: on the main site the first step goes from
        // 0 to 1 and the fourth from 1 to 2. Only the difference is compared.
        const int flagsBefore = int(loginFlags(step.site, step.conference).size());
        TivoraLoginView *view = pressLogin(step.host, step.host ? hostUser : u"Ann"_qs, step.typed);
        QVERIFY2(view, qPrintable(label));
        QTRY_VERIFY2_WITH_TIMEOUT(recorder->contains(u"saveMediaServerUrl"_qs), qPrintable(label),
                                  chainTimeoutMs);
        QCOMPARE(ServicesUrl::BASE_URL, step.site->baseUrl());
        UtilityClass *session = UtilityClass::getInstance();
        QCOMPARE(session->loginConfiguration().value(u"conference_id"_qs), step.conference);
        // The flag and the configuration file went to the same site.
        QCOMPARE(session->mediaServerConfig().value(u"_port"_qs),
                 QString::number(step.site->rtmpPort()));
        QCOMPARE(int(loginFlags(step.site, step.conference).size()), flagsBefore + 1);
        // The host's chain runs on after saveMediaServerUrl. Waiting for its end keeps late
        // notifications out of the next step's record.
        if (step.host) {
            QTRY_VERIFY_WITH_TIMEOUT(recorder->contains(u"populatePresentSlideResult"_qs),
                                     chainTimeoutMs);
        }
        // The address of the end page is derived from the chosen site as well, so it must have
        // moved along with it.
        QCOMPARE(ServicesUrl::endMeetingURL, step.site->baseUrl() + u"endmeeting.html"_qs);
    }
}

QTEST_MAIN(tst_SignInFlow)
#include "tst_SignInFlow.moc"
