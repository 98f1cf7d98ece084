/*
 * Fills the facade at start-up: first it registers the newly made proxies, then the mediators that
 * are still missing, so the mediators arrive when the proxies are in place.
 */
#include "controller/StartupCommand.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "Views/mediators/LoginMediator.h"
#include "model/proxys/DocumentCenterProxy.h"
#include "model/proxys/GetServerUrlProxy.h"
#include "model/proxys/LoginProxy.h"
#include "model/proxys/PresentSlideProxy.h"
#include "model/proxys/PresentVideoProxy.h"
#include "model/proxys/SendInvitationAndAddressBookProxy.h"
#include "mvc/Facade.h"

#include <QObject>

std::vector<StartupCommand::ProxyFactory> StartupCommand::proxyFactories()
{
    // The lambdas build nothing until they are called, so each start-up gets new objects. Their
    // concrete pointers convert to the base type in ProxyFactory.
    return {
        &ApplicationFacade::createNetConnectionProxy,
        [] { return std::make_shared<LoginProxy>(); },
        [] { return std::make_shared<SendInvitationAndAddressBookProxy>(); },
        [] { return std::make_shared<GetServerUrlProxy>(); },
        [] { return std::make_shared<DocumentCenterProxy>(); },
        [] { return std::make_shared<PresentSlideProxy>(); },
        [] { return std::make_shared<PresentVideoProxy>(); },
    };
}

void StartupCommand::execute(const mvc::Notification &n)
{
    mvc::Facade *f = facade();
    if (!f)
        return;
    for (const ProxyFactory &make : proxyFactories()) {
        // The new proxy is built before registerProxy() replaces the old one of that name, so for
        // a moment both exist.
        if (std::shared_ptr<mvc::Proxy> proxy = make())
            f->registerProxy(std::move(proxy));
    }

    QObject *loginView = nullptr;
    // The cast matches only a body stored as QObject *; a pointer stored under a derived type
    // leaves loginView null.
    if (const auto *view = std::any_cast<QObject *>(&n.getBody()))
        loginView = *view;

    // A mediator registered before keeps its place, so only the first start-up makes them.
    if (!f->hasMediator(LoginMediator::NAME))
        f->registerMediator(std::make_shared<LoginMediator>(loginView));
    if (!f->hasMediator(AfterHostLoginMediator::NAME))
        f->registerMediator(
            std::make_shared<AfterHostLoginMediator>(AfterHostLoginView::getInstance()));
}
