/*
 * Routes login, flag and logout requests to LoginProxy by notification name, ignoring other names.
 */
#include "controller/LoginCommand.h"

#include "ApplicationFacade.h"
#include "model/proxys/LoginProxy.h"
#include "mvc/Facade.h"

void LoginCommand::execute(const mvc::Notification &n)
{
    auto *proxy = facade() ? facade()->retrieveProxy<LoginProxy>(LoginProxy::NAME) : nullptr;
    if (!proxy)
        return;
    if (n.getName() == ApplicationFacade::TRY_USER_LOGIN) {
        // The pointer form of any_cast yields null instead of throwing, so a body of another type
        // causes no login attempt.
        if (const auto *credentials = std::any_cast<LoginCredentials>(&n.getBody()))
            proxy->tryLogin(*credentials);
    } else if (n.getName() == ApplicationFacade::SET_LOGIN_FLAG) {
        proxy->setLoginFlag();
    } else if (n.getName() == ApplicationFacade::LOGOUT_USER_STATUS) {
        proxy->logout();
    }
}
