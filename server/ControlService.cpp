/*
 * Answers JSON requests over HTTP that set up meetings, accounts and folders and read back what
 * the store recorded. The constructor registers the routes, bind() claims the port and start()
 * serves it on a thread that stop() joins, so bind() has to come before start(). Each route's
 * handler goes through wrap(), which parses the body, calls the handler and turns its result or
 * exception into a status and a JSON answer. Handlers therefore just return a value or throw, and
 * the small readers at the top throw ControlError for fields they can't use.
 */
#include "ControlService.h"

#include "ConnectionThreads.h"
#include "ControlError.h"
#include "DocumentLibrary.h"
#include "MeetingStore.h"
#include "SecretHash.h"
#include "SqliteError.h"
#include "WebText.h"

#include <iostream>

using nlohmann::json;

namespace {

// Reads a string field, treating an explicit null like an absent key: a required one then fails
// and an optional one gives the fallback, which skips the checks below. An empty string passes, so
// callers that need content test for it themselves.
std::string text(const json &body, const char *key, bool required = true,
                 const std::string &fallback = {})
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        if (required) {
            throw ControlError(400, std::string("missing ") + key);
        }
        return fallback;
    }
    if (!it->is_string()) {
        throw ControlError(400, std::string(key) + " must be a string");
    }
    auto value = it->get<std::string>();
    // The limit counts bytes, not characters, so 4096 bytes pass and 4097 are refused.
    if (value.size() > 4096 || webtext::hasControlCharacters(value)) {
        throw ControlError(400, std::string("unusable ") + key);
    }
    return value;
}

// Has no default: a missing key, null, 0 or "true" all give 400, so a mistyped switch can't
// quietly turn something off.
bool flag(const json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_boolean()) {
        throw ControlError(400, std::string(key) + " must be true or false");
    }
    return it->get<bool>();
}

std::int64_t number(const json &body, const char *key)
{
    const auto it = body.find(key);
    // A number with a fraction part, such as 5.0, is refused as well, because the parser keeps it
    // as floating point.
    if (it == body.end() || !it->is_number_integer()) {
        throw ControlError(400, std::string(key) + " must be an integer");
    }
    return it->get<std::int64_t>();
}

// Values that the verification answer carries unencoded must not break its pairs.
std::string answerSafe(const json &body, const char *key, const std::string &fallback)
{
    auto value = text(body, key, false, fallback);
    // Compares the value with its own encoded form, so a value passes just when the encoding would
    // leave it unchanged. The fallback takes the same test, since text() has already put it in
    // place.
    if (value != webtext::answerValue(value)) {
        throw ControlError(400, std::string(key) + " must not hold &, =, ) or line breaks");
    }
    return value;
}

// The client's code field takes digits only, and the provider's codes never begin with 0 or 1.
std::string guestCode(const json &body)
{
    const auto code = text(body, "guest_code");
    // The emptiness test also guards front() below, which must not be called on an empty string; a
    // false result ends that condition first. "2345" passes, "0123" fails on its first digit and a
    // code of 33 digits fails on length.
    const bool digits = !code.empty() && code.size() <= 32 &&
                        code.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || code.front() == '0' || code.front() == '1') {
        throw ControlError(400, "guest_code must be up to 32 digits, the first from 2 to 9");
    }
    return code;
}

} // namespace

ControlService::ControlService(MeetingStore &store, DocumentLibrary &documents)
    : store(store), documents(documents)
{
    // Bodies are limited to 1u << 20 = 1,048,576 bytes; the library refuses larger ones before a
    // handler sees them.
    server.set_payload_max_length(1u << 20);
    // A thread per connection while it lasts, instead of a pool the size of the machine that
    // idles through a whole meeting: the control side answers a test's or the demo's few
    // requests.
    server.new_task_queue = [] { return new ConnectionThreads(64); };
    // Without a handler of ours, the library would put the exception's text in a header.
    server.set_exception_handler(
        [](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            // wrap() already answers what a handler throws as a std::exception, so this is left
            // with the rest, such as an exception raised while the answer is being written out.
            res.status = 500;
            res.set_content("{\"error\":\"internal error\"}\n", "application/json");
        });
    // The handlers keep this and reach the store and the documents through it, so both must
    // outlive the service.
    installRoutes();
}

ControlService::~ControlService()
{
    // The serving thread uses the server member and has to be joined before the members go;
    // destroying a std::thread that is still joinable would end the process.
    stop();
}

// Returns the port really bound. With port 0 the system picks a free one, and the return value is
// how the caller learns it. Once this returns the port is claimed, before any thread runs, so a
// port in use shows up here as an exception.
int ControlService::bind(const LoopbackEndpoint &endpoint)
{
    int port = endpoint.port;
    if (port == 0) {
        port = server.bind_to_any_port(endpoint.host);
    } else if (!server.bind_to_port(endpoint.host, port)) {
        port = -1;
    }
    if (port <= 0) {
        throw std::runtime_error("cannot listen for control on " + endpoint.urlHost() + ":" +
                                 std::to_string(endpoint.port));
    }
    return port;
}

void ControlService::start()
{
    // listen_after_bind() blocks until the server is stopped, hence a thread of its own. It needs
    // the socket that bind() opened.
    thread = std::thread([this] { server.listen_after_bind(); });
}

// Can be called again, as the destructor does after an explicit stop(): once joined, the thread is
// no longer joinable and the second call skips it. It must not run on the serving thread, which
// can't join itself.
void ControlService::stop()
{
    server.stop();
    if (thread.joinable()) {
        thread.join();
    }
}

// Builds the function the library calls for a route. It owns its copy of the handler and doesn't
// refer to this object.
httplib::Server::Handler ControlService::wrap(Handler handler, bool withBody) const
{
    return [handler = std::move(handler), withBody](const httplib::Request &req,
                                                    httplib::Response &res) {
        json answer;
        try {
            json body = json::object();
            // An empty POST body counts as {}, so the handler reports which field is missing
            // instead of the parser failing on no input. For GET the body is ignored and the
            // handler gets {} too.
            if (withBody && !req.body.empty()) {
                body = json::parse(req.body);
                if (!body.is_object()) {
                    throw ControlError(400, "the body must be a JSON object");
                }
            }
            answer = handler(body, req);
            // Handlers with nothing to report return json(), which is null and becomes {"ok":
            // true} here.
            if (answer.is_null()) {
                answer = json{{"ok", true}};
            }
            // Set after the handler has returned, so a throw leaves the status to the catch
            // blocks. ControlError and json::exception must be caught ahead of std::exception,
            // their base, or they would all end as 500.
            res.status = 200;
        } catch (const ControlError &error) {
            res.status = error.status;
            answer = json{{"error", error.what()}};
        } catch (const json::exception &error) {
            // Takes parse errors and also type errors from a handler's own use of the JSON value.
            res.status = 400;
            answer = json{{"error", "the body is not a usable JSON text"}};
        } catch (const SqliteError &error) {
            std::cerr << "meeting-service: control " << req.path << ": " << error.what()
                      << std::endl;
            // Every SqliteError gets 409, whatever its cause; the cause itself goes to the log and
            // not to the client.
            res.status = 409;
            answer = json{{"error", "conflicts with what is stored"}};
        } catch (const std::exception &error) {
            std::cerr << "meeting-service: control " << req.path << " failed: " << error.what()
                      << std::endl;
            res.status = 500;
            answer = json{{"error", "internal error"}};
        }
        // Text stored before it was checked at the door still makes valid JSON.
        res.set_content(answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n",
                        "application/json");
    };
}

void ControlService::post(const std::string &path, Handler handler)
{
    // Going through wrap() is what gives a route its JSON errors, so routes should be added here
    // or in get() and not on the server directly.
    server.Post(path, wrap(std::move(handler), true));
}

void ControlService::get(const std::string &path, Handler handler)
{
    server.Get(path, wrap(std::move(handler), false));
}

void ControlService::installRoutes()
{
    // Looks up a meeting or ends the request with 404. The route handlers capture this helper and
    // queryConference by value, because they run long after installRoutes() has returned and a
    // reference would dangle.
    const auto meetingOf = [this](const std::string &conferenceId) {
        const auto meeting = store.meeting(conferenceId);
        if (!meeting) {
            throw ControlError(404, "unknown conference_id");
        }
        return *meeting;
    };
    const auto queryConference = [meetingOf](const httplib::Request &req) {
        if (!req.has_param("conference_id")) {
            throw ControlError(400, "missing conference_id");
        }
        return meetingOf(req.get_param_value("conference_id"));
    };

    get("/status", [this](const json &, const httplib::Request &) {
        // Starts as an array so that an empty store gives [] and not null; the lists in the routes
        // below do the same.
        json meetings = json::array();
        for (const auto &meeting : store.meetings()) {
            meetings.push_back({{"conference_id", meeting.conferenceId},
                                {"title", meeting.title},
                                {"guest_logins_open", meeting.guestLoginsOpen}});
        }
        return json{{"meetings", meetings}, {"hash_verifications", SecretHash::verifications()}};
    });

    // {"title", "conference_id"?, "host": {"username", "password", "email"?, "name"?,
    //  "op_id"?}, "guest_code"?} -> the IDs the client will see.
    post("/meetings", [this](const json &body, const httplib::Request &) {
        // The fallback applies when the key is absent or null. An empty string sent by the client
        // is kept and fails the next check.
        const auto conferenceId = answerSafe(body, "conference_id", "m" + SecretHash::randomHex(8));
        if (conferenceId.empty() || conferenceId.size() > 64) {
            throw ControlError(400, "unusable conference_id");
        }
        const auto title = text(body, "title", false, "Meeting");
        const auto hostIt = body.find("host");
        if (hostIt == body.end() || !hostIt->is_object()) {
            throw ControlError(400, "missing host");
        }
        const auto &host = *hostIt;
        const auto username = text(host, "username");
        const auto password = text(host, "password");
        if (username.empty() || username.size() > 64) {
            throw ControlError(400, "unusable username");
        }
        // The email and name defaults derive from the username, so a username that answerSafe()
        // would refuse fails here unless the request gives both fields itself.
        const auto email = answerSafe(host, "email", username + "@host.example");
        const auto name = answerSafe(host, "name", username);
        const auto opId = answerSafe(host, "op_id", SecretHash::randomDigits(6, 1));
        // All checks of the request, including the guest code's below, come before the first
        // write, so a request they refuse leaves no half-made meeting behind.
        if (store.meeting(conferenceId)) {
            throw ControlError(409, "conference_id taken");
        }
        if (store.hostByUsername(username)) {
            throw ControlError(409, "username taken");
        }
        std::optional<std::string> code;
        if (body.contains("guest_code")) {
            code = guestCode(body);
            if (store.guestCodeTaken(*code)) {
                throw ControlError(409, "guest_code taken");
            }
        }
        // Hashed once the checks have passed, so that a refused request doesn't pay for it; the
        // store gets the hash and not the password.
        const auto passwordHash = SecretHash::hash(password);
        const auto meetingId = store.createMeeting(conferenceId, title, SecretHash::randomHex(16));
        const auto hostId = store.createHost(meetingId, username, passwordHash, email, name, opId);
        // The empty path means the area's own folder. It has to exist before anyone lists or
        // uploads, since list() and storeFile() refuse a missing folder.
        documents.ensureFolder(documents.meetingArea(conferenceId), {});
        json answer = {{"conference_id", conferenceId}, {"host_user_id", hostId}, {"op_id", opId}};
        if (code) {
            answer["guest_user_id"] = store.createGuest(meetingId, *code, "guest");
        }
        return answer;
    });

    // {"conference_id", "code", "label"?} -> {"guest_user_id"}
    post("/guest-codes", [this, meetingOf](const json &body, const httplib::Request &) {
        const auto meeting = meetingOf(text(body, "conference_id"));
        // Puts the field under the key guestCode() reads, so {"code": "2345"} becomes
        // {"guest_code": "2345"}. A missing code turns into null there and is refused.
        const auto code = guestCode(json{{"guest_code", body.value("code", json())}});
        const auto label = text(body, "label", false, "guest");
        if (store.guestCodeTaken(code)) {
            throw ControlError(409, "code taken");
        }
        return json{{"guest_user_id", store.createGuest(meeting.id, code, label)}};
    });

    // {"conference_id", "open": bool}
    post("/guest-logins", [this, meetingOf](const json &body, const httplib::Request &) {
        const auto meeting = meetingOf(text(body, "conference_id"));
        // The meeting is looked up first, so an unknown conference gives 404 even when "open" is
        // missing as well.
        store.setGuestLoginsOpen(meeting.id, flag(body, "open"));
        return json();
    });

    // {"guest_user_id", "banned": bool}
    post("/guests/ban", [this](const json &body, const httplib::Request &) {
        // Both fields are read before the store is called, so a bad one changes nothing. A false
        // result means there is no such guest.
        if (!store.setGuestBanned(number(body, "guest_user_id"), flag(body, "banned"))) {
            throw ControlError(404, "unknown guest_user_id");
        }
        return json();
    });

    // {"user_id" or "username", "signed_in": bool}
    post("/host-signed-in", [this](const json &body, const httplib::Request &) {
        std::int64_t userId = 0;
        // When both keys are sent, the username decides and user_id is ignored. A user_id is not
        // looked up here; the store's result below tells whether it exists.
        if (body.contains("username")) {
            const auto host = store.hostByUsername(text(body, "username"));
            if (!host) {
                throw ControlError(404, "unknown username");
            }
            userId = host->userId;
        } else {
            userId = number(body, "user_id");
        }
        if (!store.setHostSignedIn(userId, flag(body, "signed_in"))) {
            throw ControlError(404, "unknown host");
        }
        return json();
    });

    // {"conference_id", "name", "files"?: {file name: text}}: an administrator's folder, listed
    // at the top of the meeting's documents and read-only to its attendees.
    post("/admin-folders", [this, meetingOf](const json &body, const httplib::Request &) {
        const auto meeting = meetingOf(text(body, "conference_id"));
        const auto name = text(body, "name");
        // The name becomes a folder on disk. Without this test DocumentLibrary would throw
        // std::invalid_argument for a bad one, which wrap() answers with 500 instead of 400.
        if (!DocumentLibrary::isSafeName(name)) {
            throw ControlError(400, "unusable name");
        }
        // Without "files" only the empty folder is made; an explicit null is not an object and is
        // refused.
        const auto files = body.value("files", json::object());
        if (!files.is_object()) {
            throw ControlError(400, "files must be an object");
        }
        // Checks every file before the second loop stores the first, so one bad entry leaves
        // neither a folder nor some of the files.
        for (const auto &[file, content] : files.items()) {
            if (!DocumentLibrary::isSafeName(file) || !content.is_string()) {
                throw ControlError(400, "unusable file");
            }
        }
        store.addAdminFolder(meeting.id, name);
        const auto area = DocumentLibrary::adminArea(name);
        documents.ensureFolder(area, {name});
        for (const auto &[file, content] : files.items()) {
            documents.storeFile(area, {name}, file, content.get<std::string>());
            // The record's key is the file's path within the area, which starts with the folder's
            // own name: "a.txt" in "Policies" is stored under {"Policies"} and recorded as
            // "Policies/a.txt". The two must agree.
            store.setDocumentInfo(area, name + "/" + file, {"Administrator", MeetingStore::now()});
        }
        return json();
    });

    get("/emails", [this, queryConference](const json &, const httplib::Request &req) {
        json out = json::array();
        // queryConference() throws before the store is read: 400 without the parameter, 404 for an
        // unknown meeting. A known meeting without emails gives an empty list.
        for (const auto &email : store.emails(queryConference(req).id)) {
            out.push_back({{"kind", email.kind},
                           {"recipient", email.recipient},
                           {"sender_email", email.senderEmail},
                           {"sender_name", email.senderName},
                           {"subject", email.subject},
                           {"body", email.body},
                           {"sent_at", email.sentAt}});
        }
        return json{{"emails", out}};
    });

    get("/login-flags", [this, queryConference](const json &, const httplib::Request &req) {
        json out = json::array();
        for (const auto &flagRecord : store.loginFlags(queryConference(req).id)) {
            out.push_back({{"user_type", flagRecord.userType},
                           {"user_id", flagRecord.userId},
                           {"at", flagRecord.at}});
        }
        return json{{"login_flags", out}};
    });

    get("/invitations", [this, queryConference](const json &, const httplib::Request &req) {
        json out = json::array();
        for (const auto &guest : store.invitations(queryConference(req).id)) {
            out.push_back(
                {{"name", guest.name}, {"email", guest.email}, {"days_left", guest.daysLeft}});
        }
        return json{{"invitations", out}};
    });

    get("/video-links", [this, queryConference](const json &, const httplib::Request &req) {
        json out = json::array();
        for (const auto &link : store.videoLinks(queryConference(req).id)) {
            // Each inner pair starts with a string, so the JSON library builds an object from the
            // list and not an array of arrays.
            out.push_back({{"name", link.name}, {"url", link.url}});
        }
        return json{{"video_links", out}};
    });
}
