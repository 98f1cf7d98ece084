/*
 * Forwards slide requests to PresentSlideProxy by notification name; only deletion reads the body,
 * as text.
 */
#include "controller/PresentSlideCommand.h"

#include "ApplicationFacade.h"
#include "model/proxys/PresentSlideProxy.h"
#include "model/vocs/NotificationBody.h"
#include "mvc/Facade.h"

void PresentSlideCommand::execute(const mvc::Notification &n)
{
    auto *proxy =
        facade() ? facade()->retrieveProxy<PresentSlideProxy>(PresentSlideProxy::NAME) : nullptr;
    // Without a facade or a registered proxy the request is dropped and the sender is not told.
    if (!proxy)
        return;
    if (n.getName() == ApplicationFacade::GET_PRESENTER_SLIDES)
        proxy->getPresenterSlides();
    else if (n.getName() == ApplicationFacade::DELETE_PRESENTETION)
        proxy->deletepresentation(NotificationBody::text(n.getBody()));
}
