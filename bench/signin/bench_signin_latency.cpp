// Time from the login press to "saveMediaServerUrl" (the point where the media-server
// connection is asked for), and on to a connected meeting whose attendee list and chat history
// have arrived, against the local meeting service on loopback, for a host and for a guest.
// Prints the figures; asserts nothing.
#include "MeetingServiceInstance.h"

#include "ApplicationFacade.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "mvc/Mediator.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/Settings.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"

#include <BuildSettings.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs per role, and also the number of host accounts created.
constexpr int runs = 20;

// Takes the time when the media-server address has been announced, and stops the clock once
// the connected meeting has delivered both its attendee list and its chat history.
class StopWatch : public mvc::Mediator
{
public:
    StopWatch() : mvc::Mediator("signinLatencyStopWatch") {}
    // handleNotification() takes whatever is not one of the first two names for the chat history,
    // so a further name here needs a branch of its own there.
    std::vector<std::string> listNotificationInterests() const override
    {
        return {"saveMediaServerUrl", "populateAttendeesList", "receiveEntireMessages"};
    }
    void handleNotification(const mvc::Notification &n) override
    {
        // Outside a measured run nothing is recorded, so notifications that come during logout or
        // late cannot change the result.
        if (!running) {
            return;
        }
        const qint64 now = clock.nsecsElapsed();
        if (n.name == "saveMediaServerUrl") {
            elapsedNs = now;
        } else if (n.name == "populateAttendeesList") {
            attendeesNs = now;
        } else {
            chatNs = now;
        }
        // The three may come in any order; -1 stands for not yet seen. If the list comes at 180 ms
        // and the chat at 210 ms, connectedNs is 210 ms.
        if (elapsedNs >= 0 && attendeesNs >= 0 && chatNs >= 0) {
            connectedNs = std::max(attendeesNs, chatNs);
            running = false;
        }
    }
    // Clears the times of the run before, since one watch serves all runs.
    void start()
    {
        running = true;
        elapsedNs = attendeesNs = chatNs = connectedNs = -1;
        clock.start();
    }

    QElapsedTimer clock;
    bool running = false;
    qint64 elapsedNs = -1;
    qint64 attendeesNs = -1;
    qint64 chatNs = -1;
    qint64 connectedNs = -1;
};

// Goes through the screens as a user would and returns true only if all three notifications came
// within 30 seconds. On true, the caller reads the times from the watch before the next start()
// clears them.
bool pressAndWait(StopWatch &watch, bool host, const QString &name, const QString &password)
{
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->resetTo([] { return new LoginSelectionView; });
    auto *selection = qobject_cast<LoginSelectionView *>(navigator->activeView());
    // The handler has to put up the login screen before it returns, because the next line takes
    // the active view at once.
    host ? selection->hostLogin_clickHandler() : selection->guestLogin_clickHandler();
    auto *login = qobject_cast<TivoraLoginView *>(navigator->activeView());
    login->setUserNameText(name);
    login->setPasswordText(password);
    // Started after the fields are filled, so only the sign-in itself is timed.
    watch.start();
    login->btnTryLogin_clickHandler();
    const QDeadlineTimer deadline(30000);
    while (watch.running && !deadline.hasExpired()) {
        // The sign-in advances inside event processing, so this has to run until the watch stops;
        // the flag lets the thread sleep while nothing is pending.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Leave as the logout button does, so that the next run starts from a closed connection.
    if (watch.connectedNs >= 0) {
        UtilityClass::getInstance()->setIsLogoutClick(true);
        ApplicationFacade::getInstance().sendNotification(ApplicationFacade::LOGOUT_USER);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    navigator->clear();
    // No exec() is running here, so objects handed to deleteLater() could pile up over the runs;
    // this deletes them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return watch.connectedNs >= 0;
}

// Sorts its own copy of the times. The count printed can be below the number of runs, because
// incomplete sign-ins are not in the list.
void report(const char *who, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("%-6s no complete sign-in\n", who);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    // With 20 runs this is the mean of indices 9 and 10, the two middle values.
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::printf("%-6s median %7.2f ms   min %7.2f ms   max %7.2f ms   (%zu runs)\n", who, median,
                ms.front(), ms.back(), n);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QGuiApplication is constructed, which picks the platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR")) {
        qputenv("CONFERENCE_BINARY_DIR", buildsettings::binaryDir);
    }
    QGuiApplication app(argc, argv);

    auto network = std::make_shared<RecordingNetworkInfo>();
    network->add(QStringLiteral("WIFI"), true);
    PlatformServices::setNetworkInfo(network);
    PlatformServices::setBrowser(std::make_shared<RecordingBrowser>());
    PlatformServices::setDevice(std::make_shared<RecordingDevice>());
    PlatformServices::setLocalStore(std::make_shared<RecordingLocalStore>());

    MeetingServiceInstance service;
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "bench_signin_latency: %s\n", qPrintable(error));
        return 1;
    }

    // One host account per run, so that no run finds its host already signed in; one guest
    // code for all guest runs, so that every guest verification does the same work.
    const QString password =
        QStringLiteral("bench-pw-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    // Account number i belongs to run i: the host loop below signs in with the same name.
    for (int i = 0; i < runs; ++i) {
        service.post(
            QStringLiteral("/meetings"),
            QJsonObject{{QStringLiteral("conference_id"), QStringLiteral("bench%1").arg(i)},
                        {QStringLiteral("host"),
                         QJsonObject{{QStringLiteral("username"), QStringLiteral("host%1").arg(i)},
                                     {QStringLiteral("password"), password},
                                     {QStringLiteral("name"), QStringLiteral("Host")}}}});
    }
    const QString code = QStringLiteral("97531");
    // The guests have a meeting of their own, apart from those of the measured hosts. Its code
    // goes in as the password on the guest's login screen.
    service.post(QStringLiteral("/meetings"),
                 QJsonObject{{QStringLiteral("conference_id"), QStringLiteral("benchguests")},
                             {QStringLiteral("host"),
                              QJsonObject{{QStringLiteral("username"), QStringLiteral("guesthost")},
                                          {QStringLiteral("password"), password},
                                          {QStringLiteral("name"), QStringLiteral("Host")}}},
                             {QStringLiteral("guest_code"), code}});

    QTemporaryDir settingsDir;
    const QString settingsFile = settingsDir.filePath(QStringLiteral("settings.ini"));
    QFile file(settingsFile);
    if (!file.open(QIODevice::WriteOnly)) {
        return 1;
    }
    file.write("[service]\nbaseUrlMain=" + service.baseUrl().toUtf8() +
               "\nbaseUrlStage1=" + service.baseUrl().toUtf8() + "\n");
    // Closed so that the content is on disk before the settings are reloaded.
    file.close();
    // The order counts: the path first, then the reload that reads it, then the reset of
    // ServicesUrl, all before the first sign-in, so that the client addresses the local service.
    qputenv("CONFERENCE_SETTINGS", QFile::encodeName(settingsFile));
    Settings::instance().reload();
    ServicesUrl::reset();

    auto watch = std::make_shared<StopWatch>();
    ApplicationFacade::getInstance().registerMediator(watch);

    std::vector<double> hostMs;
    std::vector<double> guestMs;
    std::vector<double> hostConnectedMs;
    std::vector<double> guestConnectedMs;
    // Host and guest take turns, so a slow phase of the machine touches both series rather than
    // one.
    for (int i = 0; i < runs; ++i) {
        if (pressAndWait(*watch, true, QStringLiteral("host%1").arg(i), password)) {
            // Nanoseconds to milliseconds: 210000000 become 210. A failed run adds to neither list
            // of its role, so both have the same length.
            hostMs.push_back(watch->elapsedNs / 1e6);
            hostConnectedMs.push_back(watch->connectedNs / 1e6);
        }
        if (pressAndWait(*watch, false, QStringLiteral("Guest %1").arg(i), code)) {
            guestMs.push_back(watch->elapsedNs / 1e6);
            guestConnectedMs.push_back(watch->connectedNs / 1e6);
        }
    }
    PopupHost::instance()->closeAll();
    service.stop();

    std::printf("login press to \"saveMediaServerUrl\", local meeting service on loopback\n");
    report("host", hostMs);
    report("guest", guestMs);
    std::printf("login press to connected with attendee list and chat history\n");
    report("host", hostConnectedMs);
    report("guest", guestConnectedMs);
    return 0;
}
