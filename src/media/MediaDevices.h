#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace media {

class Camera;
class Microphone;

// The cameras and microphones the streams can use: the device's own through Qt Multimedia, or
// the synthetic ones when the settings media/syntheticCamera and media/syntheticMicrophone ask
// for them (machines without devices then still publish real media).
class MediaDevices
{
public:
    // How cameras are named: by the description the device gives (iOS), or by index "0", "1",
    // ... with back-facing and unplaced cameras before front-facing ones (elsewhere, so that
    // "0" is the back camera and "1" the front one).
    enum class Naming { Description, Index };

    static QStringList cameraNames(Naming naming);
    // The first camera whose name equals the wanted one, else the default camera; null when the
    // device has none. The caller owns it.
    static Camera *getCamera(const QString &name, Naming naming, QObject *parent = nullptr);
    static Camera *defaultCamera(QObject *parent = nullptr);
    // The default microphone, null when there is none. The caller owns it.
    static Microphone *defaultMicrophone(QObject *parent = nullptr);

    static bool usesSyntheticCamera();
    static bool usesSyntheticMicrophone();

    MediaDevices() = delete;
};

} // namespace media
