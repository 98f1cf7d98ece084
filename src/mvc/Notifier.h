#pragma once

#include <any>
#include <string>

namespace mvc {

class Facade;

// Base of everything that may send notifications. The facade sets itself here when it registers
// the object (proxies, mediators) or creates it (commands). An object that was never registered,
// such as the mediator instance a screen makes for itself, sends through the default facade.
class Notifier
{
public:
    Notifier() = default;
    Notifier(const Notifier &) = delete;
    Notifier &operator=(const Notifier &) = delete;
    virtual ~Notifier();

    void sendNotification(const std::string &name, std::any body = {},
                          const std::string &type = {});

    // The facade this object belongs to, or the default facade when none was set.
    Facade *facade() const;
    void setFacade(Facade *owner);

private:
    Facade *ownerFacade = nullptr;
};

} // namespace mvc
