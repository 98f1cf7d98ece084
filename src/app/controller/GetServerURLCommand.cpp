/*
 * Calls getServerUrlFromFile() on the registered GetServerUrlProxy, ignoring the notification's
 * contents; without a proxy nothing happens.
 */
#include "controller/GetServerURLCommand.h"

#include "model/proxys/GetServerUrlProxy.h"
#include "mvc/Facade.h"

void GetServerURLCommand::execute(const mvc::Notification &)
{
    if (auto *proxy = facade() ? facade()->retrieveProxy<GetServerUrlProxy>(GetServerUrlProxy::NAME)
                               : nullptr)
        proxy->getServerUrlFromFile();
}
