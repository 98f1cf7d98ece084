/*
 * Turns raw session figures into a shown level with its reason. While watching is on, the sampler
 * timer has readSession gather the figures and hands them to update, which keeps a short history
 * so that running drop counters become drops within a window. judge then gives a verdict on those
 * numbers alone, and update decides whether the shown level may follow it: worse at once, better
 * after a wait. Taps and their timer touch the reason's visibility and nothing in the judging.
 */
#include "Views/components/LinkQualitySign.h"

#include "ApplicationFacade.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/proxys/StreamController.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

#include <QDeadlineTimer>

#include <algorithm>

LinkQualitySign::LinkQualitySign(QObject *parent) : QObject(parent)
{
    sampler.setInterval(sampleIntervalMs);
    // Times come from the clock behind QDeadlineTimer rather than the time of day, so setting the
    // device's clock does not upset the drop window or the wait for a better level.
    connect(&sampler, &QTimer::timeout, this,
            [this] { update(readSession(), QDeadlineTimer::current().deadline()); });
    reasonTimer.setSingleShot(true);
    reasonTimer.setInterval(reasonShownMs);
    connect(&reasonTimer, &QTimer::timeout, this, [this] {
        reasonVisible = false;
        emit reasonShownChanged();
    });
    shownReason = tr("Checking the link…");
}

int LinkQualitySign::bars() const
{
    // Rank counts badness from 1 to 3, so the bars run the other way: poor (3) gives 1, good (1)
    // gives 3.
    return 4 - rank(shownLevel);
}

int LinkQualitySign::rank(const QString &level)
{
    if (level == QLatin1String("poor"))
        return 3;
    if (level == QLatin1String("weak"))
        return 2;
    // Any other text, the empty one included, ranks as good.
    return 1;
}

void LinkQualitySign::tapped()
{
    reasonVisible = !reasonVisible;
    // Hiding by hand stops the timer, so a later tap gets the full time again.
    if (reasonVisible)
        reasonTimer.start();
    else
        reasonTimer.stop();
    emit reasonShownChanged();
}

void LinkQualitySign::watchSession(bool on)
{
    // Asking for the state already held changes nothing, so a repeated call neither restarts the
    // interval nor takes an extra reading.
    if (on == sampler.isActive())
        return;
    if (on) {
        // The first reading at once: the sign shows the session from the start, not a guess.
        update(readSession(), QDeadlineTimer::current().deadline());
        sampler.start();
    } else {
        sampler.stop();
    }
}

LinkQualitySign::Reading LinkQualitySign::readSession()
{
    Reading reading;
    auto *proxy = ApplicationFacade::getInstance().retrieveProxy<NetConnectionProxy>(
        NetConnectionProxy::NAME);
    // Without the proxy the session counts as not connected, which judge calls poor.
    if (!proxy) {
        reading.connected = false;
        return reading;
    }
    NetConnection *connection = proxy->netConnection();
    reading.connected = connection && connection->isConnected();
    reading.reconnecting = proxy->isReconnecting();
    reading.roundTripMs = proxy->pollRoundTripMs();
    if (StreamController *streams = proxy->streamController()) {
        // Both streams may publish at once: the longer wait counts, while drops add up. Waits of
        // 200 and 450 ms read as 450.
        for (NetStream *stream : {streams->sendStream(), streams->sendStreamH263()}) {
            if (!stream || !stream->isPublishing())
                continue;
            const NetStream::SendQueue queue = stream->sendQueue();
            reading.sendWaitingMs = std::max(reading.sendWaitingMs, queue.waitingMs);
            reading.videoDropped += queue.videoDropped;
            reading.audioDropped += queue.audioDropped;
        }
    }
    return reading;
}

LinkQualitySign::Judgement LinkQualitySign::judge(const Reading &reading, quint64 videoDrops,
                                                  quint64 audioDrops) const
{
    // The first match wins, and every poor test stands before the weak ones so that a milder
    // finding cannot hide a worse one. A round trip of 300 ms with 1200 ms waiting gives poor,
    // "1.2 s late", not weak.
    if (reading.reconnecting || !reading.connected)
        return {QStringLiteral("poor"), tr("No link to the meeting: connecting again")};
    if (audioDrops > 0)
        return {QStringLiteral("poor"), tr("Your sound is being cut: the link cannot carry it")};
    if (reading.roundTripMs >= poorRoundTripMs)
        return {QStringLiteral("poor"),
                tr("The meeting answers after %1 s").arg(reading.roundTripMs / 1000.0, 0, 'f', 1)};
    if (reading.sendWaitingMs >= poorWaitingMs)
        return {QStringLiteral("poor"),
                tr("What you send is %1 s late").arg(reading.sendWaitingMs / 1000.0, 0, 'f', 1)};
    if (videoDrops >= quint64(poorVideoDrops))
        return {QStringLiteral("poor"), tr("Your picture is breaking up: the link is too slow")};
    if (reading.roundTripMs >= weakRoundTripMs)
        return {QStringLiteral("weak"),
                tr("The meeting answers after %1 ms").arg(reading.roundTripMs)};
    if (reading.sendWaitingMs >= weakWaitingMs)
        return {QStringLiteral("weak"), tr("What you send waits %1 ms").arg(reading.sendWaitingMs)};
    if (videoDrops > 0)
        return {QStringLiteral("weak"), tr("Some of your pictures did not go out")};
    // An unanswered poll (-1) slips under both round-trip limits above; caught here, it never
    // appears as a time in the text.
    if (reading.roundTripMs < 0)
        return {QStringLiteral("good"), tr("Checking the link…")};
    return {QStringLiteral("good"),
            tr("Good link: the meeting answers in %1 ms").arg(reading.roundTripMs)};
}

void LinkQualitySign::update(const Reading &reading, qint64 nowMs)
{
    last = reading;
    history.emplace_back(nowMs, reading);
    while (history.size() > 1 && nowMs - history.front().first > dropWindowMs)
        history.pop_front();
    // The first reading is compared with itself, so drops counted before watching began do not
    // weigh.
    const Reading &oldest = history.front().second;
    // Counters start again with a new stream: a fall counts as nothing dropped.
    const quint64 videoDrops = reading.videoDropped >= oldest.videoDropped
                                   ? reading.videoDropped - oldest.videoDropped
                                   : 0;
    const quint64 audioDrops = reading.audioDropped >= oldest.audioDropped
                                   ? reading.audioDropped - oldest.audioDropped
                                   : 0;
    const Judgement now = judge(reading, videoDrops, audioDrops);
    QString level = shownLevel;
    // Ranks grow as the link gets worse, so an equal or worse verdict shows now and ends any wait
    // for a better one.
    if (rank(now.level) >= rank(shownLevel)) {
        level = now.level;
        betterSinceMs = -1;
    } else if (betterSinceMs < 0 || rank(now.level) > rank(betterLevel)) {
        // A better reading starts its wait; a worse one within it starts the wait again.
        betterLevel = now.level;
        betterSinceMs = nowMs;
    } else if (nowMs - betterSinceMs >= betterAfterMs) {
        // Shows the level the wait was for, not the latest one. From poor, weak at 10000 and good
        // from 11000 on give weak at 13000; good then needs a wait of its own.
        level = betterLevel;
        betterSinceMs = -1;
    }
    // The reason says what the shown level is about: the current reading when it matches.
    const QString reasonText = rank(now.level) == rank(level) ? now.reason : shownReason;
    if (level == shownLevel && reasonText == shownReason)
        return;
    shownLevel = level;
    shownReason = reasonText;
    emit changed();
}
