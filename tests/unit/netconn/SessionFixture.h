#pragma once

#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"
#include "platform/doubles/RecordingTimers.h"
#include "platform/rtmp/RecordingRtmpFactory.h"
#include "rtmp/amf/Value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <any>
#include <memory>

class NetConnectionProxy;
class MyPopupComponent;

// What the session tests share: recording RTMP objects and platform layers, a fresh start-up
// (so a fresh NetConnectionProxy and the registered mediators) and a record of every
// notification, in delivery order.
class SessionFixture
{
public:
    struct Delivered
    {
        QString name;
        std::any body;
    };

    static constexpr const char *CONFERENCE_ID = "12";

    // Installs the doubles, resets the shared state and runs start-up; call from init().
    void setUp(bool host = true);
    // Drops screens, popups and deferred objects; call from cleanup().
    void tearDown();

    NetConnectionProxy *proxy() const;
    RecordingNetConnection *connection() const { return rtmp->lastConnection(); }
    // The most recent shared object of a base name for the meeting ("cammicSO" -> cammicSO-12).
    RecordingSharedObject *sharedObject(const QString &baseName) const;

    // The meeting mediator's request: connect, then the server accepts with that client ID.
    void connectAs(const QString &clientId);
    // Sends a notification through the application's facade.
    static void send(const char *name, std::any body = {});

    QStringList names() const;
    QList<Delivered> delivered(const QString &name) const;
    int count(const QString &name) const { return int(delivered(name).size()); }
    void clearDelivered();
    // The body of the last delivery of that name, as an AMF value (undefined when none).
    rtmp::amf::Value lastRecord(const QString &name) const;

    // The open message popups, oldest first.
    static QList<MyPopupComponent *> popups();
    // Runs queued events (closed statuses, deferred deletions, replaced proxies).
    static void processEvents();

    std::unique_ptr<RecordingRtmpFactory> rtmp;
    std::shared_ptr<RecordingBrowser> browser;
    std::shared_ptr<RecordingDevice> device;
    std::shared_ptr<RecordingLocalStore> store;
    std::shared_ptr<RecordingNetworkInfo> network;
    std::shared_ptr<RecordingTimers> timers;
};
