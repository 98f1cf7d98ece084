/*
 * Gives every hook a neutral default: with no interests listed, the facade delivers nothing, and a
 * subclass overrides what it needs.
 */
#include "mvc/Mediator.h"

#include <utility>

namespace mvc {

Mediator::Mediator(std::string name, void *viewComponent)
    : mediatorName(std::move(name)), view(viewComponent)
{}

Mediator::~Mediator() = default;

std::vector<std::string> Mediator::listNotificationInterests() const
{
    return {};
}

void Mediator::handleNotification(const Notification &) {}

void Mediator::onRegister() {}

void Mediator::onRemove() {}

} // namespace mvc
