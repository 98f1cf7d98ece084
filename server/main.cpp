// meeting-service: the local stand-in for the provider's web scripts and media server.
#include "ConferenceApplication.h"
#include "ControlService.h"
#include "DemoSeeder.h"
#include "DocumentLibrary.h"
#include "MediaControlRoutes.h"
#include "MediaServer.h"
#include "MeetingStore.h"
#include "PresenceTracker.h"
#include "SecretHash.h"
#include "ServiceOptions.h"
#include "WebService.h"

#include <QGuiApplication>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <pthread.h>

namespace fs = std::filesystem;

namespace {

void seedDemo(MeetingStore &store, DocumentLibrary &documents, const ServiceOptions &options,
              const fs::path &dataDir)
{
    // The pictures are drawn with Qt's painter, which needs its fonts; no display is used. Qt
    // wants a private runtime folder, which a service started by a test often lacks.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const auto runtime = dataDir / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
    }
    int argc = 3;
    char name[] = "meeting-service";
    char platformOption[] = "-platform";
    char platform[] = "offscreen";
    char *argv[] = {name, platformOption, platform, nullptr};
    QGuiApplication application(argc, argv);

    DemoSeeder::Settings settings;
    settings.dataDir = dataDir;
    settings.slidesDir = dataDir / "slides";
    settings.videosDir = dataDir / "videos";
    settings.ffmpeg = options.ffmpeg;
    settings.hostUser = options.demoHostUser;
    settings.hostPassword = options.demoHostPassword;
    settings.guestCode = options.demoGuestCode;
    DemoSeeder seeder(store, documents, settings);
    if (seeder.seed()) {
        std::cerr << "meeting-service: demo meeting created; accounts in "
                  << DemoSeeder::accountsFile(dataDir).string() << std::endl;
    } else {
        std::cerr << "meeting-service: the demo meeting exists already; accounts in "
                  << DemoSeeder::accountsFile(dataDir).string() << std::endl;
    }
}

} // namespace

int main(int argc, char **argv)
{
    ServiceOptions options;
    try {
        options = ServiceOptions::parse(argc, argv);
    } catch (const ServiceOptions::Error &error) {
        std::cerr << "meeting-service: " << error.what() << "\n" << ServiceOptions::usage();
        return 2;
    }
    if (options.help) {
        std::cout << ServiceOptions::usage();
        return 0;
    }

    // Every thread inherits the blocked signals; the main thread alone takes them, in sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        const fs::path dataDir = options.dataDir;
        fs::create_directories(dataDir);
        fs::permissions(dataDir, fs::perms::owner_all, fs::perm_options::replace);
        if (options.lightHashing) {
            SecretHash::setCost(SecretHash::Cost::Light);
        }
        MeetingStore store((dataDir / "meeting-service.sqlite").string(),
                           (dataDir / "guest-code.key").string());
        DocumentLibrary documents(dataDir / "documents", options.docFolderSuffix);
        if (options.seedDemo) {
            seedDemo(store, documents, options, dataDir);
        }

        PresenceTracker presence;
        WebService web(store, documents, presence,
                       {options.hashPrefix, options.hashSuffix, dataDir / "slides",
                        dataDir / "videos", options.tlsCertificate, options.tlsKey});
        ConferenceApplication conference(store, presence);
        MediaServer media(conference, options.maxMediaConnections);
        media.setPingTimeoutMs(options.pingTimeoutMs);
        std::optional<ControlService> control;
        if (options.control) {
            control.emplace(store, documents);
            MediaControlRoutes::install(*control, media, conference, dataDir / "videos",
                                        options.ffmpeg);
        }

        const int httpPort = web.bind(options.http);
        const int rtmpPort = media.bind(options.rtmp);
        web.setMediaServer({options.rtmp.urlHost(), rtmpPort});
        const int controlPort = control ? control->bind(*options.control) : 0;

        web.start();
        media.start();
        if (control) {
            control->start();
        }
        std::cout << "{\"http\":" << httpPort << ",\"rtmp\":" << rtmpPort
                  << ",\"control\":" << controlPort << "}" << std::endl;

        int received = 0;
        sigwait(&stopSignals, &received);

        if (control) {
            control->stop();
        }
        media.stop();
        web.stop();
    } catch (const std::exception &error) {
        std::cerr << "meeting-service: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
