// meeting-service-demo: seeds a data folder with the demo meeting for meeting-service
// --seed-demo, which runs it before it opens the folder. The demo's slide pictures are drawn
// with Qt's painter; kept in this helper, Qt's libraries (and the memory they take) stay out of
// the service that runs the meeting.
#include "DemoSeeder.h"
#include "DocumentLibrary.h"
#include "MeetingStore.h"
#include "ServiceData.h"
#include "ServiceOptions.h"

#include <QGuiApplication>

#include <filesystem>
#include <iostream>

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

// Takes the service's own arguments and uses those that concern the data folder and the demo.
int main(int argc, char **argv)
{
    try {
        const auto options = ServiceOptions::parse(argc, argv);
        ServiceData data(options);
        seedDemo(data.store, data.documents, options, data.dir);
    } catch (const std::exception &error) {
        std::cerr << "meeting-service: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
