// Two figures of meeting-service on loopback, each from its own meeting in one service process
// that this program starts and stops:
// - relay cost: publishers each sending a camera-like stream (2,000-byte video tags at 30/s that
//   open with a decoder configuration and a key frame, 40-byte audio tags at 50/s: about
//   500 kbit/s), first with every player playing one publisher (players take the publishers in
//   turn), then with every player playing every publisher; the service's CPU time over the run
//   and what every player received;
// - shared-object sync: subscribers of the layout object; the time from the host's write of a
//   slot until the last subscriber holds the change.
// Prints the figures and asserts nothing. The clients run in this program's one thread, so the
// service's CPU figure is its own. Each relay figure is taken for nginx's RTMP module too, in the
// same run with the same clients (unless --without-nginx or nginx is missing): what a relayed
// gigabyte costs elsewhere is the yardstick for ours.
//
//   bench_service [--seconds=20] [--publishers=8] [--players=8] [--subscribers=50] [--writes=50]
//                 [--video-bytes=2000] [--key-bytes=N] [--slow=1] [--without-nginx]
//                 [--relay-only]
//
// --key-bytes makes every key frame that large (a camera's key frames are several times its
// other frames); the relay then also reports the video each player lost (frames that never
// arrived, as time) and every connection that dropped during the run. The large meeting at a
// high rate, beside nginx for five minutes:
//   bench_service --relay-only --publishers=1 --players=500 --video-bytes=20000
//                 --key-bytes=142848 --seconds=300

#include "MeetingServiceProcess.h"
#include "NginxRtmpServer.h"
#include "PeerGroup.h"
#include "ProcessCpu.h"

#include <BuildSettings.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = RtmpPeer::Clock;
using Value = rtmp::amf::Value;
using namespace std::chrono_literals;

// Holds the defaults that stand when an option isn't given. parseOption stores nothing below 1, so
// the counts used as divisors and vector sizes further down stay at one or more, and 0 in keyBytes
// or slow means the option was not given.
struct Options
{
    int seconds = 20;
    int publishers = 8;
    int players = 8;
    int subscribers = 50;
    int writes = 50;
    int videoBytes = 2000;
    int keyBytes = 0; // 0: as large as the other frames
    bool relayOnly = false;
    // Players that stop reading once their streams have started: what the server holds for them.
    int slow = 0;
    bool nginx = true;
};

// What one publisher sends.
constexpr int videoPerSecond = 30;
// Both sizes are set once by main, before the first relay, and are read by videoTag and by the
// bitrate figures. main keeps them at 21 bytes or more, because videoTag writes its header, send
// time and frame number into the first 21 bytes without checking the length.
size_t videoBytes = 2000; // --video-bytes
size_t keyBytes = 2000;   // --key-bytes
// Counted in frames: at 30 frames a second, frames 0, 60, 120 and so on are key frames, one every
// two seconds.
constexpr int keyFrameInterval = 60;
constexpr int audioPerSecond = 50;
constexpr size_t audioBytes = 40;
// The first writes of the sync run are sent and waited for like the others, but their times are
// left out of the samples.
constexpr int warmUpWrites = 3;

// What createMeeting hands back for one meeting. The name and password serve only signInHost; the
// three IDs go into the connect arguments. They are kept as strings because connectArguments sends
// them as strings.
struct Meeting
{
    QString hostName;
    QString password;
    std::string conferenceId;
    std::string hostUserId;
    std::string guestUserId;
};

// The order is fixed: display name, conference, host flag, user ID, conference again. The host
// flag travels as the text "true" or "false", not as an AMF boolean, and it also decides which of
// the two user IDs is sent. Guests of one meeting therefore share a user ID and differ only by
// name.
std::vector<Value> connectArguments(const std::string &name, const Meeting &meeting, bool host)
{
    return {Value(name), Value(meeting.conferenceId), Value(host ? "true" : "false"),
            Value(host ? meeting.hostUserId : meeting.guestUserId), Value(meeting.conferenceId)};
}

// The service takes a host connect only shortly after a verified sign-in, as the client makes it.
bool signInHost(MeetingServiceProcess &service, const Meeting &meeting)
{
    // Needs the QCoreApplication that main creates first. The relay's clients all connect as
    // guests, so only the sync run has to call this before its host connects.
    QNetworkAccessManager manager;
    QNetworkRequest request(service.url(QStringLiteral("cp/users/checkMobile.php")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("action"), QStringLiteral("verify_host"));
    form.addQueryItem(QStringLiteral("username"), meeting.hostName);
    form.addQueryItem(QStringLiteral("password"), meeting.password);
    auto *reply = manager.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    // The local loop turns the asynchronous post into a blocking call. finished is emitted for
    // failed requests too, so a network error also ends the wait; the body then doesn't begin with
    // status=1 and the sign-in counts as failed.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->readAll().startsWith("status=1");
    reply->deleteLater();
    if (!ok) {
        std::fprintf(stderr, "bench_service: the host's sign-in failed\n");
    }
    return ok;
}

// Creates a meeting with one host account and one guest code through the service's control
// interface. Each caller passes its own host name and code, so the relay and the sync run use
// separate meetings in the same service.
std::optional<Meeting> createMeeting(MeetingServiceProcess &service, const QString &hostName,
                                     const QString &guestCode)
{
    // The accounts live as long as this run; their secrets are never shown.
    std::random_device random;
    // Two random numbers make the password, and the hyphens are then replaced: 12 and 34 would
    // give Benchx12x34.
    const QString password =
        QStringLiteral("Bench-%1-%2").arg(random()).arg(random()).replace('-', 'x');
    const auto answer = service.control(
        "POST", "/meetings",
        QJsonObject{{QStringLiteral("title"), QStringLiteral("Benchmark")},
                    {QStringLiteral("host"),
                     QJsonObject{{QStringLiteral("username"), hostName},
                                 {QStringLiteral("password"), password},
                                 {QStringLiteral("name"), QStringLiteral("Bench Host")}}},
                    {QStringLiteral("guest_code"), guestCode}});
    // An answer without httpStatus reads as 0 here, so a control request that got no proper reply
    // takes the error path as well.
    if (answer.value(QStringLiteral("httpStatus")).toInt() != 200) {
        std::fprintf(stderr, "bench_service: cannot create a meeting: %s\n",
                     qPrintable(answer.value(QStringLiteral("error")).toString()));
        return std::nullopt;
    }
    Meeting meeting;
    meeting.hostName = hostName;
    meeting.password = password;
    meeting.conferenceId = answer.value(QStringLiteral("conference_id")).toString().toStdString();
    // The IDs arrive as JSON integers and are turned into decimal text for the connect arguments.
    meeting.hostUserId = std::to_string(answer.value(QStringLiteral("host_user_id")).toInteger());
    meeting.guestUserId = std::to_string(answer.value(QStringLiteral("guest_user_id")).toInteger());
    return meeting;
}

// A default Summary is all zeros with count 0, which is what an empty sample list yields; read
// count before taking the zeros for measurements.
struct Summary
{
    double median = 0;
    double p95 = 0;
    double min = 0;
    double max = 0;
    size_t count = 0;
};

// Takes the values by copy because it sorts them, so the caller's list keeps its order unless it
// is moved in.
Summary summarise(std::vector<double> values)
{
    Summary s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.count = n;
    // An even count has no middle value, so the two around the middle are averaged: with 50
    // samples, those at index 24 and 25.
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    // Nearest-rank percentile, so the result is a sample that was really measured. With 50 values,
    // 0.95 * 50 = 47.5 rounds up to rank 48, index 47. With one value the rank is 1 and the index
    // 0, so the index stays in range for any non-empty list.
    s.p95 = values[size_t(std::ceil(0.95 * double(n))) - 1];
    s.min = values.front();
    s.max = values.back();
    return s;
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// CPU time of this program, user and system together. It is printed beside the service's figure to
// show whether the clients themselves came near a full core, which would limit what the run can
// measure.
double ownCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart: 1.7 s of user time and 0.6 s of system time give
    // 1 + 1,300,000 / 1e6 = 2.3.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Writes eight bytes, most significant first; getUint64 is its exact counterpart. The value 0x0102
// ends in the bytes 01 and 02 after six zeros. The caller must provide the room.
void putUint64(uint8_t *at, uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        at[i] = uint8_t(value >> (56 - 8 * i));
    }
}

uint64_t getUint64(const uint8_t *at)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        // Each step moves the earlier bytes up by eight bits and puts the next one at the bottom,
        // so the first byte read ends up highest.
        value = value << 8 | at[i];
    }
    return value;
}

// The epoch is that of the steady clock, which means nothing outside this machine's current run.
// It serves here because the publisher that stamps a frame and the player that reads the stamp are
// in the same process.
uint64_t sinceEpochNs(Clock::time_point t)
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

// ---------------------------------------------------------------------------------------------
// Relay cost

// An H.264 frame as a publisher sends it: frame type and codec, NAL unit packet, composition
// time 0, then the send time (for the relay latency), the frame number and filler.
std::vector<uint8_t> videoTag(uint32_t frame, Clock::time_point sent)
{
    // Frame 0 is a key frame, so each stream starts with one right after the configuration.
    const bool key = frame % keyFrameInterval == 0;
    // The vector starts zeroed, which leaves bytes 2 to 4, the composition time, at 0 without
    // writing them.
    std::vector<uint8_t> body(key ? keyBytes : videoBytes);
    body[0] = key ? 0x17 : 0x27;
    // Marks a packet of NAL units. The player tells frames from the configuration by this byte,
    // which is 0 in videoConfigTag.
    body[1] = 0x01;
    // The layout is a contract with the player's handler in relay: send time at bytes 5 to 12,
    // frame number at 13 to 20, filler from 21. Move one and the reading side has to move with it.
    putUint64(body.data() + 5, sinceEpochNs(sent));
    putUint64(body.data() + 13, frame);
    for (size_t i = 21; i < body.size(); ++i) {
        // The filler depends on position and frame number, so neighbouring frames differ: byte 21
        // is 191 in frame 0 and 192 in frame 1.
        body[i] = uint8_t(i * 131 + frame);
    }
    return body;
}

// The AVC decoder configuration that opens the stream (its shape, not a decodable one).
std::vector<uint8_t> videoConfigTag()
{
    // The tag is 22 bytes long, more than the 21 a numbered frame needs, so its length alone would
    // not set it apart. The zero in the second byte does, and the player has to test that first.
    return {0x17, 0x00, 0,    0,    0,    0x01, 0x42, 0x00, 0x1e, 0xff, 0xe1,
            0x00, 0x04, 0x67, 0x42, 0x00, 0x1e, 0x01, 0x00, 0x02, 0x68, 0xce};
}

// Speex, 16-bit mono: 20 ms of speech.
std::vector<uint8_t> audioTag(uint32_t frame)
{
    std::vector<uint8_t> body(audioBytes);
    body[0] = 0xB2;
    for (size_t i = 1; i < body.size(); ++i) {
        body[i] = uint8_t(i * 17 + frame);
    }
    return body;
}

// One sending client and its schedule. relay sizes the vector of these once and the event handlers
// keep references to its elements, so the vector must not grow or shrink while the peers live.
struct Publisher
{
    // Not owned: the PeerGroup holds the peer by unique_ptr, so this address stays valid as
    // further peers are added.
    RtmpPeer *peer = nullptr;
    uint32_t streamId = 0;
    bool publishing = false;
    Clock::time_point start;
    // Doubles as the number of the next frame and as the position in the schedule, so it has to
    // rise by exactly one for each frame that falls due.
    uint32_t videoSent = 0; // frames after the configuration
    uint32_t audioSent = 0;
    uint32_t configSent = 0;
    // Tags the session would not take. Refused video and audio still advance their counters; a
    // refused configuration does not and is tried again.
    uint32_t refused = 0;

    Clock::time_point nextVideo() const
    {
        // The due time is worked out from the frame count rather than added up step by step, so
        // rounding never accumulates: frame 1 is due after 33,333 microseconds, frame 45 after
        // exactly 1.5 s. Multiplying before dividing, in 64 bits, keeps that precision.
        return start + std::chrono::microseconds(int64_t(videoSent) * 1000000 / videoPerSecond);
    }
    Clock::time_point nextAudio() const
    {
        return start + std::chrono::microseconds(int64_t(audioSent) * 1000000 / audioPerSecond);
    }
};

// What one player has seen of one publisher's stream. The started and notified flags gate the
// set-up steps in relay; the counters feed the completeness check and the gap figures.
struct PlayedStream
{
    int publisher = -1;
    bool started = false;
    bool notified = false;
    uint32_t config = 0;
    uint32_t video = 0;
    uint32_t audio = 0;
    uint32_t outOfOrder = 0;
    // Starts at -1 so that frame 0 counts as the expected next one. If 8 arrives after 4,
    // outOfOrder rises by one, missing by 3, and longestGap becomes at least 3.
    int64_t lastFrame = -1;
    // Frames that never arrived, and the longest run of them.
    uint64_t missing = 0;
    uint64_t longestGap = 0;
};

struct Player
{
    RtmpPeer *peer = nullptr;
    // createStream answers carry only a transaction number, so this remembers which publisher each
    // request was meant for until the stream ID is known.
    std::map<uint32_t, int> transactions; // createStream transaction -> publisher
    // Keyed by stream ID. An entry appears when the server confirms the stream, and its publisher
    // index is set at once, so expectedFor can use it as an index.
    std::map<uint32_t, PlayedStream> streams;
    // One entry for each numbered video frame received, over all of this player's streams.
    std::vector<double> latencyMs;
    uint64_t tagBytes = 0;

    // Takes a pointer to the flag so that the same count serves both waits: started before
    // anything is published, notified afterwards.
    int count(bool PlayedStream::*flag) const
    {
        int n = 0;
        for (const auto &[id, stream] : streams) {
            n += stream.*flag ? 1 : 0;
        }
        return n;
    }
};

// Where the relay is measured: a media server's port, application, process and connect
// arguments.
struct RelayTarget
{
    std::string label;
    int port = 0;
    std::string app;
    pid_t pid = 0;
    // Builds the connect arguments for a client's display name; the nginx target returns an empty
    // list.
    std::function<std::vector<Value>(const std::string &name)> arguments;
    // Without client IDs from the server, publishers take names of their own.
    bool namesGiven = true;
    // nginx tells a waiting player nothing until the first tag.
    bool announcesPublish = true;
};

// Publisher and player must arrive at the same name, so both pass the publisher's peer and index,
// never the player's. Where the name is the client ID, it exists only once that publisher has been
// accepted, which relay waits for before any player asks for a stream.
std::string streamName(const RelayTarget &target, RtmpPeer &peer, size_t index)
{
    return target.namesGiven ? peer.clientId : "stream" + std::to_string(index);
}

// Runs one relay figure in fixed steps: connect everyone, start the plays, publish, measure the
// idle cost, send on schedule, wait for the tail, print. False means that the set-up failed or the
// CPU time could not be read; lost messages or dropped connections are printed and still return
// true.
bool relay(const RelayTarget &target, const Options &options, bool everyPlayerPlaysAll)
{
    const pid_t pid = target.pid;
    PeerGroup group;
    std::vector<Publisher> publishers(size_t(options.publishers));
    std::vector<Player> players(size_t(options.players));
    // With the default 8 publishers and 8 players this makes 8 relayed streams when each player
    // takes one publisher, and 64 when each takes them all.
    const size_t perPlayer = everyPlayerPlaysAll ? publishers.size() : 1;
    const size_t relayed = perPlayer * players.size();

    for (size_t i = 0; i < publishers.size(); ++i) {
        auto &p = publishers[i];
        p.peer = &group.add(std::make_unique<RtmpPeer>("publisher " + std::to_string(i)));
        // Publishing takes two answers: the created stream leads to the publish request, and the
        // Publish.Start status then sets the flag that relay waits for. Errors are stored in the
        // peer's failure, from where they reach the printed message.
        p.peer->onEvent = [&p, &target, i](RtmpPeer &peer, rtmp::SessionEvent &event,
                                           Clock::time_point) {
            if (auto *created = std::get_if<rtmp::StreamCreated>(&event);
                created && created->success) {
                p.streamId = created->streamId;
                peer.session.publish(p.streamId, streamName(target, peer, i));
            } else if (auto *status = std::get_if<rtmp::StatusReceived>(&event)) {
                if (status->code() == "NetStream.Publish.Start") {
                    p.publishing = true;
                } else if (status->level() == "error") {
                    peer.failure = status->code() + ": " + status->description();
                }
            }
        };
        p.peer->start(target.port, target.app, target.arguments("Publisher " + std::to_string(i)));
    }
    for (size_t i = 0; i < players.size(); ++i) {
        auto &player = players[i];
        player.peer = &group.add(std::make_unique<RtmpPeer>("player " + std::to_string(i)));
        // Room for the whole run, so the list need not reallocate while latencies are taken: 8
        // streams for 20 s take 8 * 21 * 30 = 5,040 places for about 4,800 frames.
        player.latencyMs.reserve(perPlayer * size_t(options.seconds + 1) * videoPerSecond);
        player.peer->onEvent = [&player, &publishers, &target](RtmpPeer &peer,
                                                               rtmp::SessionEvent &event,
                                                               Clock::time_point when) {
            if (auto *media = std::get_if<rtmp::MediaReceived>(&event)) {
                // Media on a stream this player didn't ask for is left out of the counts.
                const auto found = player.streams.find(media->streamId);
                if (found == player.streams.end()) {
                    return;
                }
                auto &stream = found->second;
                const auto &body = media->payload;
                // Counts every tag body on a known stream, before it is sorted by kind, since this
                // sum is the basis of the CPU cost per relayed gigabyte.
                player.tagBytes += body.size();
                if (media->type == rtmp::MessageType::Audio) {
                    ++stream.audio;
                } else if (body.size() >= 2 && body[1] == 0x00) {
                    ++stream.config;
                } else if (body.size() >= 21) {
                    ++stream.video;
                    // Signed, so that the comparison with the initial lastFrame of -1 and the
                    // differences below work without wrapping.
                    const auto frame = int64_t(getUint64(body.data() + 13));
                    if (frame != stream.lastFrame + 1) {
                        ++stream.outOfOrder;
                    }
                    // Only a jump forward adds to missing. A repeated or older frame counts as out
                    // of order but not as lost.
                    if (frame > stream.lastFrame + 1) {
                        const auto gap = uint64_t(frame - stream.lastFrame - 1);
                        stream.missing += gap;
                        stream.longestGap = std::max(stream.longestGap, gap);
                    }
                    stream.lastFrame = frame;
                    // Measured from the stamp put in when the tag was built to the moment its
                    // bytes were read, in milliseconds. Time spent decoding earlier events of the
                    // same read is therefore not included.
                    player.latencyMs.push_back(
                        double(sinceEpochNs(when) - getUint64(body.data() + 5)) / 1e6);
                }
            } else if (auto *created = std::get_if<rtmp::StreamCreated>(&event);
                       created && created->success) {
                const auto asked = player.transactions.find(created->transactionId);
                if (asked == player.transactions.end()) {
                    return;
                }
                const int publisher = asked->second;
                // Creates the entry before play is requested, so the status and media that answer
                // the request find their stream.
                player.streams[created->streamId].publisher = publisher;
                peer.session.play(
                    created->streamId,
                    streamName(target, *publishers[size_t(publisher)].peer, size_t(publisher)));
            } else if (auto *status = std::get_if<rtmp::StatusReceived>(&event)) {
                // A status is matched by its stream ID; one for an unknown stream, such as a
                // status of the connection itself, is passed over here.
                const auto found = player.streams.find(status->streamId);
                if (found == player.streams.end()) {
                    return;
                }
                if (status->code() == "NetStream.Play.Start") {
                    found->second.started = true;
                } else if (status->code() == "NetStream.Play.PublishNotify") {
                    found->second.notified = true;
                } else if (status->level() == "error") {
                    peer.failure = status->code() + ": " + status->description();
                }
            }
        };
        player.peer->start(target.port, target.app,
                           target.arguments("Player " + std::to_string(i)));
    }

    // Returns false so that each failing step can print its reason and leave relay in one
    // statement.
    const auto failed = [&group](const char *step) {
        std::fprintf(stderr, "bench_service: relay: %s (%s)\n", step, group.firstFailure().c_str());
        return false;
    };
    if (!group.runUntil([&] { return group.allConnected(); }, 30s)) {
        return failed("not every client was accepted");
    }

    // Players ask for their streams before anything is published, so that every player sees
    // each stream from its first tag on.
    for (size_t i = 0; i < players.size(); ++i) {
        auto &player = players[i];
        for (size_t k = 0; k < perPlayer; ++k) {
            // When each player takes one publisher, they are handed out in rotation: with 8
            // publishers, player 9 gets publisher 1.
            const int publisher = int(everyPlayerPlaysAll ? k : i % publishers.size());
            // The answer can only be handled in a later poll on this same thread, so the entry is
            // in place before the handler looks for it.
            player.transactions[player.peer->session.createStream()] = publisher;
        }
        player.peer->flush();
    }
    // Compares with perPlayer and not with the streams present, so a player whose streams haven't
    // been created yet counts as not ready.
    const auto playersReady = [&](bool PlayedStream::*flag) {
        return std::all_of(players.begin(), players.end(), [&](const Player &player) {
            return size_t(player.count(flag)) == perPlayer;
        });
    };
    if (!group.runUntil([&] { return playersReady(&PlayedStream::started); }, 30s)) {
        return failed("not every play started");
    }
    // Only the stream is requested here; the publisher's handler sends the publish request when
    // the answer comes in.
    for (auto &p : publishers) {
        p.peer->session.createStream();
        p.peer->flush();
    }
    if (!group.runUntil(
            [&] {
                return std::all_of(publishers.begin(), publishers.end(),
                                   [](const Publisher &p) { return p.publishing; }) &&
                       (!target.announcesPublish || playersReady(&PlayedStream::notified));
            },
            30s)) {
        return failed("not every stream was published and announced");
    }

    // What the same connections cost while nothing flows.
    group.drain(500ms);
    // Taken after the pause above, so the work of connecting and announcing doesn't count as idle
    // cost.
    const auto idleCpuStart = ProcessCpu::read(pid);
    const auto idleStart = Clock::now();
    group.drain(2s);
    const auto idleCpuEnd = ProcessCpu::read(pid);
    const double idleWall = msBetween(idleStart, Clock::now()) / 1000;

    if (options.slow) {
        // Any value of --slow pauses all players; the number is not a count. It happens only now
        // because the set-up above needs their answers read.
        for (auto &player : players) {
            player.peer->readPaused = true;
        }
    }
    // Handshakes and status messages have already been received. Their bytes are taken off later,
    // so the totals cover only the measured run.
    uint64_t bytesAtStart = 0;
    uint64_t tagBytesAtStart = 0;
    for (const auto &player : players) {
        bytesAtStart += player.peer->bytesReceived;
        tagBytesAtStart += player.tagBytes;
    }
    const auto cpuStart = ProcessCpu::read(pid);
    const double ownStart = ownCpuSeconds();
    const auto start = Clock::now();
    const auto sendingEnds = start + std::chrono::seconds(options.seconds);
    // Real cameras do not tick together.
    for (size_t i = 0; i < publishers.size(); ++i) {
        // Spreads the starts over one frame interval: with 8 publishers, number 3 starts 3 *
        // 1,000,000 / 30 / 8 = 12,500 microseconds after the first. Without it all frames would
        // fall due in the same instant and arrive in bursts.
        publishers[i].start =
            start + std::chrono::microseconds(int64_t(i) * 1000000 / videoPerSecond /
                                              int64_t(publishers.size()));
    }
    // RTMP timestamps are whole milliseconds from the publisher's own start, cut off and not
    // rounded: frames 1, 2 and 3 get 33, 66 and 100.
    const auto rtmpTime = [](Clock::time_point base, Clock::time_point t) {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(t - base).count());
    };
    const auto configTag = videoConfigTag();
    // Each round sends whatever has fallen due, finds the nearest coming due time and spends the
    // wait polling, so sending and receiving share the one thread. It ends when nothing is due
    // before sendingEnds.
    for (;;) {
        // Read once for the round. The loops below compare with this fixed time, so they end even
        // when sending itself takes long.
        auto now = Clock::now();
        auto nextDue = Clock::time_point::max();
        for (auto &p : publishers) {
            if (p.configSent == 0 && p.start <= now) {
                // The counter rises only on success. After a refusal no video or audio follows,
                // because both loops require configSent, and the next round tries again.
                p.peer->session.sendVideo(p.streamId, 0, configTag) ? ++p.configSent : ++p.refused;
            }
            // A loop and not a single test, so a late round catches up and the average rate holds:
            // a round 100 ms late sends about three frames.
            while (p.configSent && p.nextVideo() <= now && p.nextVideo() < sendingEnds) {
                const auto due = p.nextVideo();
                // The RTMP timestamp is the planned time, while the stamp inside the body is the
                // real time of sending. Lateness of this loop therefore doesn't show up as relay
                // latency.
                if (!p.peer->session.sendVideo(p.streamId, rtmpTime(p.start, due),
                                               videoTag(p.videoSent, Clock::now()))) {
                    ++p.refused;
                }
                // Advances after a refusal as well, which keeps the schedule moving. The players
                // then see the skipped number as a gap.
                ++p.videoSent;
            }
            while (p.configSent && p.nextAudio() <= now && p.nextAudio() < sendingEnds) {
                if (!p.peer->session.sendAudio(p.streamId, rtmpTime(p.start, p.nextAudio()),
                                               audioTag(p.audioSent))) {
                    ++p.refused;
                }
                ++p.audioSent;
            }
            p.peer->flush();
            for (const auto next :
                 {p.configSent ? sendingEnds : p.start, p.nextVideo(), p.nextAudio()}) {
                if (next < sendingEnds) {
                    nextDue = std::min(nextDue, next);
                }
            }
        }
        if (nextDue == Clock::time_point::max()) {
            break;
        }
        now = Clock::now();
        // Rounded up because poll waits in whole milliseconds: 3.2 ms become 4. Rounding down
        // would wake the loop before the tag is due and make it spin. A time already past gives 0,
        // which handles what is ready without waiting.
        const auto waitMs =
            nextDue > now ? std::chrono::ceil<std::chrono::milliseconds>(nextDue - now).count() : 0;
        group.pollOnce(int(waitMs));
    }

    // Sent without refusal is what each player should hold; the refused count is printed too.
    const auto expectedFor = [&](const PlayedStream &s) {
        // Video and audio counters include refused tags, so a run with refusals shows its players
        // as incomplete. The separate refused count tells that cause from a loss in the server.
        const auto &p = publishers[size_t(s.publisher)];
        return uint64_t(p.configSent + p.videoSent + p.audioSent);
    };
    const auto allReceived = [&] {
        for (const auto &player : players) {
            for (const auto &[id, s] : player.streams) {
                if (s.config + s.video + s.audio < expectedFor(s)) {
                    return false;
                }
            }
        }
        return true;
    };
    // Lets tags still in flight arrive within the measured span. Players that have stopped reading
    // would never complete, so in that case there is no wait.
    group.runUntil(allReceived, options.slow ? 0s : 1s);
    // The closing CPU reading, the byte totals and the wall time are taken together before the
    // longer wait below, so that cost and traffic cover the same span.
    const auto cpuEnd = ProcessCpu::read(pid);
    uint64_t bytesRelayed = 0;
    uint64_t tagBytesRelayed = 0;
    for (const auto &player : players) {
        bytesRelayed += player.peer->bytesReceived;
        tagBytesRelayed += player.tagBytes;
    }
    bytesRelayed -= bytesAtStart;
    tagBytesRelayed -= tagBytesAtStart;
    const double ownEnd = ownCpuSeconds();
    const double wall = msBetween(start, Clock::now()) / 1000;
    // Stragglers still count, but not towards the CPU figure.
    if (!options.slow) {
        group.runUntil(allReceived, 10s);
    }

    // A reading is missing when the process is gone, so a server that died during the run ends
    // here instead of giving a meaningless figure.
    if (!cpuStart || !cpuEnd || !idleCpuStart || !idleCpuEnd) {
        std::fprintf(stderr, "bench_service: the service's CPU time cannot be read\n");
        return false;
    }
    const double userPct = 100 * (cpuEnd->userSeconds - cpuStart->userSeconds) / wall;
    const double sysPct = 100 * (cpuEnd->systemSeconds - cpuStart->systemSeconds) / wall;
    // Uses the precise time because the idle span is only 2 s: a single 10 ms tick would already
    // be 0.5 % of a core.
    const double idlePct =
        100 * (idleCpuEnd->preciseSeconds() - idleCpuStart->preciseSeconds()) / idleWall;
    // Averages one key frame interval. With the defaults that is (2,000 * 59 + 2,000) * 30 / 60 =
    // 60,000 bytes a second; audio adds 2,000, and the stream comes to 496 kbit/s.
    const double videoBytesPerSecond =
        (double(videoBytes) * (keyFrameInterval - 1) + double(keyBytes)) * videoPerSecond /
        keyFrameInterval;
    const double streamKbit =
        (videoBytesPerSecond + double(audioBytes) * audioPerSecond) * 8 / 1000;

    std::printf("\n== %s relay%s: %zu publishers, %zu players, each player plays %s (%zu relayed "
                "streams), %.1f s\n",
                target.label.c_str(), options.slow ? " to players that stop reading" : "",
                publishers.size(), players.size(),
                everyPlayerPlaysAll ? "every publisher" : "one publisher (in turn)", relayed, wall);
    std::printf("   each stream: %zu B video x %d/s (key frame of %zu B every %d) + %zu B audio x "
                "%d/s = %.0f kbit/s of tag bodies\n",
                videoBytes, videoPerSecond, keyBytes, keyFrameInterval, audioBytes, audioPerSecond,
                streamKbit);
    // Planned rates worked out from the tag sizes, not measured ones: 496 kbit/s from 8 publishers
    // is 4.0 Mbit/s in, and 64 relayed streams are 31.7 Mbit/s out. The measured bytes are printed
    // further down.
    std::printf("   into the service %.1f Mbit/s, out of it %.1f Mbit/s (tag bodies)\n",
                streamKbit * double(publishers.size()) / 1000, streamKbit * double(relayed) / 1000);
    std::printf("   service CPU: %.1f %% of one core (user %.1f %%, sys %.1f %%); idle with the "
                "same connections %.1f %%\n",
                userPct + sysPct, userPct, sysPct, idlePct);
    std::printf("   per relayed stream: %.3f %% of one core; service resident memory %.1f MiB\n",
                (userPct + sysPct) / double(relayed), double(cpuEnd->residentKiB) / 1024);
    std::printf("   benchmark clients (this program, one thread): %.1f %% of one core\n",
                100 * (ownEnd - ownStart) / wall);
    const double cpuSeconds = cpuEnd->preciseSeconds() - cpuStart->preciseSeconds();
    // Servers frame the same tags differently; the tag bodies are what both relay.
    std::printf("   relayed %.4f GB of tag bodies (%.4f GB on the wire) to the players in %.2f CPU "
                "s: %.2f CPU s per relayed GB (tag bodies); %d threads\n",
                double(tagBytesRelayed) / 1e9, double(bytesRelayed) / 1e9, cpuSeconds,
                tagBytesRelayed ? cpuSeconds / (double(tagBytesRelayed) / 1e9) : 0.0,
                ProcessCpu::threads(pid));

    uint32_t refused = 0;
    for (const auto &p : publishers) {
        refused += p.refused;
    }
    bool complete = true;
    std::vector<double> latency;
    for (size_t i = 0; i < players.size(); ++i) {
        const auto &player = players[i];
        uint64_t expected = 0;
        uint64_t got = 0;
        uint64_t video = 0;
        uint64_t audio = 0;
        uint64_t config = 0;
        uint64_t outOfOrder = 0;
        for (const auto &[id, s] : player.streams) {
            expected += expectedFor(s);
            got += s.config + s.video + s.audio;
            video += s.video;
            audio += s.audio;
            config += s.config;
            outOfOrder += s.outOfOrder;
        }
        // The count alone isn't enough: one frame lost and another received twice would give the
        // right total, but the frame numbers would show it.
        complete = complete && got == expected && outOfOrder == 0;
        if (!options.slow) {
            latency.insert(latency.end(), player.latencyMs.begin(), player.latencyMs.end());
        }
        // With more than 16 players only those with something wrong get a line, which keeps the
        // output of a large meeting readable.
        if (options.slow || (players.size() > 16 && got == expected && outOfOrder == 0)) {
            continue;
        }
        std::printf("   player %zu: received %" PRIu64 " of %" PRIu64 " messages (%" PRIu64
                    " config, %" PRIu64 " video, %" PRIu64 " audio)%s%s\n",
                    i, got, expected, config, video, audio, got == expected ? "" : "  INCOMPLETE",
                    outOfOrder ? "  FRAMES MISSING OR OUT OF ORDER" : "");
    }
    if (refused) {
        std::printf("   publishers' output queues refused %u tags\n", refused);
    }
    // What a viewer sees: video that never came, and connections that ended on their own.
    uint64_t missing = 0;
    // Gaps come from jumps in the frame numbers, so they appear when a later frame arrives. Frames
    // lost at the very end of a stream show up in the message counts instead.
    uint64_t longestGap = 0;
    size_t playersWithGaps = 0;
    for (const auto &player : players) {
        uint64_t own = 0;
        for (const auto &[id, s] : player.streams) {
            own += s.missing;
            longestGap = std::max(longestGap, s.longestGap);
        }
        missing += own;
        playersWithGaps += own ? 1 : 0;
    }
    // Frames are turned into time at the sending rate: 45 missing frames are 1.5 s of video.
    std::printf("   players' video gaps: %zu of %zu players lost video, %.2f s in all (%" PRIu64
                " frames), longest gap %.2f s\n",
                playersWithGaps, players.size(), double(missing) / videoPerSecond, missing,
                double(longestGap) / videoPerSecond);
    // This has to come before closeAll, while a connection that is down can only have ended during
    // the run.
    size_t droppedPublishers = 0;
    size_t droppedPlayers = 0;
    for (const auto &p : publishers) {
        if (p.peer->isDown()) {
            ++droppedPublishers;
            std::printf("   %s dropped: %s\n", p.peer->label().c_str(),
                        p.peer->failure.empty() ? "closed" : p.peer->failure.c_str());
        }
    }
    for (const auto &player : players) {
        droppedPlayers += player.peer->isDown() ? 1 : 0;
    }
    std::printf("   dropped connections during the run: %zu publishers, %zu players\n",
                droppedPublishers, droppedPlayers);
    std::printf("   every player received every message: %s\n", complete ? "yes" : "NO");
    // One figure over the frames of all players together. For players that stop reading the list
    // stays empty and the line shows zeros over 0 frames.
    const auto l = summarise(std::move(latency));
    std::printf("   relay latency of video (send -> read by the player): median %.2f ms, p95 "
                "%.2f ms, max %.2f ms over %zu frames\n",
                l.median, l.p95, l.max, l.count);
    group.closeAll();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Shared-object sync

struct Subscriber
{
    RtmpPeer *peer = nullptr;
    bool subscribed = false;
    // Cleared before each write, whereas subscribed stays set once the object has been joined.
    bool received = false;
    Clock::time_point receivedAt;
};

bool sharedObjectSync(MeetingServiceProcess &service, const Meeting &meeting,
                      const Options &options)
{
    const std::string objectName = "layoutSO-" + meeting.conferenceId;
    const std::string slot = "bigBoxVisible";
    PeerGroup group;
    std::vector<Subscriber> subscribers(size_t(options.subscribers));
    // The value of the write in progress. The subscribers' handlers hold a reference to it and
    // accept only this text, so a change that arrives late from an earlier write isn't taken for
    // the current one.
    std::string expected;
    bool writerSubscribed = false;
    bool writerHeard = false;
    Clock::time_point writerHeardAt;

    auto &writer = group.add(std::make_unique<RtmpPeer>("host"));
    writer.onEvent = [&](RtmpPeer &, rtmp::SessionEvent &event, Clock::time_point when) {
        const auto *so = std::get_if<rtmp::SharedObjectReceived>(&event);
        if (!so || so->message.name != objectName) {
            return;
        }
        // The writer is told of its own write by a Success event, while the subscribers get a
        // Change. That is why the two handlers look for different types.
        for (const auto &e : so->message.events) {
            if (e.type == rtmp::SharedObjectEventType::UseSuccess) {
                writerSubscribed = true;
            } else if (e.type == rtmp::SharedObjectEventType::Success && e.key == slot &&
                       !writerHeard) {
                writerHeard = true;
                writerHeardAt = when;
            }
        }
    };
    // Done right before the host connects, since the service honours the sign-in only for a short
    // time.
    if (!signInHost(service, meeting)) {
        return false;
    }
    writer.start(service.rtmpPort, "conference", connectArguments("Bench Host", meeting, true));
    for (size_t i = 0; i < subscribers.size(); ++i) {
        auto &s = subscribers[i];
        s.peer = &group.add(std::make_unique<RtmpPeer>("subscriber " + std::to_string(i)));
        s.peer->onEvent = [&s, &objectName, &slot, &expected](RtmpPeer &, rtmp::SessionEvent &event,
                                                              Clock::time_point when) {
            const auto *so = std::get_if<rtmp::SharedObjectReceived>(&event);
            if (!so || so->message.name != objectName) {
                return;
            }
            for (const auto &e : so->message.events) {
                if (e.type == rtmp::SharedObjectEventType::UseSuccess) {
                    s.subscribed = true;
                } else if (e.type == rtmp::SharedObjectEventType::Change && e.key == slot &&
                           e.value.isString() && e.value.asString() == expected && !s.received) {
                    s.received = true;
                    s.receivedAt = when;
                }
            }
        };
        s.peer->start(service.rtmpPort, "conference",
                      connectArguments("Guest " + std::to_string(i), meeting, false));
    }

    const auto failed = [&group](const char *step) {
        std::fprintf(stderr, "bench_service: sync: %s (%s)\n", step, group.firstFailure().c_str());
        return false;
    };
    if (!group.runUntil([&] { return group.allConnected(); }, 60s)) {
        return failed("not every client was accepted");
    }
    // Covers the host too: it has to use the object itself before it can write to it, and its
    // UseSuccess is part of the wait below.
    for (auto &peer : group.peers) {
        peer->session.useSharedObject(objectName, true);
        peer->flush();
    }
    const auto allSubscribed = [&] {
        return writerSubscribed && std::all_of(subscribers.begin(), subscribers.end(),
                                               [](const Subscriber &s) { return s.subscribed; });
    };
    if (!group.runUntil(allSubscribed, 30s)) {
        return failed("not every client got the layout object");
    }
    // The join announcements of fifty clients settle first.
    group.drain(500ms);

    std::vector<double> allMs;
    std::vector<double> firstMs;
    std::vector<double> writerMs;
    int missed = 0;
    for (int w = 0; w < warmUpWrites + options.writes; ++w) {
        // A new text for each write, so each one is a real change to the slot and can be
        // recognised on arrival.
        expected = "bench-" + std::to_string(w);
        // The flags are cleared before the request goes out; left set from the previous write,
        // they would satisfy the wait below at once.
        writerHeard = false;
        for (auto &s : subscribers) {
            s.received = false;
        }
        // Taken before the request is queued, so encoding and sending on the host's side are part
        // of the measured time.
        const auto written = Clock::now();
        writer.session.requestChange(objectName, slot, Value(expected));
        writer.flush();
        const bool all = group.runUntil(
            [&] {
                return writerHeard && std::all_of(subscribers.begin(), subscribers.end(),
                                                  [](const Subscriber &s) { return s.received; });
            },
            10s);
        if (!all) {
            // A write that timed out adds no sample, so the printed number of writes can be lower
            // than the number asked for. Warm-up writes that time out are counted as missed too.
            ++missed;
            continue;
        }
        if (w < warmUpWrites) {
            continue;
        }
        // Start values that any real time replaces. By now each subscriber has a receivedAt from
        // this write, because the wait ended only once all had received it.
        auto first = Clock::time_point::max();
        auto last = Clock::time_point::min();
        for (const auto &s : subscribers) {
            first = std::min(first, s.receivedAt);
            last = std::max(last, s.receivedAt);
        }
        allMs.push_back(msBetween(written, last));
        firstMs.push_back(msBetween(written, first));
        writerMs.push_back(msBetween(written, writerHeardAt));
        // Writes a person makes are apart; this keeps one write's tail out of the next.
        group.drain(20ms);
    }

    const auto all = summarise(allMs);
    const auto first = summarise(firstMs);
    const auto own = summarise(writerMs);
    std::printf("\n== Shared-object sync: the host writes a slot of layoutSO, %zu subscribers, "
                "%zu writes (after %d warm-up)\n",
                subscribers.size(), all.count, warmUpWrites);
    std::printf("   until all %zu have the change: median %.2f ms, p95 %.2f ms (min %.2f, max "
                "%.2f)\n",
                subscribers.size(), all.median, all.p95, all.min, all.max);
    std::printf("   until the first has it:        median %.2f ms, p95 %.2f ms\n", first.median,
                first.p95);
    std::printf("   until the writer's success:    median %.2f ms, p95 %.2f ms\n", own.median,
                own.p95);
    if (missed) {
        std::printf("   writes not seen by everyone within 10 s: %d\n", missed);
    }
    group.closeAll();
    return true;
}

// Returns whether the argument is this option, not whether its value was usable: --players=0 or
// --players=abc is recognised and leaves the default. The '=' must follow the name directly, so a
// longer name with the same beginning doesn't match.
bool parseOption(const char *argument, const char *name, int &value)
{
    const size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') {
        return false;
    }
    const int parsed = std::atoi(argument + length + 1);
    if (parsed > 0) {
        value = parsed;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Only a default: a folder already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR")) {
        qputenv("CONFERENCE_BINARY_DIR", buildsettings::binaryDir);
    }
    QCoreApplication app(argc, argv);

    Options options;
    // Options of other benchmark programs (./run bench hands the same to all) are ignored.
    for (int i = 1; i < argc; ++i) {
        // The chain stops at the first option that matches; its result isn't needed.
        parseOption(argv[i], "--seconds", options.seconds) ||
            parseOption(argv[i], "--publishers", options.publishers) ||
            parseOption(argv[i], "--players", options.players) ||
            parseOption(argv[i], "--subscribers", options.subscribers) ||
            parseOption(argv[i], "--writes", options.writes) ||
            parseOption(argv[i], "--video-bytes", options.videoBytes) ||
            parseOption(argv[i], "--key-bytes", options.keyBytes) ||
            parseOption(argv[i], "--slow", options.slow);
        if (std::strcmp(argv[i], "--without-nginx") == 0) {
            options.nginx = false;
        }
        if (std::strcmp(argv[i], "--relay-only") == 0) {
            options.relayOnly = true;
        }
    }
    // 21 bytes is the least a frame can have: 5 of header, 8 of send time and 8 of frame number.
    // --video-bytes=10 therefore runs with 21.
    videoBytes = size_t(std::max(options.videoBytes, 21));
    keyBytes = options.keyBytes ? size_t(std::max(options.keyBytes, 21)) : videoBytes;

    // Declared before the service and nginx, so it is destroyed after them and their folders last
    // as long as they do.
    QTemporaryDir dataDir;
    if (!dataDir.isValid()) {
        std::fprintf(stderr, "bench_service: no temporary folder\n");
        return 1;
    }
    MeetingServiceProcess service;
    if (!service.start(dataDir.path())) {
        std::fprintf(stderr, "bench_service: %s\n", qPrintable(service.errorText));
        return 1;
    }
    std::printf("meeting-service pid %lld on 127.0.0.1:%d (RTMP); %d cores here\n",
                service.process.processId(), service.rtmpPort, QThread::idealThreadCount());

    bool ok = true;
    // Declared out here so that nginx keeps running through the sync measurement until it is
    // stopped at the end.
    std::unique_ptr<interop::NginxRtmpServer> nginx;
    const auto relayMeeting =
        createMeeting(service, QStringLiteral("benchrelayhost"), QStringLiteral("60417"));
    if (relayMeeting) {
        const Meeting meeting = *relayMeeting;
        // The lambda keeps its own copy of the meeting, so copies of the target don't depend on
        // this scope. All relay clients, publishers included, connect as guests.
        RelayTarget target{
            "meeting-service", service.rtmpPort, "conference", pid_t(service.process.processId()),
            [meeting](const std::string &name) { return connectArguments(name, meeting, false); }};
        std::vector<RelayTarget> targets = {target};
        QString why;
        if (options.nginx && !interop::NginxRtmpServer::available(&why)) {
            std::printf("nginx is not compared: %s\n", qPrintable(why));
        } else if (options.nginx) {
            nginx = std::make_unique<interop::NginxRtmpServer>(dataDir.filePath("nginx"));
            // One connection for each publisher and player, with 64 to spare: 80 with the
            // defaults.
            nginx->setMaxConnections(options.publishers + options.players + 64);
            nginx->setPublishNotify(true);
            // Set before the start, so the 5 s cover starting nginx as well as waiting for its
            // process ID.
            const auto pidDeadline = Clock::now() + 5s;
            const bool started = nginx->start(&why);
            // nginx writes its pid file just after it listens.
            while (started && nginx->pid() == 0 && Clock::now() < pidDeadline) {
                QThread::msleep(10);
            }
            // Without the process ID there is no CPU time to read, so nginx is compared only when
            // it is known.
            if (started && nginx->pid() != 0) {
                std::printf("nginx (RTMP module) pid %lld on 127.0.0.1:%d\n", nginx->pid(),
                            nginx->port());
                // The two false flags make relay use numbered stream names and skip the wait for
                // PublishNotify.
                targets.push_back({"nginx-rtmp", nginx->port(), "live", pid_t(nginx->pid()),
                                   [](const std::string &) { return std::vector<Value>{}; }, false,
                                   false});
            } else {
                std::printf("nginx is not compared: %s\n", qPrintable(why));
            }
        }
        // The first pass gives each player one publisher, the second all of them. Within a pass
        // the servers follow one another directly, so they are compared under similar conditions.
        // With a single publisher both passes would be the same, so the second is skipped.
        for (const bool all : {false, true}) {
            for (const auto &t : targets) {
                // nginx plays one stream per connection, as ffmpeg and rtmpdump ask for it.
                if (all && (!t.namesGiven || options.publishers == 1)) {
                    continue;
                }
                // relay stands first so that it runs even when an earlier figure has failed; the
                // other way round, && would skip it.
                ok = relay(t, options, all) && ok;
            }
        }
    } else {
        ok = false;
    }
    if (!options.relayOnly) {
        const auto syncMeeting =
            createMeeting(service, QStringLiteral("benchsynchost"), QStringLiteral("60418"));
        // Again ok comes last: a failed relay doesn't keep the sync from being measured, but it
        // still decides the exit code.
        ok = syncMeeting && sharedObjectSync(service, *syncMeeting, options) && ok;
    }

    service.stop();
    if (nginx) {
        nginx->stop();
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
