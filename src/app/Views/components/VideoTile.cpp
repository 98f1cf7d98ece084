#include "Views/components/VideoTile.h"

#include "media/VideoSurface.h"
#include "platform/rtmp/NetStream.h"

#include <QVariant>

#include <algorithm>

VideoTile::VideoTile(const QString &streamName, QObject *parent)
    : QObject(parent), videoSurface(new media::VideoSurface(this))
{
    setObjectName(streamName);
    videoSurface->setSmoothing(true);
    connect(videoSurface, &media::VideoSurface::frameShown, this, &VideoTile::framesShownChanged);
    updateDecoding();
}

VideoTile::~VideoTile() = default;

void VideoTile::attach(NetStream *stream)
{
    videoSurface->attachNetStream(stream);
}

void VideoTile::setSize(qreal width, qreal height)
{
    if (qFuzzyCompare(w, width) && qFuzzyCompare(h, height))
        return;
    w = width;
    h = height;
    emit sizeChanged();
}

void VideoTile::setFullScreen(bool on)
{
    if (on == isFullScreen)
        return;
    isFullScreen = on;
    emit fullScreenChanged();
}

void VideoTile::setOnScreen(bool on)
{
    if (on == shown)
        return;
    shown = on;
    emit onScreenChanged();
    updateDecoding();
}

void VideoTile::setInView(bool on)
{
    if (on == visibleInContainer)
        return;
    visibleInContainer = on;
    emit inViewChanged();
    updateDecoding();
}

quint64 VideoTile::framesShown() const
{
    return videoSurface->framesShown();
}

void VideoTile::updateDecoding()
{
    // Sound goes on either way; only the pictures of a tile nobody can see are skipped.
    videoSurface->setDisplayed(shown && visibleInContainer);
}

void VideoTile::setSpeechLevel(qreal value)
{
    value = std::clamp<qreal>(value, 0, 1);
    if (value == level) {
        return;
    }
    const bool wasSpeaking = speaking();
    level = value;
    emit speechLevelChanged();
    if (speaking() != wasSpeaking) {
        emit speakingChanged();
    }
}
