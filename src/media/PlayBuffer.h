#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <deque>
#include <optional>

namespace media {

// The buffer of a played stream: media wait here until their time comes on one clock shared by
// sound and picture, so that the two stay in step.
//
// While buffering, nothing plays; once the buffered media span the buffer time (any media at
// all for a buffer time of 0), the buffer reports Full and plays from its oldest item, each item
// at its timestamp's distance from that one. When nothing is left to play and the stream's clock
// has passed the newest item by more than the usual gap between items, it reports Empty and
// buffers again. A backlog beyond the buffer time plus a second (a stall of the network) is not
// kept as delay: the play position jumps to the buffer time behind the newest media, the
// pictures before the newest key frame that waits are dropped (those after it play out at once
// so that the decoder reaches the new position), and so is the sound the jump passed over; a
// timestamp that jumps back or far ahead (the publisher started
// again) releases what waits and starts a new timeline. No clock is read here: the caller passes
// the time.
class PlayBuffer
{
public:
    enum class Kind { Audio, Video };
    enum class Event { Full, Empty };
    struct Item
    {
        Kind kind = Kind::Video;
        std::uint32_t timestampMs = 0;
        QByteArray body;
        // A decoder configuration (sequence header): servers replay it to a new player with a
        // timestamp of its own (often 0), so its timestamp is not the stream's time. It plays
        // right before the next media of its kind.
        bool untimed = false;
        // The caller's mark, handed back untouched.
        std::uint32_t generation = 0;
        // A picture a decoder can start from.
        bool keyFrame = false;
    };

    // Lateness beyond the buffer time that the buffer catches up on.
    static constexpr int maxExtraDelayMs = 1000;
    // For this long after a catch-up, a backlog beyond the buffer time by more than the slack
    // is caught up on as well: the rest of the same burst.
    static constexpr int burstWindowMs = 1000;
    static constexpr int burstSlackMs = 200;
    // Shortest wait past the newest item before the buffer counts as empty.
    static constexpr int minStarvationMs = 300;
    static constexpr int maxGapMs = 2000;
    // A step back or forward of a timestamp that starts a new timeline.
    static constexpr int backwardJumpMs = 1000;
    static constexpr int forwardJumpMs = 10000;
    // Bytes held at most; beyond, the oldest items are released early.
    static constexpr qsizetype maxBytes = 64 * 1024 * 1024;

    void setBufferTimeMs(int ms);
    int bufferTimeMs() const { return bufferTime; }

    void push(Item item, std::int64_t nowMs);
    // What is due by now, oldest first across both kinds.
    QList<Item> takeDue(std::int64_t nowMs);
    // The time of the next thing to do (an item falling due or the empty check), none while
    // waiting for media.
    std::optional<std::int64_t> nextWakeMs(std::int64_t nowMs) const;
    QList<Event> takeEvents();

    bool isPlaying() const { return state == State::Playing; }
    // Media time held ahead of the play position (or buffered so far while buffering).
    int bufferLengthMs(std::int64_t nowMs) const;
    qsizetype queuedItems() const { return qsizetype(audio.size() + video.size() + ready.size()); }
    qsizetype queuedBytes() const { return bytes; }
    // How often the buffer jumped ahead after a stall, and the media it dropped doing so.
    int catchUps() const { return jumps; }
    int droppedItems() const { return dropped; }
    // Forgets media and clock; the next media buffer again from the start.
    void clear();

private:
    enum class State { Buffering, Playing };
    struct Entry
    {
        Item item;
        std::int64_t mediaMs;
    };
    struct Track
    {
        bool seen = false;
        std::uint32_t lastRaw = 0;
        std::int64_t lastMedia = 0;
        // Until a second item shows the real one, a gap of a second is assumed.
        std::int64_t gap = 1000;
    };

    std::int64_t extend(Track &track, std::uint32_t raw) const;
    std::int64_t position(std::int64_t nowMs) const;
    std::int64_t dueWall(std::int64_t mediaMs) const;
    std::optional<std::int64_t> oldestQueued() const;
    std::int64_t starvationMs() const;
    void startPlaying(std::int64_t nowMs, std::int64_t fromMedia);
    void releaseAll();
    void catchUp(std::int64_t nowMs);
    void bound(std::int64_t nowMs);
    std::deque<Entry> &queueOf(Kind kind) { return kind == Kind::Audio ? audio : video; }
    void pushUntimed(Item item);

    int bufferTime = 0;
    State state = State::Buffering;
    bool fullAnnounced = false;
    std::int64_t anchorWall = 0;
    std::int64_t anchorMedia = 0;
    std::int64_t newestMedia = 0;
    bool haveNewest = false;
    Track audioTrack;
    Track videoTrack;
    std::deque<Entry> audio;
    std::deque<Entry> video;
    // Released early (a new timeline, or the byte bound): handed out before anything else.
    std::deque<Entry> ready;
    // Configurations that came before any media of their kind, waiting for them.
    QList<Item> waitingAudioConfig;
    QList<Item> waitingVideoConfig;
    qsizetype bytes = 0;
    QList<Event> events;
    int jumps = 0;
    int dropped = 0;
    std::int64_t burstUntilMs = 0;
};

} // namespace media
