#pragma once

#include "Views/components/MeetingPod.h"
#include "model/vocs/events/UpdatePresentVideoObjectEvent.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class EmbeddedPlayer;
class NetStream;
class QQuickItem;
class SharedObject;
struct NetStatusEvent;
namespace media {
class VideoSurface;
}

// The online-video pod. On a guest's device it follows the meeting's online-video record: a
// link of the video site plays in the site's embeddable player, starting just after the
// presenter's position; any other text is taken for a live stream of the media server. On the
// host's device it offers the form that adds a link to the meeting's list, and the removal of
// the link typed there.
//
// The player and the stream's surface lie under a cover that takes every touch, so that nobody
// steers the player's own controls away from what the presenter shows.
class PresentVideoComp : public MeetingPod
{
    Q_OBJECT
    Q_PROPERTY(bool isHost READ isHost NOTIFY hostChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsChanged)
    Q_PROPERTY(bool playerControlsVisible READ playerControlsVisible NOTIFY controlsChanged)
    Q_PROPERTY(bool mainControlVisible READ mainControlVisible NOTIFY formChanged)
    Q_PROPERTY(bool addVideoControlVisible READ addVideoControlVisible NOTIFY formChanged)
    Q_PROPERTY(QString tiVideoName READ tiVideoName WRITE setTiVideoName NOTIFY formChanged)
    Q_PROPERTY(QString tiVideoUrl READ tiVideoUrl WRITE setTiVideoUrl NOTIFY formChanged)
    Q_PROPERTY(int playbackStatus READ playbackStatus NOTIFY playbackChanged)
    Q_PROPERTY(QString currentYouTubeURL READ currentYouTubeUrlText NOTIFY playbackChanged)
    Q_PROPERTY(QString streamName READ streamName NOTIFY playbackChanged)
    Q_PROPERTY(bool playerReady READ playerReady NOTIFY playerChanged)
    Q_PROPERTY(bool playerVisible READ playerVisible NOTIFY playerChanged)
    Q_PROPERTY(bool coverVisible READ coverVisible NOTIFY playerChanged)
    Q_PROPERTY(QRectF coverRect READ coverRect NOTIFY layoutChanged)
    Q_PROPERTY(QString playerMessage READ playerMessage NOTIFY playerChanged)
    Q_PROPERTY(QObject *videoObject READ videoObjectAsObject CONSTANT)
    Q_PROPERTY(bool videoObjectVisible READ videoObjectVisible NOTIFY layoutChanged)
    Q_PROPERTY(QRectF videoObjectRect READ videoObjectRect NOTIFY layoutChanged)
    Q_PROPERTY(QString bufferingText READ bufferingText NOTIFY bufferingChanged)
    Q_PROPERTY(bool bufferingVisible READ bufferingVisible NOTIFY bufferingChanged)
    Q_PROPERTY(QRectF bufferingRect READ bufferingRect NOTIFY layoutChanged)
    Q_PROPERTY(double bufferingFontSize READ bufferingFontSize NOTIFY layoutChanged)

public:
    static constexpr int STATUS_VIDEO_PLAYING = 0;
    static constexpr int STATUS_VIDEO_STOPPED = 1;
    static constexpr double STREAM_BUFFER_SECONDS = 2;
    // A guest this close to the end of the presenter's finished video lets it run out.
    static constexpr double FINISH_MARGIN_SECONDS = 10;
    static constexpr const char *IOS_STREAM_SUFFIX = "_H.263";
    static constexpr const char *BUFFERING_MESSAGE = QT_TR_NOOP("Buffering video, please wait...");
    static constexpr const char *PLAYER_UNREACHABLE_MESSAGE =
        QT_TR_NOOP("The video player could not be loaded. The meeting goes on without it.");
    static constexpr const char *TIMER_SHARED_OBJECT = "youTubeTimerSO";
    // After the player failed, how long before it is asked for again.
    static constexpr int PLAYER_RETRY_MS = 5000;

    explicit PresentVideoComp(QObject *parent = nullptr);
    ~PresentVideoComp() override;

    // Link recognition with the video site's host names from the settings.
    static bool isYouTubeURL(const QString &text);
    static QString getYouTubeID(const QString &text);

#ifndef Q_MOC_RUN
    // A guest applies the meeting's online-video record.
    void setYouTubePlayerStatusForGuest(const rtmp::amf::Value &record);
#endif
    void playVideo(const QString &text, bool forceYouTube = false);
    void stopYouTubePlayBack(bool finished = false);

    // Meeting screen hooks.
    void arrangeControls();
    void onLogoutUser();
    void stopVideoPlaying();
    void podShown() override
    {
        arrangeControls();
    }
    void podsHidden() override
    {
        stopVideoPlaying();
    }
    void meetingLeft() override
    {
        onLogoutUser();
    }

    // Sizes and items the drawing reports.
    Q_INVOKABLE void setPlayerAreaSize(qreal width, qreal height);
    Q_INVOKABLE void setPlayerHost(QQuickItem *item);
    void resizeVideoPlayer();

    // Form input.
    Q_INVOKABLE void btn_openAddForm_clickHandler();
    Q_INVOKABLE void btn_closeAddForm_clickHandler();
    Q_INVOKABLE void btn_add_clickHandler();
    Q_INVOKABLE void btn_remove_clickHandler();

    void onNetStatus(const NetStatusEvent &event);

    bool isHost() const
    {
        return host;
    }
    bool controlsVisible() const
    {
        return controlsShown;
    }
    bool playerControlsVisible() const
    {
        return playerControlsShown;
    }
    bool mainControlVisible() const
    {
        return !formOpen;
    }
    bool addVideoControlVisible() const
    {
        return formOpen;
    }
    QString tiVideoName() const
    {
        return nameField;
    }
    void setTiVideoName(const QString &text);
    QString tiVideoUrl() const
    {
        return urlField;
    }
    void setTiVideoUrl(const QString &text);
    int playbackStatus() const
    {
        return status;
    }
    std::optional<QString> currentYouTubeURL() const
    {
        return currentId;
    }
    QString currentYouTubeUrlText() const
    {
        return currentId.value_or(QString());
    }
    QString streamName() const
    {
        return playedStream;
    }
    bool playerReady() const
    {
        return ready;
    }
    bool playerVisible() const
    {
        return playerShown;
    }
    bool coverVisible() const
    {
        return playerShown;
    }
    QRectF coverRect() const
    {
        return playerRect;
    }
    QString playerMessage() const
    {
        return unreachableText;
    }
    media::VideoSurface *videoObject() const
    {
        return surface.get();
    }
    QObject *videoObjectAsObject() const;
    bool videoObjectVisible() const
    {
        return surfaceShown;
    }
    QRectF videoObjectRect() const
    {
        return surfaceRect;
    }
    QString bufferingText() const
    {
        return messageText;
    }
    bool bufferingVisible() const
    {
        return messageShown;
    }
    QRectF bufferingRect() const
    {
        return messageRect;
    }
    double bufferingFontSize() const
    {
        return messageFontSize;
    }
    NetStream *netStreamObj() const
    {
        return stream.data();
    }
    EmbeddedPlayer *embeddedPlayer() const
    {
        return player;
    }

signals:
    void hostChanged();
    void controlsChanged();
    void formChanged();
    void playbackChanged();
    void playerChanged();
    void layoutChanged();
    void bufferingChanged();
    // The add button with both fields filled: name and link, each URI-component encoded.
    void addOnlineVideoLink(const QString &encodedName, const QString &encodedUrl);
    // The remove button with a link typed: the link as typed.
    void removeSelectedVideo(const QString &url);
    void updateParesentVideoObject(const UpdatePresentVideoObjectEvent &event);

private:
    void requestPlayer();
    void playerFailed();
    void onPlayerReady();
    void onPlayerStateChange(int state);
    void playFromLastYouTubeTime();
    void youTubeTimerSynch(double playbackTime);
    void dropTimerObject();
    void cancelWaitingStart();
    void playStream(const QString &name);
    void closeStream();
    void setStatus(int next);
    void setPlayerShown(bool on);
    void setMessage(bool shown, const QString &text = {});
    void setSurfaceShown(bool on);

    bool host = false;
    bool controlsShown = true;
    bool playerControlsShown = true;
    bool formOpen = false;
    QString nameField;
    QString urlField;

    std::optional<QString> currentId;
    int status = STATUS_VIDEO_PLAYING;
    QString playedStream;

    EmbeddedPlayer *player = nullptr;
    QPointer<QQuickItem> playerHost;
    bool ready = false;
    bool playerShown = false;
    QString unreachableText;
    // The last request of the page failed; retryTimer runs until it may be asked for again.
    bool loadFailed = false;
    quint64 retryTimer = 0;

    QPointer<NetStream> stream;
    std::unique_ptr<media::VideoSurface> surface;
    QPointer<SharedObject> timerObject;

    qreal areaWidth = 0;
    qreal areaHeight = 0;
    bool formatted = false;
    bool surfaceShown = false;
    QRectF surfaceRect;
    QRectF playerRect;
    QString messageText;
    bool messageShown = false;
    QRectF messageRect;
    double messageFontSize = 0;
};
