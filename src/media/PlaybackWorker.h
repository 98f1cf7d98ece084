#pragma once

#include "media/AudioDecoder.h"
#include "media/AudioOutput.h"
#include "media/PlayBuffer.h"
#include "media/VideoDecoder.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QObject>
#include <QVideoFrame>

class QTimer;

namespace media {

// The decoding half of a played stream, on the player's worker thread: media wait in the play
// buffer, are decoded when they fall due, pictures go to the main thread and sound to the
// output device.
class PlaybackWorker : public QObject
{
    Q_OBJECT
public:
    PlaybackWorker();
    ~PlaybackWorker() override;

    // Worker thread (queued calls).
    void start(const QAudioDevice &output);
    void push(PlayBuffer::Kind kind, quint32 timestampMs, const QByteArray &body, int bufferMs);
    void setSoundOff(bool off);
    // The publisher stopped: once what waits has played, the pictures the decoder holds back
    // are shown too.
    void endOfStream();
    void reset();

signals:
    void pictureReady(const QVideoFrame &frame, qint64 presentationMs);
    void bufferFull();
    void bufferEmpty();

private:
    void wake();

    PlayBuffer buffer;
    VideoDecoder video;
    AudioDecoder audio;
    AudioOutput output;
    QTimer *timer = nullptr;
    bool soundOff = false;
    bool flushWhenDrained = false;
};

} // namespace media
