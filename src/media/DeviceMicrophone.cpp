/*
 * Captures from a Qt audio source and emits mono 16-bit blocks with the time of their first
 * sample. The format is settled once in the constructor; each start creates a new source with it,
 * and each stop destroys that source. Data arrives through the source's ready signal, is read in
 * full and converted before it is emitted.
 */
#include "media/DeviceMicrophone.h"

#include "media/MediaClock.h"

#include <QAudioSource>
#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

namespace media {

namespace {
Q_LOGGING_CATEGORY(microphoneLog, "conference.media.microphone")
}

DeviceMicrophone::DeviceMicrophone(const QAudioDevice &device, QObject *parent)
    : Microphone(parent), audioDevice(device)
{
    QAudioFormat wanted;
    wanted.setSampleRate(wantedRate);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    format = device.isFormatSupported(wanted) ? wanted : device.preferredFormat();
    // A device may have no valid preferred format; the wanted one then keeps the reported rate
    // meaningful.
    if (!format.isValid())
        format = wanted;
}

DeviceMicrophone::~DeviceMicrophone()
{
    // In a destructor the call resolves to this class's own version, which does nothing if no
    // source exists.
    stopCapture();
}

void DeviceMicrophone::startCapture()
{
    source = std::make_unique<QAudioSource>(audioDevice, format);
    source->setBufferSize(format.bytesForDuration(100000));
    // The source owns the returned device, so the pointer is valid only as long as the source is.
    input = source->start();
    if (!input) {
        qCWarning(microphoneLog) << "microphone" << name() << "does not start";
        source.reset();
        return;
    }
    connect(input, &QIODevice::readyRead, this, [this] { readAvailable(); });
}

void DeviceMicrophone::stopCapture()
{
    if (source) {
        source->stop();
        source.reset();
    }
    input = nullptr;
}

void DeviceMicrophone::readAvailable()
{
    if (!input)
        return;
    const QByteArray data = input->readAll();
    if (data.isEmpty())
        return;
    const QByteArray mono = toMono16(data, format);
    // Two bytes make a sample: 3200 bytes at 16 kHz are 1600 samples, so the block is dated 100000
    // us back.
    const qint64 samples = mono.size() / 2;
    if (samples == 0)
        return;
    // The block ends about now; its first sample is as old as the block is long.
    const qint64 firstUs =
        MediaClock::nowUs() - samples * 1000000 / std::max(1, format.sampleRate());
    emit samplesCaptured(mono, format.sampleRate(), firstUs);
}

QByteArray DeviceMicrophone::toMono16(const QByteArray &data, const QAudioFormat &format)
{
    const int channels = std::max(1, format.channelCount());
    const int bytes = format.bytesPerSample();
    if (bytes <= 0)
        return {};
    // The division leaves out an incomplete frame at the end: 10 bytes of 4-byte frames give 2
    // frames.
    const qsizetype frames = data.size() / (qsizetype(bytes) * channels);
    // Left uninitialized because the loop below writes every sample.
    QByteArray out(frames * 2, Qt::Uninitialized);
    auto *target = reinterpret_cast<qint16 *>(out.data());
    const char *source = data.constData();
    for (qsizetype i = 0; i < frames; ++i) {
        // The first channel stands for all: a voice is the same on each.
        const char *sample = source + i * bytes * channels;
        qint16 value = 0;
        switch (format.sampleFormat()) {
        case QAudioFormat::UInt8:
            // Unsigned 8-bit silence is 128, so it is shifted to zero before scaling: 0 becomes
            // -32768 and 255 becomes 32512.
            value = qint16((int(quint8(*sample)) - 128) << 8);
            break;
        case QAudioFormat::Int16:
            // Copied bytewise, since the input is not known to be aligned for the sample type.
            std::memcpy(&value, sample, 2);
            break;
        case QAudioFormat::Int32: {
            qint32 wide = 0;
            std::memcpy(&wide, sample, 4);
            // Keeps the upper 16 bits, which hold the loudest part of the sample.
            value = qint16(wide >> 16);
            break;
        }
        case QAudioFormat::Float: {
            float f = 0;
            std::memcpy(&f, sample, 4);
            // Clamped first, as a float beyond full scale would not fit into 16 bits; 1.0 becomes
            // 32767.
            value = qint16(std::clamp(f, -1.0f, 1.0f) * 32767.0f);
            break;
        }
        default:
            break;
        }
        target[i] = value;
    }
    return out;
}

} // namespace media
