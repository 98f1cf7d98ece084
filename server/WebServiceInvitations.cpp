// Invitations by e-mail and the address book of invited guests. E-mails are recorded in the
// database instead of being sent.
#include "WebService.h"

#include "EmailAddressList.h"
#include "HttpError.h"
#include "MeetingStore.h"
#include "WebRequest.h"
#include "WebText.h"

namespace {

// Serves both the address and the name of the sender, so it checks length in bytes and control
// characters but not the form of an address. A line break must not get through, since the name
// also goes into a subject line.
std::string checkedSender(const WebRequest &request, const std::string &name)
{
    auto value = request.required(name);
    if (value.size() > 254 || webtext::hasControlCharacters(value)) {
        throw HttpError(400, "unusable " + name);
    }
    return value;
}

} // namespace

// The two mailing scripts read and check every field before they write, so a bad request leaves no
// invitation and no e-mail behind. One bad address does not stop the others: three accepted and
// one refused give "status=1&sent=3&refused=1".
void WebService::installInvitationRoutes()
{
    post("/cp/invite/invite.php", [this](const WebRequest &request, httplib::Response &res) {
        const auto conferenceId = request.required("conference_id");
        const auto meeting = store.meeting(conferenceId);
        if (!meeting) {
            throw HttpError(404, "unknown conference_id");
        }
        const EmailAddressList addresses(request.required("emails"));
        const auto days = request.requiredNumber("days");
        // Both ends count as valid. The check must come before the cast to int below, which relies
        // on the value being small.
        if (days < 1 || days > 3650) {
            throw HttpError(400, "days out of range");
        }
        const auto message = request.required("msg");
        const auto senderEmail = checkedSender(request, "op_email");
        const auto senderName = checkedSender(request, "op_name");
        if (addresses.accepted().empty()) {
            throw HttpError(400, "no usable e-mail address");
        }
        // base ends in "/", so none is added here. The path must match the guest route in
        // installPages. The token belongs to the meeting, so all recipients get the same link.
        const auto link = base + "guest/" + meeting->guestLinkToken;
        for (const auto &address : addresses.accepted()) {
            // Each address gets its own invitation and its own recorded e-mail, both with the same
            // number of days.
            store.inviteGuest(meeting->id, address.email, address.name, static_cast<int>(days));
            MeetingStore::Email email;
            email.kind = "invitation";
            email.recipient = address.email;
            email.senderEmail = senderEmail;
            email.senderName = senderName;
            email.subject = "Invitation: " + meeting->title;
            email.body = senderName + " invites you to the meeting \"" + meeting->title +
                         "\".\n\n" + message + "\n\nJoin as a guest: " + link +
                         "\nThe invitation is valid for " + std::to_string(days) +
                         " days. Your host gives you the mobile access code.\n";
            store.recordEmail(meeting->id, email);
        }
        replyText(res, "status=1&sent=" + std::to_string(addresses.accepted().size()) +
                           "&refused=" + std::to_string(addresses.refusedCount()));
    });

    post("/cp/addressbook/findguests.php",
         [this](const WebRequest &request, httplib::Response &res) {
             const auto meeting = meetingId(request.required("conference_id"));
             // Records separated by three line breaks; two lines (address, days left) or three when
             // the guest's name is known.
             std::string answer;
             for (const auto &guest : store.invitations(meeting)) {
                 // The separator goes before every record but the first, so the answer does not
                 // end in one. A named guest followed by an unnamed one reads: name, address,
                 // days, separator, address, days. Without invitations the answer is empty.
                 if (!answer.empty()) {
                     answer += "\r\n\r\n\r\n";
                 }
                 if (!guest.name.empty()) {
                     // A line break in the name would look like the start of the next line or,
                     // repeated, like the end of the record.
                     answer += webtext::singleLine(guest.name) + "\r\n";
                 }
                 answer += guest.email + "\r\n" + std::to_string(guest.daysLeft);
             }
             replyText(res, answer);
         });

    post("/cp/addressbook/removeguest.php",
         [this](const WebRequest &request, httplib::Response &res) {
             const auto meeting = meetingId(request.required("conference_id"));
             const auto email = request.required("email");
             // A removal that the store reports as false is told as "status=0" in a normal reply;
             // only the checks before it lead to an HTTP error.
             replyText(res, store.removeInvitation(meeting, email) ? "status=1" : "status=0");
         });

    post("/cp/addressbook/sendmail.php", [this](const WebRequest &request, httplib::Response &res) {
        const auto conferenceId = request.required("conference_id");
        const auto meeting = store.meeting(conferenceId);
        if (!meeting) {
            throw HttpError(404, "unknown conference_id");
        }
        const EmailAddressList addresses(request.required("emails"));
        const auto message = request.required("msg");
        const auto senderEmail = checkedSender(request, "op_email");
        const auto senderName = checkedSender(request, "op_name");
        if (addresses.accepted().empty()) {
            throw HttpError(400, "no usable e-mail address");
        }
        // Unlike invite.php, this only records messages. It never calls inviteGuest, so writing to
        // a guest neither creates an invitation nor changes the days of one.
        for (const auto &address : addresses.accepted()) {
            MeetingStore::Email email;
            email.kind = "guestEmail";
            email.recipient = address.email;
            email.senderEmail = senderEmail;
            email.senderName = senderName;
            email.subject = "Message from " + senderName + ": " + meeting->title;
            email.body = message + "\n\nJoin as a guest: " + base + "guest/" +
                         meeting->guestLinkToken + "\n";
            store.recordEmail(meeting->id, email);
        }
        replyText(res, "status=1&sent=" + std::to_string(addresses.accepted().size()) +
                           "&refused=" + std::to_string(addresses.refusedCount()));
    });
}
