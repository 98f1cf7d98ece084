// meeting-service: the local stand-in for the provider's web scripts and media server.
#include "ConferenceApplication.h"
#include "ControlService.h"
#include "DocumentLibrary.h"
#include "MediaControlRoutes.h"
#include "MediaServer.h"
#include "MeetingStore.h"
#include "PresenceTracker.h"
#include "ServiceData.h"
#include "ServiceOptions.h"
#include "WebService.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The demo meeting is made by a helper beside this program (see DemoMain.cpp), from the same
// arguments, before this process opens the data folder.
bool seedDemo(char **argv)
{
    std::error_code error;
    // The link names the running executable itself, so the helper is found beside it whatever the
    // working directory or argv[0] says.
    const auto self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        std::cerr << "meeting-service: cannot find its own program file: " << error.message()
                  << std::endl;
        return false;
    }
    const auto helper = (self.parent_path() / "meeting-service-demo").string();
    // The array only borrows its strings, so helper must outlive the spawn call. The helper's own
    // path takes the place of argv[0]; the remaining arguments follow unchanged.
    std::vector<char *> arguments{const_cast<char *>(helper.c_str())};
    for (char **argument = argv + 1; *argument; ++argument) {
        arguments.push_back(*argument);
    }
    // posix_spawn finds the end of the argument list by this null pointer.
    arguments.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns the error number instead of setting errno, so the message is made from
    // the returned value.
    if (const int failed =
            posix_spawn(&child, helper.c_str(), nullptr, nullptr, arguments.data(), environ)) {
        std::cerr << "meeting-service: cannot run " << helper << ": " << std::strerror(failed)
                  << std::endl;
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait while the helper is still running; the loop then waits
    // again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A helper ended by a signal counts as failed, just like one with a non-zero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    ServiceOptions options;
    try {
        options = ServiceOptions::parse(argc, argv);
    } catch (const ServiceOptions::Error &error) {
        std::cerr << "meeting-service: " << error.what() << "\n" << ServiceOptions::usage();
        // Exit code 2 marks unusable arguments; failures while seeding or running give 1.
        return 2;
    }
    if (options.help) {
        std::cout << ServiceOptions::usage();
        return 0;
    }

    // Before the signals are blocked, which the helper would inherit.
    if (options.seedDemo && !seedDemo(argv)) {
        return 1;
    }

    // Every thread inherits the blocked signals; the main thread alone takes them, in sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // sigwait needs these signals blocked, and threads copy the mask of their creator, so this
    // precedes the services that start threads. A stop signal arriving during start-up stays
    // pending and is taken by sigwait later.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        // The services below hold references to this data and to one another. Locals are destroyed
        // in reverse order, so keep each one declared after whatever it refers to.
        ServiceData data(options);
        const fs::path &dataDir = data.dir;
        MeetingStore &store = data.store;
        DocumentLibrary &documents = data.documents;

        PresenceTracker presence;
        WebService web(store, documents, presence,
                       {options.hashPrefix, options.hashSuffix, dataDir / "slides",
                        dataDir / "videos", options.tlsCertificate, options.tlsKey,
                        options.maxWebConnections});
        ConferenceApplication conference(store, presence);
        MediaServer media(conference, options.maxMediaConnections);
        media.setPingTimeoutMs(options.pingTimeoutMs);
        media.setMaxHandshaking(options.maxHandshaking);
        std::optional<ControlService> control;
        if (options.control) {
            control.emplace(store, documents);
            MediaControlRoutes::install(*control, media, conference, dataDir / "videos",
                                        options.ffmpeg);
        }

        // Every port is bound before any service starts, so a failed bind ends the program before
        // requests are served.
        const int httpPort = web.bind(options.http);
        const int rtmpPort = media.bind(options.rtmp);
        // Needs the port media.bind returned, which may differ from the requested one when that
        // was 0, and must precede web.start, since the web service announces this address to
        // clients.
        web.setMediaServer({options.rtmp.urlHost(), rtmpPort});
        const int controlPort = control ? control->bind(*options.control) : 0;

        web.start();
        media.start();
        if (control) {
            control->start();
        }
        // One JSON line with the ports really in use, where control 0 means there is no control
        // service. std::endl flushes it, so a program reading through a pipe gets it at once.
        std::cout << "{\"http\":" << httpPort << ",\"rtmp\":" << rtmpPort
                  << ",\"control\":" << controlPort << "}" << std::endl;

        int received = 0;
        sigwait(&stopSignals, &received);

        // Stops in the reverse of the start order: the control routes use the media server and the
        // conference, so control ends first.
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
