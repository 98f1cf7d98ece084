/*
 * Stands in for a capture device by computing 16-bit mono samples on its own thread. A timer there
 * only wakes produce(), which works out from MediaClock how many samples are due since capture
 * began, fills them from the loaded file or a sine, mixes in the echo when one is set, and emits
 * them with the time of the first. The sample position since start drives the tone's phase, the
 * file's loop and the time stamps, so late ticks leave no gaps. The timer is made, started,
 * stopped and deleted on the worker thread, because a QTimer belongs to the thread it lives in.
 */
#include "media/SyntheticMicrophone.h"

#include "media/MediaClock.h"
#include "media/MeetingSound.h"

#include <QFile>
#include <QLoggingCategory>

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace media {

SyntheticMicrophone::SyntheticMicrophone(QString name, QObject *parent)
    : Microphone(parent), microphoneName(std::move(name))
{
    thread.setObjectName(QStringLiteral("synthetic microphone"));
    worker = new QObject;
    worker->moveToThread(&thread);
    thread.start();
    // Blocks until the timer exists, so that startCapture() and stopCapture() can rely on it as
    // soon as the object is built.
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
    // The timer goes first, on its own thread and while that still runs its event loop; the worker
    // can be deleted from here only once the thread has ended.
    QMetaObject::invokeMethod(
        worker, [this] { delete timer; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    delete worker;
}

namespace {

Q_LOGGING_CATEGORY(syntheticLog, "conference.media.microphone")

std::uint32_t little32(const char *at)
{
    // Each byte goes through uchar first: a plain char of 0x80 or more could be negative and would
    // spread ones over the higher bytes.
    return std::uint32_t(uchar(at[0])) | std::uint32_t(uchar(at[1])) << 8 |
           std::uint32_t(uchar(at[2])) << 16 | std::uint32_t(uchar(at[3])) << 24;
}

} // namespace

bool SyntheticMicrophone::setSoundFile(const QString &path)
{
    QFile file(path);
    // A spoken test sentence is a few seconds; anything near this is not one.
    constexpr qint64 largest = 64 * 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly) || file.size() > largest) {
        qCWarning(syntheticLog) << "cannot read" << path << "- the tone is used";
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        qCWarning(syntheticLog) << path << "is no WAV file - the tone is used";
        return false;
    }
    bool formatOk = false;
    qsizetype at = 12;
    // Walks the chunks, each an 8-byte header and its body. With a 16-byte "fmt " first, that body
    // starts at 20, the next header is at 36 and its samples at 44.
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = little32(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        // A chunk that claims more bytes than the file has left ends the search, so the reads and
        // the copy below stay inside the buffer.
        if (size > bytes.size() - body)
            break;
        if (id == "fmt " && size >= 16) {
            const char *fmt = bytes.constData() + body;
            const int tag = uchar(fmt[0]) | uchar(fmt[1]) << 8;
            const int channels = uchar(fmt[2]) | uchar(fmt[3]) << 8;
            const std::uint32_t rate = little32(fmt + 4);
            const int bits = uchar(fmt[14]) | uchar(fmt[15]) << 8;
            // Samples are taken only from a "data" chunk that follows a matching "fmt " chunk;
            // nothing is resampled or mixed down.
            formatOk = tag == 1 && channels == 1 && rate == std::uint32_t(sampleRate) && bits == 16;
        } else if (id == "data" && formatOk) {
            const qsizetype count = qsizetype(size / 2);
            if (count == 0)
                break;
            fileSound.resize(std::size_t(count));
            std::memcpy(fileSound.data(), bytes.constData() + body, std::size_t(count) * 2);
            return true;
        }
        // RIFF pads a chunk of odd size with one byte: a body of 5 bytes at 20 puts the next
        // header at 26.
        at = body + qsizetype(size) + (size & 1);
    }
    qCWarning(syntheticLog) << path << "is not 16 kHz mono 16-bit PCM - the tone is used";
    return false;
}

void SyntheticMicrophone::startCapture()
{
    // startUs and produced are set on the worker thread, the one that reads them, so they need no
    // lock. Each start plays the tone or file from its beginning.
    QMetaObject::invokeMethod(worker, [this] {
        startUs = MediaClock::nowUs();
        produced = 0;
        timer->start();
    });
}

void SyntheticMicrophone::stopCapture()
{
    // Waits for a produce() in progress, so no block is emitted after this returns. Called from
    // the worker thread itself, it would deadlock.
    QMetaObject::invokeMethod(
        worker, [this] { timer->stop(); }, Qt::BlockingQueuedConnection);
}

void SyntheticMicrophone::produce()
{
    std::int64_t now = MediaClock::nowUs();
    if (echoMs > 0) {
        // A room echoes what the loudspeaker played; sound is not captured before the
        // loudspeaker's part of it is known (the mix may be a tick or two late on a busy
        // machine), so that the echo has no holes. A mix at rest plays nothing to wait for.
        const std::int64_t known = MeetingSound::instance().loudspeakerKnownUntilUs();
        // If the mix is known to within the last half second, capture stops echoMs past that
        // point, where the echo needs exactly what is known.
        if (known > now - 500000)
            now = std::min(now, known + echoMs * 1000);
    }
    // Counted from the start rather than from the last tick, so rounding does not add up: 20 ms
    // after the start 320 samples are due, after 50 ms 800.
    std::int64_t due = (now - startUs) * sampleRate / 1000000;
    if (due - produced > sampleRate) {
        // Far behind (a suspended machine): continue from now.
        produced = due - sampleRate * blockMs / 1000;
    }
    // Holding back for the loudspeaker can put due behind what was already produced; that gives
    // zero, and a later tick catches up.
    const int count = int(std::max<std::int64_t>(0, due - produced));
    if (count == 0)
        return;
    QByteArray pcm(qsizetype(count) * 2, Qt::Uninitialized);
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    if (!fileSound.empty()) {
        const auto length = std::int64_t(fileSound.size());
        for (int i = 0; i < count; ++i)
            samples[i] = fileSound[std::size_t((produced + i) % length)];
    } else {
        for (int i = 0; i < count; ++i) {
            const double t = double(produced + i) / sampleRate;
            samples[i] =
                qint16(std::lround(9000.0 * std::sin(2.0 * std::numbers::pi * toneHz * t)));
        }
    }
    // The time follows from the sample position, not from when the tick ran: with 320 samples
    // produced, the block starts 20 ms after startUs.
    const std::int64_t firstUs = startUs + produced * 1000000 / sampleRate;
    if (echoMs > 0) {
        // The loudspeaker half as loud again, and a wall's reflection 15 ms after it.
        std::vector<std::int16_t> direct(static_cast<std::size_t>(count));
        std::vector<std::int16_t> reflected(static_cast<std::size_t>(count));
        MeetingSound::instance().loudspeakerAt(firstUs - echoMs * 1000, direct.data(), count);
        MeetingSound::instance().loudspeakerAt(firstUs - (echoMs + 15) * 1000, reflected.data(),
                                               count);
        for (int i = 0; i < count; ++i) {
            // Summed as int because the parts can exceed 16 bits: three samples of 32767 give
            // 32767 + 16383 + 6553 = 55703, which is cut to 32767.
            const int heard =
                samples[i] + direct[std::size_t(i)] / 2 + reflected[std::size_t(i)] / 5;
            samples[i] = qint16(std::clamp(heard, -32768, 32767));
        }
    }
    produced += count;
    emit samplesCaptured(pcm, sampleRate, qint64(firstUs));
}

} // namespace media
