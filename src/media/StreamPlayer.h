#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QThread>
#include <QVideoFrame>

#include "platform/rtmp/NetStream.h"

namespace media {

class PlaybackWorker;

// What turns a played stream into picture and sound: the stream's media go through the play
// buffer (which honours the stream's buffer time and reports "NetStream.Buffer.Full" and
// "NetStream.Buffer.Empty" on the stream) and are decoded on a worker thread; pictures come
// back here, to every video surface attached, and sound goes to the output device.
//
// One player per stream, a child of the stream, made on first need.
class StreamPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QSize naturalSize READ naturalSize NOTIFY naturalSizeChanged)
public:
    static constexpr const char *bufferFullCode = "NetStream.Buffer.Full";
    static constexpr const char *bufferEmptyCode = "NetStream.Buffer.Empty";

    static StreamPlayer *of(NetStream *stream);
    static StreamPlayer *ensure(NetStream *stream);

    ~StreamPlayer() override;

    NetStream *stream() const { return netStream.data(); }

    // Switches the received sound off here (the stream may still carry it).
    void setSoundOff(bool off);
    bool soundOff() const { return muted; }

    // The size of the pictures as the stream carries them.
    QSize naturalSize() const { return pictureSize; }
    QVideoFrame currentFrame() const { return lastFrame; }
    quint64 framesShown() const { return shown; }

signals:
    void frameShown(const QVideoFrame &frame);
    void naturalSizeChanged();

private:
    explicit StreamPlayer(NetStream *stream);

    void show(const QVideoFrame &frame);
    void report(const char *code);

    QPointer<NetStream> netStream;
    QThread thread;
    PlaybackWorker *worker = nullptr;
    bool muted = false;
    QSize pictureSize;
    QVideoFrame lastFrame;
    quint64 shown = 0;
};

} // namespace media
