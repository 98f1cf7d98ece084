// Published streams, their players, the relay between them, and the service's own streams.
#include "ConferenceApplication.h"

#include "MediaConnection.h"
#include "WebText.h"

#include <rtmp/amf/Reader.h>

#include <algorithm>

using rtmp::amf::Value;

namespace {

constexpr std::size_t maxPublishedPerConnection = 4;
constexpr std::size_t maxPlayedPerConnection = 64;
// A player's queue in this process fills only once the kernel's send buffer is full, that is
// when the player reads more slowly than the stream comes. Video past the bound waits for the
// next key frame; audio and commands have more, so that a slow player keeps its sound and its
// meeting while its picture skips. The video bound is at least one group of pictures of the
// stream, and a key frame is taken whatever its size while the queue before it is within the
// bound: dropping the frame that ends a wait would only make the wait longer. Bodies are shared
// by every player, so a long queue costs little memory.
constexpr std::size_t leastQueuedVideoBytes = 128u << 10;
constexpr std::size_t mostQueuedVideoBytes = 4u << 20;
constexpr std::size_t audioBytesBeyondVideo = 256u << 10;

// In the FLV layout the high four bits of the first byte are the frame type: 0x17 is a key frame,
// 0x27 is not.
bool isVideoKeyFrame(const std::vector<std::uint8_t> &payload)
{
    return !payload.empty() && (payload[0] >> 4) == 1;
}

// Low bits of 7 mean AVC, and a second byte of 0 marks the decoder configuration: 0x17 0x00 is
// one, while 0x17 0x01 begins a picture.
bool isVideoConfig(const std::vector<std::uint8_t> &payload)
{
    return payload.size() >= 2 && (payload[0] & 0x0F) == 7 && payload[1] == 0;
}

// High bits of 10 mean AAC, again with 0 as the second byte for the configuration, as in 0xAF
// 0x00.
bool isAudioConfig(const std::vector<std::uint8_t> &payload)
{
    return payload.size() >= 2 && (payload[0] >> 4) == 10 && payload[1] == 0;
}

// Checked before a name becomes a key in the room's maps or a slot of streamsSO. The length counts
// bytes.
bool usableStreamName(const std::string &name)
{
    return !name.empty() && name.size() <= 128 && !webtext::hasControlCharacters(name) &&
           webtext::isValidUtf8(name);
}

} // namespace

// Checks the name and the caller's right to it, records the stream on the connection, accepts the
// request, and then makes the stream live for the room.
void ConferenceApplication::publishRequested(MediaConnection &connection,
                                             const rtmp::PublishRequested &request)
{
    auto *room = roomOf(connection);
    if (!room) {
        return;
    }
    const auto &name = request.name;
    // A guest publishes its own camera streams only; hosts may also publish other streams
    // (a shared desktop, a live stream for the video pod).
    const bool own = name == connection.clientId || name == connection.clientId + "_H263";
    // Client 7 may publish 7 and 7_H263. A host may take other names as well, but they have to be
    // usable all the same.
    if (!usableStreamName(name) || (!own && !connection.isHost)) {
        connection.session.sendStatus(request.streamId, "error", "NetStream.Publish.BadName",
                                      name + " may not be published here.");
        return;
    }
    // A name has one publisher in a room and a stream ID carries one name, which is why
    // mediaReceived() can find the name from the stream ID alone.
    if (room->streams.count(name) || connection.publishing.count(request.streamId) ||
        connection.publishing.size() >= maxPublishedPerConnection) {
        connection.session.sendStatus(request.streamId, "error", "NetStream.Publish.BadName",
                                      name + " is already published.");
        return;
    }
    connection.publishing[request.streamId] = name;
    connection.session.startPublish(request.streamId, name);
    startPublishing(*room, name, &connection, request.streamId);
}

// Makes a name live: a fresh stream record, the slot in streamsSO, and then a start for each
// player already waiting for it.
void ConferenceApplication::startPublishing(MeetingRoom &room, const std::string &name,
                                            MediaConnection *publisher, std::uint32_t streamId)
{
    auto &stream = room.streams[name];
    // Starts from an empty record, so that no metadata or decoder configuration of an earlier
    // stream reaches the new players.
    stream = MeetingRoom::LiveStream{};
    stream.publisher = publisher;
    stream.publisherStreamId = streamId;
    writeSlots(room, "streamsSO", {{name, Value(name)}});
    // Players are kept by name apart from the live streams, so those who asked before the
    // publisher came are found here.
    for (const auto &player : room.players[name]) {
        startPlayer(room, name, player);
    }
}

// Brings one player to the point where it can decode: first the notice, then the kept metadata and
// configurations. After a fresh publish none are kept yet, so only the notice goes out.
void ConferenceApplication::startPlayer(MeetingRoom &room, const std::string &name,
                                        const MeetingRoom::Player &player)
{
    auto &connection = *player.connection;
    const auto it = connection.playing.find(player.streamId);
    if (it != connection.playing.end()) {
        // Frames between key frames build on earlier ones that this player hasn't had, so relay()
        // holds video back until the next key frame.
        it->second.awaitingKeyFrame = true;
    }
    connection.session.sendStatus(player.streamId, "status", "NetStream.Play.PublishNotify",
                                  name + " is now published.");
    // at() throws for a name that isn't live. Both callers make sure of the stream first.
    const auto &stream = room.streams.at(name);
    if (stream.metadata) {
        connection.session.sendData(player.streamId, 0, *stream.metadata);
    }
    if (!stream.videoConfig.empty()) {
        connection.session.sendVideo(player.streamId, 0, stream.videoConfig);
    }
    if (!stream.audioConfig.empty()) {
        connection.session.sendAudio(player.streamId, 0, stream.audioConfig);
    }
}

void ConferenceApplication::playRequested(MediaConnection &connection,
                                          const rtmp::PlayRequested &request)
{
    auto *room = roomOf(connection);
    if (!room) {
        return;
    }
    // A stream ID can be used again, so whatever it published or played ends first. As this comes
    // before the bound, a client with 64 plays can still switch one: it drops to 63 and passes.
    streamEnded(connection, request.streamId);
    if (!usableStreamName(request.name) || connection.playing.size() >= maxPlayedPerConnection) {
        connection.session.sendStatus(request.streamId, "error", "NetStream.Play.StreamNotFound",
                                      request.name + " cannot be played.");
        return;
    }
    // The play is recorded twice, here and in the room's player set. relay() goes through the set
    // and looks up the key-frame state here.
    connection.playing[request.streamId] = {request.name, true};
    const MeetingRoom::Player player{&connection, request.streamId};
    room->players[request.name].insert(player);
    connection.session.startPlay(request.streamId, request.name);
    // Live streams only: a name that is not published yet starts when its publisher comes.
    if (room->streams.count(request.name)) {
        startPlayer(*room, request.name, player);
    }
}

// Ends whatever the stream ID was doing, publishing or playing, and does nothing for an ID that
// did neither.
void ConferenceApplication::streamEnded(MediaConnection &connection, std::uint32_t streamId)
{
    auto *room = roomOf(connection);
    if (!room) {
        return;
    }
    if (const auto published = connection.publishing.find(streamId);
        published != connection.publishing.end()) {
        // Copied, because the erase below destroys the string that unpublish() still needs.
        const auto name = published->second;
        connection.publishing.erase(published);
        unpublish(*room, name);
    }
    if (const auto played = connection.playing.find(streamId); played != connection.playing.end()) {
        auto &players = room->players[played->second.name];
        players.erase({&connection, streamId});
        connection.playing.erase(played);
    }
}

void ConferenceApplication::unpublish(MeetingRoom &room, const std::string &name)
{
    // A name that isn't live ends here, so a second call sends no further notices.
    if (!room.streams.erase(name)) {
        return;
    }
    writeSlots(room, "streamsSO", {}, {name});
    // The players are told but stay in the set, so they start again by themselves when the name is
    // next published.
    for (const auto &player : room.players[name]) {
        player.connection->session.sendStatus(player.streamId, "status",
                                              "NetStream.Play.UnpublishNotify",
                                              name + " is now unpublished");
    }
}

void ConferenceApplication::relay(MeetingRoom &room, const std::string &name, std::uint8_t type,
                                  std::uint32_t timestamp, const rtmp::SharedBytes &body)
{
    const auto &payload = *body;
    const auto found = room.streams.find(name);
    if (found == room.streams.end()) {
        return;
    }
    auto &stream = found->second;
    const bool video = type == 9;
    if (video && isVideoConfig(payload)) {
        stream.videoConfig = payload;
    } else if (!video && isAudioConfig(payload)) {
        stream.audioConfig = payload;
    }
    // The decoder configuration carries the key-frame type too, but starts nothing.
    const bool configuration = video && isVideoConfig(payload);
    const bool keyFrame = video && !configuration && isVideoKeyFrame(payload);
    if (keyFrame) {
        stream.lastGroupBytes = std::min(stream.groupBytes, mostQueuedVideoBytes);
        stream.groupBytes = 0;
        stream.largestKeyFrame =
            std::min(std::max(stream.largestKeyFrame, payload.size()), mostQueuedVideoBytes);
    }
    if (video && !configuration) {
        stream.groupBytes += payload.size();
    }
    // A key frame has the least bound as headroom beyond the others: the frame that ends a
    // wait finds room where frames that would only continue a picture did not.
    const std::size_t groupBound = std::max(leastQueuedVideoBytes, stream.lastGroupBytes);
    const std::size_t videoBound =
        groupBound +
        (keyFrame ? std::min(payload.size(), mostQueuedVideoBytes) + leastQueuedVideoBytes : 0);
    const std::size_t audioBound =
        groupBound + leastQueuedVideoBytes + stream.largestKeyFrame + audioBytesBeyondVideo;
    for (const auto &player : room.players[name]) {
        auto &connection = *player.connection;
        const auto playing = connection.playing.find(player.streamId);
        if (playing == connection.playing.end()) {
            continue;
        }
        const auto queued = connection.queuedBytes();
        if (video) {
            if (playing->second.awaitingKeyFrame && !keyFrame && !configuration) {
                continue;
            }
            if (!configuration && queued > 0 && queued + payload.size() > videoBound) {
                playing->second.awaitingKeyFrame = true;
                continue;
            }
            if (keyFrame) {
                playing->second.awaitingKeyFrame = false;
            }
            // A frame refused for a full queue breaks the chain of differences: wait for the
            // next key frame.
            if (!connection.session.sendVideo(player.streamId, timestamp, body)) {
                playing->second.awaitingKeyFrame = true;
            }
        } else if (queued + payload.size() <= audioBound) {
            connection.session.sendAudio(player.streamId, timestamp, body);
        }
    }
}

void ConferenceApplication::relayData(MeetingRoom &room, const std::string &name,
                                      std::uint32_t timestamp, rtmp::DataMessage data)
{
    // "@setDataFrame" is the publisher's way to say "keep this for every player".
    if (data.handler() == "@setDataFrame" && data.values.size() >= 2) {
        // Once the first value is gone, the message begins with the one after it, such as
        // onMetaData, which the test below then recognises.
        data.values.erase(data.values.begin());
    }
    const auto found = room.streams.find(name);
    if (found == room.streams.end()) {
        return;
    }
    // Kept so that startPlayer() can give it to those who join later; a newer one replaces it.
    if (data.handler() == "onMetaData") {
        found->second.metadata = data;
    }
    // Data messages skip the queue bounds and the wait for a key frame that relay() applies.
    for (const auto &player : room.players[name]) {
        player.connection->session.sendData(player.streamId, timestamp, data);
    }
}

void ConferenceApplication::mediaReceived(MediaConnection &connection, rtmp::MediaReceived &&media)
{
    auto *room = roomOf(connection);
    const auto published = connection.publishing.find(media.streamId);
    // Media on a stream ID that isn't publishing is dropped, so packets still arriving after the
    // stream has ended do no harm.
    if (!room || published == connection.publishing.end()) {
        return;
    }
    // Every player sends the same bytes: one body, shared.
    relay(*room, published->second, media.type == rtmp::MessageType::Video ? 9 : 8, media.timestamp,
          std::make_shared<const std::vector<std::uint8_t>>(std::move(media.payload)));
}

void ConferenceApplication::dataReceived(MediaConnection &connection, rtmp::DataReceived &&data)
{
    auto *room = roomOf(connection);
    const auto published = connection.publishing.find(data.streamId);
    if (!room || published == connection.publishing.end()) {
        return;
    }
    relayData(*room, published->second, data.timestamp, std::move(data.data));
}

// Sends what is due on the service's own streams and gives the milliseconds until it has work
// again. The first value comes from the check of silent hosts, and each stream can only lower it.
int ConferenceApplication::tick(std::uint32_t nowMs)
{
    int wait = endSilentHostConnections(nowMs);
    for (auto &stream : serviceStreams) {
        auto roomIt = rooms.find(stream.conferenceId);
        // A stream whose room is gone or whose name isn't live is passed over, without moving its
        // position.
        if (roomIt == rooms.end() || !roomIt->second->streams.count(stream.name)) {
            continue;
        }
        auto &room = *roomIt->second;
        const auto &tags = stream.file.tags();
        // The unsigned difference stays right when the clock wraps: a start of 4294967290 and a
        // time of 10 give 16.
        const std::uint32_t elapsed = nowMs - stream.startMs;
        // Send what is due; loop the file, keeping its timestamps growing.
        for (int sent = 0; sent < 200; ++sent) {
            // In a file of 10000 ms, a tag at 40 is due at 40 in the first round and at 10040 in
            // the second, so players never see time run backwards.
            if (stream.next >= tags.size()) {
                stream.next = 0;
                stream.loopOffset += stream.file.durationMs();
            }
            const auto &tag = tags[stream.next];
            const std::uint32_t due = stream.loopOffset + tag.timestamp;
            if (due > elapsed) {
                // A tag due at 10040 when 10000 has elapsed lowers the wait to at most 40.
                wait = std::min<int>(wait, static_cast<int>(due - elapsed));
                break;
            }
            // Type 18 holds script data, which relayData() needs as decoded values. A tag that
            // doesn't decode is skipped, and the position still moves on.
            if (tag.type == 18) {
                rtmp::amf::Reader reader(tag.body);
                auto values = reader.readAmf0Sequence();
                if (values) {
                    relayData(room, stream.name, due, rtmp::DataMessage{std::move(values.value())});
                }
            } else {
                // The body is copied, not moved, because the next round of the loop sends the same
                // tag again.
                relay(room, stream.name, tag.type, due,
                      std::make_shared<const std::vector<std::uint8_t>>(tag.body));
            }
            ++stream.next;
        }
    }
    return wait;
}
