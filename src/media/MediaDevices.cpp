/*
 * Chooses between the synthetic devices and the system's own and builds the object for the one
 * chosen. No device list is kept between calls. Index names are positions in the sorted list, so a
 * name from cameraNames finds the same camera in getCamera only while the devices are unchanged
 * and both calls use the same naming.
 */
#include "media/MediaDevices.h"

#include "media/DeviceCamera.h"
#include "media/DeviceMicrophone.h"
#include "media/SyntheticCamera.h"
#include "media/SyntheticMicrophone.h"
#include "platform/Settings.h"

#include <QCameraDevice>
#include <QMediaDevices>

#include <algorithm>

namespace media {

namespace {

// The device's cameras in naming order: for index names, back-facing and unplaced ones first.
QList<QCameraDevice> orderedCameras(MediaDevices::Naming naming)
{
    QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (naming == MediaDevices::Naming::Index) {
        // Stable, so cameras of the same group keep the system's order: front, back, unplaced
        // becomes back, unplaced, front, named 0, 1 and 2.
        std::stable_sort(cameras.begin(), cameras.end(),
                         [](const QCameraDevice &a, const QCameraDevice &b) {
                             return a.position() != QCameraDevice::FrontFace &&
                                    b.position() == QCameraDevice::FrontFace;
                         });
    }
    return cameras;
}

QString nameOf(const QCameraDevice &camera, int index, MediaDevices::Naming naming)
{
    return naming == MediaDevices::Naming::Index ? QString::number(index) : camera.description();
}

} // namespace

bool MediaDevices::usesSyntheticCamera()
{
    return Settings::instance().syntheticCamera();
}

bool MediaDevices::usesSyntheticMicrophone()
{
    return Settings::instance().syntheticMicrophone();
}

QStringList MediaDevices::cameraNames(Naming naming)
{
    if (usesSyntheticCamera()) {
        return {naming == Naming::Index ? QStringLiteral("0")
                                        : QString::fromLatin1(SyntheticCamera::defaultName)};
    }
    QStringList names;
    const QList<QCameraDevice> cameras = orderedCameras(naming);
    for (int i = 0; i < cameras.size(); ++i)
        names.append(nameOf(cameras[i], i, naming));
    return names;
}

Camera *MediaDevices::getCamera(const QString &name, Naming naming, QObject *parent)
{
    if (usesSyntheticCamera()) {
        // The wanted name is ignored; the camera is called what cameraNames reports.
        const QString synthetic = cameraNames(naming).value(0);
        return new SyntheticCamera(synthetic, parent);
    }
    const QList<QCameraDevice> cameras = orderedCameras(naming);
    for (int i = 0; i < cameras.size(); ++i) {
        if (nameOf(cameras[i], i, naming) == name)
            return new DeviceCamera(cameras[i], name, parent);
    }
    const QCameraDevice fallback = QMediaDevices::defaultVideoInput();
    if (fallback.isNull())
        return nullptr;
    // With index names the fallback carries its own position in the sorted list, not the name
    // asked for. A default missing from the list gives -1, which is raised to 0.
    const int index = int(cameras.indexOf(fallback));
    return new DeviceCamera(fallback, nameOf(fallback, std::max(0, index), naming), parent);
}

Camera *MediaDevices::defaultCamera(QObject *parent)
{
    // With no name to match, getCamera falls back to the system's default camera, unless a device
    // has an empty description.
    return getCamera(QString(), Naming::Description, parent);
}

Microphone *MediaDevices::defaultMicrophone(QObject *parent)
{
    if (usesSyntheticMicrophone()) {
        auto *synthetic =
            new SyntheticMicrophone(QString::fromLatin1(SyntheticMicrophone::defaultName), parent);
        if (!Settings::instance().syntheticMicrophoneFile().isEmpty())
            synthetic->setSoundFile(Settings::instance().syntheticMicrophoneFile());
        synthetic->setEchoMs(Settings::instance().syntheticMicrophoneEchoMs());
        return synthetic;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return nullptr;
    return new DeviceMicrophone(device, parent);
}

} // namespace media
