/*
 * Starts capture for the first consumer and stops it after the last, and hands captured blocks to
 * MeetingSound on the thread that signals them.
 */
#include "media/Microphone.h"

#include "media/MeetingSound.h"

#include <QMutexLocker>

#include <algorithm>

namespace media {

Microphone::Microphone(QObject *parent) : QObject(parent), link(std::make_shared<MicrophoneLink>())
{
    link->microphone = this;
    // The lambda holds a share of the link, so the link outlives the microphone for blocks still
    // under way.
    connect(
        this, &Microphone::samplesCaptured, this,
        [l = link](const QByteArray &pcm, int sampleRate, qint64 firstSampleUs) {
            MeetingSound::instance().microphoneCaptured(l, pcm, sampleRate, firstSampleUs);
        },
        Qt::DirectConnection);
}

Microphone::~Microphone()
{
    // Sound still in the voice chain is dropped from here on.
    QMutexLocker locker(&link->lock);
    link->microphone = nullptr;
}

void Microphone::setEncodeQuality(int quality)
{
    speechQuality = std::clamp(quality, 0, 10);
}

void Microphone::acquire()
{
    if (consumers++ == 0)
        startCapture();
}

void Microphone::release()
{
    if (consumers == 0)
        return;
    if (--consumers == 0)
        stopCapture();
}

} // namespace media
