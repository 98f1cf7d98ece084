#pragma once

#include <rtmp/ServerSession.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// One RTMP connection of the media server: its socket, its engine session and, once the connect
// was accepted, who it is in which meeting. Lives on the media thread only.
struct MediaConnection
{
    struct Playback
    {
        std::string name;
        // Video is held back until a key frame, so that a player never starts on a difference.
        bool awaitingKeyFrame = true;
    };

    MediaConnection(int fd, std::uint64_t id, rtmp::ServerSession::Config config)
        : fd(fd), id(id), session(std::move(config))
    {}

    // What waits to go out; the engine holds it until the socket takes it.
    std::size_t queuedBytes() const { return session.pendingOutput(); }

    const int fd;
    const std::uint64_t id;
    rtmp::ServerSession session;
    // The socket refused more (its buffer is full): wait until it says it is writable.
    bool writeBlocked = false;
    // Registered for writability with the poller.
    bool watchingWrite = false;
    // On the media server's lists of connections to send for and of connections that end.
    bool listedToSend = false;
    bool listedClosing = false;

    // Counted among the connections that have not finished the handshake.
    bool handshaking = true;
    std::uint32_t acceptedMs = 0;

    bool joined = false;
    std::string clientId;
    std::string conferenceId;
    std::string displayName;
    bool isHost = false;
    std::int64_t userId = 0;

    std::set<std::string> sharedObjects;             // full names of the objects in use
    std::map<std::uint32_t, std::string> publishing; // stream id -> published name
    std::map<std::uint32_t, Playback> playing;       // stream id -> played name

    // Set when the service ends the connection itself (kick, ban, a control request): the
    // socket is closed once the output is out or the deadline has passed.
    bool closing = false;
    bool abrupt = false; // closed without sending what is still queued
    std::uint32_t closeDeadlineMs = 0;
    std::uint32_t lastPingMs = 0;
    // When bytes last came from the peer.
    std::uint32_t lastReceivedMs = 0;
};
