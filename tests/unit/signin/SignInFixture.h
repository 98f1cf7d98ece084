#pragma once

#include "model/vocs/LoginCredentials.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"
#include "platform/doubles/RecordingTimers.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What the sign-in tests share: recording platform layers, a clean navigator, popup host and
// session state, and request names whose commands only record what reached them.
class SignInFixture
{
public:
    struct Request
    {
        QString name;
        std::optional<LoginCredentials> credentials;
        QObject *body = nullptr;
        // Pages the browser had been asked to open when the request arrived.
        int browserPagesBefore = 0;
        bool logoutClickBefore = false;
    };

    // Installs fresh doubles and resets the shared state; call from init().
    void setUp();
    // Drops every screen and popup and runs the deferred deletions; call from cleanup().
    void tearDown();

    // The named requests run a recording command instead of their own from now on.
    void recordRequests(const QStringList &names);
    // The requests recorded so far, in order.
    QList<Request> requests() const;
    QStringList requestNames() const;
    void clearRequests();

    // Runs the deletions queued by the navigator and the popup host.
    static void flushDeletions();
    // Makes the device look like an iPhone (or back like a desktop) to the platform test.
    void setIos(bool ios);

    std::shared_ptr<RecordingBrowser> browser;
    std::shared_ptr<RecordingDevice> device;
    std::shared_ptr<RecordingLocalStore> store;
    std::shared_ptr<RecordingNetworkInfo> network;
    std::shared_ptr<RecordingTimers> timers;
};
