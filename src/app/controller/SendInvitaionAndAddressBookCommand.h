#pragma once

#include "mvc/Command.h"

// "sendInvitaionsEmails" (InvitationRequest), "getAddressBookData" (QVariantMap with
// "conference_id"), "deleteGuestInvitations" (QStringList) and "sendGuestEmail"
// (GuestEmailRequest).
class SendInvitaionAndAddressBookCommand : public mvc::Command
{
public:
    void execute(const mvc::Notification &n) override;
};
