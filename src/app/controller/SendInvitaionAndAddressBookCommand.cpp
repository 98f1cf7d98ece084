/*
 * Routes the invitation and address book notifications to their shared proxy, which does the work.
 * Part of the input travels as call arguments and part through the proxy's public fields, so those
 * are set before the call.
 */
#include "controller/SendInvitaionAndAddressBookCommand.h"

#include "ApplicationFacade.h"
#include "model/proxys/SendInvitationAndAddressBookProxy.h"
#include "model/vocs/NotificationBody.h"
#include "mvc/Facade.h"

void SendInvitaionAndAddressBookCommand::execute(const mvc::Notification &n)
{
    auto *proxy = facade() ? facade()->retrieveProxy<SendInvitationAndAddressBookProxy>(
                                 SendInvitationAndAddressBookProxy::NAME)
                           : nullptr;
    if (!proxy)
        return;
    proxy->notificationName = QString::fromStdString(n.getName());
    if (n.getName() == ApplicationFacade::SEND_INVITATIONS) {
        // The pointer form of any_cast gives null unless the body holds exactly this type, so a
        // mismatched body sends nothing and throws nothing.
        if (const auto *request = std::any_cast<InvitationRequest>(&n.getBody()))
            proxy->sendINvitation(*request);
    } else if (n.getName() == ApplicationFacade::GET_ADDRESS_BOOK_DATA) {
        proxy->getAddressBook(NotificationBody::variantMap(n.getBody()));
    } else if (n.getName() == ApplicationFacade::SEND_GUEST_EMAIL) {
        if (const auto *request = std::any_cast<GuestEmailRequest>(&n.getBody()))
            proxy->sendGuestEmail(*request);
    } else if (n.getName() == ApplicationFacade::DELETE_GUEST_INVITATION) {
        // deleteInvitation() takes no arguments: list and index must both be fresh before it is
        // called.
        proxy->arrayGuestEmails = NotificationBody::stringList(n.getBody());
        proxy->count = 0;
        proxy->deleteInvitation();
    }
}
