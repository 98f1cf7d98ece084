#pragma once

#include "model/vocs/GuestEmailRequest.h"
#include "model/vocs/InvitationRequest.h"
#include "mvc/Proxy.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Invitations, the address book of invited guests, their removal and e-mails to chosen guests.
// A request that fails, or that the service refuses with an HTTP error status, is reported as
// failed (NoticeBoard's *_FAILED names), so that the popup waiting for it can be used again.
class SendInvitationAndAddressBookProxy : public QObject, public mvc::Proxy
{
    Q_OBJECT

public:
    static constexpr const char *NAME = "sendInvitationProxy";

    SendInvitationAndAddressBookProxy();

    void sendINvitation(const InvitationRequest &request);
    // request: a record whose only field is "conference_id".
    void getAddressBook(const QVariantMap &request);
    // Removes arrayGuestEmails[count]; each answer removes the next, and after the last the
    // address book is read again and reported as "deleteGuestInvitationSuccess".
    void deleteInvitation();
    void sendGuestEmail(const GuestEmailRequest &request);

    // The request whose answer is awaited; the command sets it before calling.
    QString notificationName;
    QStringList arrayGuestEmails;
    qint32 count = 0;

    static QString invitationQuery(const InvitationRequest &request);
    static QString addressBookQuery(const QString &conferenceId);
    static QString removalQuery(const QString &conferenceId, const QString &email);
    static QString guestEmailQuery(const GuestEmailRequest &request);

private:
    void post(const char *path, const QString &query);
    void completed(const QString &requestName, const QString &answer);
    void failed(const QString &requestName);
};
