#pragma once

#include "FlvFile.h"
#include "MeetingRoom.h"

#include <nlohmann/json.hpp>
#include <rtmp/OutputQueue.h>
#include <rtmp/SessionEvents.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MeetingStore;
class PresenceTracker;
struct MediaConnection;

// The media server's application "conference": the connect with its five arguments checked
// against the store, the meeting's shared objects, the server methods and the calls back to the
// clients, and the relay of published streams to their players. Runs on the media thread only;
// other threads reach it through MediaServer::call().
class ConferenceApplication
{
public:
    ConferenceApplication(MeetingStore &store, PresenceTracker &presence);
    ~ConferenceApplication();

    void handle(MediaConnection &connection, rtmp::SessionEvent &&event, std::uint32_t nowMs);
    // The connection is gone (or going): everything it held in its meeting is released.
    void connectionClosed(MediaConnection &connection);
    // Paces the service's own streams. Returns how long the loop may sleep, in ms.
    int tick(std::uint32_t nowMs);

    // Asks the media server to end a connection after the given grace time (0: at once).
    std::function<void(MediaConnection &, std::uint32_t graceMs)> closeConnection;

    // Control operations. Unknown meetings or clients throw ControlError.
    nlohmann::json attendeeList(const std::string &conferenceId);
    nlohmann::json sharedObjectData(const std::string &conferenceId, const std::string &baseName);
    nlohmann::json chatHistory(const std::string &conferenceId);
    nlohmann::json streamNames(const std::string &conferenceId);
    void endMeeting(const std::string &conferenceId, const std::optional<std::string> &page,
                    const std::optional<std::string> &message);
    void reopenMeeting(const std::string &conferenceId);
    void setPrivateMode(const std::string &conferenceId, std::optional<bool> on,
                        std::optional<bool> showNumberOfGuests);
    // With a file, the service publishes it (looped) under the name itself.
    void startDesktopShare(const std::string &conferenceId, const std::string &streamName,
                           std::optional<FlvFile> file, std::uint32_t nowMs);
    void stopDesktopShare(const std::string &conferenceId);
    void setOnlineVideo(const std::string &conferenceId, const nlohmann::json &record,
                        std::optional<double> playbackTime);
    void setLayout(const std::string &conferenceId, const nlohmann::json &slots);
    void removeAttendee(const std::string &clientId, bool ban);
    void clearChat(const std::string &conferenceId);
    void updateAttendeesInfo(const std::string &conferenceId, const nlohmann::json &info);
    void dropConnection(const std::string &clientId);
    // Writes and removes slots of any shared object of the meeting, as the server (every
    // subscriber gets the change), and calls a client callback with any arguments
    // (ConferenceApplicationControl.cpp).
    void writeAnySlots(const std::string &conferenceId, const std::string &baseName,
                       const std::vector<std::pair<std::string, rtmp::amf::Value>> &changes,
                       const std::vector<std::string> &removals);
    void callClient(const std::string &clientId, const std::string &method,
                    std::vector<rtmp::amf::Value> arguments);

private:
    using Value = rtmp::amf::Value;
    using MethodHandler = void (ConferenceApplication::*)(MediaConnection &, const Value &);
    struct Method
    {
        std::string_view name;
        MethodHandler handler;
        bool hostsOnly;
    };
    static const Method methods[];

    struct ServiceStream
    {
        std::string conferenceId;
        std::string name;
        FlvFile file;
        std::uint32_t startMs = 0;
        std::size_t next = 0;
        std::uint32_t loopOffset = 0;
    };

    // Who a connect says it is, once its arguments were checked.
    struct Admission
    {
        MediaConnection *connection = nullptr;
        std::string name;
        std::string conferenceId;
        bool host = false;
        std::int64_t userId = 0;
        std::int64_t meetingId = 0;
    };
    // Host connects that came while the host's connection still looked live; that connection
    // was pinged and decides them by answering or not.
    struct HostConnectHold
    {
        MediaConnection *live = nullptr;
        std::uint32_t startedMs = 0;
        std::uint32_t deadlineMs = 0;
        std::vector<Admission> waiting;
    };
    // A live client answers a ping within milliseconds; a vanished one whose side of the TCP
    // connection was reset never does, and its host must not wait out the whole ping timeout.
    static constexpr std::uint32_t liveHostAnswerMs = 2500;

    // Connect and leave (ConferenceApplication.cpp)
    void connectRequested(MediaConnection &connection, const rtmp::ConnectRequested &request,
                          std::uint32_t nowMs);
    void refuseConnect(MediaConnection &connection, const std::string &why);
    void admit(const Admission &admission);
    MediaConnection *liveHostConnection(std::int64_t userId);
    void holdHostConnect(MediaConnection &live, Admission admission, std::uint32_t nowMs);
    void pingAnswered(MediaConnection &connection);
    // Ends the live connections that left their ping unanswered; returns how long the loop may
    // sleep, in ms.
    int endSilentHostConnections(std::uint32_t nowMs);
    void leave(MediaConnection &connection);
    void join(MediaConnection &connection, MeetingRoom &room);
    MeetingRoom *roomOf(const MediaConnection &connection);
    MeetingRoom &room(const std::string &conferenceId, std::int64_t meetingId);
    MeetingRoom &existingRoom(const std::string &conferenceId);
    MediaConnection &attendee(const std::string &clientId);
    void call(MediaConnection &connection, const std::string &method, const Value &argument);
    void callOthers(MeetingRoom &room, const MediaConnection *except, const std::string &method,
                    const Value &argument);

    // Server methods (ConferenceApplicationMethods.cpp)
    void peerCall(MediaConnection &connection, rtmp::PeerCall &&peerCall);
    void sendListOfAttendees(MediaConnection &connection, const Value &argument);
    void getEntireChat(MediaConnection &connection, const Value &argument);
    void getTypingStatus(MediaConnection &connection, const Value &argument);
    void changeTypingStatus(MediaConnection &connection, const Value &argument);
    void changeChatSharedObject(MediaConnection &connection, const Value &argument);
    void changeCammicSharedObject(MediaConnection &connection, const Value &argument);
    void updateGuestRightsObject(MediaConnection &connection, const Value &argument);
    void changeSpecificUserRights(MediaConnection &connection, const Value &argument);
    void changeDocumentCenterSharedObject(MediaConnection &connection, const Value &argument);
    void changeYouTubeSharedObject(MediaConnection &connection, const Value &argument);
    Value attendeeListRecord(const MeetingRoom &room) const;
    // Every text in the value (strings, member and entry names, class names) is UTF-8: what the
    // service stores or passes on is read back by clients and by the control interface as text.
    static bool textIsUtf8(const Value &value);
    static bool mayRead(const MeetingRoom::ChatEntry &entry, const MediaConnection &reader);

    // Shared objects (ConferenceApplicationSharedObjects.cpp)
    void sharedObjectMessage(MediaConnection &connection, rtmp::SharedObjectMessage &&message);
    MeetingSharedObject &sharedObject(MeetingRoom &room, const std::string &baseName);
    // Server-side writes: every subscriber gets the change.
    void writeSlots(MeetingRoom &room, const std::string &baseName,
                    const std::vector<std::pair<std::string, Value>> &changes,
                    const std::vector<std::string> &removals = {});
    void sendToSubscriber(MediaConnection &connection, const MeetingSharedObject &object,
                          std::vector<rtmp::SharedObjectEvent> events);
    void persist(const MeetingRoom &room, const MeetingSharedObject &object);
    bool clientMayWrite(const MediaConnection &connection, const std::string &baseName) const;
    // Persistence flag of a shared object of the catalogue; nothing for other names.
    static std::optional<bool> catalogued(std::string_view baseName);

    // Streams (ConferenceApplicationStreams.cpp)
    void publishRequested(MediaConnection &connection, const rtmp::PublishRequested &request);
    void playRequested(MediaConnection &connection, const rtmp::PlayRequested &request);
    void streamEnded(MediaConnection &connection, std::uint32_t streamId);
    void startPublishing(MeetingRoom &room, const std::string &name, MediaConnection *publisher,
                         std::uint32_t streamId);
    void unpublish(MeetingRoom &room, const std::string &name);
    void relay(MeetingRoom &room, const std::string &name, std::uint8_t type,
               std::uint32_t timestamp, const rtmp::SharedBytes &payload);
    void relayData(MeetingRoom &room, const std::string &name, std::uint32_t timestamp,
                   rtmp::DataMessage data);
    void startPlayer(MeetingRoom &room, const std::string &name, const MeetingRoom::Player &player);
    void mediaReceived(MediaConnection &connection, rtmp::MediaReceived &&media);
    void stopServiceStreams(MeetingRoom &room);
    void dataReceived(MediaConnection &connection, rtmp::DataReceived &&data);

    MeetingStore &store;
    PresenceTracker &presence;
    std::map<std::string, std::unique_ptr<MeetingRoom>> rooms;
    std::vector<ServiceStream> serviceStreams;
    std::map<std::int64_t, HostConnectHold> hostHolds; // by the host's user ID
    std::uint64_t nextClientNumber;
};
