#pragma once

#include "mvc/Command.h"
#include "mvc/Mediator.h"
#include "mvc/Notification.h"
#include "mvc/Proxy.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mvc {

// Registries of commands, proxies and mediators, and synchronous delivery.
//
// Delivery of a notification, all inside sendNotification(): first a fresh command if one is mapped
// to the name, then every interested mediator in registration order. Notifications sent while
// handling are delivered at once, nested. Registering a proxy under a used name replaces it;
// registering a mediator under a used name keeps the first one.
//
// Objects replaced or removed while a delivery is running are not touched again by that delivery
// and are kept alive until retire() lets them go, because their own code may still be on the stack.
class Facade
{
public:
    using CommandFactory = std::function<std::unique_ptr<Command>()>;

    Facade();
    Facade(const Facade &) = delete;
    Facade &operator=(const Facade &) = delete;
    virtual ~Facade();

    // The facade used by notifiers that were never registered (see Notifier::facade()).
    static Facade *defaultInstance();
    static void setDefaultInstance(Facade *facade);

    template<class C>
    void registerCommand(const std::string &name)
    {
        registerCommand(name, [] { return std::unique_ptr<Command>(std::make_unique<C>()); });
    }
    void registerCommand(const std::string &name, CommandFactory factory);
    bool hasCommand(const std::string &name) const;
    void removeCommand(const std::string &name);

    void registerProxy(std::shared_ptr<Proxy> proxy);
    Proxy *retrieveProxy(const std::string &name) const;
    template<class P>
    P *retrieveProxy(const std::string &name) const
    {
        return dynamic_cast<P *>(retrieveProxy(name));
    }
    bool hasProxy(const std::string &name) const;
    std::shared_ptr<Proxy> removeProxy(const std::string &name);

    void registerMediator(std::shared_ptr<Mediator> mediator);
    Mediator *retrieveMediator(const std::string &name) const;
    template<class M>
    M *retrieveMediator(const std::string &name) const
    {
        return dynamic_cast<M *>(retrieveMediator(name));
    }
    bool hasMediator(const std::string &name) const;
    std::shared_ptr<Mediator> removeMediator(const std::string &name);

    void sendNotification(const std::string &name, std::any body = {},
                          const std::string &type = {});
    void notifyObservers(const Notification &n);

    // How deep the current delivery is nested; 0 outside any delivery.
    int deliveryDepth() const { return depth; }

protected:
    // Called with an object that was replaced or removed. The default keeps it until the
    // outermost delivery has returned; an application with an event loop may keep it longer.
    virtual void retire(std::shared_ptr<void> object);

private:
    std::map<std::string, CommandFactory> commands;
    std::map<std::string, std::shared_ptr<Proxy>> proxies;
    std::map<std::string, std::shared_ptr<Mediator>> mediators;
    std::map<std::string, std::vector<std::shared_ptr<Mediator>>> observers;
    std::vector<std::shared_ptr<void>> retired;
    int depth = 0;
};

} // namespace mvc
