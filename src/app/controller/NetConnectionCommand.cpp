/*
 * Turns notifications into calls on the registered NetConnectionProxy. Text bodies are unpacked by
 * NotificationBody::text and records by AmfVariant::fromBody, while requests that carry no data
 * leave the body unread. The two typing notifications share updateUserTypingStatus(), told apart
 * by its boolean argument.
 */
#include "controller/NetConnectionCommand.h"

#include "ApplicationFacade.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/vocs/AmfVariant.h"
#include "model/vocs/NotificationBody.h"
#include "mvc/Facade.h"

void NetConnectionCommand::execute(const mvc::Notification &n)
{
    mvc::Facade *owner = facade();
    // A null facade yields a null proxy, so the one check below covers both cases.
    auto *proxy =
        owner ? owner->retrieveProxy<NetConnectionProxy>(NetConnectionProxy::NAME) : nullptr;
    if (!proxy)
        return;

    const std::string &name = n.getName();
    // At most one branch runs, and a name that matches none is dropped silently, so a new request
    // needs its own branch here as well as its constant.
    if (name == ApplicationFacade::CONNECT_REMOTE_OBJECT)
        proxy->initiateNetConnection();
    else if (name == ApplicationFacade::LOGOUT_USER)
        proxy->disconnectUser();
    else if (name == ApplicationFacade::START_WEBCAM)
        proxy->startVideo(NotificationBody::text(n.getBody()));
    else if (name == ApplicationFacade::START_AUDIO)
        proxy->startAudio();
    else if (name == ApplicationFacade::SEND_CHAT_MESSAGE)
        proxy->sendChatMessage(AmfVariant::fromBody(n.getBody()));
    else if (name == ApplicationFacade::UPDATE_GUEST_RIGHTS)
        proxy->updateGuestRights(AmfVariant::fromBody(n.getBody()));
    else if (name == ApplicationFacade::UPDATE_SINGLE_GUEST_RIGHTS)
        proxy->updateSingleGuestRights(AmfVariant::fromBody(n.getBody()));
    else if (name == ApplicationFacade::UPDATE_FILES_OBJECT)
        proxy->updateFilesObject();
    else if (name == ApplicationFacade::UPDATE_LAYOUT)
        proxy->updateLayout(NotificationBody::text(n.getBody()));
    else if (name == ApplicationFacade::USER_STARTED_TYPING)
        proxy->updateUserTypingStatus(true, NotificationBody::text(n.getBody()));
    else if (name == ApplicationFacade::USER_STOPPED_TYPING)
        proxy->updateUserTypingStatus(false, NotificationBody::text(n.getBody()));
    else if (name == ApplicationFacade::UPDATE_SLIDE_SHARED_OBJECT)
        proxy->updateSlideSharedObject(AmfVariant::fromBody(n.getBody()));
    else if (name == ApplicationFacade::UPDATE_PRESENT_VIDEO_SHARED_OBJECT)
        proxy->updatePresentVideoSharedObject(AmfVariant::fromBody(n.getBody()));
}
