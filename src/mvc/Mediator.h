/*
 * Base for named objects that tie a view to the facade, which reads their interests at
 * registration, passes them matching notifications and calls their hooks.
 */
#pragma once

#include "mvc/Notification.h"
#include "mvc/Notifier.h"

#include <string>
#include <vector>

namespace mvc {

class Mediator : public Notifier
{
public:
    Mediator(std::string name, void *viewComponent = nullptr);
    virtual ~Mediator();

    const std::string &getMediatorName() const { return mediatorName; }
    void *getViewComponent() const { return view; }
    void setViewComponent(void *viewComponent) { view = viewComponent; }

    // Read once, when the mediator is registered.
    virtual std::vector<std::string> listNotificationInterests() const;
    virtual void handleNotification(const Notification &n);
    virtual void onRegister();
    virtual void onRemove();

private:
    std::string mediatorName;
    // Never deleted here; users must know its real type and lifetime.
    void *view = nullptr;
};

} // namespace mvc
