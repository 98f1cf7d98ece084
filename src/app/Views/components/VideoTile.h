#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "media/VideoSurface.h"

class NetStream;

// A participant's camera: a box named by the stream name, drawn half-transparent black behind
// the video, that reacts to a double tap. It moves between the webcam strip, the live-video pod
// and the stage; its video surface goes with it, so the picture carries on through every move.
//
// Video is decoded only while the tile can be seen: it is in a container that is shown, and its
// QML says it is within the visible part of that container (scrolled into view). A tile that
// comes into view decodes at once (from its stream's next key frame); one that goes out of view
// stops at the end of the event loop's turn, so that a move within one turn never stops it.
class VideoTile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ objectName CONSTANT)
    Q_PROPERTY(media::VideoSurface *surface READ surface CONSTANT)
    Q_PROPERTY(qreal width READ width NOTIFY sizeChanged)
    Q_PROPERTY(qreal height READ height NOTIFY sizeChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(bool onScreen READ onScreen NOTIFY onScreenChanged)
    Q_PROPERTY(bool inView READ inView WRITE setInView NOTIFY inViewChanged)
    Q_PROPERTY(quint64 framesShown READ framesShown NOTIFY framesShownChanged)
    // The voice level of the attendee behind the tile (0 silent .. 1 loud), set by whoever
    // measures sound; the speaking ring follows `speaking`.
    Q_PROPERTY(qreal speechLevel READ speechLevel WRITE setSpeechLevel NOTIFY speechLevelChanged)
    Q_PROPERTY(bool speaking READ speaking NOTIFY speakingChanged)
    // Who the camera shows, as the attendees list names them, and the initials that stand for
    // them until the first picture comes.
    Q_PROPERTY(QString displayName READ displayName NOTIFY attendeeChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY attendeeChanged)
    // The attendee publishes sound.
    Q_PROPERTY(bool micOn READ micOn NOTIFY attendeeChanged)
    // The user's own camera, drawn mirrored as people see themselves.
    Q_PROPERTY(bool selfView READ selfView NOTIFY attendeeChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY hasPictureChanged)

public:
    static constexpr qreal TILE_WIDTH = 160;
    static constexpr qreal TILE_HEIGHT = 120;

    VideoTile(const QString &streamName, QObject *parent);
    ~VideoTile() override;

    media::VideoSurface *surface() const { return videoSurface; }
    void attach(NetStream *stream);

    qreal width() const { return w; }
    qreal height() const { return h; }
    void setSize(qreal width, qreal height);
    bool fullScreen() const { return isFullScreen; }
    void setFullScreen(bool on);

    bool onScreen() const { return shown; }
    void setOnScreen(bool on);
    bool inView() const { return visibleInContainer; }
    void setInView(bool on);
    quint64 framesShown() const;

    // Levels at or above this count as speech.
    static constexpr qreal SPEAKING_LEVEL = 0.1;
    qreal speechLevel() const { return level; }
    void setSpeechLevel(qreal value);
    bool speaking() const { return level >= SPEAKING_LEVEL; }

    QString displayName() const { return name; }
    QString initials() const;
    bool micOn() const { return mic; }
    bool selfView() const { return self; }
    void setAttendee(const QString &displayName, bool micOn, bool selfView);
    bool hasPicture() const { return pictured; }

    // A double tap on the tile, from its QML or a test.
    Q_INVOKABLE void doubleTap() { emit doubleTapped(this); }

signals:
    void doubleTapped(VideoTile *tile);
    void sizeChanged();
    void fullScreenChanged();
    void onScreenChanged();
    void inViewChanged();
    void framesShownChanged();
    void speechLevelChanged();
    void speakingChanged();
    void attendeeChanged();
    void hasPictureChanged();

private:
    void updateDecoding();

    media::VideoSurface *videoSurface = nullptr;
    qreal w = TILE_WIDTH;
    qreal h = TILE_HEIGHT;
    bool isFullScreen = false;
    bool shown = false;
    bool visibleInContainer = true;
    bool hidePending = false;
    qreal level = 0;
    QString name;
    bool mic = false;
    bool self = false;
    bool pictured = false;
};
