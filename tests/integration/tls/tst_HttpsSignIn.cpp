/*
 * Signs a host in against a real meeting service process over TLS and checks which server
 * certificates the client accepts. Two CAs and three server certificates are made once in a
 * temporary folder; each test then starts a service with one of them, writes client settings that
 * add only test-ca to the system's roots, and presses the login button. The TLS cases run through
 * a relay that keeps both directions, so clear text can be searched for afterwards. The order is
 * fixed by the ports: the service comes first, then the relay where there is one, then the
 * client's settings.
 */
#include "FlowRecorder.h"
#include "MeetingServiceProcess.h"

#include "ApplicationFacade.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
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
#include "platform/rtmp/NetConnection.h"

#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Upper bound for each wait on the asynchronous sign-in. The QTRY macros go on as soon as their
// condition holds, so only a failing run takes this long.
constexpr int CHAIN_MS = 30000;

// Passes bytes between the client and the service and keeps a copy of all of them, so that the
// test sees what travelled.
class RecordingRelay : public QTcpServer
{
public:
    explicit RecordingRelay(int upstreamPort) : upstream(upstreamPort)
    {
        // Port 0 lets the system pick a free port, which serverPort() then tells.
        listen(QHostAddress::LocalHost, 0);
    }
    // All connections append to the same two buffers in order of arrival, so the first byte here
    // is the first one that a client sent.
    QByteArray fromClient;
    QByteArray fromService;

protected:
    // QTcpServer calls this for each accepted connection. Taking the descriptor here means that
    // nothing is queued as a pending connection. Each client gets its own socket to the service,
    // and both sockets are children of the relay, so they live until it goes.
    void incomingConnection(qintptr descriptor) override
    {
        auto *client = new QTcpSocket(this);
        client->setSocketDescriptor(descriptor);
        auto *service = new QTcpSocket(this);
        service->connectToHost(QHostAddress::LocalHost, quint16(upstream));
        connect(client, &QTcpSocket::readyRead, this, [this, client, service] {
            const QByteArray bytes = client->readAll();
            fromClient += bytes;
            // The client may speak while the service's socket is still connecting; QTcpSocket
            // buffers such bytes and sends them once it is connected.
            service->write(bytes);
        });
        connect(service, &QTcpSocket::readyRead, this, [this, client, service] {
            const QByteArray bytes = service->readAll();
            fromService += bytes;
            client->write(bytes);
        });
        // When one side closes, so does the other. disconnectFromHost() waits for pending writes,
        // so the bytes passed on last are not cut off.
        connect(client, &QTcpSocket::disconnected, service, &QTcpSocket::disconnectFromHost);
        connect(service, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
    }

private:
    int upstream;
};

// Runs openssl inside the folder, so that the relative file names in the arguments land there.
// waitForFinished() is also false when the program never started, so a missing command, a run of
// over a minute and a non-zero exit code all end in false with the command line in *error.
bool openssl(const QStringList &arguments, const QString &folder, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        *error = QStringLiteral("openssl %1: %2")
                     .arg(arguments.join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

// A CA of its own (name.key, name.pem).
bool makeCa(const QString &folder, const QString &name, QString *error)
{
    // With -x509 the request becomes a self-signed certificate at once, and -nodes leaves the key
    // unencrypted, so nothing asks for a passphrase. The CA:TRUE and keyCertSign extensions let a
    // verifier accept it as an issuer.
    return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign", "-keyout", name + ".key", "-out",
                    name + ".pem"},
                   folder, error);
}

// A server certificate for the subject names, signed by that CA (name.key, name.pem).
bool makeServer(const QString &folder, const QString &name, const QString &ca,
                const QString &altNames, QString *error)
{
    QFile extensions(folder + QLatin1Char('/') + name + QStringLiteral(".ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write(("subjectAltName=" + altNames +
                      "\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
                         .toUtf8());
    extensions.close();
    // First a key and a signing request, then the CA's signature over it. If the first command
    // fails, the second is not run and *error keeps the first complaint.
    return openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name,
                    "-keyout", name + ".key", "-out", name + ".csr"},
                   folder, error) &&
           openssl({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                    "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out",
                    name + ".pem"},
                   folder, error);
}

} // namespace

class tst_HttpsSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signIn_data();
    void signIn();
    void plainHttpIsNotAnswered();

private:
    QString certificates() const { return folder.path(); }
    bool startService(const QString &certificate);
    void pointClientAt(const QString &base);
    TivoraLoginView *pressLogin();

    // Holds the keys, the certificates, the services' data and client.ini; it is removed together
    // with the test object.
    QTemporaryDir folder;
    // The facade holds this same object as a mediator for the whole run, so init() clears it
    // instead of making a new one.
    std::shared_ptr<FlowRecorder> recorder;
    std::unique_ptr<MeetingServiceProcess> service;
    // Numbers the service starts, so that each gets a data folder of its own (data-1, data-2) and
    // finds no meeting of an earlier row.
    int services = 0;
    // These go into the meeting that startService() makes and into the login form, and signIn()
    // searches the recorded traffic for them.
    QString hostUser = QStringLiteral("securehost");
    QString hostPassword = QStringLiteral("pw-tls-2468");
};

void tst_HttpsSignIn::initTestCase()
{
    // A skip in initTestCase() skips the test functions of the class as well.
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("needs the openssl command (scripts/install-deps.sh)");
    QVERIFY2(QFileInfo(MeetingServiceProcess::binaryPath()).isExecutable(),
             qPrintable(MeetingServiceProcess::binaryPath()));
    QVERIFY(folder.isValid());
    QString error;
    // Made afresh for every run: no key of these lives anywhere else.
    QVERIFY2(makeCa(certificates(), QStringLiteral("test-ca"), &error), qPrintable(error));
    QVERIFY2(makeCa(certificates(), QStringLiteral("stranger-ca"), &error), qPrintable(error));
    // One certificate fits and two fail in a single respect each: "elsewhere" has the known issuer
    // but names another host, "untrusted" has the right names but an issuer that the client's
    // settings leave out.
    QVERIFY2(makeServer(certificates(), QStringLiteral("loopback"), QStringLiteral("test-ca"),
                        QStringLiteral("IP:127.0.0.1,DNS:localhost"), &error),
             qPrintable(error));
    QVERIFY2(makeServer(certificates(), QStringLiteral("elsewhere"), QStringLiteral("test-ca"),
                        QStringLiteral("DNS:meetings.other.example"), &error),
             qPrintable(error));
    QVERIFY2(makeServer(certificates(), QStringLiteral("untrusted"), QStringLiteral("stranger-ca"),
                        QStringLiteral("IP:127.0.0.1,DNS:localhost"), &error),
             qPrintable(error));

    PlatformServices::setBrowser(std::make_shared<RecordingBrowser>());
    PlatformServices::setDevice(std::make_shared<RecordingDevice>());
    PlatformServices::setLocalStore(std::make_shared<RecordingLocalStore>());
    auto network = std::make_shared<RecordingNetworkInfo>();
    network->add(QStringLiteral("WIFI"), true);
    PlatformServices::setNetworkInfo(network);
    recorder = std::make_shared<FlowRecorder>();
    ApplicationFacade::getInstance().registerMediator(recorder);
}

void tst_HttpsSignIn::init()
{
    recorder->clear();
    ScreenNavigator::instance()->clear();
    PopupHost::instance()->closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UtilityClass *session = UtilityClass::getInstance();
    session->setIsHost(true);
    session->setLoginConfiguration(KeyValueRecord());
    session->setMediaServerConfig(KeyValueRecord());
    // The tests wait for this text to become non-empty, so one left by an earlier row would end
    // their wait at once.
    MyURLService::getInstance()->fault.clear();
}

void tst_HttpsSignIn::cleanup()
{
    ScreenNavigator::instance()->clear();
    PopupHost::instance()->closeAll();
    // What was released with deleteLater() above is destroyed here, before the service's process
    // goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    service.reset();
}

// Starts a fresh service with the named certificate and key, then makes a meeting whose host is
// the user that the login form enters. False when either step fails.
bool tst_HttpsSignIn::startService(const QString &certificate)
{
    service = std::make_unique<MeetingServiceProcess>();
    const QString base = certificates() + QLatin1Char('/') + certificate;
    ++services;
    if (!service->start(certificates() + QStringLiteral("/data-%1").arg(services),
                        {QStringLiteral("--tls-cert"), base + QStringLiteral(".pem"),
                         QStringLiteral("--tls-key"), base + QStringLiteral(".key")})) {
        qWarning().noquote() << service->errorText;
        return false;
    }
    const QJsonObject answer = service->control(
        "POST", QStringLiteral("/meetings"),
        {{QStringLiteral("title"), QStringLiteral("Over TLS")},
         {QStringLiteral("host"), QJsonObject{{QStringLiteral("username"), hostUser},
                                              {QStringLiteral("password"), hostPassword}}}});
    return answer.value(QStringLiteral("httpStatus")).toInt() == 200;
}

// Writes the client's settings for one base address and has them loaded. A failed check returns
// from this helper only: the test is marked as failed, but the caller carries on.
void tst_HttpsSignIn::pointClientAt(const QString &base)
{
    const QString file = certificates() + QStringLiteral("/client.ini");
    QFile ini(file);
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Both addresses take the same %1. The two-argument arg() fills all markers in one pass, so a
    // percent sign in the address is not taken for a marker.
    ini.write(QStringLiteral("[service]\nbaseUrlMain=%1\nbaseUrlStage1=%1\n"
                             "[development]\ntrustedCaFile=%2/test-ca.pem\n")
                  .arg(base, certificates())
                  .toUtf8());
    ini.close();
    qputenv("CONFERENCE_SETTINGS", QFile::encodeName(file));
    Settings::instance().reload();
    // Every row loads the same CA again, so this count and the next one also check that a reload
    // replaces the CA instead of piling it up.
    QCOMPARE(Settings::instance().trustedCaCount(), 1);
    // Trusted besides the system's roots, not instead of them.
    QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().size(),
             QSslConfiguration::systemCaCertificates().size() + 1);
    ServicesUrl::reset();
}

// Goes from the selection screen to the host login and submits it. Returns null when the click did
// not lead to the login view; otherwise the sign-in is still under way, and the caller waits for
// its results.
TivoraLoginView *tst_HttpsSignIn::pressLogin()
{
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->resetTo([] { return new LoginSelectionView; });
    qobject_cast<LoginSelectionView *>(navigator->activeView())->hostLogin_clickHandler();
    auto *view = qobject_cast<TivoraLoginView *>(navigator->activeView());
    if (!view)
        return nullptr;
    view->setUserNameText(hostUser);
    view->setPasswordText(hostPassword);
    // Cleared right before the click, so that the names compared later begin with "tryHostLogin".
    recorder->entries.clear();
    view->btnTryLogin_clickHandler();
    return view;
}

void tst_HttpsSignIn::signIn_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the test CA's, for 127.0.0.1") << QStringLiteral("loopback") << true;
    QTest::newRow("a CA nobody trusts") << QStringLiteral("untrusted") << false;
    QTest::newRow("the test CA's, for another host") << QStringLiteral("elsewhere") << false;
}

void tst_HttpsSignIn::signIn()
{
    QFETCH(QString, certificate);
    QFETCH(bool, accepted);
    QVERIFY(startService(certificate));
    // The client is given the relay's port, not the service's. The certificate fits all the same,
    // because it names an address without a port.
    RecordingRelay relay(service->httpPort);
    QVERIFY(relay.isListening());
    pointClientAt(QStringLiteral("https://127.0.0.1:%1/").arg(relay.serverPort()));
    QVERIFY(pressLogin());

    if (accepted) {
        // The whole chain, the media server's address from the configuration file included.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->contains(QStringLiteral("populatePresentSlideResult")),
                                 CHAIN_MS);
        QVERIFY2(MyURLService::getInstance()->fault.isEmpty(),
                 qPrintable(MyURLService::getInstance()->fault));
        // init() emptied this record, so the port can only have come with this row's sign-in.
        QCOMPARE(UtilityClass::getInstance()->mediaServerConfig().value(QStringLiteral("_port")),
                 QString::number(service->rtmpPort));
        QTRY_VERIFY_WITH_TIMEOUT(UtilityClass::getInstance()->netConnection() &&
                                     UtilityClass::getInstance()->netConnection()->isConnected(),
                                 CHAIN_MS);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!MyURLService::getInstance()->fault.isEmpty(), CHAIN_MS);
        // The prefix tells a refused certificate from a plain connection failure, which
        // plainHttpIsNotAnswered() expects as IO_ERROR.
        QVERIFY2(MyURLService::getInstance()->fault.startsWith(QStringLiteral("SECURITY_ERROR : ")),
                 qPrintable(MyURLService::getInstance()->fault));
        // The refused connection is told to the user as a service that cannot be reached.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->names(),
                                  (QStringList{QStringLiteral("tryHostLogin"),
                                               QStringLiteral("loginServiceUnreachable")}),
                                  CHAIN_MS);
    }

    // Whatever the outcome, what crossed the wire was TLS records only.
    QVERIFY(!relay.fromClient.isEmpty());
    // 0x16 is the type byte of a TLS handshake record, with which a client opens. A plain request
    // would open with a letter, such as the P of POST (0x50).
    QCOMPARE(relay.fromClient.at(0), char(0x16));
    // Both directions are searched. In the refused rows this also rules out that the client fell
    // back to plain HTTP through the relay.
    for (const QByteArray &clear :
         {hostPassword.toUtf8(), hostUser.toUtf8(), QByteArray("checkMobile"), QByteArray("POST"),
          QByteArray("_port")}) {
        QVERIFY2(!relay.fromClient.contains(clear), clear.constData());
        QVERIFY2(!relay.fromService.contains(clear), clear.constData());
    }
}

// Speaks plain HTTP straight to the TLS port, without a relay. The fault is an IO_ERROR here, yet
// the recorded steps are the same as for a refused certificate.
void tst_HttpsSignIn::plainHttpIsNotAnswered()
{
    QVERIFY(startService(QStringLiteral("loopback")));
    pointClientAt(QStringLiteral("http://127.0.0.1:%1/").arg(service->httpPort));
    QVERIFY(pressLogin());
    QTRY_VERIFY_WITH_TIMEOUT(!MyURLService::getInstance()->fault.isEmpty(), CHAIN_MS);
    QVERIFY2(MyURLService::getInstance()->fault.startsWith(QStringLiteral("IO_ERROR : ")),
             qPrintable(MyURLService::getInstance()->fault));
    QTRY_COMPARE_WITH_TIMEOUT(
        recorder->names(),
        (QStringList{QStringLiteral("tryHostLogin"), QStringLiteral("loginServiceUnreachable")}),
        CHAIN_MS);
}

QTEST_MAIN(tst_HttpsSignIn)
#include "tst_HttpsSignIn.moc"
