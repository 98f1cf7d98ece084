#pragma once

#include "mvc/Mediator.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

// Hears every request and report name of the client and writes each delivery as one output
// line. Registered before start-up, so it hears a notification before the client's own
// mediators act on it.
class NotificationPrinter : public mvc::Mediator
{
public:
    static constexpr const char *NAME = "headlessNotificationPrinter";

    explicit NotificationPrinter(std::function<void(const QString &name)> delivered);

    std::vector<std::string> listNotificationInterests() const override;
    void handleNotification(const mvc::Notification &notification) override;

    static const std::vector<std::string> &allNames();

private:
    std::function<void(const QString &)> onDelivered;
};
