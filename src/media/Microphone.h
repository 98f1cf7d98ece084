#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace media {

struct MicrophoneLink;

// A microphone as the streams use it. Capture runs while at least one consumer holds it;
// samples (signed 16-bit mono) are signalled from the capture thread with the time of their
// first sample (MediaClock, microseconds), and once more, after the voice chain of the meeting's
// sound (echo cancellation, noise suppression, gain: MeetingSound), from the media thread: that
// is what is sent.
class Microphone : public QObject
{
    Q_OBJECT
public:
    explicit Microphone(QObject *parent = nullptr);
    ~Microphone() override;

    virtual QString name() const = 0;
    // Samples per second delivered.
    virtual int rate() const = 0;

    // The speech encoder's quality, 0 to 10; kept for an encoder that has such a setting
    // (Nellymoser has none).
    void setEncodeQuality(int quality);
    int encodeQuality() const { return speechQuality; }

    void acquire();
    void release();
    bool isCapturing() const { return consumers > 0; }

signals:
    void samplesCaptured(const QByteArray &pcm, int sampleRate, qint64 firstSampleUs);
    void samplesReady(const QByteArray &pcm, int sampleRate, qint64 firstSampleUs);

protected:
    virtual void startCapture() = 0;
    virtual void stopCapture() = 0;

private:
    std::shared_ptr<MicrophoneLink> link;
    int speechQuality = 6;
    int consumers = 0;
};

} // namespace media
