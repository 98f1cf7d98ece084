#pragma once

#include "MeetingSharedObject.h"

#include <rtmp/Messages.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct MediaConnection;

// The live state of one meeting on the media server: who is connected, its shared objects, its
// chat and typing status, and the streams being published and played.
class MeetingRoom
{
public:
    struct ChatEntry
    {
        std::string fromClientId;
        std::string to;
        std::string user;
        std::string text;
    };
    struct Typing
    {
        std::string to;
        std::string userName;
    };
    struct Player
    {
        MediaConnection *connection = nullptr;
        std::uint32_t streamId = 0;
        bool operator<(const Player &other) const
        {
            return connection != other.connection ? connection < other.connection
                                                  : streamId < other.streamId;
        }
    };
    // A published stream, with what a player joining late needs before the next frames.
    struct LiveStream
    {
        MediaConnection *publisher = nullptr; // none for the service's own streams
        std::uint32_t publisherStreamId = 0;
        std::optional<rtmp::DataMessage> metadata;
        std::vector<std::uint8_t> videoConfig;
        std::vector<std::uint8_t> audioConfig;
        // Video bytes since the last key frame (it included), of the last complete group of
        // pictures, and the largest key frame so far: what a player's queue must hold so that
        // a player that keeps up loses nothing, whatever the stream's rate.
        std::size_t groupBytes = 0;
        std::size_t lastGroupBytes = 0;
        std::size_t largestKeyFrame = 0;
    };

    static constexpr std::size_t maxChatEntries = 2000;

    MeetingRoom(std::string conferenceId, std::int64_t meetingId)
        : conferenceId(std::move(conferenceId)), meetingId(meetingId)
    {}

    const std::string conferenceId;
    const std::int64_t meetingId;
    std::vector<MediaConnection *> attendees; // in the order they joined
    std::map<std::string, std::unique_ptr<MeetingSharedObject>> sharedObjects; // by base name
    std::vector<ChatEntry> chat;
    std::map<MediaConnection *, Typing> typing;
    std::map<std::string, LiveStream> streams;       // by name
    std::map<std::string, std::set<Player>> players; // by name, live or awaited

    MediaConnection *attendee(const std::string &clientId) const;
};
