#pragma once

#include "RecordingNetConnection.h"
#include "RecordingNetStream.h"
#include "RecordingSharedObject.h"

#include <QList>
#include <QPointer>

// Installs recording doubles into RtmpServices for its lifetime and keeps every object made, so
// that a test reaches the connections and shared objects the code under test created.
class RecordingRtmpFactory
{
public:
    RecordingRtmpFactory();
    ~RecordingRtmpFactory();
    RecordingRtmpFactory(const RecordingRtmpFactory &) = delete;
    RecordingRtmpFactory &operator=(const RecordingRtmpFactory &) = delete;

    QList<QPointer<RecordingNetConnection>> connections;
    QList<QPointer<RecordingSharedObject>> sharedObjects;

    RecordingNetConnection *lastConnection() const;
    // The most recently made shared object of that name, or null.
    RecordingSharedObject *sharedObject(const QString &name) const;
    QList<RecordingSharedObject *> sharedObjectsNamed(const QString &name) const;
};
