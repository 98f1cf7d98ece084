#pragma once

#include <QObject>
#include <QString>
#include <QVideoFrame>

namespace media {

// A camera as the streams use it: a requested capture mode and quality, and pictures for
// whoever is attached. Capture runs while at least one consumer holds the camera. Pictures are
// signalled from the capture thread with their capture time (MediaClock, microseconds); a
// receiver takes a copy (QVideoFrame is shared) and returns.
class Camera : public QObject
{
    Q_OBJECT
public:
    explicit Camera(QObject *parent = nullptr) : QObject(parent) {}
    ~Camera() override = default;

    virtual QString name() const = 0;

    // The size and rate wanted; the device delivers what it can nearest to them, and the
    // encoders work at the wanted values.
    void setMode(int width, int height, int frameRate);
    // Bytes per second (0: no limit) and picture quality 0 to 100.
    void setQuality(int bandwidth, int quality);

    int width() const { return modeWidth; }
    int height() const { return modeHeight; }
    int frameRate() const { return modeFrameRate; }
    int bandwidth() const { return bandwidthLimit; }
    int quality() const { return pictureQuality; }

    void acquire();
    void release();
    bool isCapturing() const { return consumers > 0; }

signals:
    void frameCaptured(const QVideoFrame &frame, qint64 captureUs);
    void modeChanged();

protected:
    virtual void startCapture() = 0;
    virtual void stopCapture() = 0;
    // The mode changed while capturing.
    virtual void applyMode() = 0;

private:
    int modeWidth = 160;
    int modeHeight = 120;
    int modeFrameRate = 15;
    int bandwidthLimit = 16384;
    int pictureQuality = 0;
    int consumers = 0;
};

} // namespace media
