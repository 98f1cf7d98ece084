#pragma once

#include "LoopbackEndpoint.h"
#include "WebConnectionWatch.h"

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class DocumentLibrary;
class MeetingStore;
class PresenceTracker;
class WebRequest;

// The provider's web scripts and pages as the client knows them: verification, the login flag,
// the media-server configuration file, slide decks and their pictures, video links, the document
// centre, invitations and the address book, the player page and the pages opened in the browser.
class WebService
{
public:
    struct Config
    {
        std::string hashPrefix;
        std::string hashSuffix;
        std::filesystem::path slidesDir;
        std::filesystem::path videosDir;
        // Both set: HTTPS with this certificate chain and key (PEM files).
        std::filesystem::path tlsCertificate;
        std::filesystem::path tlsKey;
        // Connections served at once, each on a thread; more wait for a free one.
        std::size_t maxConnections = 1024;
    };

    // Bodies above these sizes are refused before they are read.
    static constexpr std::size_t maxFormBytes = 1u << 20;
    static constexpr std::size_t maxUploadBytes = 50u << 20;
    static constexpr time_t requestSilenceSeconds = 5;

    WebService(MeetingStore &store, DocumentLibrary &documents, PresenceTracker &presence,
               Config config);
    ~WebService();

    // Binds the listening socket and returns the port (the chosen one for port 0).
    int bind(const LoopbackEndpoint &endpoint);
    // What "swf/ip.txt" announces.
    void setMediaServer(const LoopbackEndpoint &endpoint) { mediaServer = endpoint; }
    void start();
    void stop();

    // The address under which this service is reached, ending in "/".
    const std::string &baseUrl() const { return base; }
    // Where the pictures of a presentation lie; "/Slide<n>.jpg" follows.
    static std::filesystem::path slideFolder(const std::filesystem::path &slidesDir,
                                             std::int64_t presentationId);

private:
    using Handler = std::function<void(const WebRequest &, httplib::Response &)>;
    void post(const std::string &path, Handler handler);
    void get(const std::string &pattern, Handler handler);
    httplib::Server::Handler wrap(Handler handler);
    // Throws when the certificate or the key cannot be used.
    static std::unique_ptr<httplib::Server> makeListener(const Config &config);
    static void replyText(httplib::Response &response, const std::string &body);
    std::int64_t meetingId(const std::string &conferenceId);

    void installLimits();
    void installLoginRoutes();
    void installSlideRoutes();
    void installVideoRoutes();
    void installDocumentRoutes();
    void installInvitationRoutes();
    void installPages();

    void verifyHost(const WebRequest &request, httplib::Response &response);
    void verifyGuest(const WebRequest &request, httplib::Response &response);
    void listDocuments(const WebRequest &request, httplib::Response &response);
    void deleteDocument(const WebRequest &request, httplib::Response &response);
    void uploadDocument(const WebRequest &request, httplib::Response &response);
    void downloadDocument(const WebRequest &request, httplib::Response &response);
    // Streams a file; a download name makes the browser save it under that name.
    static void sendFile(const std::filesystem::path &path, const std::string &contentType,
                         const std::string &downloadName, httplib::Response &response);

    MeetingStore &store;
    DocumentLibrary &documents;
    PresenceTracker &presence;
    Config config;
    LoopbackEndpoint mediaServer;
    std::string base;
    std::string dummyHash;
    // The routes are set on `server`, whichever kind `listener` is.
    std::unique_ptr<httplib::Server> listener;
    httplib::Server &server;
    int listenFd = -1;
    int boundPort = 0;
    std::atomic<std::size_t> waitingConnections{0};
    WebConnectionWatch watch{[this] { return waitingConnections.load(); }};
    std::thread thread;
};
