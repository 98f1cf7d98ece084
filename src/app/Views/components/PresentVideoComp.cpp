/*
 * Turns the meeting's online-video record into playback: recognised links go to an embedded web
 * player, other text to a live stream drawn on a video surface. A guest's link start first reads
 * the presenter's position from a shared object, and that start is dropped if a stop or a newer
 * start overtakes it. The player is created once the drawing reports a usable area, and an ID that
 * arrives earlier is held until the player is ready. Status and layout are shared by both ways of
 * playing. Replaced streams and shared objects are disconnected before closing, so their late
 * events change nothing.
 */
#include "Views/components/PresentVideoComp.h"

#include "media/VideoSurface.h"
#include "model/vocs/MediaRecord.h"
#include "model/vocs/MyURLService.h"
#include "model/vocs/UtilityClass.h"
#include "platform/EmbeddedPlayer.h"
#include "platform/PlatformServices.h"
#include "platform/Settings.h"
#include "platform/Timers.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStatusEvent.h"
#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpServices.h"
#include "platform/rtmp/SharedObject.h"
#include "util/Platform.h"
#include "util/layout/Scaling.h"

#include <QQuickItem>
#include <QUrl>

#include <algorithm>
#include <cmath>

using rtmp::amf::Value;

namespace {

constexpr double MESSAGE_FONT_SIZE = 30;

// Watch links on the site's hosts, each with or without its "www." label, over http and https.
// Short links have hosts of their own: nothing follows their "/" but the ID.
QStringList linkPrefixes(const QStringList &hosts)
{
    QStringList prefixes;
    for (const QString &configured : hosts) {
        const QString hostName = configured.trimmed().toLower();
        if (hostName.isEmpty())
            continue;
        QStringList forms{hostName};
        if (hostName.startsWith(QLatin1String("www.")))
            forms << hostName.mid(4);
        for (const QString &scheme : {QStringLiteral("http://"), QStringLiteral("https://")}) {
            for (const QString &form : forms)
                prefixes << scheme + form + QStringLiteral("/watch?v=");
        }
    }
    return prefixes;
}

QStringList shortPrefixes(const QStringList &shortHosts)
{
    QStringList prefixes;
    for (const QString &configured : shortHosts) {
        const QString hostName = configured.trimmed().toLower();
        if (hostName.isEmpty())
            continue;
        for (const QString &scheme : {QStringLiteral("http://"), QStringLiteral("https://")})
            prefixes << scheme + hostName + QLatin1Char('/');
    }
    return prefixes;
}

// The length of the prefix the trimmed text begins with, or -1.
qsizetype matchedPrefix(const QString &trimmed, const QStringList &hosts,
                        const QStringList &shortHosts)
{
    // Prefixes are built in lower case, so only a lowered copy is compared. Callers cut the
    // original text, since IDs keep their case.
    const QString lower = trimmed.toLower();
    // The longest match wins. If one host were configured both as a watch host and as a short
    // host, the bare "/" prefix would match too, and cutting there would leave "watch?v=" in front
    // of the ID.
    qsizetype best = -1;
    for (const QString &prefix : linkPrefixes(hosts) + shortPrefixes(shortHosts)) {
        if (lower.startsWith(prefix))
            best = std::max(best, prefix.size());
    }
    return best;
}

} // namespace

PresentVideoComp::PresentVideoComp(QObject *parent)
    : MeetingPod(QStringLiteral("presentVideo"), parent),
      surface(std::make_unique<media::VideoSurface>())
{
    UtilityClass *state = UtilityClass::getInstance();
    // The role is cached so that hostChanged goes out only when the value differs from the last
    // one announced.
    host = state->isHost();
    connect(state, &UtilityClass::isHostChanged, this, [this, state] {
        if (host == state->isHost())
            return;
        host = state->isHost();
        emit hostChanged();
    });
    surface->setSmoothing(true);
    // The picture's size may become known only after the stream has started, and the surface
    // rectangle is computed from it. Changes outside stream playback are ignored.
    connect(surface.get(), &media::VideoSurface::naturalSizeChanged, this, [this] {
        if (stream && status == STATUS_VIDEO_PLAYING)
            resizeVideoPlayer();
    });
}

PresentVideoComp::~PresentVideoComp()
{
    // Both go while the members still exist: closeStream detaches the stream from the surface,
    // which is destroyed after this body.
    dropTimerObject();
    closeStream();
}

QObject *PresentVideoComp::videoObjectAsObject() const
{
    // Defined here because the header only forward-declares VideoSurface, and the conversion to
    // QObject needs the complete type.
    return surface.get();
}

bool PresentVideoComp::isYouTubeURL(const QString &text)
{
    const Settings &settings = Settings::instance();
    return matchedPrefix(text.trimmed(), settings.videoHosts(), settings.videoShortHosts()) >= 0;
}

QString PresentVideoComp::getYouTubeID(const QString &text)
{
    const Settings &settings = Settings::instance();
    const QString trimmed = text.trimmed();
    const qsizetype prefix =
        matchedPrefix(trimmed, settings.videoHosts(), settings.videoShortHosts());
    // Text without a known prefix comes back trimmed but whole. Otherwise everything behind the
    // prefix counts as the ID, including any further parameters.
    return prefix < 0 ? trimmed : trimmed.mid(prefix);
}

void PresentVideoComp::setYouTubePlayerStatusForGuest(const Value &record)
{
    // Acts on "playing", "stopped" and "finished"; a record with another status starts and stops
    // nothing.
    const MediaRecord fields(record);
    const QString recordStatus = fields.text("status");
    // After a failure only: a page still loading is not to be started again by every record.
    if (!ready && player && loadFailed)
        requestPlayer();
    if (recordStatus == QLatin1String("playing"))
        playVideo(fields.text("streamName"));
    else if (recordStatus == QLatin1String("stopped")) {
        // A stop must also reach a video that has not begun: stopYouTubePlayBack does nothing
        // before the player is ready.
        cancelWaitingStart();
        stopYouTubePlayBack(false);
    } else if (recordStatus == QLatin1String("finished"))
        stopYouTubePlayBack(true);
}

void PresentVideoComp::playVideo(const QString &text, bool forceYouTube)
{
    // With forceYouTube the text is already a bare ID. It no longer carries a prefix, so without
    // the flag it would be taken for a stream name.
    if (forceYouTube || isYouTubeURL(text)) {
        currentId = forceYouTube ? text : getYouTubeID(text);
        playedStream.clear();
        emit playbackChanged();
        if (!ready)
            return; // the ID waits for the player's ready
        // The host starts from the beginning; a guest first looks up how far the presenter has
        // got.
        if (host)
            player->loadVideoById(*currentId, 0);
        else
            playFromLastYouTubeTime();
        return;
    }
    currentId.reset();
    playStream(text);
}

void PresentVideoComp::playStream(const QString &name)
{
    closeStream();
    UtilityClass *state = UtilityClass::getInstance();
    NetConnection *connection = state->netConnection();
    NetStream *next = connection ? RtmpServices::createNetStream(connection, this) : nullptr;
    // The name is published even when no stream could be created, so streamName tells what was
    // asked for, not what is running.
    playedStream = name;
    emit playbackChanged();
    if (!next)
        return;
    stream = next;
    next->setBufferTime(STREAM_BUFFER_SECONDS);
    // The client handler is a plain callback that Qt does not disconnect when the pod is
    // destroyed, hence the guarded pointer.
    QPointer<PresentVideoComp> self(this);
    next->setClient([self](const QString &handler, const QList<Value> &) {
        if (self && handler == QLatin1String("onMetaData") && self->status == STATUS_VIDEO_PLAYING)
            self->resizeVideoPlayer();
    });
    // Connected before play, so that no status raised by the start is missed.
    connect(next, &NetStream::netStatus, this, &PresentVideoComp::onNetStatus);
    // On iOS "lecture" is played as "lecture_H.263", while playedStream keeps the plain name.
    next->play(Platform::isIos() ? name + QLatin1String(IOS_STREAM_SUFFIX) : name);
    surface->attachNetStream(next);
}

void PresentVideoComp::closeStream()
{
    if (!stream)
        return;
    // The member is emptied and the handlers removed before close, so nothing that closing raises
    // can reach this pod as if it came from the current stream.
    NetStream *old = stream.data();
    stream = nullptr;
    disconnect(old, nullptr, this, nullptr);
    old->setClient({});
    if (surface)
        surface->attachNetStream(nullptr);
    old->close();
    old->deleteLater();
}

void PresentVideoComp::onNetStatus(const NetStatusEvent &event)
{
    // A direct call has no sender and passes. A signal from a stream that has since been replaced
    // is dropped.
    if (sender() && sender() != stream.data())
        return;
    const QString &code = event.code;
    if (code == QLatin1String("NetStream.Play.PublishNotify")) {
        setStatus(STATUS_VIDEO_PLAYING);
        setMessage(false);
        setSurfaceShown(true);
    } else if (code == QLatin1String("NetStream.Play.UnpublishNotify")) {
        setStatus(STATUS_VIDEO_STOPPED);
        surface->clear();
        setSurfaceShown(false);
        setMessage(false);
    } else if (code == QLatin1String("NetStream.Buffer.Empty")) {
        // An empty buffer is worth a message only while playing; after the stream has ended it is
        // expected.
        setMessage(status == STATUS_VIDEO_PLAYING, tr(BUFFERING_MESSAGE));
    } else if (code == QLatin1String("NetStream.Buffer.Full")) {
        setMessage(false);
    }
}

void PresentVideoComp::playFromLastYouTubeTime()
{
    // One start, one reading: a start that comes while an earlier one still waits replaces it.
    dropTimerObject();
    NetConnection *connection = UtilityClass::getInstance()->netConnection();
    // The conference ID keeps meetings apart: for ID 42 the object is "youTubeTimerSO-42".
    const QString meeting =
        UtilityClass::getInstance()->loginConfiguration().value(QStringLiteral("conference_id"));
    SharedObject *object = connection ? SharedObject::getRemote(QLatin1String(TIMER_SHARED_OBJECT) +
                                                                    QLatin1Char('-') + meeting,
                                                                connection->uri(), true, this)
                                      : nullptr;
    // Without a connection or an object the position is unknown, and the video starts from 0
    // rather than not at all.
    if (!object) {
        youTubeTimerSynch(0);
        return;
    }
    timerObject = object;
    connect(object, &SharedObject::sync, this,
            [this, object](const SharedObjectChangeList &, const Value &data) {
                // The lambda remembers which object it was made for, so a sync from a replaced one
                // cannot start the video.
                if (object != timerObject.data())
                    return;
                const Value &time = data.get("playbackTime");
                youTubeTimerSynch(time.isNumeric() ? time.asNumber() : 0);
            });
    if (!object->connect(connection)) {
        dropTimerObject();
        youTubeTimerSynch(0);
    }
}

void PresentVideoComp::youTubeTimerSynch(double playbackTime)
{
    // Dropping the object here makes the first sync the only one used; later position updates
    // would otherwise reload the video again and again.
    dropTimerObject();
    if (!ready || !currentId)
        return;
    // One second is added to a known position: 42 loads at 43. Zero, negative, infinite or NaN
    // values load at 0.
    const double start = (std::isfinite(playbackTime) && playbackTime > 0) ? playbackTime + 1 : 0;
    player->loadVideoById(*currentId, start);
}

// With a ready player the ID is kept, because stopYouTubePlayBack acts only when there is one.
void PresentVideoComp::cancelWaitingStart()
{
    // A start still waiting for the presenter's position would load the video after the
    // presenter stopped it.
    dropTimerObject();
    // Nor may the player's ready start a video that was stopped before the player was there.
    if (!ready && currentId) {
        currentId.reset();
        emit playbackChanged();
    }
}

void PresentVideoComp::dropTimerObject()
{
    if (!timerObject)
        return;
    SharedObject *old = timerObject.data();
    timerObject = nullptr;
    disconnect(old, nullptr, this, nullptr);
    old->close();
    // It may be the object whose sync is being handled.
    old->deleteLater();
}

void PresentVideoComp::stopYouTubePlayBack(bool finished)
{
    if (!ready || !currentId)
        return;
    // In a 300-second video a guest at 295 plays on, as 295 + 10 reaches the end, while a guest at
    // 200 is stopped.
    if (finished && player->getCurrentTime() + FINISH_MARGIN_SECONDS >= player->getDuration())
        return;
    player->stopVideo();
}

void PresentVideoComp::arrangeControls()
{
    // Both flags begin true and are cleared together the first time the pod is shown; later calls
    // emit nothing.
    if (!controlsShown && !playerControlsShown)
        return;
    controlsShown = false;
    playerControlsShown = false;
    emit controlsChanged();
}

void PresentVideoComp::onLogoutUser()
{
    dropTimerObject();
    stopYouTubePlayBack(false);
}

void PresentVideoComp::stopVideoPlaying()
{
    // Switching pods does not interrupt the presenter's video: a guest who looks at the slides
    // for a moment comes back to it still running.
}

void PresentVideoComp::setPlayerAreaSize(qreal width, qreal height)
{
    // qFuzzyCompare is unreliable when a value is 0, the areas' initial size, so both sides are
    // shifted by 1.
    if (qFuzzyCompare(width + 1, areaWidth + 1) && qFuzzyCompare(height + 1, areaHeight + 1))
        return;
    areaWidth = std::max<qreal>(0, width);
    areaHeight = std::max<qreal>(0, height);
    resizeVideoPlayer();
}

void PresentVideoComp::setPlayerHost(QQuickItem *item)
{
    // Kept as well as passed on, because the item may be reported before the player exists;
    // requestPlayer hands it over then.
    playerHost = item;
    if (player)
        player->setHostItem(item);
}

void PresentVideoComp::resizeVideoPlayer()
{
    // Leaves a margin of 1 at the left and right and 2 at the top and bottom. An area too small
    // for that keeps the previous layout.
    const qreal w = areaWidth - 2;
    const qreal h = areaHeight - 4;
    if (w <= 0 || h <= 0)
        return;
    const int pictureWidth = surface->videoWidth();
    const int pictureHeight = surface->videoHeight();
    if (pictureWidth > 0 && pictureHeight > 0) {
        // The smaller scale fits the whole picture. An area of 322 by 244 leaves 320 by 240; a 640
        // by 360 picture gets scale 0.5, becomes 320 by 180 and sits at x 1, y 32.
        const qreal scale = std::min(h / pictureHeight, w / pictureWidth);
        const qreal sw = pictureWidth * scale;
        const qreal sh = pictureHeight * scale;
        surfaceRect = QRectF(1 + (w - sw) / 2, 2 + (h - sh) / 2, sw, sh);
        surfaceShown = true;
    }
    if (!formatted) {
        formatted = true;
        messageFontSize = Scaling::rescale(MESSAGE_FONT_SIZE);
    }
    const qreal messageHeight = messageFontSize * 1.5;
    messageRect =
        QRectF(1 + 5, 2 + (h - messageHeight) / 2, std::max<qreal>(0, w - 10), messageHeight);
    // Set before requestPlayer, whose initialised handler places the player by this rectangle.
    playerRect = QRectF(1, 2, w, h);
    if (!ready)
        requestPlayer();
    else {
        player->setPosition(1, 2);
        player->setSize(int(w), int(h));
    }
    emit layoutChanged();
}

void PresentVideoComp::requestPlayer()
{
    const QUrl address(Settings::instance().playerUrl());
    // Creation and connections happen once; later requests only load the page again, so no handler
    // is connected twice.
    if (!player) {
        player = EmbeddedPlayer::create(this);
        player->setHostItem(playerHost);
        connect(player, &EmbeddedPlayer::initialised, this, [this] {
            player->setPosition(int(playerRect.x()), int(playerRect.y()));
            player->setSize(int(playerRect.width()), int(playerRect.height()));
        });
        connect(player, &EmbeddedPlayer::ready, this, &PresentVideoComp::onPlayerReady);
        connect(player, &EmbeddedPlayer::stateChanged, this,
                &PresentVideoComp::onPlayerStateChange);
        connect(player, &EmbeddedPlayer::unreachable, this, [this](const QString &) {
            if (!ready)
                playerFailed();
        });
    }
    // A page that failed is asked for again at the next record or fitting, but not more often
    // than this: the network may have come back, and a meeting is long.
    if (loadFailed && PlatformServices::timers()->isActive(retryTimer))
        return;
    // Cleared before loading, so that a failure reported during or after the call sets it again.
    loadFailed = false;
    if (!player->load(address))
        playerFailed();
}

void PresentVideoComp::playerFailed()
{
    loadFailed = true;
    if (retryTimer)
        PlatformServices::timers()->stop(retryTimer);
    // The callback is empty because only the timer's being active matters. Nothing retries by
    // itself: after a failure, a record 2 seconds later is turned away, one after 6 seconds loads
    // the page again.
    retryTimer = PlatformServices::timers()->singleShot(PLAYER_RETRY_MS, this, [] {});
    if (unreachableText.isEmpty()) {
        unreachableText = tr(PLAYER_UNREACHABLE_MESSAGE);
        emit playerChanged();
    }
}

void PresentVideoComp::onPlayerReady()
{
    if (ready)
        return;
    // Must be set before playVideo below, which otherwise would only store the ID again and
    // return.
    ready = true;
    unreachableText.clear();
    player->setPosition(int(playerRect.x()), int(playerRect.y()));
    player->setSize(int(playerRect.width()), int(playerRect.height()));
    setPlayerShown(false);
    // Emitted regardless of setPlayerShown, which stays silent when the player was already hidden,
    // while readiness and message have changed.
    emit playerChanged();
    if (!host && currentId)
        playVideo(*currentId, true);
}

void PresentVideoComp::onPlayerStateChange(int state)
{
    switch (state) {
    case EmbeddedPlayer::Playing:
        setStatus(STATUS_VIDEO_PLAYING);
        // The player is visible only from Playing on, and its cover follows the same flag. States
        // not listed leave both as they are.
        setPlayerShown(true);
        resizeVideoPlayer();
        break;
    case EmbeddedPlayer::Unstarted:
    case EmbeddedPlayer::Ended:
    case EmbeddedPlayer::Paused:
    case EmbeddedPlayer::Cued:
        setStatus(STATUS_VIDEO_STOPPED);
        setPlayerShown(false);
        break;
    default:
        break;
    }
}

void PresentVideoComp::setStatus(int next)
{
    if (status == next)
        return;
    status = next;
    emit playbackChanged();
}

void PresentVideoComp::setPlayerShown(bool on)
{
    // Passed on before the comparison: at ready the flag is already false, yet the player itself
    // still has to be told to hide.
    if (player)
        player->setVisible(on);
    if (playerShown == on)
        return;
    playerShown = on;
    emit playerChanged();
}

void PresentVideoComp::setMessage(bool shown, const QString &text)
{
    // An empty text keeps the last wording, so hiding the message needs no text.
    if (!text.isEmpty())
        messageText = text;
    messageShown = shown;
    emit bufferingChanged();
}

void PresentVideoComp::setSurfaceShown(bool on)
{
    if (surfaceShown == on)
        return;
    surfaceShown = on;
    emit layoutChanged();
}

void PresentVideoComp::setTiVideoName(const QString &text)
{
    // Unchanged text emits nothing, which keeps a two-way binding with the input field from
    // looping.
    if (nameField == text)
        return;
    nameField = text;
    emit formChanged();
}

void PresentVideoComp::setTiVideoUrl(const QString &text)
{
    if (urlField == text)
        return;
    urlField = text;
    emit formChanged();
}

void PresentVideoComp::btn_openAddForm_clickHandler()
{
    if (formOpen)
        return;
    formOpen = true;
    emit formChanged();
}

void PresentVideoComp::btn_closeAddForm_clickHandler()
{
    if (!formOpen)
        return;
    // Only the form's visibility changes; the typed name and link stay for the next opening.
    formOpen = false;
    emit formChanged();
}

void PresentVideoComp::btn_add_clickHandler()
{
    // The link is kept as the remove button sends it, trimmed, so that what was added can be
    // removed again; a link of spaces only is no link.
    const QString link = urlField.trimmed();
    if (nameField.isEmpty() || link.isEmpty())
        return;
    emit addOnlineVideoLink(MyURLService::encodeURIComponent(nameField),
                            MyURLService::encodeURIComponent(link));
}

void PresentVideoComp::btn_remove_clickHandler()
{
    // Trimmed like the added link, but sent without URI encoding, unlike the add signal.
    const QString link = urlField.trimmed();
    if (!link.isEmpty())
        emit removeSelectedVideo(link);
}
