#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QQuickItem;

// The video site's embeddable player: a page in a web view that plays videos by ID and reports
// what it does. The page is trusted only as far as its events: what it sends is read as data.
//
// Operations made before the page reported ready are dropped; the pod waits for ready().
// Times are in seconds. Errors of the page (a bad ID, a failed stop) never raise here; the
// page reports them through errorRaised() if at all.
class EmbeddedPlayer : public QObject
{
    Q_OBJECT
public:
    // The player's own state codes.
    enum State {
        Unstarted = -1,
        Ended = 0,
        Playing = 1,
        Paused = 2,
        Buffering = 3,
        Cued = 5,
    };

    using Factory = std::function<EmbeddedPlayer *(QObject *parent)>;

    explicit EmbeddedPlayer(QObject *parent = nullptr) : QObject(parent) {}
    ~EmbeddedPlayer() override = default;

    // A new player from the installed factory (the Qt web view when none is installed).
    static EmbeddedPlayer *create(QObject *parent);
    // Tests install their double; an empty factory goes back to the web view.
    static void setFactory(Factory factory);

    // Only http and https pages are ever loaded.
    static bool isAllowedAddress(const QUrl &address)
    {
        const QString scheme = address.scheme().toLower();
        return address.isValid() && !address.host().isEmpty() &&
               (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    }

    // The item the player draws in (the pod's player area); null draws nowhere.
    virtual void setHostItem(QQuickItem *item) = 0;
    // Requests the page; a later request replaces an earlier one that has not become ready.
    // Returns false when the address is refused.
    virtual bool load(const QUrl &address) = 0;
    virtual bool isReady() const = 0;

    virtual void loadVideoById(const QString &videoId, double startSeconds) = 0;
    virtual void stopVideo() = 0;
    // As last reported by the page.
    virtual double getCurrentTime() const = 0;
    virtual double getDuration() const = 0;
    virtual void setSize(int width, int height) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;

signals:
    // The page's content is there (before the player in it is ready).
    void initialised();
    void ready();
    void stateChanged(int state);
    void errorRaised(int code);
    void playbackQualityChanged(const QString &quality);
    // The page could not be loaded, or it never offered a player.
    void unreachable(const QString &reason);
};
