/*
 * Posts invitations, guest e-mails, address-book readings and guest removals, and turns each
 * outcome into a success or failure notification. The public methods build a query and go through
 * one posting helper, which remembers notificationName as it stands at that moment; the callbacks
 * choose their branch by that remembered name, so it has to be set before a request starts.
 * Removal is a chain: each answer advances count and posts the next address, and a final reading
 * of the address book ends it. The chain's position lives in count and arrayGuestEmails, which are
 * read afresh at every step and must not change while it runs.
 */
#include "model/proxys/SendInvitationAndAddressBookProxy.h"

#include "ApplicationFacade.h"
#include "model/vocs/MyURLService.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServiceRequest.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"

#include <QPointer>

namespace {

QString enc(const QString &value)
{
    return MyURLService::encodeURIComponent(value);
}

QString loginConferenceId()
{
    return UtilityClass::getInstance()->loginConfiguration().value(QStringLiteral("conference_id"));
}

} // namespace

SendInvitationAndAddressBookProxy::SendInvitationAndAddressBookProxy() : mvc::Proxy(NAME) {}

QString SendInvitationAndAddressBookProxy::invitationQuery(const InvitationRequest &r)
{
    // The host's address and name travel under the field names op_email and op_name, here and in
    // guestEmailQuery.
    return QStringLiteral("conference_id=") + enc(r.conference_id) + QStringLiteral("&emails=") +
           enc(r.emails) + QStringLiteral("&days=") + enc(r.days) + QStringLiteral("&msg=") +
           enc(r.msg) + QStringLiteral("&op_email=") + enc(r.host_email) +
           QStringLiteral("&op_name=") + enc(r.host_name);
}

QString SendInvitationAndAddressBookProxy::addressBookQuery(const QString &conferenceId)
{
    return QStringLiteral("conference_id=") + enc(conferenceId);
}

QString SendInvitationAndAddressBookProxy::removalQuery(const QString &conferenceId,
                                                        const QString &email)
{
    return QStringLiteral("conference_id=") + enc(conferenceId) + QStringLiteral("&email=") +
           enc(email);
}

QString SendInvitationAndAddressBookProxy::guestEmailQuery(const GuestEmailRequest &r)
{
    return QStringLiteral("conference_id=") + enc(r.conference_id) + QStringLiteral("&emails=") +
           enc(r.emails) + QStringLiteral("&msg=") + enc(r.msg) + QStringLiteral("&op_email=") +
           enc(r.host_email) + QStringLiteral("&op_name=") + enc(r.host_name);
}

void SendInvitationAndAddressBookProxy::sendINvitation(const InvitationRequest &request)
{
    post(ServicesUrl::SEND_INVITATION, invitationQuery(request));
}

void SendInvitationAndAddressBookProxy::getAddressBook(const QVariantMap &request)
{
    post(ServicesUrl::FIND_GUESTS,
         addressBookQuery(request.value(QStringLiteral("conference_id")).toString()));
}

// One call posts one removal; completed() calls it again for the next address. Nothing in this
// class sets count back to 0, so whoever starts a new removal must do it, or the old position is
// kept.
void SendInvitationAndAddressBookProxy::deleteInvitation()
{
    // An empty selection goes straight to reading the address book again.
    if (count >= arrayGuestEmails.size()) {
        // Has to be set before getAddressBook, since post() copies the name. Under the removal
        // name, the answer to this reading would be counted as another removed guest.
        notificationName = QLatin1String(NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS);
        getAddressBook({{QStringLiteral("conference_id"), loginConferenceId()}});
        return;
    }
    post(ServicesUrl::REMOVE_GUEST, removalQuery(loginConferenceId(), arrayGuestEmails.at(count)));
}

void SendInvitationAndAddressBookProxy::sendGuestEmail(const GuestEmailRequest &request)
{
    post(ServicesUrl::SEND_EMAIL, guestEmailQuery(request));
}

void SendInvitationAndAddressBookProxy::post(const char *path, const QString &query)
{
    // The answer is read by the name of the request it answers, which stays right even when
    // another request of this proxy is started before it arrives.
    const QString requestName = notificationName;
    QPointer<SendInvitationAndAddressBookProxy> self(this);
    ServiceRequest::send(
        this, ServicesUrl::url(path), query, QLatin1String(MyURLService::SERVICEMETHOD_POST),
        [self, requestName](const QString &answer) {
            if (self)
                self->completed(requestName, answer);
        },
        [self, requestName](const QString &) {
            if (self)
                self->failed(requestName);
        },
        ServiceRequest::HttpErrors::AreFailures);
}

void SendInvitationAndAddressBookProxy::completed(const QString &requestName, const QString &answer)
{
    // A request name that matches none of the branches is dropped silently, and the same holds in
    // failed().
    if (requestName == QLatin1String(ApplicationFacade::SEND_INVITATIONS)) {
        sendNotification(NoticeBoard::INVITATIONS_SEND_SUCCESS);
    } else if (requestName == QLatin1String(ApplicationFacade::GET_ADDRESS_BOOK_DATA)) {
        sendNotification(NoticeBoard::GET_ADDRESSBOOK_SUCCESS, answer);
    } else if (requestName == QLatin1String(ApplicationFacade::SEND_GUEST_EMAIL)) {
        sendNotification(NoticeBoard::SEND_EMAIL_GUEST_SUCCESS);
    } else if (requestName == QLatin1String(ApplicationFacade::DELETE_GUEST_INVITATION)) {
        // With three addresses, the answers raise count to 1 and 2, each posting the next removal;
        // the third makes it 3, which equals the size, and the reading starts.
        ++count;
        if (count < arrayGuestEmails.size()) {
            // Another request may have changed notificationName while this answer was on its way;
            // restoring it keeps the next removal in the chain.
            notificationName = requestName;
            deleteInvitation();
        } else {
            notificationName = QLatin1String(NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS);
            getAddressBook({{QStringLiteral("conference_id"), loginConferenceId()}});
        }
    } else if (requestName == QLatin1String(NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS)) {
        // Reached by the reading that ends the chain, so the receiver gets the address book as it
        // stands after the removals.
        sendNotification(NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS, answer);
    }
}

void SendInvitationAndAddressBookProxy::failed(const QString &requestName)
{
    if (requestName == QLatin1String(ApplicationFacade::SEND_INVITATIONS)) {
        sendNotification(NoticeBoard::INVITATIONS_SEND_FAILED);
    } else if (requestName == QLatin1String(ApplicationFacade::GET_ADDRESS_BOOK_DATA)) {
        sendNotification(NoticeBoard::GET_ADDRESSBOOK_FAILED);
    } else if (requestName == QLatin1String(ApplicationFacade::SEND_GUEST_EMAIL)) {
        sendNotification(NoticeBoard::SEND_EMAIL_GUEST_FAILED);
    } else if (requestName == QLatin1String(ApplicationFacade::DELETE_GUEST_INVITATION) ||
               requestName == QLatin1String(NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS)) {
        // The chain stops here; the reading after the last removal failing means that every
        // removal went through.
        const bool reading =
            requestName == QLatin1String(NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS);
        // The cast gives total the same type as count, so both values enter the map as 32-bit
        // integers.
        const qint32 total = qint32(arrayGuestEmails.size());
        // count holds the removals answered so far: if the second of three fails, removed is 1 and
        // total 3. If the final reading fails, both are 3.
        sendNotification(NoticeBoard::DELETE_GUEST_INVITATION_FAILED,
                         QVariantMap{{QStringLiteral("removed"), reading ? total : count},
                                     {QStringLiteral("total"), total}});
    }
}
