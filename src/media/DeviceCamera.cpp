/*
 * Runs a Qt camera into a video sink and passes its pictures on, thinned to the requested rate.
 * Starting picks the device format and resets the schedule; each arriving picture is then either
 * emitted with the current clock time or left out. The wanted rate is atomic because a mode change
 * may write it while pictures arrive.
 */
#include "media/DeviceCamera.h"

#include "media/CaptureModeChooser.h"
#include "media/MediaClock.h"

#include <QCameraFormat>
#include <QLoggingCategory>

namespace media {

namespace {
Q_LOGGING_CATEGORY(cameraLog, "conference.media.camera")
}

DeviceCamera::DeviceCamera(const QCameraDevice &device, QString name, QObject *parent)
    : Camera(parent), cameraDevice(device), cameraName(std::move(name)), camera(device)
{
    session.setCamera(&camera);
    session.setVideoSink(&sink);
    // The direct connection runs the handler on the thread that delivers the picture, without a
    // detour through this object's event loop.
    connect(
        &sink, &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame &frame) { pictureArrived(frame); }, Qt::DirectConnection);
    connect(&camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
        qCWarning(cameraLog) << "camera" << cameraName << "failed:" << text;
    });
}

DeviceCamera::~DeviceCamera()
{
    // Stopped here because the sink and session are destroyed before the camera.
    camera.stop();
}

void DeviceCamera::chooseFormat()
{
    const QList<QCameraFormat> formats = cameraDevice.videoFormats();
    QList<CaptureModeChooser::Mode> modes;
    for (const QCameraFormat &format : formats) {
        modes.append({format.resolution().width(), format.resolution().height(),
                      double(format.minFrameRate()), double(format.maxFrameRate())});
    }
    const int index = CaptureModeChooser::nearest(modes, width(), height(), frameRate());
    // A device that lists no formats keeps the one it has.
    if (index >= 0)
        camera.setCameraFormat(formats[index]);
    wantedRate = frameRate();
}

void DeviceCamera::startCapture()
{
    chooseFormat();
    // Zero means no schedule yet, so the first picture passes at once.
    nextDueUs = 0;
    camera.start();
}

void DeviceCamera::stopCapture()
{
    camera.stop();
}

void DeviceCamera::applyMode()
{
    chooseFormat();
}

void DeviceCamera::pictureArrived(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    const std::int64_t now = MediaClock::nowUs();
    const int rate = std::max(1, wantedRate.load());
    // At 15 pictures per second this is 66666 us, and a picture up to 16666 us early still passes.
    const std::int64_t interval = 1000000 / rate;
    // A little early is on time: device clocks jitter.
    if (nextDueUs != 0 && now < nextDueUs - interval / 4)
        return;
    // Normally the due time advances by one interval from the old due time, so small delays do not
    // add up: due at 100000 and arrived at 110000, the next is due at 166666. After a gap longer
    // than an interval it restarts from now, which avoids a burst of catching up.
    nextDueUs =
        (nextDueUs == 0 || now - nextDueUs > interval) ? now + interval : nextDueUs + interval;
    emit frameCaptured(frame, qint64(now));
}

} // namespace media
