/*
 * Draws numbered test pictures on a worker thread and emits them from there. startCapture posts
 * the first tick; a tick copies the mode, renders, emits the picture if it is valid and lets
 * schedule arm the single-shot timer for the next one. The mode fields are shared between threads
 * under modeLock, while the timeline fields are touched on the worker alone.
 */
#include "media/SyntheticCamera.h"

#include "media/MediaClock.h"
#include "media/TestPattern.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>

namespace media {

SyntheticCamera::SyntheticCamera(QString name, QObject *parent)
    : Camera(parent), cameraName(std::move(name))
{
    thread.setObjectName(QStringLiteral("synthetic camera"));
    worker = new QObject;
    worker->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        worker,
        [this] {
            timer = new QTimer(worker);
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, worker, [this] { tick(); });
        },
        Qt::BlockingQueuedConnection);
    applyMode();
}

SyntheticCamera::~SyntheticCamera()
{
    // A QTimer has to be stopped in the thread it lives in, so it is deleted there while the event
    // loop still runs; worker goes once the thread has ended.
    QMetaObject::invokeMethod(
        worker, [this] { delete timer; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    delete worker;
}

void SyntheticCamera::applyMode()
{
    QMutexLocker locker(&modeLock);
    drawWidth = width();
    drawHeight = height();
    drawRate = frameRate();
}

void SyntheticCamera::startCapture()
{
    applyMode();
    QMetaObject::invokeMethod(worker, [this] {
        timelineStartUs = MediaClock::nowUs();
        timelineFrames = 0;
        timelineRate = 0;
        tick();
    });
}

void SyntheticCamera::stopCapture()
{
    // Returns once the worker has stopped the timer, so no tick follows. Called from the worker
    // thread itself, this would deadlock.
    QMetaObject::invokeMethod(
        worker, [this] { timer->stop(); }, Qt::BlockingQueuedConnection);
}

void SyntheticCamera::tick()
{
    int w = 0;
    int h = 0;
    int rate = 0;
    {
        QMutexLocker locker(&modeLock);
        w = drawWidth;
        h = drawHeight;
        rate = drawRate;
    }
    const std::int64_t now = MediaClock::nowUs();
    // Due times count frames at one rate, so a new rate needs a new timeline.
    if (rate != timelineRate) {
        timelineRate = rate;
        timelineStartUs = now;
        timelineFrames = 0;
    }
    // The strip needs a minimum width; smaller modes draw the pattern at its smallest and let the
    // encoder scale it.
    const int drawnWidth = TestPattern::fits(w, h) ? w : std::max(w, 4 * TestPattern::stripColumns);
    const int drawnHeight =
        TestPattern::fits(drawnWidth, h)
            ? h
            : std::max(h, TestPattern::stripRows * TestPattern::stripBlockHeight + 8);
    // Both sides are made even for the halved chroma planes: 161x121 is drawn as 160x120, and
    // 64x48 as 128x48.
    const QVideoFrame frame =
        TestPattern::render(drawnWidth & ~1, drawnHeight & ~1, nextFrame.fetch_add(1), now);
    if (frame.isValid())
        emit frameCaptured(frame, qint64(now));
    ++timelineFrames;
    schedule();
}

void SyntheticCamera::schedule()
{
    if (timelineRate <= 0)
        return;
    // Counted from the start of the timeline, so that rounding doesn't add up from frame to frame.
    const std::int64_t due = timelineStartUs + timelineFrames * 1000000 / timelineRate;
    const std::int64_t now = MediaClock::nowUs();
    if (due < now - 1000000) {
        // Far behind (a suspended machine): start a new timeline rather than rush.
        timelineStartUs = now;
        timelineFrames = 0;
    }
    // Rounded up so that the timer isn't set short: 66666 us left becomes 67 ms. An overdue frame
    // gets 0 and is drawn at once.
    timer->start(int(std::clamp<std::int64_t>((due - now + 999) / 1000, 0, 1000)));
}

} // namespace media
