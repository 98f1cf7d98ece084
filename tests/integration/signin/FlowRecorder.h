#pragma once

#include "mvc/Mediator.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

// Listens, as a mediator registered before all others, to the requests and reports of the
// sign-in chain, so that it sees each one as it is sent and before anyone answers it.
class FlowRecorder : public mvc::Mediator
{
public:
    static constexpr const char *NAME = "signinFlowRecorder";

    struct Entry
    {
        QString name;
        // Class of the screen that was active when the notification was sent.
        QString activeScreen;
    };

    FlowRecorder();

    std::vector<std::string> listNotificationInterests() const override;
    void handleNotification(const mvc::Notification &notification) override;

    QStringList names() const;
    bool contains(const QString &name) const { return names().contains(name); }
    QString screenAt(const QString &name) const;
    void clear();

    QList<Entry> entries;
    // Runs for every recorded notification, after it was recorded.
    std::function<void(const QString &name)> hook;
};
