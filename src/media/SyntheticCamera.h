#pragma once

#include "media/Camera.h"

#include <QMutex>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdint>

namespace media {

// A camera without a device: the moving test pattern with its stamp strip (TestPattern) at the
// requested size and rate, drawn on a thread of its own and paced by the clock, so that a
// machine without a camera publishes real pictures.
class SyntheticCamera : public Camera
{
    Q_OBJECT
public:
    static constexpr const char *defaultName = "Synthetic camera";

    explicit SyntheticCamera(QString name = QString::fromLatin1(defaultName),
                             QObject *parent = nullptr);
    ~SyntheticCamera() override;

    QString name() const override { return cameraName; }
    // Pictures drawn so far; also the number the next one carries.
    std::uint32_t framesCaptured() const { return nextFrame.load(); }

protected:
    void startCapture() override;
    void stopCapture() override;
    void applyMode() override;

private:
    void tick();
    void schedule();

    QString cameraName;
    QThread thread;
    QObject *worker = nullptr;
    QTimer *timer = nullptr;
    QMutex modeLock;
    int drawWidth = 0;
    int drawHeight = 0;
    int drawRate = 0;
    // Worker thread only.
    std::int64_t timelineStartUs = 0;
    std::int64_t timelineFrames = 0;
    int timelineRate = 0;
    std::atomic<std::uint32_t> nextFrame{0};
};

} // namespace media
