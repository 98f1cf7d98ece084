#pragma once

#include "media/Microphone.h"

#include <QThread>
#include <QTimer>

#include <cstdint>
#include <vector>

namespace media {

// A microphone without a device: a steady tone (or the sound of a file, in a loop), produced on
// a thread of its own at the pace of the clock in blocks of blockMs. It may also hear the
// loudspeaker, as a phone's microphone does without a headset: what the meeting's sound played
// echoMs earlier, weaker and with a reflection.
class SyntheticMicrophone : public Microphone
{
    Q_OBJECT
public:
    static constexpr const char *defaultName = "Synthetic microphone";
    static constexpr int sampleRate = 16000;
    static constexpr int blockMs = 20;
    static constexpr double toneHz = 440.0;

    explicit SyntheticMicrophone(QString name = QString::fromLatin1(defaultName),
                                 QObject *parent = nullptr);

    // A 16 kHz mono 16-bit WAV file played in a loop instead of the tone; false (and the tone
    // kept) when it cannot be read as one. Before capture starts.
    bool setSoundFile(const QString &path);
    // 0: no echo.
    void setEchoMs(int ms) { echoMs = ms; }
    ~SyntheticMicrophone() override;

    QString name() const override { return microphoneName; }
    int rate() const override { return sampleRate; }

protected:
    void startCapture() override;
    void stopCapture() override;

private:
    void produce();

    QString microphoneName;
    std::vector<qint16> fileSound;
    int echoMs = 0;
    QThread thread;
    QObject *worker = nullptr;
    QTimer *timer = nullptr;
    // Worker thread only.
    std::int64_t startUs = 0;
    std::int64_t produced = 0;
};

} // namespace media
