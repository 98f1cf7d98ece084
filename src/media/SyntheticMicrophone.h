#pragma once

#include "media/Microphone.h"

#include <QThread>
#include <QTimer>

#include <cstdint>

namespace media {

// A microphone without a device: a steady tone, produced on a thread of its own at the pace of
// the clock in blocks of blockMs.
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
    ~SyntheticMicrophone() override;

    QString name() const override { return microphoneName; }
    int rate() const override { return sampleRate; }

protected:
    void startCapture() override;
    void stopCapture() override;

private:
    void produce();

    QString microphoneName;
    QThread thread;
    QObject *worker = nullptr;
    QTimer *timer = nullptr;
    // Worker thread only.
    std::int64_t startUs = 0;
    std::int64_t produced = 0;
};

} // namespace media
