#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>

#include <memory>

class QAudioSink;
class QIODevice;

namespace media {

// The meeting's mix on its way to the device, pushed as it is made. A machine without an
// output device plays nothing: that is warned of once and is no failure. Never blocks: what
// the device cannot take at once is left out.
class AudioOutput
{
public:
    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    // On the thread that will write; false when there is no usable device.
    bool open(const QAudioDevice &device);
    void close();
    bool isOpen() const { return bool(sink); }

    int sampleRate() const { return format.sampleRate(); }
    int channels() const { return format.channelCount(); }

    // Interleaved signed 16-bit samples in the open format.
    void write(const QByteArray &pcm);
    qint64 droppedBytes() const { return dropped; }

private:
    QAudioFormat format;
    std::unique_ptr<QAudioSink> sink;
    QIODevice *device = nullptr;
    qint64 dropped = 0;
};

} // namespace media
