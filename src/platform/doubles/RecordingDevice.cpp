/*
 * Keeps the latest value of each request beside its full history, and turns the device in two
 * steps between which a listener can cancel.
 */
#include "RecordingDevice.h"

void RecordingDevice::setKeepAwake(bool keepAwake)
{
    awake = keepAwake;
    keepAwakeRequests.append(keepAwake);
}

void RecordingDevice::setRunInBackground(bool run)
{
    background = run;
    runInBackgroundRequests.append(run);
}

void RecordingDevice::cancelOrientationChange()
{
    // Outside the delivery of orientationChanging a cancel has no effect, as turnTo() resets the
    // flag before each emit.
    if (delivering) {
        cancelled = true;
    }
}

bool RecordingDevice::turnTo(Orientation after)
{
    const Orientation before = current;
    delivering = true;
    cancelled = false;
    emit orientationChanging(before, after);
    delivering = false;
    if (cancelled) {
        ++cancelledChanges;
        return false;
    }
    current = after;
    emit orientationChanged(before, after);
    return true;
}
