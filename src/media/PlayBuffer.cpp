#include "media/PlayBuffer.h"

#include <algorithm>

namespace media {

void PlayBuffer::setBufferTimeMs(int ms)
{
    bufferTime = std::clamp(ms, 0, 60 * 60 * 1000);
}

// A step from 0xFFFFFFF0 to 0x00000010 differs by 0x20, so the timeline advances by 32 ms. The
// first item of a track has nothing to compare with and starts at its raw value.
std::int64_t PlayBuffer::extend(Track &track, std::uint32_t raw) const
{
    if (!track.seen)
        return std::int64_t(raw);
    // The difference on the 32-bit wire clock, so that a wrap counts as a small step.
    return track.lastMedia + std::int32_t(raw - track.lastRaw);
}

// While playing, anchorMedia belongs to the wall time anchorWall and both run at the same speed.
// With anchors 200 and 5000, wall time 5040 is media time 240; dueWall() is the inverse.
std::int64_t PlayBuffer::position(std::int64_t nowMs) const
{
    return anchorMedia + (nowMs - anchorWall);
}

std::int64_t PlayBuffer::dueWall(std::int64_t mediaMs) const
{
    return anchorWall + (mediaMs - anchorMedia);
}

std::optional<std::int64_t> PlayBuffer::oldestQueued() const
{
    std::optional<std::int64_t> oldest;
    if (!audio.empty())
        oldest = audio.front().mediaMs;
    if (!video.empty())
        oldest = oldest ? std::min(*oldest, video.front().mediaMs) : video.front().mediaMs;
    return oldest;
}

// Waits twice the widest recent gap between items of a track, so that sparse media is not mistaken
// for an empty buffer. The gap is capped first, and the minimum applies when items come densely.
std::int64_t PlayBuffer::starvationMs() const
{
    std::int64_t gap = 0;
    for (const Track *track : {&audioTrack, &videoTrack}) {
        if (track->seen)
            gap = std::max(gap, track->gap);
    }
    return std::max<std::int64_t>(minStarvationMs, 2 * std::min<std::int64_t>(gap, maxGapMs));
}

// Full is announced once until takeDue() reports Empty or clear() runs. Buffering again after a
// timeline jump therefore starts playing without a second Full.
void PlayBuffer::startPlaying(std::int64_t nowMs, std::int64_t fromMedia)
{
    state = State::Playing;
    anchorWall = nowMs;
    anchorMedia = fromMedia;
    if (!fullAnnounced) {
        fullAnnounced = true;
        events.append(Event::Full);
    }
}

void PlayBuffer::releaseAll()
{
    // Both queues in media order into the ready list.
    while (!audio.empty() || !video.empty()) {
        // On equal times audio goes first, here and in the other places that merge the two queues.
        const bool takeAudio =
            !audio.empty() && (video.empty() || audio.front().mediaMs <= video.front().mediaMs);
        std::deque<Entry> &from = takeAudio ? audio : video;
        ready.push_back(std::move(from.front()));
        from.pop_front();
    }
}

// An untimed item borrows its place from its neighbours: behind the last queued item of its kind,
// or out at once if that queue has played dry. Before the first timed item, or while buffering
// with an empty queue, it waits for push() to give it a time.
void PlayBuffer::pushUntimed(Item item)
{
    std::deque<Entry> &queue = queueOf(item.kind);
    const Track &track = item.kind == Kind::Audio ? audioTrack : videoTrack;
    // Counted on arrival, so push() does not count a waiting configuration again when it queues
    // it.
    bytes += item.body.size();
    if (!queue.empty()) {
        const std::int64_t at = queue.back().mediaMs;
        queue.push_back(Entry{std::move(item), at});
    } else if (track.seen && state == State::Playing) {
        // Everything before it has played: it is due now.
        ready.push_back(Entry{std::move(item), track.lastMedia});
    } else {
        (item.kind == Kind::Audio ? waitingAudioConfig : waitingVideoConfig)
            .append(std::move(item));
    }
}

void PlayBuffer::push(Item item, std::int64_t nowMs)
{
    if (item.untimed) {
        pushUntimed(std::move(item));
        return;
    }
    Track &track = item.kind == Kind::Audio ? audioTrack : videoTrack;
    if (track.seen) {
        const std::int32_t step = std::int32_t(item.timestampMs - track.lastRaw);
        if (step < -backwardJumpMs || step > forwardJumpMs) {
            // A new timeline: what waits plays now, the new media buffer afresh.
            releaseAll();
            audioTrack = Track{};
            videoTrack = Track{};
            haveNewest = false;
            state = State::Buffering;
        }
    }
    const std::int64_t media = extend(track, item.timestampMs);
    if (track.seen)
        track.gap = std::clamp<std::int64_t>(media - track.lastMedia, 0, maxGapMs);
    track.seen = true;
    track.lastRaw = item.timestampMs;
    track.lastMedia = media;
    newestMedia = haveNewest ? std::max(newestMedia, media) : media;
    haveNewest = true;

    bytes += item.body.size();
    std::deque<Entry> &queue = queueOf(item.kind);
    // Configurations waiting for this kind go just before it.
    QList<Item> &configs = item.kind == Kind::Audio ? waitingAudioConfig : waitingVideoConfig;
    for (Item &config : configs)
        queue.push_back(Entry{std::move(config), media});
    configs.clear();
    // A late item of its kind goes to its place, so each kind stays in order.
    auto at = queue.end();
    while (at != queue.begin() && std::prev(at)->mediaMs > media && !std::prev(at)->item.untimed)
        --at;
    queue.insert(at, Entry{std::move(item), media});

    if (state == State::Buffering) {
        const std::int64_t oldest = oldestQueued().value_or(media);
        if (newestMedia - oldest >= bufferTime)
            startPlaying(nowMs, oldest);
    } else {
        // A stall let a backlog build up: catch up instead of keeping the delay.
        const std::int64_t backlog = newestMedia - position(nowMs);
        // The rest of a burst follows the part that set off the catch-up: it is caught up on
        // too, rather than left as lateness just under the bound.
        const bool inBurst = nowMs < burstUntilMs && backlog > bufferTime + burstSlackMs;
        if (backlog > bufferTime + maxExtraDelayMs || inBurst) {
            catchUp(nowMs);
            burstUntilMs = nowMs + burstWindowMs;
        }
    }
    bound(nowMs);
}

void PlayBuffer::catchUp(std::int64_t nowMs)
{
    const std::int64_t target = newestMedia - bufferTime;
    if (nowMs >= burstUntilMs)
        ++jumps;
    // Pictures: from the newest key frame on, if one waits; before it nothing can be shown that
    // is not outdated. Without one the decoder needs every picture, which then plays out at once.
    auto key = video.end();
    for (auto at = video.begin(); at != video.end(); ++at) {
        if (at->item.keyFrame)
            key = at;
    }
    if (key != video.end()) {
        std::deque<Entry> kept;
        for (auto at = video.begin(); at != video.end(); ++at) {
            if (at >= key || at->item.untimed) {
                kept.push_back(std::move(*at));
            } else {
                bytes -= at->item.body.size();
                ++dropped;
            }
        }
        video.swap(kept);
    }
    // Sound: what the jump passes over is not heard, rather than heard late.
    std::deque<Entry> keptAudio;
    for (Entry &entry : audio) {
        if (entry.mediaMs >= target || entry.item.untimed) {
            keptAudio.push_back(std::move(entry));
        } else {
            bytes -= entry.item.body.size();
            ++dropped;
        }
    }
    audio.swap(keptAudio);
    anchorWall = nowMs;
    anchorMedia = target;
}

void PlayBuffer::bound(std::int64_t nowMs)
{
    while (bytes > maxBytes && (!audio.empty() || !video.empty())) {
        const bool takeAudio =
            !audio.empty() && (video.empty() || audio.front().mediaMs <= video.front().mediaMs);
        std::deque<Entry> &from = takeAudio ? audio : video;
        ready.push_back(std::move(from.front()));
        from.pop_front();
    }
    Q_UNUSED(nowMs);
}

QList<PlayBuffer::Item> PlayBuffer::takeDue(std::int64_t nowMs)
{
    QList<Item> due;
    // Ready items come before anything still queued and are handed out even while buffering.
    for (Entry &entry : ready) {
        bytes -= entry.item.body.size();
        due.append(std::move(entry.item));
    }
    ready.clear();
    if (state != State::Playing)
        return due;

    const std::int64_t now = position(nowMs);
    while (true) {
        const bool audioDue = !audio.empty() && audio.front().mediaMs <= now;
        const bool videoDue = !video.empty() && video.front().mediaMs <= now;
        if (!audioDue && !videoDue)
            break;
        const bool takeAudio =
            audioDue && (!videoDue || audio.front().mediaMs <= video.front().mediaMs);
        std::deque<Entry> &from = takeAudio ? audio : video;
        bytes -= from.front().item.body.size();
        due.append(std::move(from.front().item));
        from.pop_front();
    }
    // Empty queues alone are not enough, as the next item may only be on its way; the clock must
    // also have run past the newest media by the starvation time.
    if (audio.empty() && video.empty() && now > newestMedia + starvationMs()) {
        state = State::Buffering;
        fullAnnounced = false;
        events.append(Event::Empty);
    }
    return due;
}

std::optional<std::int64_t> PlayBuffer::nextWakeMs(std::int64_t nowMs) const
{
    if (!ready.empty())
        return nowMs;
    if (state != State::Playing)
        return std::nullopt;
    if (const auto oldest = oldestQueued())
        return std::max(nowMs, dueWall(*oldest));
    // The extra millisecond matches the strict comparison in takeDue(): at this time the
    // starvation test holds for the first time.
    return std::max(nowMs, dueWall(newestMedia + starvationMs() + 1));
}

QList<PlayBuffer::Event> PlayBuffer::takeEvents()
{
    // Leaves the list empty, so each event is reported once.
    return std::exchange(events, {});
}

int PlayBuffer::bufferLengthMs(std::int64_t nowMs) const
{
    if (!haveNewest)
        return 0;
    // While playing, the length shrinks as the clock runs and stops at 0; while buffering, it is
    // the span from the oldest queued item to the newest media.
    if (state == State::Playing)
        return int(std::max<std::int64_t>(0, newestMedia - position(nowMs)));
    const auto oldest = oldestQueued();
    return oldest ? int(newestMedia - *oldest) : 0;
}

void PlayBuffer::clear()
{
    waitingAudioConfig.clear();
    waitingVideoConfig.clear();
    audio.clear();
    video.clear();
    ready.clear();
    bytes = 0;
    state = State::Buffering;
    fullAnnounced = false;
    haveNewest = false;
    audioTrack = Track{};
    videoTrack = Track{};
    events.clear();
    jumps = 0;
    dropped = 0;
    burstUntilMs = 0;
}

} // namespace media
