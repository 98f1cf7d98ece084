/*
 * Turns calls on a stream into operations on the engine session, and session events into signals
 * and client calls. Until streamCreated() supplies a nonzero id, commands and outgoing media go
 * through run(), which stores them as closures to be replayed in order. From then on commands and
 * data reach the session at once, while sound and pictures pass through enqueue() into two deques
 * that pump() empties, driven by each new frame and by a timer. Both deques share outBytes as
 * their byte count, so code that adds or removes a frame must adjust it. connectionEnded() drops
 * the id, the connection and all waiting work.
 */
#include "RtmpNetStream.h"

#include "RtmpNetConnection.h"

#include "rtmp/amf/Reader.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <span>

using rtmp::amf::Value;

namespace {

// The span is a view, so body must outlive its use; stored closures therefore capture the
// QByteArray itself.
std::span<const uint8_t> bytesOf(const QByteArray &body)
{
    return std::span(reinterpret_cast<const uint8_t *>(body.constData()), std::size_t(body.size()));
}

QByteArray toBytes(const std::vector<uint8_t> &payload)
{
    return QByteArray(reinterpret_cast<const char *>(payload.data()), qsizetype(payload.size()));
}

// The negated test also catches NaN, which compares false with everything, and so avoids an
// undefined conversion to an integer. 0.1 s gives 100, and anything above an hour is held at
// 3600000.
uint32_t bufferMs(double seconds)
{
    if (!(seconds > 0))
        return 0;
    return uint32_t(std::min(seconds * 1000.0, 3600.0 * 1000.0));
}

// Key frames, sequence headers and info frames are what a decoder cannot do without.
bool isDroppableVideo(const QByteArray &body)
{
    if (body.isEmpty())
        return true;
    const int frameType = (uchar(body[0]) >> 4) & 0x0f;
    const int codec = uchar(body[0]) & 0x0f;
    // With codec 7 the second byte is looked at before the frame type: 0x17 0x00 is kept here,
    // while 0x27 0x01 goes on to the last line and is droppable as frame type 2.
    if (codec == 7 && body.size() > 1 && uchar(body[1]) != 1)
        return false; // AVC sequence header or end of sequence
    return frameType == 2 || frameType == 3;
}

// A picture a decoder can start from (not the AVC sequence header, which carries the same
// frame type).
bool isKeyFrame(const QByteArray &body)
{
    if (body.isEmpty() || ((uchar(body[0]) >> 4) & 0x0f) != 1)
        return false;
    const int codec = uchar(body[0]) & 0x0f;
    return codec != 7 || (body.size() > 1 && uchar(body[1]) == 1);
}

} // namespace

RtmpNetStream::RtmpNetStream(RtmpNetConnection *connection, QObject *parent)
    : NetStream(parent), connection(connection)
{
    if (connection)
        connection->registerStream(this);
    clock.start();
    // The kernel empties its buffer without telling: while media wait, look again often.
    pumpTimer.setInterval(5);
    pumpTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pumpTimer, &QTimer::timeout, this, &RtmpNetStream::pump);
}

RtmpNetStream::~RtmpNetStream()
{
    if (connection)
        connection->unregisterStream(this, id);
}

// With an id the operation runs now, or is discarded if the session is not active. Without one it
// is stored for streamCreated(), so closures must own what they use and take the id as an
// argument.
void RtmpNetStream::run(Operation operation, qsizetype weight)
{
    if (id != 0 && connection) {
        if (rtmp::ClientSession *session = connection->activeSession()) {
            operation(*session, id);
            connection->flush();
        }
        return;
    }
    if (!connection)
        return;
    // Only media and data pass a weight, so a full queue never refuses a command such as publish()
    // or play().
    if (weight > 0 && queuedBytes + weight > maxQueuedBytes) {
        ++dropped;
        return;
    }
    queuedBytes += weight;
    queued.push_back(std::move(operation));
}

void RtmpNetStream::publish(const QString &streamName)
{
    name = streamName;
    mode = Mode::Publishing;
    const std::string wire = streamName.toStdString();
    run([wire](rtmp::ClientSession &s, uint32_t streamId) { s.publish(streamId, wire, "live"); });
}

void RtmpNetStream::play(const QString &streamName)
{
    name = streamName;
    mode = Mode::Playing;
    const std::string wire = streamName.toStdString();
    run([this, wire](rtmp::ClientSession &s, uint32_t streamId) {
        s.play(streamId, wire, -2);
        // Reads buffer when the operation runs, so a change made while the stream waited for its
        // id is already included.
        s.setBufferLength(streamId, bufferMs(buffer));
    });
}

void RtmpNetStream::close()
{
    mode = Mode::Idle;
    clearSendQueue();
    // Left in place, a stored publish() would be replayed by streamCreated() on a stream its owner
    // has closed. A stream that has an id keeps it after closing, so a later publish() or play()
    // runs at once.
    if (id == 0) {
        // Nothing reached the server yet: forget what was waiting.
        queued.clear();
        queuedBytes = 0;
        return;
    }
    run([](rtmp::ClientSession &s, uint32_t streamId) { s.closeStream(streamId); });
}

void RtmpNetStream::setBufferTime(double seconds)
{
    buffer = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    // Outside playback the value is just remembered; play() sends it.
    if (mode == Mode::Playing) {
        const uint32_t ms = bufferMs(buffer);
        run([ms](rtmp::ClientSession &s, uint32_t streamId) { s.setBufferLength(streamId, ms); });
    }
}

void RtmpNetStream::receiveAudio(bool on)
{
    audioOn = on;
    run([on](rtmp::ClientSession &s, uint32_t streamId) { s.receiveAudio(streamId, on); });
}

void RtmpNetStream::receiveVideo(bool on)
{
    videoOn = on;
    run([on](rtmp::ClientSession &s, uint32_t streamId) { s.receiveVideo(streamId, on); });
}

void RtmpNetStream::setClient(Client newClient)
{
    client = std::move(newClient);
}

void RtmpNetStream::sendMedia(bool video, quint32 timestampMs, const QByteArray &body)
{
    if (mode != Mode::Publishing || !connection)
        return;
    if (id != 0) {
        enqueue(video, timestampMs, body);
        return;
    }
    run(
        [this, video, timestampMs, body](rtmp::ClientSession &s, uint32_t streamId) {
            const bool sent = video ? s.sendVideo(streamId, timestampMs, bytesOf(body))
                                    : s.sendAudio(streamId, timestampMs, bytesOf(body));
            if (!sent)
                ++dropped;
        },
        body.size());
}

qint64 RtmpNetStream::clockMs() const
{
    return clock.elapsed();
}

void RtmpNetStream::enqueue(bool video, quint32 timestampMs, const QByteArray &body)
{
    const qint64 now = clockMs();
    if (!video) {
        audioOut.push_back(Outgoing{timestampMs, body, now, Picture::Inter});
        outBytes += body.size();
    } else {
        // The key frame test comes first because isDroppableVideo() is false for key frames too.
        // What is neither a key frame nor droppable, such as an AVC sequence header, becomes
        // Essential.
        const Picture picture = isKeyFrame(body)          ? Picture::Key
                                : !isDroppableVideo(body) ? Picture::Essential
                                                          : Picture::Inter;
        if (picture == Picture::Key)
            awaitingKeyFrame = false;
        // Inter frames depend on pictures that were given up, so they are useless to a decoder
        // until the next key frame.
        if (picture == Picture::Inter && awaitingKeyFrame) {
            ++dropped;
            ++videoDropped;
            return;
        }
        videoOut.push_back(Outgoing{timestampMs, body, now, picture});
        outBytes += body.size();
    }
    // Room is made in stages: first pictures before the newest key frame, then all but the
    // essential ones, last the oldest sound. One sound packet is left even if the total stays
    // above the limit.
    if (outBytes > maxSendQueueBytes)
        dropLateVideo();
    if (outBytes > maxSendQueueBytes)
        dropLateVideo(true);
    while (outBytes > maxSendQueueBytes && audioOut.size() > 1) {
        outBytes -= audioOut.front().body.size();
        audioOut.pop_front();
        ++dropped;
        ++audioDropped;
    }
    pump();
}

// Essential frames survive in both cases and keep their order. Inter, Essential, Key, Inter
// becomes Essential, Key, Inter; Key, Inter, Inter becomes empty, and inter frames are then
// refused until a new key frame arrives.
void RtmpNetStream::dropLateVideo(bool all)
{
    auto newestKey = videoOut.end();
    for (auto at = videoOut.begin(); at != videoOut.end(); ++at) {
        if (at->picture == Picture::Key)
            newestKey = at;
    }
    // A key frame at the front already is the newest start there is: without one behind it,
    // everything goes.
    const bool keyAhead = !all && newestKey != videoOut.end() && newestKey != videoOut.begin();
    std::deque<Outgoing> kept;
    for (auto at = videoOut.begin(); at != videoOut.end(); ++at) {
        const bool before = keyAhead && at < newestKey;
        const bool keep = at->picture == Picture::Essential || (keyAhead && !before);
        if (keep) {
            kept.push_back(std::move(*at));
        } else {
            outBytes -= at->body.size();
            ++dropped;
            ++videoDropped;
        }
    }
    videoOut.swap(kept);
    if (!keyAhead) {
        awaitingKeyFrame = true;
        emit keyFrameWanted();
    }
}

void RtmpNetStream::expire(qint64 nowMs)
{
    // An essential frame outlives dropLateVideo(), so without the last test an old one at the
    // front would ask for a key frame again on every pump.
    if (!videoOut.empty() && nowMs - videoOut.front().queuedAtMs > maxVideoWaitMs &&
        videoOut.front().picture != Picture::Essential)
        dropLateVideo();
    if (!audioOut.empty() && nowMs - audioOut.front().queuedAtMs > maxAudioWaitMs) {
        // Pictures go before any sound does.
        dropLateVideo(true);
        while (!audioOut.empty() && nowMs - audioOut.front().queuedAtMs > maxAudioWaitMs) {
            outBytes -= audioOut.front().body.size();
            audioOut.pop_front();
            ++dropped;
            ++audioDropped;
        }
    }
}

// Runs after each enqueue() and on each timer tick. Late frames are expired before anything is
// sent, so no capacity goes to them.
void RtmpNetStream::pump()
{
    rtmp::ClientSession *session =
        connection && id != 0 && mode == Mode::Publishing ? connection->activeSession() : nullptr;
    if (!session) {
        pumpTimer.stop();
        return;
    }
    expire(clockMs());
    // The backlog is measured again for each frame, so one call sends several small frames or
    // stops after one large one. The emptiness test stands first: connectionEnded() clears both
    // deques and nulls connection, so the loop would end without using that pointer.
    while ((!audioOut.empty() || !videoOut.empty()) &&
           connection->wireBacklogBytes() < sendLowWaterBytes) {
        // Pictures get a turn only when this stream has no sound waiting, whatever the timestamps
        // say.
        const bool video = audioOut.empty();
        // Another stream's sound (the companion's pictures beside the main stream's sound).
        if (video && connection->soundWaiting())
            break;
        std::deque<Outgoing> &from = video ? videoOut : audioOut;
        Outgoing out = std::move(from.front());
        from.pop_front();
        outBytes -= out.body.size();
        const qint64 now = clockMs();
        sentWindow.emplace_back(now, out.body.size());
        while (!sentWindow.empty() && now - sentWindow.front().first > sentWindowMs)
            sentWindow.pop_front();
        const bool sent = video ? session->sendVideo(id, out.timestampMs, bytesOf(out.body))
                                : session->sendAudio(id, out.timestampMs, bytesOf(out.body));
        if (!sent) {
            ++dropped;
            ++(video ? videoDropped : audioDropped);
        }
        connection->flush();
    }
    // The timer runs only while frames remain, including pictures held back by another stream's
    // sound; the next tick tries them again.
    if (audioOut.empty() && videoOut.empty())
        pumpTimer.stop();
    else if (!pumpTimer.isActive())
        pumpTimer.start();
}

// The drop counters and sentWindow are left alone, so sendQueue() still reports them after
// close().
void RtmpNetStream::clearSendQueue()
{
    audioOut.clear();
    videoOut.clear();
    outBytes = 0;
    awaitingKeyFrame = false;
    pumpTimer.stop();
}

NetStream::SendQueue RtmpNetStream::sendQueue() const
{
    SendQueue state;
    const qint64 now = clockMs();
    // Starting from now makes the wait 0 when both deques are empty. With fronts queued 100 ms and
    // 400 ms ago the result is 400.
    qint64 oldest = now;
    if (!audioOut.empty())
        oldest = std::min(oldest, audioOut.front().queuedAtMs);
    if (!videoOut.empty())
        oldest = std::min(oldest, videoOut.front().queuedAtMs);
    state.waitingMs = int(now - oldest);
    state.bytes = outBytes;
    state.videoDropped = videoDropped;
    state.audioDropped = audioDropped;
    qint64 sentBytes = 0;
    for (const auto &entry : sentWindow) {
        // pump() trims the window only when it sends, so old entries must be skipped here as well.
        // The divisor is the whole window: 500000 bytes within 2000 ms give 2000000 bits per
        // second.
        if (now - entry.first <= sentWindowMs)
            sentBytes += entry.second;
    }
    state.sentBitRate = sentBytes * 8 * 1000 / sentWindowMs;
    return state;
}

void RtmpNetStream::sendAudio(quint32 timestampMs, const QByteArray &body)
{
    sendMedia(false, timestampMs, body);
}

void RtmpNetStream::sendVideo(quint32 timestampMs, const QByteArray &body)
{
    sendMedia(true, timestampMs, body);
}

void RtmpNetStream::sendData(quint32 timestampMs, const QByteArray &body)
{
    if (mode != Mode::Publishing || !connection)
        return;
    rtmp::amf::Reader reader(bytesOf(body));
    auto values = reader.readAmf0Sequence();
    if (!values || values->empty())
        return; // not a script tag body
    rtmp::DataMessage message;
    message.values = std::move(values.value());
    // Servers keep metadata for later players only when it comes as @setDataFrame.
    if (message.values.front().isString() && message.values.front().asString() == "onMetaData")
        message.values.insert(message.values.begin(), Value("@setDataFrame"));
    // Data bypass the send queue, so once the stream has an id they overtake sound and pictures
    // still waiting there.
    run([message, timestampMs](rtmp::ClientSession &s,
                               uint32_t streamId) { s.sendData(streamId, timestampMs, message); },
        body.size());
}

void RtmpNetStream::streamCreated(uint32_t streamId)
{
    id = streamId;
    std::vector<Operation> waiting;
    // Stored operations go straight to the session, without the pacing of pump(). Swapping them
    // out first keeps the loop valid if one of them changes queued.
    waiting.swap(queued);
    queuedBytes = 0;
    if (!connection)
        return;
    rtmp::ClientSession *session = connection->activeSession();
    if (!session)
        return;
    for (Operation &operation : waiting)
        operation(*session, id);
    connection->flush();
}

void RtmpNetStream::streamRefused(const QString &why)
{
    queued.clear();
    queuedBytes = 0;
    // The signal waits for the event loop, so it is not emitted inside the caller; with this as
    // context it is cancelled if the stream is destroyed first.
    QTimer::singleShot(0, this, [this, why] {
        emit netStatus(NetStatusEvent::make(QStringLiteral("NetStream.Failed"),
                                            QString::fromLatin1(netstatus::levelError), why));
    });
}

void RtmpNetStream::statusReceived(const Value &info)
{
    emit netStatus(NetStatusEvent::fromInfo(info));
}

void RtmpNetStream::mediaReceived(const rtmp::MediaReceived &media)
{
    if (mode != Mode::Playing)
        return;
    if (media.type == rtmp::MessageType::Audio) {
        // Packets already on their way when receiveAudio(false) was called are dropped here.
        if (audioOn)
            emit audioReceived(media.timestamp, toBytes(media.payload));
    } else if (media.type == rtmp::MessageType::Video) {
        if (videoOn)
            emit videoReceived(media.timestamp, toBytes(media.payload));
    }
}

void RtmpNetStream::dataReceived(const rtmp::DataReceived &data)
{
    if (!client || data.data.values.empty())
        return;
    // The wrapper is skipped: @setDataFrame, onMetaData, object calls the client with onMetaData
    // and the object alone.
    std::size_t first = 0;
    if (data.data.values[0].isString() && data.data.values[0].asString() == "@setDataFrame")
        first = 1;
    if (first >= data.data.values.size() || !data.data.values[first].isString())
        return;
    const QString handler = QString::fromStdString(data.data.values[first].asString());
    const QList<Value> args(data.data.values.begin() + std::ptrdiff_t(first) + 1,
                            data.data.values.end());
    // The handler may call setClient(), which would replace the callable while it runs; the copy
    // prevents that.
    Client call = client;
    call(handler, args);
}

void RtmpNetStream::peerCall(const QString &method, const QList<Value> &args)
{
    if (client) {
        Client call = client;
        call(method, args);
    }
}

void RtmpNetStream::connectionEnded()
{
    clearSendQueue();
    // With connection null, run() and sendMedia() return without storing anything, so nothing
    // builds up after the end.
    connection = nullptr;
    id = 0;
    mode = Mode::Idle;
    queued.clear();
    queuedBytes = 0;
}
