/*
 * Plays PCM through a Qt audio sink in push mode. Opening settles the format and starts the sink,
 * writing copies in whole frames as far as the sink has room, and closing undoes both. The sink
 * and its device pointer are set and cleared together, so a write before a successful open, or
 * after a close, does nothing.
 */
#include "media/AudioOutput.h"

#include <QAudioSink>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>

namespace media {

namespace {

Q_LOGGING_CATEGORY(outputLog, "conference.media.audio")

void warnOnce(const char *what)
{
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true))
        qCWarning(outputLog) << what << "- sound is skipped";
}

} // namespace

AudioOutput::AudioOutput()
{
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
}

AudioOutput::~AudioOutput()
{
    close();
}

bool AudioOutput::open(const QAudioDevice &audioDevice)
{
    // Reopening drops the earlier sink first, so a failed open leaves the output closed.
    close();
    if (audioDevice.isNull()) {
        warnOnce("no audio output device");
        return false;
    }
    QAudioFormat wanted;
    wanted.setSampleRate(48000);
    wanted.setChannelCount(2);
    wanted.setSampleFormat(QAudioFormat::Int16);
    if (!audioDevice.isFormatSupported(wanted)) {
        const QAudioFormat preferred = audioDevice.preferredFormat();
        wanted.setSampleRate(std::clamp(preferred.sampleRate(), 8000, 192000));
        wanted.setChannelCount(std::clamp(preferred.channelCount(), 1, 2));
    }
    format = wanted;
    sink = std::make_unique<QAudioSink>(audioDevice, format);
    // A fifth of a second of room: sound comes in time, so more would only add delay.
    sink->setBufferSize(format.bytesForDuration(200000));
    // The returned device belongs to the sink, so the pointer must be cleared whenever the sink
    // goes.
    device = sink->start();
    if (!device || sink->error() != QAudio::NoError) {
        warnOnce("the audio output device does not start");
        sink.reset();
        device = nullptr;
        return false;
    }
    return true;
}

void AudioOutput::close()
{
    if (sink)
        sink->stop();
    sink.reset();
    device = nullptr;
}

void AudioOutput::write(const QByteArray &pcm)
{
    if (!sink || !device || pcm.isEmpty())
        return;
    const qsizetype frameBytes = qsizetype(format.bytesPerFrame());
    qsizetype room = qsizetype(sink->bytesFree());
    // Cut to whole frames, or the channels would shift in what follows: with 4-byte stereo frames,
    // 1023 free bytes become 1020.
    room -= room % std::max<qsizetype>(1, frameBytes);
    const qsizetype size = std::min(room, pcm.size());
    if (size > 0)
        device->write(pcm.constData(), size);
    dropped += pcm.size() - size;
}

} // namespace media
