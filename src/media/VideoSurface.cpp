/*
 * Relays a stream player's pictures to a video sink. attachNetStream() moves the subscription from
 * one player to another, and present() stores, counts and forwards each picture. Because the
 * latest picture is kept, sink and stream may be set in either order. The surface must leave its
 * player's list before it is destroyed or attached elsewhere.
 */
#include "media/VideoSurface.h"

#include "media/StreamPlayer.h"
#include "platform/rtmp/NetStream.h"

#include <QQmlEngine>

namespace media {

VideoSurface::VideoSurface(QObject *parent) : QObject(parent) {}

VideoSurface::~VideoSurface()
{
    // The guarded pointer is null if the player was destroyed first.
    if (player)
        player->removeSurface(this);
}

void VideoSurface::registerQmlType()
{
    qmlRegisterType<VideoSurface>("Conference.Media", 1, 0, "VideoSurface");
}

void VideoSurface::setVideoSink(QVideoSink *videoSink)
{
    if (sink.data() == videoSink)
        return;
    sink = videoSink;
    // Shows the stored picture at once instead of waiting for the next one.
    if (sink && current.isValid())
        sink->setVideoFrame(current);
    emit videoSinkChanged();
}

QObject *VideoSurface::stream() const
{
    return netStream.data();
}

void VideoSurface::attachNetStream(QObject *object)
{
    // An object of another type becomes null here and so detaches the surface.
    auto *stream = qobject_cast<NetStream *>(object);
    // The same stream is attached again if its player has gone.
    if (stream == netStream.data() && (stream == nullptr || player))
        return;
    if (frames)
        disconnect(frames);
    if (player)
        player->removeSurface(this);
    netStream = stream;
    player = StreamPlayer::ensure(stream);
    if (player) {
        player->addSurface(this);
        frames = connect(player.data(), &StreamPlayer::frameShown, this,
                         [this](const QVideoFrame &frame) { present(frame); });
        // A player already showing something fills the surface without waiting for its next frame.
        if (player->currentFrame().isValid())
            present(player->currentFrame());
    }
    emit streamChanged();
}

// The natural size and the count stay, so a following picture of the same size emits no size
// change.
void VideoSurface::clear()
{
    current = QVideoFrame();
    if (sink)
        sink->setVideoFrame(QVideoFrame());
}

void VideoSurface::setSmoothing(bool on)
{
    if (smooth == on)
        return;
    smooth = on;
    emit smoothingChanged();
}

void VideoSurface::setDisplayed(bool on)
{
    if (isDisplayed == on)
        return;
    isDisplayed = on;
    emit displayedChanged();
}

void VideoSurface::present(const QVideoFrame &frame)
{
    current = frame;
    ++shown;
    if (sink)
        sink->setVideoFrame(frame);
    // The size starts out invalid, so a first valid picture reports it. This precedes
    // frameShown(), whose handlers thus read the new size.
    if (frame.size() != naturalSize) {
        naturalSize = frame.size();
        emit naturalSizeChanged();
    }
    emit frameShown();
}

} // namespace media
