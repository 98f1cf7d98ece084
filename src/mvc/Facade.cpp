/*
 * Keeps named commands, proxies and mediators and delivers notifications to them synchronously.
 * Registration stores an object before calling its hook, and removal erases it before calling its
 * hook, so hooks see the registries already up to date. The observers lists are derived from the
 * mediators' interests and must change together with the mediators map. During delivery, a depth
 * counter and the retired list postpone the release of replaced proxies.
 */
#include "mvc/Facade.h"

#include <algorithm>
#include <utility>

namespace mvc {

namespace {
// Not owned; the destructor clears it so that it cannot outlive the facade it points to.
Facade *defaultFacade = nullptr;
}

Facade::Facade() = default;

Facade::~Facade()
{
    if (defaultFacade == this)
        defaultFacade = nullptr;
}

Facade *Facade::defaultInstance()
{
    return defaultFacade;
}

void Facade::setDefaultInstance(Facade *facade)
{
    defaultFacade = facade;
}

void Facade::registerCommand(const std::string &name, CommandFactory factory)
{
    // An empty factory is ignored and leaves an existing mapping in place.
    if (factory)
        commands[name] = std::move(factory);
}

bool Facade::hasCommand(const std::string &name) const
{
    return commands.count(name) != 0;
}

void Facade::removeCommand(const std::string &name)
{
    commands.erase(name);
}

void Facade::registerProxy(std::shared_ptr<Proxy> proxy)
{
    if (!proxy)
        return;
    const std::string name = proxy->getProxyName();
    // The old proxy's onRemove() runs while the name is vacant, before the new one is stored.
    std::shared_ptr<Proxy> previous = removeProxy(name);
    proxy->setFacade(this);
    proxies[name] = proxy;
    proxy->onRegister();
    // The old proxy may be the caller of this very function, so its last reference is not simply
    // dropped.
    if (previous)
        retire(std::move(previous));
}

Proxy *Facade::retrieveProxy(const std::string &name) const
{
    auto it = proxies.find(name);
    return it == proxies.end() ? nullptr : it->second.get();
}

bool Facade::hasProxy(const std::string &name) const
{
    return proxies.count(name) != 0;
}

// Hands the registry's reference to the caller; empty if the name is unknown.
std::shared_ptr<Proxy> Facade::removeProxy(const std::string &name)
{
    auto it = proxies.find(name);
    if (it == proxies.end())
        return {};
    std::shared_ptr<Proxy> proxy = std::move(it->second);
    proxies.erase(it);
    proxy->onRemove();
    return proxy;
}

void Facade::registerMediator(std::shared_ptr<Mediator> mediator)
{
    // A rejected newcomer gets neither a facade nor an onRegister() call.
    if (!mediator || mediators.count(mediator->getMediatorName()) != 0)
        return;
    const std::string name = mediator->getMediatorName();
    mediator->setFacade(this);
    mediators[name] = mediator;
    // A name listed twice would add two entries and so bring two calls per notification.
    for (const std::string &interest : mediator->listNotificationInterests())
        observers[interest].push_back(mediator);
    mediator->onRegister();
}

Mediator *Facade::retrieveMediator(const std::string &name) const
{
    auto it = mediators.find(name);
    return it == mediators.end() ? nullptr : it->second.get();
}

bool Facade::hasMediator(const std::string &name) const
{
    return mediators.count(name) != 0;
}

std::shared_ptr<Mediator> Facade::removeMediator(const std::string &name)
{
    auto it = mediators.find(name);
    if (it == mediators.end())
        return {};
    std::shared_ptr<Mediator> mediator = std::move(it->second);
    mediators.erase(it);
    for (auto obs = observers.begin(); obs != observers.end();) {
        auto &list = obs->second;
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [&](const std::shared_ptr<Mediator> &o) { return o == mediator; }),
            list.end());
        // Erasing yields the next valid iterator, so the walk goes on while empty lists are
        // dropped.
        obs = list.empty() ? observers.erase(obs) : std::next(obs);
    }
    // The lists are already purged, so a notification sent from this hook does not come back to
    // the mediator.
    mediator->onRemove();
    return mediator;
}

void Facade::sendNotification(const std::string &name, std::any body, const std::string &type)
{
    notifyObservers(Notification{name, std::move(body), type});
}

void Facade::notifyObservers(const Notification &n)
{
    // Its destructor also runs when a handler throws, which keeps the depth balanced.
    struct DepthGuard
    {
        Facade &f;
        explicit DepthGuard(Facade &facade) : f(facade) { ++f.depth; }
        ~DepthGuard()
        {
            if (--f.depth == 0) {
                // Released only now: a replaced object's own code may have been on the stack.
                auto done = std::move(f.retired);
                // The objects die at the end of this block, so a destructor that starts a new
                // delivery works with an emptied list.
                f.retired.clear();
            }
        }
    } guard(*this);

    if (auto it = commands.find(n.name); it != commands.end()) {
        // Copy: the command may remap its own name while it runs.
        CommandFactory factory = it->second;
        // A factory may return null; the mediators are still notified.
        if (std::unique_ptr<Command> command = factory()) {
            command->setFacade(this);
            command->execute(n);
        }
    }

    // Looked up after the command, so a mediator that the command registers receives this same
    // notification.
    auto it = observers.find(n.name);
    if (it == observers.end())
        return;
    // A snapshot keeps every mediator alive for the whole loop; one removed meanwhile is skipped.
    const std::vector<std::shared_ptr<Mediator>> snapshot = it->second;
    for (const std::shared_ptr<Mediator> &mediator : snapshot) {
        auto current = mediators.find(mediator->getMediatorName());
        // Comparing pointers also skips a mediator whose name now belongs to a different object.
        if (current == mediators.end() || current->second != mediator)
            continue;
        mediator->handleNotification(n);
    }
}

void Facade::retire(std::shared_ptr<void> object)
{
    // Outside a delivery the object is not kept, and this reference ends on return.
    if (depth > 0)
        retired.push_back(std::move(object));
}

} // namespace mvc
