/*
 * Supplies the facade's part for the media-server session: it maps the session's requests to
 * NetConnectionCommand and makes the proxy. The mapping runs while the facade is being
 * constructed, called from initializeController().
 */
#include "ApplicationFacade.h"

#include "controller/NetConnectionCommand.h"
#include "model/proxys/NetConnectionProxy.h"

// The media-server session's part of the request table and of start-up.

void ApplicationFacade::registerNetConnectionCommands()
{
    registerCommand<NetConnectionCommand>(CONNECT_REMOTE_OBJECT);
    registerCommand<NetConnectionCommand>(START_WEBCAM);
    registerCommand<NetConnectionCommand>(START_AUDIO);
    registerCommand<NetConnectionCommand>(LOGOUT_USER);
    registerCommand<NetConnectionCommand>(SEND_CHAT_MESSAGE);
    registerCommand<NetConnectionCommand>(UPDATE_GUEST_RIGHTS);
    registerCommand<NetConnectionCommand>(UPDATE_SINGLE_GUEST_RIGHTS);
    registerCommand<NetConnectionCommand>(UPDATE_FILES_OBJECT);
    registerCommand<NetConnectionCommand>(UPDATE_LAYOUT);
    registerCommand<NetConnectionCommand>(USER_STARTED_TYPING);
    registerCommand<NetConnectionCommand>(USER_STOPPED_TYPING);
    registerCommand<NetConnectionCommand>(UPDATE_SLIDE_SHARED_OBJECT);
    registerCommand<NetConnectionCommand>(UPDATE_PRESENT_VIDEO_SHARED_OBJECT);
}

// Each call makes a new proxy, handed out as the base type and shared from then on; the facade
// keeps no copy here.
std::shared_ptr<mvc::Proxy> ApplicationFacade::createNetConnectionProxy()
{
    return std::make_shared<NetConnectionProxy>();
}
