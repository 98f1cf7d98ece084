#pragma once

#include "mvc/Notification.h"
#include "mvc/Notifier.h"

namespace mvc {

// Short-lived: the facade makes a fresh command for every mapped notification and drops it after
// execute() returns, so commands keep no state between notifications.
class Command : public Notifier
{
public:
    virtual ~Command();
    virtual void execute(const Notification &n) = 0;
};

} // namespace mvc
