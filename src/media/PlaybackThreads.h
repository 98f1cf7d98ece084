#pragma once

#include <QThread>

namespace media {

// The threads that played streams decode and play on: a few, shared by every stream, so that a
// meeting of hundreds costs no more threads than one of two. They start when the first stream
// needs one and stop with the application.
class PlaybackThreads
{
public:
    // At most this many, whatever the machine.
    static constexpr int maxThreads = 4;

    // The thread with the fewest streams on it; the caller counts as one until release(). Null
    // once the application has ended (and there was never a thread).
    static QThread *take();
    static void release(QThread *thread);

    // How many threads run now.
    static int running();
    // How many the pool grows to on this machine.
    static int capacity();
};

} // namespace media
