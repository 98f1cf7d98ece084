/*
 * Makes a sine tone as 16-bit samples on a worker thread. The repeating timer only wakes produce;
 * the length of a block follows from the clock, so a late tick makes a longer block and the total
 * keeps pace. startUs and produced tie sample numbers to time, and startCapture sets both on the
 * worker before it starts the timer.
 */
#include "media/SyntheticMicrophone.h"

#include "media/MediaClock.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace media {

SyntheticMicrophone::SyntheticMicrophone(QString name, QObject *parent)
    : Microphone(parent), microphoneName(std::move(name))
{
    thread.setObjectName(QStringLiteral("synthetic microphone"));
    worker = new QObject;
    worker->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        worker,
        [this] {
            timer = new QTimer(worker);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(blockMs);
            QObject::connect(timer, &QTimer::timeout, worker, [this] { produce(); });
        },
        Qt::BlockingQueuedConnection);
}

SyntheticMicrophone::~SyntheticMicrophone()
{
    QMetaObject::invokeMethod(
        worker, [this] { delete timer; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    delete worker;
}

void SyntheticMicrophone::startCapture()
{
    QMetaObject::invokeMethod(worker, [this] {
        startUs = MediaClock::nowUs();
        produced = 0;
        timer->start();
    });
}

void SyntheticMicrophone::stopCapture()
{
    QMetaObject::invokeMethod(
        worker, [this] { timer->stop(); }, Qt::BlockingQueuedConnection);
}

void SyntheticMicrophone::produce()
{
    const std::int64_t now = MediaClock::nowUs();
    // Samples that should exist by now: 320 at 20 ms after the start, 400 if the tick comes at 25
    // ms.
    std::int64_t due = (now - startUs) * sampleRate / 1000000;
    // A backlog of more than a second is dropped except for one block of 320 samples, which keeps
    // count at 16000 or less.
    if (due - produced > sampleRate) {
        // Far behind (a suspended machine): continue from now.
        produced = due - sampleRate * blockMs / 1000;
    }
    const int count = int(std::max<std::int64_t>(0, due - produced));
    if (count == 0)
        return;
    QByteArray pcm(qsizetype(count) * 2, Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < count; ++i) {
        // The phase comes from the running sample number, so the sine goes on without a jump from
        // one block to the next.
        const double t = double(produced + i) / sampleRate;
        samples[i] = qint16(std::lround(9000.0 * std::sin(2.0 * std::numbers::pi * toneHz * t)));
    }
    // Taken before produced moves on, as it is the time of the block's first sample: sample 320
    // lies 20000 us after startUs.
    const std::int64_t firstUs = startUs + produced * 1000000 / sampleRate;
    produced += count;
    emit samplesCaptured(pcm, sampleRate, qint64(firstUs));
}

} // namespace media
