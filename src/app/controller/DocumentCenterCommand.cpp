/*
 * Passes document requests to DocumentCenterProxy, chosen by notification name; other names, or a
 * missing facade or proxy, have no effect.
 */
#include "controller/DocumentCenterCommand.h"

#include "ApplicationFacade.h"
#include "model/proxys/DocumentCenterProxy.h"
#include "model/vocs/NotificationBody.h"
#include "mvc/Facade.h"

void DocumentCenterCommand::execute(const mvc::Notification &n)
{
    auto *proxy = facade() ? facade()->retrieveProxy<DocumentCenterProxy>(DocumentCenterProxy::NAME)
                           : nullptr;
    if (!proxy)
        return;
    if (n.getName() == ApplicationFacade::GET_UPLOADED_DOCUMENTS) {
        proxy->getUploadedDocuments();
    } else if (n.getName() == ApplicationFacade::DELETE_SELECTED_FILES) {
        // The counter and file list are set first because deleteFile() takes no arguments.
        proxy->count = 0;
        proxy->arrFileIds = NotificationBody::stringList(n.getBody());
        proxy->deleteFile();
    }
}
