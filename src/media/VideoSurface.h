#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVideoFrame>
#include <QVideoSink>

#include "platform/rtmp/NetStream.h"

namespace media {

class StreamPlayer;

// The video display surface of a tile or of the shared desktop: attached to a played stream,
// it hands the stream's pictures to the video sink of a QML VideoOutput and reports the natural
// size of the picture. Without a sink (no QML, as in the headless runner) it still follows the
// stream and its size.
//
// A surface that cannot be seen (its tile scrolled off the strip, or behind another pod) sets
// displayed to false: a stream's pictures are decoded only while at least one of its surfaces is
// displayed, and start again at the stream's next key frame. Its sound plays either way.
//
//     VideoOutput { id: output }
//     // surface.videoSink = output.videoSink, from QML or C++
class VideoSurface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(QObject *stream READ stream WRITE attachNetStream NOTIFY streamChanged)
    Q_PROPERTY(int videoWidth READ videoWidth NOTIFY naturalSizeChanged)
    Q_PROPERTY(int videoHeight READ videoHeight NOTIFY naturalSizeChanged)
    Q_PROPERTY(bool smoothing READ smoothing WRITE setSmoothing NOTIFY smoothingChanged)
    Q_PROPERTY(quint64 framesShown READ framesShown NOTIFY frameShown)
    Q_PROPERTY(bool displayed READ displayed WRITE setDisplayed NOTIFY displayedChanged)
public:
    explicit VideoSurface(QObject *parent = nullptr);
    ~VideoSurface() override;

    // Registers the type for QML as Conference.Media 1.0 VideoSurface.
    static void registerQmlType();

    QVideoSink *videoSink() const { return sink.data(); }
    void setVideoSink(QVideoSink *videoSink);

    QObject *stream() const;
    // A NetStream to show (its player is made if need be); null detaches.
    Q_INVOKABLE void attachNetStream(QObject *stream);
    // Forgets the picture shown.
    Q_INVOKABLE void clear();

    int videoWidth() const { return naturalSize.width(); }
    int videoHeight() const { return naturalSize.height(); }
    bool smoothing() const { return smooth; }
    void setSmoothing(bool on);
    quint64 framesShown() const { return shown; }
    QVideoFrame currentFrame() const { return current; }
    bool displayed() const { return isDisplayed; }
    void setDisplayed(bool on);

signals:
    void videoSinkChanged();
    void streamChanged();
    void naturalSizeChanged();
    void smoothingChanged();
    void frameShown();
    void displayedChanged();

private:
    void present(const QVideoFrame &frame);

    QPointer<QVideoSink> sink;
    QPointer<NetStream> netStream;
    QPointer<StreamPlayer> player;
    QMetaObject::Connection frames;
    QSize naturalSize;
    QVideoFrame current;
    bool smooth = false;
    bool isDisplayed = true;
    quint64 shown = 0;
};

} // namespace media
