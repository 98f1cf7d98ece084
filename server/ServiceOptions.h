#pragma once

#include "LoopbackEndpoint.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// The command line of meeting-service.
struct ServiceOptions
{
    class Error : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    std::string dataDir;
    LoopbackEndpoint http;
    LoopbackEndpoint rtmp;
    std::optional<LoopbackEndpoint> control;
    // The web side over HTTPS with this certificate chain and key (PEM), when both are given.
    std::string tlsCertificate;
    std::string tlsKey;
    // A joined media connection that leaves a ping unanswered this long is dropped; 0: never.
    std::uint32_t pingTimeoutMs = 30000;
    bool seedDemo = false;
    std::optional<std::string> demoHostUser;
    std::optional<std::string> demoHostPassword;
    std::optional<std::string> demoGuestCode;
    std::string hashPrefix;
    std::string hashSuffix;
    std::string docFolderSuffix;
    std::string ffmpeg = "ffmpeg";
    // Cheap hashing for runs that measure or test something else; the stored secrets of such a
    // data folder are weakly protected.
    bool lightHashing = false;
    // RTMP connections held at once; a large meeting has a few hundred attendees, each with a
    // connection and several played streams.
    std::size_t maxMediaConnections = 4096;
    // Of those, the ones that have not finished the RTMP handshake: they count against a bound
    // of their own, so that sockets that never finish it cannot take the places of sessions.
    std::size_t maxHandshaking = 1024;
    // Web connections served at once, each on a thread of its own.
    std::size_t maxWebConnections = 1024;
    bool help = false;

    // Throws Error with a message fit for the user.
    static ServiceOptions parse(int argc, char **argv);
    static std::string usage();
};
