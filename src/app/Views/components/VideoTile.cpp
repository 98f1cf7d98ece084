#include "Views/components/VideoTile.h"

#include "media/VideoSurface.h"
#include "platform/PlatformServices.h"
#include "platform/Timers.h"
#include "platform/rtmp/NetStream.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>

VideoTile::VideoTile(const QString &streamName, QObject *parent)
    : QObject(parent), videoSurface(new media::VideoSurface(this))
{
    setObjectName(streamName);
    videoSurface->setSmoothing(true);
    connect(videoSurface, &media::VideoSurface::frameShown, this, [this] {
        emit framesShownChanged();
        if (!pictured) {
            pictured = true;
            emit hasPictureChanged();
        }
    });
    // Not on screen until a container shows it; nothing is attached yet that a hiding would stop.
    videoSurface->setDisplayed(false);
}

VideoTile::~VideoTile() = default;

void VideoTile::attach(NetStream *stream)
{
    videoSurface->attachNetStream(stream);
}

void VideoTile::setSize(qreal width, qreal height)
{
    // The comparison is relative, so rounding noise raises no signal; both sides must match.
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
    if (shown && visibleInContainer) {
        videoSurface->setDisplayed(true);
        return;
    }
    // A pod switch hides every pod before it shows the next one, and a tile's container is
    // drawn anew where it moves: a tile on screen before and after such a step was hidden only
    // in between. Stopping its pictures then would leave it waiting for the next key frame, so
    // the hiding waits until the step is over and counts only if the tile is still hidden.
    if (!videoSurface->displayed() || hidePending)
        return;
    hidePending = true;
    PlatformServices::timers()->callLater(this, [this] {
        hidePending = false;
        videoSurface->setDisplayed(shown && visibleInContainer);
    });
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

void VideoTile::setAttendee(const QString &displayName, bool micOn, bool selfView)
{
    if (displayName == name && micOn == mic && selfView == self)
        return;
    name = displayName;
    mic = micOn;
    self = selfView;
    emit attendeeChanged();
}

QString VideoTile::initials() const
{
    // The first letters of the first and the last word: "Maximiliane von Lindqvist" is "ML".
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QString();
    QString letters = words.first().left(1);
    if (words.size() > 1)
        letters += words.last().left(1);
    return letters.toUpper();
}
