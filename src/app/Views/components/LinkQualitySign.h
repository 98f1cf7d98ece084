#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

// How well the meeting's link carries, as the small signal sign beside the connection band shows
// it: "good", "weak" or "poor", with a one-line reason shown on a tap.
//
// It reads the session once a second: the typing poll's round trip (which grows when answers
// queue behind media on a slow downlink, or when nothing comes back), how long media wait in
// the send queue of the published streams, and the frames the send queue gave up. A worse
// reading shows at once; a better one only once it has held for a few seconds, so that the
// sign does not flicker on a link at the edge.
class LinkQualitySign : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString level READ level NOTIFY changed)
    // 3 for good, 2 for weak, 1 for poor: the bars the icon fills.
    Q_PROPERTY(int bars READ bars NOTIFY changed)
    Q_PROPERTY(QString reason READ reason NOTIFY changed)
    Q_PROPERTY(bool reasonShown READ reasonShown NOTIFY reasonShownChanged)
public:
    struct Reading
    {
        bool connected = true;
        bool reconnecting = false;
        // -1 while no poll was answered.
        int roundTripMs = -1;
        int sendWaitingMs = 0;
        quint64 videoDropped = 0;
        quint64 audioDropped = 0;
    };

    static constexpr int sampleIntervalMs = 1000;
    // Drops count over this window.
    static constexpr int dropWindowMs = 5000;
    // A better level shows once it has held this long.
    static constexpr int betterAfterMs = 3000;
    static constexpr int weakRoundTripMs = 250;
    static constexpr int poorRoundTripMs = 700;
    static constexpr int weakWaitingMs = 300;
    static constexpr int poorWaitingMs = 1000;
    static constexpr int poorVideoDrops = 15;
    // Shown for this long after a tap, unless tapped again.
    static constexpr int reasonShownMs = 5000;

    explicit LinkQualitySign(QObject *parent = nullptr);

    QString level() const { return shownLevel; }
    int bars() const;
    QString reason() const { return shownReason; }
    bool reasonShown() const { return reasonVisible; }

    // The tap on the sign: the reason line shows, or hides again.
    Q_INVOKABLE void tapped();

    // Starts and stops reading the session on its own.
    void watchSession(bool on);
    // One reading at that time (the session's, or a test's).
    void update(const Reading &reading, qint64 nowMs);
    // What the session reads now.
    static Reading readSession();
    int roundTripMs() const { return last.roundTripMs; }
    int sendWaitingMs() const { return last.sendWaitingMs; }

signals:
    void changed();
    void reasonShownChanged();

private:
    struct Judgement
    {
        QString level;
        QString reason;
    };
    Judgement judge(const Reading &reading, quint64 videoDrops, quint64 audioDrops) const;
    static int rank(const QString &level);

    QTimer sampler;
    QTimer reasonTimer;
    Reading last;
    std::deque<std::pair<qint64, Reading>> history;
    QString shownLevel = QStringLiteral("good");
    QString shownReason;
    QString betterLevel;
    qint64 betterSinceMs = -1;
    bool reasonVisible = false;
};
