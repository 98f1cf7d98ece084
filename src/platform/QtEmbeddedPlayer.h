#pragma once

#include "platform/EmbeddedPlayer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QQuickItem;
class QQmlEngine;

// The embeddable player in the platform's web view (QtWebView: Chromium through QtWebEngine on
// the desktop, the system's web view on phones). The web view is made inside the host item once
// both the item and an address are there.
//
// The page is asked, every POLL_MS while it is loaded, for the events it queued and for the
// player's time and duration, as one JSON text; nothing the page returns is ever run. Pages
// that queue no events themselves get a queue from the bridge, fed by the player's listeners.
class QtEmbeddedPlayer : public EmbeddedPlayer
{
    Q_OBJECT
public:
    static constexpr int POLL_MS = 100;
    // A page that shows no player this long after loading counts as unreachable.
    static constexpr int READY_DEADLINE_MS = 15000;

    explicit QtEmbeddedPlayer(QObject *parent = nullptr);
    ~QtEmbeddedPlayer() override;

    void setHostItem(QQuickItem *item) override;
    bool load(const QUrl &address) override;
    bool isReady() const override { return readyNow; }
    void loadVideoById(const QString &videoId, double startSeconds) override;
    void stopVideo() override;
    double getCurrentTime() const override;
    double getDuration() const override { return durationSeconds; }
    void setSize(int width, int height) override;
    void setPosition(int x, int y) override;
    void setVisible(bool visible) override;
    bool isVisible() const override { return shown; }

    // The page's answer to one poll (public for the bridge's callback).
    Q_INVOKABLE void takeReply(const QString &json);
    Q_INVOKABLE void pageLoaded();
    Q_INVOKABLE void pageFailed(const QString &reason);

private:
    void makeView();
    void dropView();
    void poll();
    void runScript(const QString &script, bool wantsReply);
    void applyGeometry();
    void giveUp(const QString &reason);

    QPointer<QQuickItem> host;
    QPointer<QQuickItem> view;
    QUrl address;
    bool readyNow = false;
    bool failed = false;
    bool pollInFlight = false;
    bool shown = true;
    QRect geometry;
    double timeSeconds = 0;
    double durationSeconds = 0;
    int lastState = Unstarted;
    QElapsedTimer sincePoll;
    QTimer pollTimer;
    QTimer readyDeadline;
};
