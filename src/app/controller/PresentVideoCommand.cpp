/*
 * Turns each of three video notifications into one call on the registered video proxy, unpacking
 * the body into the form that call takes. Without a facade or a registered proxy, or with another
 * notification name, nothing happens.
 */
#include "controller/PresentVideoCommand.h"

#include "ApplicationFacade.h"
#include "model/proxys/PresentVideoProxy.h"
#include "model/vocs/NotificationBody.h"
#include "mvc/Facade.h"

void PresentVideoCommand::execute(const mvc::Notification &n)
{
    auto *proxy =
        facade() ? facade()->retrieveProxy<PresentVideoProxy>(PresentVideoProxy::NAME) : nullptr;
    if (!proxy)
        return;
    if (n.getName() == ApplicationFacade::GET_PRESENT_VIDEO_DATA)
        proxy->getPresentVideoData();
    else if (n.getName() == ApplicationFacade::ADD_ONLINE_VIDEO)
        proxy->addOnlineVideo(NotificationBody::variantMap(n.getBody()));
    else if (n.getName() == ApplicationFacade::REMOVE_ONLINE_VIDEO)
        proxy->removeVideoUrl(NotificationBody::text(n.getBody()));
}
