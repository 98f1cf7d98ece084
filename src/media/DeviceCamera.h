#pragma once

#include "media/Camera.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QVideoSink>

#include <atomic>
#include <cstdint>

namespace media {

// A camera of the device through Qt Multimedia, in the capture mode nearest to the requested
// one; pictures beyond the requested rate are left out.
class DeviceCamera : public Camera
{
    Q_OBJECT
public:
    explicit DeviceCamera(const QCameraDevice &device, QString name, QObject *parent = nullptr);
    ~DeviceCamera() override;

    QString name() const override { return cameraName; }
    QCameraDevice device() const { return cameraDevice; }

protected:
    void startCapture() override;
    void stopCapture() override;
    void applyMode() override;

private:
    void chooseFormat();
    void pictureArrived(const QVideoFrame &frame);

    QCameraDevice cameraDevice;
    QString cameraName;
    QCamera camera;
    QMediaCaptureSession session;
    QVideoSink sink;
    std::atomic<int> wantedRate{15};
    // The capture thread's own.
    std::int64_t nextDueUs = 0;
};

} // namespace media
