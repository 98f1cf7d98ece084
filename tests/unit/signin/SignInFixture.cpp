/*
 * Gives the sign-in tests a known starting state and records chosen requests instead of carrying
 * them out. setUp() must come before recordRequests(), because the recording commands hold on to
 * the browser created there. The commands append to one process-wide list, which the fixture's
 * query methods read and both setUp() and tearDown() empty.
 */
#include "SignInFixture.h"

#include "ApplicationFacade.h"
#include "model/vocs/KeyValueRecord.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "mvc/Command.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "util/Platform.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// A static list, because the facade creates the commands and they have no link to a fixture
// object.
QList<SignInFixture::Request> &recorded()
{
    static QList<SignInFixture::Request> list;
    return list;
}

// Notes the state at the moment a request arrives, which lets tests check what happened before it
// and what after.
class RecordingCommand : public mvc::Command
{
public:
    explicit RecordingCommand(std::shared_ptr<RecordingBrowser> browser)
        : browser(std::move(browser))
    {}

    void execute(const mvc::Notification &n) override
    {
        SignInFixture::Request request;
        request.name = QString::fromStdString(n.getName());
        // The pointer form of any_cast gives null on a type mismatch, so a request with another
        // body just leaves the field unset.
        if (const auto *credentials = std::any_cast<LoginCredentials>(&n.getBody())) {
            request.credentials = *credentials;
        }
        // Matches only a body stored as exactly QObject *; a pointer stored under a derived type
        // is not recognised.
        if (const auto *object = std::any_cast<QObject *>(&n.getBody())) {
            request.body = *object;
        }
        request.browserPagesBefore = browser ? int(browser->opened.size()) : 0;
        request.logoutClickBefore = UtilityClass::getInstance()->isLogoutClick();
        recorded().append(request);
    }

private:
    std::shared_ptr<RecordingBrowser> browser;
};

} // namespace

void SignInFixture::setUp()
{
    browser = std::make_shared<RecordingBrowser>();
    device = std::make_shared<RecordingDevice>();
    store = std::make_shared<RecordingLocalStore>();
    network = std::make_shared<RecordingNetworkInfo>();
    timers = std::make_shared<RecordingTimers>();
    PlatformServices::setBrowser(browser);
    PlatformServices::setDevice(device);
    PlatformServices::setLocalStore(store);
    PlatformServices::setNetworkInfo(network);
    PlatformServices::setTimers(timers);
    // Forgets what was detected from the previous test's device.
    Platform::reset();

    ScreenNavigator::instance()->clear();
    ScreenNavigator::instance()->setViewSize(QSizeF(360, 640));
    PopupHost::instance()->closeAll();
    // Deletes the old screens and popups now, as a test need not return to an event loop that
    // would do it.
    flushDeletions();

    ServicesUrl::reset();
    UtilityClass *session = UtilityClass::getInstance();
    session->setIsHost(true);
    session->setUserName(QString());
    session->setLoginConfiguration(KeyValueRecord());
    session->setIsLogoutClick(false);
    recorded().clear();
}

void SignInFixture::tearDown()
{
    ScreenNavigator::instance()->clear();
    PopupHost::instance()->closeAll();
    flushDeletions();
    recorded().clear();
}

void SignInFixture::recordRequests(const QStringList &names)
{
    // The lambda captures this copy and not the fixture, so a command that stays registered never
    // refers to a destroyed fixture.
    std::shared_ptr<RecordingBrowser> pages = browser;
    for (const QString &name : names) {
        ApplicationFacade::getInstance().registerCommand(name.toStdString(), [pages] {
            return std::unique_ptr<mvc::Command>(std::make_unique<RecordingCommand>(pages));
        });
    }
}

QList<SignInFixture::Request> SignInFixture::requests() const
{
    return recorded();
}

QStringList SignInFixture::requestNames() const
{
    QStringList names;
    for (const Request &request : recorded()) {
        names.append(request.name);
    }
    return names;
}

void SignInFixture::clearRequests()
{
    recorded().clear();
}

void SignInFixture::flushDeletions()
{
    // A null receiver means the pending deletions of all objects in this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SignInFixture::setIos(bool ios)
{
    device->os = ios ? QStringLiteral("iPhone OS 16.0") : QStringLiteral("Linux 6.1");
    device->architecture = ios ? QStringLiteral("ARM") : QStringLiteral("x86_64");
    // Needed after the change, since a platform already determined would be kept.
    Platform::reset();
}
