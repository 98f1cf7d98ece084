#pragma once

#include <QtGlobal>

namespace media {

// How a played stream plays, as a listener notices it.
struct PlayTiming
{
    // Media held beyond the play position: how far behind the newest arrival it plays.
    int behindMs = 0;
    // The longest wait between two pieces of sound, and how many waits heard as a gap.
    int longestSoundGapMs = 0;
    int soundGaps = 0;
    // The stream time and the clock time (MediaClock) of the last sound and picture played.
    qint64 soundTimestampMs = -1;
    qint64 soundPlayedAtMs = -1;
    qint64 pictureTimestampMs = -1;
    qint64 picturePlayedAtMs = -1;
    // When the first media arrived and when the first picture was decoded (MediaClock).
    qint64 firstArrivalAtMs = -1;
    qint64 firstPictureAtMs = -1;
    int catchUps = 0;
};

} // namespace media
