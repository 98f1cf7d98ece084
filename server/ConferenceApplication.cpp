// Connect, leave, and the control operations of the application "conference".
#include "ConferenceApplication.h"

#include "AmfJson.h"
#include "ControlError.h"
#include "MediaConnection.h"
#include "MeetingStore.h"
#include "PresenceTracker.h"
#include "WebText.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <variant>

using rtmp::amf::Value;

namespace {

// Joins several lambdas into one callable by importing each one's call operator, so that
// std::visit picks the handler by ordinary overload resolution.
template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
// Lets Overloaded{...} deduce its bases from the lambdas, whose types cannot be written out.
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Accepts a whole number sent either as an AMF number or as decimal text: 42 and "42" both give
// 42, while 7.5 and "42a" give nothing.
std::optional<std::int64_t> integerOf(const Value &value)
{
    if (value.isNumeric()) {
        const double number = value.asNumber();
        // The range is tested before the cast, because converting a double that does not fit an
        // int64 is undefined. Below 9e15, which is under 2^53, doubles hold whole numbers exactly;
        // 7.5 casts to 7 and fails the comparison, and NaN fails the first test.
        if (number >= 1 && number < 9e15 &&
            number == static_cast<double>(static_cast<std::int64_t>(number))) {
            return static_cast<std::int64_t>(number);
        }
        return std::nullopt;
    }
    if (!value.isString()) {
        return std::nullopt;
    }
    const auto &text = value.asString();
    std::int64_t number = 0;
    // from_chars reports overflow through ec and stops at the first character that is no digit, so
    // "12 " ends early and is caught by comparing the end pointer.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return number;
}

// Level and code are the ones a NetConnection client knows for a refused connect; only the
// description varies.
Value rejection(const std::string &description)
{
    return Value::object({{"level", "error"},
                          {"code", "NetConnection.Connect.Rejected"},
                          {"description", description}});
}

} // namespace

// The first number lies between 100000 and 899999, as randombytes_uniform() stays below its bound.
// admit() counts up from there, so no two admitted connections of a run share an ID.
ConferenceApplication::ConferenceApplication(MeetingStore &store, PresenceTracker &presence)
    : store(store), presence(presence)
{
    // Client IDs differ from one run of the service to the next, so that a client that comes
    // back after a restart never meets its old ID.
    nextClientNumber = 100000 + randombytes_uniform(800000);
}

ConferenceApplication::~ConferenceApplication() = default;

// Runs one handler per session event. The named event is an lvalue here, so the lambdas take
// references, and content passed on for keeping is moved explicitly. The generic lambda is chosen
// just for event types that no other lambda names, and ignores them.
void ConferenceApplication::handle(MediaConnection &connection, rtmp::SessionEvent &&event,
                                   std::uint32_t nowMs)
{
    std::visit(
        Overloaded{
            [&](rtmp::ConnectRequested &request) { connectRequested(connection, request, nowMs); },
            [&](rtmp::PingAnswered &) { pingAnswered(connection); },
            [&](rtmp::PeerCall &call) { peerCall(connection, std::move(call)); },
            [&](rtmp::PublishRequested &request) { publishRequested(connection, request); },
            [&](rtmp::PlayRequested &request) { playRequested(connection, request); },
            [&](rtmp::StreamClosed &closed) { streamEnded(connection, closed.streamId); },
            [&](rtmp::StreamDeleted &deleted) { streamEnded(connection, deleted.streamId); },
            [&](rtmp::SharedObjectReceived &so) {
                sharedObjectMessage(connection, std::move(so.message));
            },
            [&](rtmp::MediaReceived &media) { mediaReceived(connection, std::move(media)); },
            [&](rtmp::DataReceived &data) { dataReceived(connection, std::move(data)); },
            [&](auto &) {},
        },
        event);
}

// Ends in one of three ways: refused, admitted, or held without an answer because the host still
// has a joined connection. The arguments are the name, the meeting, the host flag, the user ID and
// the meeting again. Each failed check returns at once, so admit() sees checked data only.
void ConferenceApplication::connectRequested(MediaConnection &connection,
                                             const rtmp::ConnectRequested &request,
                                             std::uint32_t nowMs)
{
    const auto refuse = [&](const std::string &why) { refuseConnect(connection, why); };
    // Trailing slashes do not count: "conference//" is accepted, "conference/x" is not.
    auto app = request.app;
    while (!app.empty() && app.back() == '/') {
        app.pop_back();
    }
    if (app != "conference") {
        refuse("unknown application");
        return;
    }
    const auto &args = request.arguments;
    // The size test comes first and covers every index used below, up to args[4].
    if (args.size() < 5 || !args[0].isString() || !args[1].isString()) {
        refuse("the connect needs the name, the meeting, the role, the user and the meeting");
        return;
    }
    const auto name = args[0].asString();
    const auto conferenceId = args[1].asString();
    // The limit counts bytes, not characters. The name goes out to the other attendees and into
    // the JSON of attendeeList(), and nlohmann::json by default throws when it serializes text
    // that is not UTF-8.
    if (name.empty() || name.size() > 100 || webtext::hasControlCharacters(name) ||
        !webtext::isValidUtf8(name)) {
        refuse("unusable name");
        return;
    }
    if (args[4].toText() != conferenceId) {
        refuse("the meeting is named twice differently");
        return;
    }
    // Text "true" or Boolean true claims the host role. Anything else, such as "True" or the
    // number 1, is treated as a guest connect and checked against the guest accounts.
    const bool host = (args[2].isString() && args[2].asString() == "true") ||
                      (args[2].isBoolean() && args[2].asBool());
    const auto userId = integerOf(args[3]);
    const auto meeting = store.meeting(conferenceId);
    if (!meeting || !userId) {
        refuse("unknown meeting or user");
        return;
    }
    // Carries a plain pointer to the connection. If the admission has to wait, connectionClosed()
    // must remove it before the connection goes away.
    Admission admission{&connection, name, conferenceId, host, *userId, meeting->id};
    if (host) {
        const auto account = store.hostByUserId(*userId);
        // The account must belong to this very meeting; a valid host ID of another meeting is
        // refused.
        if (!account || account->meetingId != meeting->id) {
            refuse("not a host of this meeting");
            return;
        }
        // A client whose side of the connection was reset reconnects at once, while its old
        // connection still looks live here: that one has to show it is still there.
        if (auto *live = liveHostConnection(*userId)) {
            // The client gets neither acceptance nor rejection yet; pingAnswered() or
            // connectionClosed() settles it later.
            holdHostConnect(*live, std::move(admission), nowMs);
            return;
        }
        // Asked only when no joined connection of this host exists. Held connects pass the same
        // call later, in connectionClosed().
        if (!presence.takeHostConnect(*userId)) {
            refuse("the host is connected already or has not signed in");
            return;
        }
    } else {
        const auto account = store.guestByUserId(*userId);
        if (!account || account->meetingId != meeting->id) {
            refuse("not a guest of this meeting");
            return;
        }
        // removeAttendee() sets this flag, so a banned guest who connects again is stopped here.
        if (account->banned) {
            refuse("banned");
            return;
        }
        if (!account->guestLoginsOpen) {
            refuse("guest logins are closed");
            return;
        }
    }
    admit(admission);
}

// The rejection is sent before the close is requested, and the 2000 ms of grace leave it time to
// reach the client.
void ConferenceApplication::refuseConnect(MediaConnection &connection, const std::string &why)
{
    connection.session.rejectConnect(rejection(why));
    closeConnection(connection, 2000);
}

// Last step of every successful connect, direct or held. The identity is filled in before the
// answer, since the answer carries the client ID and join() builds its slot and announcement from
// these fields.
void ConferenceApplication::admit(const Admission &admission)
{
    auto &connection = *admission.connection;
    connection.clientId = std::to_string(nextClientNumber++);
    connection.conferenceId = admission.conferenceId;
    connection.displayName = admission.name;
    connection.isHost = admission.host;
    connection.userId = admission.userId;
    // A connection that fails here has not joined, so a later leave() has nothing to undo.
    if (!connection.session.acceptConnect(Value::object({{"clientid", connection.clientId}}))) {
        closeConnection(connection, 0);
        return;
    }
    join(connection, room(admission.conferenceId, admission.meetingId));
}

// Searches all rooms, but only attendees: a connect that is still held is not found, so it cannot
// pass for the live connection.
MediaConnection *ConferenceApplication::liveHostConnection(std::int64_t userId)
{
    for (auto &[id, room] : rooms) {
        for (auto *connection : room->attendees) {
            if (connection->isHost && connection->userId == userId) {
                return connection;
            }
        }
    }
    return nullptr;
}

// One hold exists per host. try_emplace leaves an existing one alone, so a further connect neither
// pings again nor moves the deadline: with a first connect at 10000 and a second at 11000, both
// are decided by 12500.
void ConferenceApplication::holdHostConnect(MediaConnection &live, Admission admission,
                                            std::uint32_t nowMs)
{
    auto [it, fresh] = hostHolds.try_emplace(admission.userId);
    if (fresh) {
        it->second.live = &live;
        it->second.startedMs = nowMs;
        it->second.deadlineMs = nowMs + liveHostAnswerMs;
        // With a ping of the regular round still unanswered, its answer serves as well.
        live.session.ping(nowMs);
    }
    it->second.waiting.push_back(std::move(admission));
}

// The old connection has proved alive, so every connect waiting for its place is refused. Answers
// from connections without a hold change nothing.
void ConferenceApplication::pingAnswered(MediaConnection &connection)
{
    for (auto it = hostHolds.begin(); it != hostHolds.end(); ++it) {
        if (it->second.live == &connection) {
            // The list is moved out and the hold erased before any refusal, so the loop does not
            // depend on hostHolds while closeConnection, a callback set from outside, runs.
            const auto waiting = std::move(it->second.waiting);
            hostHolds.erase(it);
            for (const auto &admission : waiting) {
                refuseConnect(*admission.connection,
                              "the host is connected already or has not signed in");
            }
            // The erase has invalidated the iterator, so the search must stop here. No other hold
            // can match, as holds are keyed by the live connection's own user ID.
            return;
        }
    }
}

// Settles each hold whose deadline has passed. The result is at most 500 ms and shrinks to the
// nearest open deadline, so the loop wakes in time: with 120 ms left it returns 120.
int ConferenceApplication::endSilentHostConnections(std::uint32_t nowMs)
{
    int wait = 500;
    for (auto it = hostHolds.begin(); it != hostHolds.end();) {
        // Unsigned subtraction read as signed survives the wrap of the 32-bit clock: a deadline of
        // 100 seen at 4294967290 leaves 106 ms. Zero or less means expired.
        const auto left = static_cast<std::int32_t>(it->second.deadlineMs - nowMs);
        if (left > 0) {
            wait = std::min<int>(wait, left);
            ++it;
            continue;
        }
        // The hold does not own the connection, so this reference stays usable after the calls
        // below have erased the hold.
        auto &live = *it->second.live;
        // Bytes that came since the ping show the connection alive as well as its answer does:
        // a publisher's answer waits behind its media.
        if (static_cast<std::int32_t>(live.lastReceivedMs - it->second.startedMs) > 0) {
            pingAnswered(live);
            // The current hold is gone and the iterator with it, so the scan starts over. It comes
            // to an end because each restart has removed at least one hold.
            it = hostHolds.begin();
            continue;
        }
        // Gone like any dropped connection; leaving releases the hold and lets the new one in.
        closeConnection(live, 0);
        // Called directly, since closeConnection merely asks the server to end the connection.
        // Should the closing be reported again later, leave() finds the connection no longer
        // joined and returns.
        connectionClosed(live);
        it = hostHolds.begin();
    }
    return wait;
}

// The connection may be waiting in a hold, be the live one of a hold, or neither. Its pointers are
// taken out of hostHolds first, then it leaves its room, and only then are the connects that
// waited for it decided.
void ConferenceApplication::connectionClosed(MediaConnection &connection)
{
    std::vector<Admission> released;
    for (auto it = hostHolds.begin(); it != hostHolds.end();) {
        auto &hold = it->second;
        std::erase_if(hold.waiting, [&](const Admission &admission) {
            return admission.connection == &connection;
        });
        if (hold.live == &connection) {
            released = std::move(hold.waiting);
            hold.waiting.clear();
        }
        // A hold without waiting connects has nothing left to decide, whether they were just
        // released or the last one closed by itself.
        it = hold.waiting.empty() ? hostHolds.erase(it) : std::next(it);
    }
    // Must come before takeHostConnect() below: leave() reports the host as disconnected, and
    // presence has to know that before it is asked to take the next connect.
    leave(connection);
    // The first of the held connects takes the host's place; the host's own client makes one
    // at a time, so any other is someone else's.
    for (std::size_t i = 0; i < released.size(); ++i) {
        // Only the first gets a try. Of three waiting connects, one is admitted and two refused;
        // if presence declines the first, all three are refused.
        if (i == 0 && presence.takeHostConnect(released[i].userId)) {
            admit(released[i]);
        } else {
            refuseConnect(*released[i].connection,
                          "the host is connected already or has not signed in");
        }
    }
}

// The joined flag set here is what leave() and roomOf() go by.
void ConferenceApplication::join(MediaConnection &connection, MeetingRoom &room)
{
    connection.joined = true;
    room.attendees.push_back(&connection);
    if (connection.isHost) {
        presence.hostConnected(connection.userId);
    }
    // The slot is keyed by client ID, and the first character of its value tells the role: a guest
    // named "Visitor" appears as "#Visitor", a host of that name as "@Visitor". leave() removes
    // the slot by the same key.
    writeSlots(
        room, "meetingAttendeesSO",
        {{connection.clientId, Value((connection.isHost ? "@" : "#") + connection.displayName)}});
    callOthers(room, &connection, "newUserConnected",
               Value::object({{"ID", connection.clientId},
                              {"NAME", connection.displayName},
                              {"OPERATOR", connection.isHost ? "true" : "false"}}));
}

// Undoes join() and drops whatever the connection held in the room. Clearing the flag first makes
// a second call harmless.
void ConferenceApplication::leave(MediaConnection &connection)
{
    if (!connection.joined) {
        return;
    }
    connection.joined = false;
    auto *room = this->rooms.count(connection.conferenceId)
                     ? this->rooms.at(connection.conferenceId).get()
                     : nullptr;
    // Done before the room is tested, so that presence learns of the departure even if there is no
    // room.
    if (connection.isHost) {
        presence.hostDisconnected(connection.userId);
    }
    if (!room) {
        return;
    }
    // Attendee entry, players and subscriptions go before the closing writes and calls, so that
    // these no longer address the departing connection.
    std::erase(room->attendees, &connection);
    room->typing.erase(&connection);
    for (auto &[name, players] : room->players) {
        std::erase_if(players, [&](const MeetingRoom::Player &player) {
            return player.connection == &connection;
        });
    }
    // Loops over a copy, so that connection.publishing may change while unpublish() runs.
    for (const auto &[streamId, name] : std::map(connection.publishing)) {
        unpublish(*room, name);
    }
    connection.publishing.clear();
    for (auto &[base, object] : room->sharedObjects) {
        object->subscribers.erase(&connection);
    }
    writeSlots(*room, "cammicSO", {}, {connection.clientId});
    writeSlots(*room, "meetingAttendeesSO", {}, {connection.clientId});
    callOthers(*room, &connection, "newUserDisconnected",
               Value::object({{"ID", connection.clientId},
                              {"NAME", connection.displayName},
                              {"OPERATOR", connection.isHost ? "true" : "false"}}));
}

// Creates the room on first use. The map holds it through a unique_ptr, so references to a room
// stay valid when others are added.
MeetingRoom &ConferenceApplication::room(const std::string &conferenceId, std::int64_t meetingId)
{
    auto &slot = rooms[conferenceId];
    if (!slot) {
        slot = std::make_unique<MeetingRoom>(conferenceId, meetingId);
    }
    return *slot;
}

// Null before join() and after leave(), so callers have to test the result.
MeetingRoom *ConferenceApplication::roomOf(const MediaConnection &connection)
{
    if (!connection.joined) {
        return nullptr;
    }
    const auto it = rooms.find(connection.conferenceId);
    return it == rooms.end() ? nullptr : it->second.get();
}

// A meeting known to the store gets its room even if nobody has joined yet, so control operations
// can prepare it beforehand. Unknown ones throw before a room is made.
MeetingRoom &ConferenceApplication::existingRoom(const std::string &conferenceId)
{
    const auto meeting = store.meeting(conferenceId);
    if (!meeting) {
        throw ControlError(404, "unknown conference_id");
    }
    return room(conferenceId, meeting->id);
}

// Client IDs are unique across rooms, so the ID alone is enough. Connects that are held or were
// refused are in no room and end in the 404.
MediaConnection &ConferenceApplication::attendee(const std::string &clientId)
{
    for (auto &[id, room] : rooms) {
        if (auto *connection = room->attendee(clientId)) {
            return *connection;
        }
    }
    throw ControlError(404, "no attendee with client_id " + clientId);
}

void ConferenceApplication::call(MediaConnection &connection, const std::string &method,
                                 const Value &argument)
{
    connection.session.send(method, {argument});
}

// A null exception means that all attendees are called.
void ConferenceApplication::callOthers(MeetingRoom &room, const MediaConnection *except,
                                       const std::string &method, const Value &argument)
{
    for (auto *connection : room.attendees) {
        if (connection != except) {
            call(*connection, method, argument);
        }
    }
}

nlohmann::json ConferenceApplication::attendeeList(const std::string &conferenceId)
{
    auto &room = existingRoom(conferenceId);
    auto out = nlohmann::json::array();
    for (const auto *connection : room.attendees) {
        out.push_back({{"client_id", connection->clientId},
                       {"name", connection->displayName},
                       {"host", connection->isHost},
                       {"user_id", connection->userId},
                       {"publishing", [&] {
                            // Lists just the stream names; the stream IDs they are keyed by mean
                            // something only within their connection.
                            auto names = nlohmann::json::array();
                            for (const auto &[id, name] : connection->publishing) {
                                names.push_back(name);
                            }
                            return names;
                        }()}});
    }
    return out;
}

nlohmann::json ConferenceApplication::sharedObjectData(const std::string &conferenceId,
                                                       const std::string &baseName)
{
    // Checked before the lookup, so a name outside the catalogue never reaches sharedObject().
    if (!catalogued(baseName)) {
        throw ControlError(404, "no shared object " + baseName);
    }
    auto &object = sharedObject(existingRoom(conferenceId), baseName);
    auto slots = nlohmann::json::object();
    for (const auto &[key, value] : object.slots) {
        slots[key] = amfjson::toJson(value);
    }
    return {{"name", object.name},
            {"persistent", object.persistent},
            {"version", object.version},
            {"slots", slots}};
}

// Lists the whole chat without asking mayRead(), so entries addressed to a single reader appear as
// well.
nlohmann::json ConferenceApplication::chatHistory(const std::string &conferenceId)
{
    auto out = nlohmann::json::array();
    for (const auto &entry : existingRoom(conferenceId).chat) {
        out.push_back({{"from", entry.fromClientId},
                       {"to", entry.to},
                       {"user", entry.user},
                       {"chatMessage", entry.text}});
    }
    return out;
}

nlohmann::json ConferenceApplication::streamNames(const std::string &conferenceId)
{
    auto out = nlohmann::json::array();
    for (const auto &[name, stream] : existingRoom(conferenceId).streams) {
        out.push_back(name);
    }
    return out;
}

// Ends the meeting by slots alone; no connection is closed here. END_CHECK records whether a page
// was given at all, which an empty END_URL could not tell.
void ConferenceApplication::endMeeting(const std::string &conferenceId,
                                       const std::optional<std::string> &page,
                                       const std::optional<std::string> &message)
{
    writeSlots(existingRoom(conferenceId), "onOffSO",
               {{"END_URL", Value(page.value_or(""))},
                {"END_CHECK", Value(page.has_value())},
                {"END_MESSAGE", Value(message.value_or(""))},
                {"ENDED", Value(true)}});
}

// Resets all four slots that endMeeting() writes, so that no page or message of the earlier end
// stays behind.
void ConferenceApplication::reopenMeeting(const std::string &conferenceId)
{
    writeSlots(existingRoom(conferenceId), "onOffSO",
               {{"ENDED", Value(false)},
                {"END_CHECK", Value(false)},
                {"END_URL", Value("")},
                {"END_MESSAGE", Value("")}});
}

// An absent option leaves its setting as it is. Note the differing types: showNrOfGuests is a
// Boolean, HIDE_ATTENDEES the text "true" or "false".
void ConferenceApplication::setPrivateMode(const std::string &conferenceId, std::optional<bool> on,
                                           std::optional<bool> showNumberOfGuests)
{
    auto &room = existingRoom(conferenceId);
    if (showNumberOfGuests) {
        writeSlots(room, "privateModeSO", {{"showNrOfGuests", Value(*showNumberOfGuests)}});
    }
    if (on) {
        writeSlots(room, "hideAttendeesSO", {{"HIDE_ATTENDEES", Value(*on ? "true" : "false")}});
    }
}

// Without a file, this only announces the stream name to the meeting and publishes nothing itself.
void ConferenceApplication::startDesktopShare(const std::string &conferenceId,
                                              const std::string &streamName,
                                              std::optional<FlvFile> file, std::uint32_t nowMs)
{
    auto &room = existingRoom(conferenceId);
    if (file) {
        // Tested before anything is stopped, so a refused request leaves a running share
        // untouched.
        if (room.streams.count(streamName)) {
            throw ControlError(409, "a stream of that name is published already");
        }
        stopServiceStreams(room);
        // Playback begins now, at the first entry and with no loop offset. The null publisher
        // below stands for the service itself, and the slots are written last, so the stream is
        // started before clients hear of it.
        serviceStreams.push_back({conferenceId, streamName, std::move(*file), nowMs, 0, 0});
        startPublishing(room, streamName, nullptr, 0);
    }
    writeSlots(room, "shareDesktopSO",
               {{"streamName", Value(streamName)}, {"broadcasting", Value("true")}});
}

void ConferenceApplication::stopServiceStreams(MeetingRoom &room)
{
    for (auto it = serviceStreams.begin(); it != serviceStreams.end();) {
        if (it->conferenceId == room.conferenceId) {
            // Unpublished before the erase, because the name passed by reference lives in the
            // entry being erased.
            unpublish(room, it->name);
            it = serviceStreams.erase(it);
        } else {
            ++it;
        }
    }
}

// Ends only streams the service publishes itself; for a stream published by a client, just the
// broadcasting slot changes.
void ConferenceApplication::stopDesktopShare(const std::string &conferenceId)
{
    auto &room = existingRoom(conferenceId);
    stopServiceStreams(room);
    writeSlots(room, "shareDesktopSO", {{"broadcasting", Value("false")}});
}

void ConferenceApplication::setOnlineVideo(const std::string &conferenceId,
                                           const nlohmann::json &record,
                                           std::optional<double> playbackTime)
{
    auto &room = existingRoom(conferenceId);
    // The whole record is converted before the first write, so an exception during conversion
    // leaves both shared objects unchanged. An empty record with a playback time updates the
    // position only.
    std::vector<std::pair<std::string, Value>> changes;
    for (const auto &[key, value] : record.items()) {
        changes.emplace_back(key, amfjson::fromJson(value));
    }
    // The position first: a guest reads it when the record tells it to play.
    if (playbackTime) {
        writeSlots(room, "youTubeTimerSO", {{"playbackTime", Value(*playbackTime)}});
    }
    if (!changes.empty()) {
        writeSlots(room, "youTubeSO", changes);
    }
}

// Only the slots named in the JSON are passed on, and none are given for removal.
void ConferenceApplication::setLayout(const std::string &conferenceId, const nlohmann::json &slots)
{
    std::vector<std::pair<std::string, Value>> changes;
    for (const auto &[key, value] : slots.items()) {
        changes.emplace_back(key, amfjson::fromJson(value));
    }
    writeSlots(existingRoom(conferenceId), "layoutSO", changes);
}

// A ban is stored before the client is told, so an immediate reconnect already meets it. For a
// host nothing is stored, and the flag only selects the method called.
void ConferenceApplication::removeAttendee(const std::string &clientId, bool ban)
{
    auto &connection = attendee(clientId);
    if (ban && !connection.isHost) {
        // The ban outlasts the connection: the guest's code is refused from now on.
        store.setGuestBanned(connection.userId, true);
    }
    call(connection, ban ? "ban" : "kick", Value::object());
    // The client leaves by itself; the service closes the connection if it does not.
    closeConnection(connection, 3000);
}

void ConferenceApplication::clearChat(const std::string &conferenceId)
{
    auto &room = existingRoom(conferenceId);
    // Emptied before the clients are told, so one that asks for the chat in response gets no old
    // entries.
    room.chat.clear();
    callOthers(room, nullptr, "clearAllMessages", Value::object());
}

// Passed on to those present and not stored, so a client that joins later does not receive it.
void ConferenceApplication::updateAttendeesInfo(const std::string &conferenceId,
                                                const nlohmann::json &info)
{
    callOthers(existingRoom(conferenceId), nullptr, "updateAttendeesInfo", amfjson::fromJson(info));
}

// Unlike removeAttendee(), this gives the client neither a call nor any time to leave by itself.
void ConferenceApplication::dropConnection(const std::string &clientId)
{
    closeConnection(attendee(clientId), 0);
}
