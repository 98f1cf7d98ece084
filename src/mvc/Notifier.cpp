/*
 * Sends notifications through the owning facade or, without one, the default facade; if neither
 * exists, the notification is silently dropped.
 */
#include "mvc/Notifier.h"

#include "mvc/Facade.h"

namespace mvc {

Notifier::~Notifier() = default;

void Notifier::sendNotification(const std::string &name, std::any body, const std::string &type)
{
    if (Facade *f = facade())
        f->sendNotification(name, std::move(body), type);
}

Facade *Notifier::facade() const
{
    return ownerFacade ? ownerFacade : Facade::defaultInstance();
}

void Notifier::setFacade(Facade *owner)
{
    ownerFacade = owner;
}

} // namespace mvc
