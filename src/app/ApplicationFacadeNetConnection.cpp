#include "ApplicationFacade.h"

// The media-server session's part of the request table and of start-up.

void ApplicationFacade::registerNetConnectionCommands()
{
    // Those commands arrive with the media-server session.
}

std::shared_ptr<mvc::Proxy> ApplicationFacade::createNetConnectionProxy()
{
    return {};
}
