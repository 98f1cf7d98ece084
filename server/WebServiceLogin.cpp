// Verification, the login flag and the media-server configuration file.
#include "WebService.h"

#include "HttpError.h"
#include "MeetingStore.h"
#include "PresenceTracker.h"
#include "SecretHash.h"
#include "WebRequest.h"
#include "WebText.h"

namespace {

// The client cuts a guest's answer between the first ")" and the next one and drops the first
// line feed; the provider's scripts answer guests with such a prefix.
constexpr std::string_view guestAnswerPrefix = "verify_invitedGuest)\n";

} // namespace

// The two scripts are separate steps: checkMobile.php checks the credentials and hands out the
// user_id, and flag.php takes that number back to record the login.
void WebService::installLoginRoutes()
{
    post("/cp/users/checkMobile.php", [this](const WebRequest &request, httplib::Response &res) {
        const auto action = request.required("action");
        if (action == "verify_host") {
            verifyHost(request, res);
        } else if (action == "verify_invitedGuest") {
            verifyGuest(request, res);
        } else {
            throw HttpError(400, "unknown action");
        }
    });

    post("/cp/users/flag.php", [this](const WebRequest &request, httplib::Response &res) {
        if (request.required("action") != "login") {
            throw HttpError(400, "unknown action");
        }
        const auto userType = request.required("user_type");
        const auto userId = request.requiredNumber("user_id");
        // The meeting is taken from the stored user and not from the request, so a login is
        // recorded for the meeting that the user belongs to. An unknown number throws before
        // anything is recorded.
        std::int64_t meeting = 0;
        if (userType == "host") {
            const auto host = store.hostByUserId(userId);
            if (!host) {
                throw HttpError(404, "unknown user_id");
            }
            meeting = host->meetingId;
        } else if (userType == "invitedGuest") {
            const auto guest = store.guestByUserId(userId);
            if (!guest) {
                throw HttpError(404, "unknown user_id");
            }
            meeting = guest->meetingId;
        } else {
            throw HttpError(400, "unknown user_type");
        }
        store.recordLoginFlag(meeting, userType, userId);
        replyText(res, "status=1");
    });

    get("/swf/ip\\.txt", [this](const WebRequest &, httplib::Response &res) {
        // The endpoint is read on each request, not when the route is installed, so
        // setMediaServer() may be called after the routes exist.
        replyText(res, "_ip=" + mediaServer.host + "&_port=" + std::to_string(mediaServer.port));
    });
}

// Answers "status=0" for a wrong name or password, "status=-1" for a host who is already signed
// in, and "status=1" with the account's data otherwise.
void WebService::verifyHost(const WebRequest &request, httplib::Response &response)
{
    const auto username = request.required("username");
    const auto password = request.required("password");
    const auto host = store.hostByUsername(username);
    // An unknown username is checked against dummyHash, so that it costs a hash too and the answer
    // time does not show which names exist. The test of `host` below is still needed, for a match
    // with the dummy must not count.
    const bool passwordMatches =
        SecretHash::verify(host ? host->passwordHash : dummyHash, password);
    if (!host || !passwordMatches) {
        replyText(response, "status=0");
        return;
    }
    // Comes after the password check, so that only someone who knows the password learns that the
    // host is online.
    if (host->signedIn || presence.isHostOnline(host->userId)) {
        replyText(response, "status=-1");
        return;
    }
    // Placed after both checks, so a refused attempt leaves the presence state as it was.
    presence.hostSignedIn(host->userId);
    const auto meeting = store.meeting(host->conferenceId);
    // If the meeting is not found, the sign-in still succeeds, with a link that ends in "guest/".
    const std::string guestLink =
        base + "guest/" + (meeting ? meeting->guestLinkToken : std::string());
    using webtext::answerValue;
    replyText(response, "status=1&user_id=" + std::to_string(host->userId) + "&conference_id=" +
                            answerValue(host->conferenceId) + "&email=" + answerValue(host->email) +
                            "&name=" + answerValue(host->name) +
                            "&opID=" + answerValue(host->opId) +
                            "&publicguesthashID=" + webtext::percentEncodeComponent(guestLink));
}

// Every answer starts with the prefix, failures included, since the client cuts it off before it
// reads the status.
void WebService::verifyGuest(const WebRequest &request, httplib::Response &response)
{
    const auto code = request.required("password");
    std::string answer(guestAnswerPrefix);
    // An empty code is turned away before any lookup or hashing.
    if (code.empty()) {
        replyText(response, answer + "status=0");
        return;
    }
    auto guest = store.guestByCode(code);
    // A wrong code costs one hash like a right one, so the answer time tells nothing.
    if (!SecretHash::verify(guest ? guest->codeHash : dummyHash, code) || !guest) {
        // The lookup may have returned a guest whose hash does not match. Dropping it here keeps
        // it from being accepted below when the search through the old guests finds nothing.
        guest.reset();
        // Guests stored before codes were indexed are found the old way, once each.
        for (const auto &old : store.unindexedGuests()) {
            if (SecretHash::verify(old.codeHash, code)) {
                // Once the code is indexed, guestByCode can find this guest directly at the next
                // login, without hashing through the list.
                store.indexGuestCode(old.userId, code);
                guest = old;
                break;
            }
        }
    }
    if (guest) {
        // The order decides which status wins: a banned guest gets "status=-2" while guest logins
        // are closed, and "status=-1" once they are open. Either is told only to someone with a
        // valid code.
        if (!guest->guestLoginsOpen) {
            answer += "status=-2";
        } else if (guest->banned) {
            answer += "status=-1";
        } else {
            answer += "status=1&user_id=" + std::to_string(guest->userId) +
                      "&session_id=" + webtext::answerValue(guest->conferenceId);
        }
        replyText(response, answer);
        return;
    }
    replyText(response, answer + "status=0");
}
