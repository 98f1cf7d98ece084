#pragma once

#include "platform/EmbeddedPlayer.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QStringList>

// Loads nothing; keeps every operation as a line of text ("load <url>", "loadVideoById <id>
// <start>", "stopVideo", "setSize <w> <h>") and lets a test play the page's part.
class RecordingEmbeddedPlayer : public EmbeddedPlayer
{
    Q_OBJECT
public:
    explicit RecordingEmbeddedPlayer(QObject *parent = nullptr) : EmbeddedPlayer(parent) {}

    // Every player made while installed lands in made (newest last).
    static void install();
    static QList<RecordingEmbeddedPlayer *> made;

    void setHostItem(QQuickItem *) override {}
    bool load(const QUrl &address) override;
    bool isReady() const override { return readyNow; }
    void loadVideoById(const QString &videoId, double startSeconds) override;
    void stopVideo() override;
    double getCurrentTime() const override { return currentTime; }
    double getDuration() const override { return duration; }
    void setSize(int width, int height) override;
    void setPosition(int x, int y) override { position = QPoint(x, y); }
    void setVisible(bool on) override { shown = on; }
    bool isVisible() const override { return shown; }

    // The page's side.
    void becomeReady();
    void reportState(int state) { emit stateChanged(state); }
    void failLoading(const QString &reason) { emit unreachable(reason); }

    QStringList calls;
    QList<QUrl> loads;
    double currentTime = 0;
    double duration = 0;
    QSize size;
    QPoint position;
    bool shown = true;

private:
    bool readyNow = false;
};
