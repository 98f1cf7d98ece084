#include "model/proxys/GetServerUrlProxy.h"

#include "ApplicationFacade.h"
#include "model/vocs/MyURLService.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServiceRequest.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"

#include <QPointer>

GetServerUrlProxy::GetServerUrlProxy() : mvc::Proxy(NAME) {}

void GetServerUrlProxy::getServerUrlFromFile()
{
    QPointer<GetServerUrlProxy> self(this);
    ServiceRequest::send(
        this, ServicesUrl::url(ServicesUrl::GET_URL_FILE_PATH), QString(),
        QLatin1String(MyURLService::SERVICEMETHOD_GET),
        [self](const QString &answer) {
            if (!self)
                return;
            UtilityClass *state = UtilityClass::getInstance();
            state->preserveMediaServerConfig(answer);
            if (state->isHost())
                self->sendNotification(ApplicationFacade::GET_PRESENTER_SLIDES);
            else
                self->sendNotification(NoticeBoard::SAVE_MEDIA_SERVER_URL);
        },
        [self](const QString &) {
            // Without the address there will be no connection: the user is
            // told as for a lost one, and its popup leads back to sign-in.
            if (self)
                self->sendNotification(NoticeBoard::NETCONNECTION_LOST);
        });
}
