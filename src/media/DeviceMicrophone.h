#pragma once

#include "media/Microphone.h"

#include <QAudioDevice>
#include <QAudioFormat>

#include <memory>

class QAudioSource;
class QIODevice;

namespace media {

// A microphone of the device through Qt Multimedia: 16 kHz mono 16-bit where the device takes
// it, otherwise its preferred format brought down to mono 16-bit.
class DeviceMicrophone : public Microphone
{
    Q_OBJECT
public:
    static constexpr int wantedRate = 16000;

    explicit DeviceMicrophone(const QAudioDevice &device, QObject *parent = nullptr);
    ~DeviceMicrophone() override;

    QString name() const override { return audioDevice.description(); }
    int rate() const override { return format.sampleRate(); }

    // Mono signed 16-bit from interleaved samples of any of Qt's sample formats.
    static QByteArray toMono16(const QByteArray &data, const QAudioFormat &format);

protected:
    void startCapture() override;
    void stopCapture() override;

private:
    void readAvailable();

    QAudioDevice audioDevice;
    QAudioFormat format;
    std::unique_ptr<QAudioSource> source;
    QIODevice *input = nullptr;
};

} // namespace media
