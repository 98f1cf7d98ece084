/*
 * Registers the HTTP control operations that inspect or change live meetings. Handlers check their
 * parameters first, then pass a task to MediaServer::call through the shared run helper, and the
 * JSON the task returns becomes the handler's result. The tasks capture their parameters by value
 * and reach the meeting state through ConferenceApplication. Starting a desktop share without a
 * stream name also prepares a video file before its task is handed over.
 */
#include "MediaControlRoutes.h"

#include "ConferenceApplication.h"
#include "ControlError.h"
#include "ControlService.h"
#include "MediaServer.h"
#include "SecretHash.h"
#include "VideoGenerator.h"

#include <mutex>

using nlohmann::json;

namespace {

// Requires a string of at most 4096 bytes. A missing key, another type and a longer string all
// give the same 400 answer.
std::string text(const json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string() || it->get<std::string>().size() > 4096) {
        throw ControlError(400, std::string(key) + " must be a string");
    }
    return it->get<std::string>();
}

// An explicit null counts as absent, but an empty string is a value: {"page": ""} yields an empty
// text, not nothing.
std::optional<std::string> optionalText(const json &body, const char *key)
{
    if (!body.contains(key) || body.at(key).is_null()) {
        return std::nullopt;
    }
    return text(body, key);
}

// Unlike optionalText, this refuses null: only leaving the key out means that no value was given.
std::optional<bool> optionalFlag(const json &body, const char *key)
{
    if (!body.contains(key)) {
        return std::nullopt;
    }
    if (!body.at(key).is_boolean()) {
        throw ControlError(400, std::string(key) + " must be true or false");
    }
    return body.at(key).get<bool>();
}

// For the GET operations, whose parameters come in the query string. Only presence is checked, so
// "name=" yields an empty text.
std::string queryText(const httplib::Request &request, const char *key)
{
    if (!request.has_param(key)) {
        throw ControlError(400, std::string("missing ") + key);
    }
    return request.get_param_value(key);
}

} // namespace

void MediaControlRoutes::install(ControlService &control, MediaServer &media,
                                 ConferenceApplication &application,
                                 std::filesystem::path videosDir, std::string ffmpeg)
{
    // Plain pointers that the handlers copy and use long after this function has returned; the
    // server and the application must outlive the routes.
    auto *app = &application;
    auto *server = &media;
    // Captures only the pointer, so each handler can hold its own copy. The number a task receives
    // is supplied by MediaServer::call.
    const auto run = [server](std::function<json(std::uint32_t)> task) {
        return server->call(std::move(task));
    };

    control.get("/attendees", [app, run](const json &, const httplib::Request &req) {
        const auto conference = queryText(req, "conference_id");
        return run([=](std::uint32_t) {
            return json{{"attendees", app->attendeeList(conference)}};
        });
    });
    control.get("/shared-object", [app, run](const json &, const httplib::Request &req) {
        const auto conference = queryText(req, "conference_id");
        const auto name = queryText(req, "name");
        // The data is the whole answer here, whereas the neighbouring queries wrap theirs in an
        // object with one named member.
        return run([=](std::uint32_t) { return app->sharedObjectData(conference, name); });
    });
    control.get("/chat", [app, run](const json &, const httplib::Request &req) {
        const auto conference = queryText(req, "conference_id");
        return run([=](std::uint32_t) { return json{{"chat", app->chatHistory(conference)}}; });
    });
    control.get("/streams", [app, run](const json &, const httplib::Request &req) {
        const auto conference = queryText(req, "conference_id");
        return run([=](std::uint32_t) { return json{{"streams", app->streamNames(conference)}}; });
    });

    // {conference_id, page?, message?}: with a page, clients open it instead of the default.
    control.post("/meeting/end", [app, run](const json &body, const httplib::Request &) {
        const auto conference = text(body, "conference_id");
        const auto page = optionalText(body, "page");
        const auto message = optionalText(body, "message");
        return run([=](std::uint32_t) {
            app->endMeeting(conference, page, message);
            return json();
        });
    });
    control.post("/meeting/reopen", [app, run](const json &body, const httplib::Request &) {
        const auto conference = text(body, "conference_id");
        return run([=](std::uint32_t) {
            app->reopenMeeting(conference);
            return json();
        });
    });
    // {conference_id, on?, show_guest_count?}
    control.post("/private-mode", [app, run](const json &body, const httplib::Request &) {
        const auto conference = text(body, "conference_id");
        const auto on = optionalFlag(body, "on");
        const auto showCount = optionalFlag(body, "show_guest_count");
        // Both settings stay optional all the way to setPrivateMode, so an omitted one remains
        // distinguishable from false.
        return run([=](std::uint32_t) {
            app->setPrivateMode(conference, on, showCount);
            return json();
        });
    });
    // {conference_id, stream_name?}: without a name the service publishes a test picture of its
    // own; with one, the object names a stream that someone else publishes.
    control.post("/desktop/start",
                 [app, run, videosDir, ffmpeg](const json &body, const httplib::Request &) {
                     const auto conference = text(body, "conference_id");
                     auto name = optionalText(body, "stream_name");
                     std::optional<FlvFile> file;
                     // A given name leaves file empty, which tells startDesktopShare that there is
                     // no picture to replay. An empty stream_name still counts as given.
                     if (!name) {
                         static std::mutex generation;
                         // Held across the existence check, the generation and the read, so that
                         // simultaneous requests neither generate the file twice nor read it while
                         // it is being written. It is released before the task is handed over.
                         std::lock_guard lock(generation);
                         const auto path = videosDir / "desktop-share.flv";
                         // The file is generated once and reused by later requests, also after a
                         // restart if videosDir is kept.
                         if (!std::filesystem::exists(path)) {
                             std::filesystem::create_directories(videosDir);
                             VideoGenerator(ffmpeg).generateFlv(path, "testsrc2", 10);
                         }
                         file = FlvFile::read(path);
                         if (!file) {
                             throw ControlError(500, "the desktop picture cannot be read");
                         }
                         // The random suffix keeps the names of separate shares apart, since the
                         // caller did not choose one.
                         name = "desktop" + SecretHash::randomHex(4);
                     }
                     // The captures are copies and would be const without mutable; std::move(file)
                     // would then copy all the tags instead of moving them. The answer returns the
                     // name, which the caller cannot know when it was made up here.
                     return run([=](std::uint32_t now) mutable {
                         app->startDesktopShare(conference, *name, std::move(file), now);
                         return json{{"stream_name", *name}};
                     });
                 });
    control.post("/desktop/stop", [app, run](const json &body, const httplib::Request &) {
        const auto conference = text(body, "conference_id");
        return run([=](std::uint32_t) {
            app->stopDesktopShare(conference);
            return json();
        });
    });
    // {conference_id, record?: {status, streamName, ...}, playbackTime?}
    control.post("/online-video", [app, run](const json &body, const httplib::Request &) {
        const auto conference = text(body, "conference_id");
        // A missing record becomes an empty object and passes the check, while an explicit null
        // stays null and is refused.
        const json record = body.value("record", json::object());
        if (!record.is_object()) {
            throw ControlError(400, "record must be an object");
        }
        // Stays empty when the key is absent, so that a playback time of 0 can be told from none
        // at all.
        std::optional<double> playbackTime;
        if (body.contains("playbackTime")) {
            if (!body.at("playbackTime").is_number()) {
                throw ControlError(400, "playbackTime must be a number");
            }
            playbackTime = body.at("playbackTime").get<double>();
        }
        return run([=](std::uint32_t) {
            app->setOnlineVideo(conference, record, playbackTime);
            return json();
        });
    });
    // {conference_id, slots: {fullscreen, liveVideoConferencingBoxQuality,
    //  liveVideoConferencingBoxSize, bigBoxVisible}}
    control.post("/layout", [app, run](const json &body, const httplib::Request &) {
        const auto conference = text(body, "conference_id");
        // As with record above, leaving slots out hands setLayout an empty object. The slot names
        // themselves are not checked here.
        const json slots = body.value("slots", json::object());
        if (!slots.is_object()) {
            throw ControlError(400, "slots must be an object");
        }
        return run([=](std::uint32_t) {
            app->setLayout(conference, slots);
            return json();
        });
    });
    // Registers /kick and /ban with one handler body. ban must be captured by value, because the
    // loop variable is gone by the time a request arrives.
    for (const bool ban : {false, true}) {
        control.post(ban ? "/ban" : "/kick",
                     [app, run, ban](const json &body, const httplib::Request &) {
                         const auto client = text(body, "client_id");
                         return run([=](std::uint32_t) {
                             app->removeAttendee(client, ban);
                             return json();
                         });
                     });
    }
    control.post("/clear-chat", [app, run](const json &body, const httplib::Request &) {
        const auto conference = text(body, "conference_id");
        return run([=](std::uint32_t) {
            app->clearChat(conference);
            return json();
        });
    });
    control.post("/attendees-info", [app, run](const json &body, const httplib::Request &) {
        const auto conference = text(body, "conference_id");
        const json info = body.value("info", json::object());
        return run([=](std::uint32_t) {
            app->updateAttendeesInfo(conference, info);
            return json();
        });
    });
    // {client_id}: the TCP connection ends at once, as when a network fails.
    installRaw(control, media, application);
    // Takes a client_id, not a conference: it acts on one connection, where most operations here
    // address a whole meeting.
    control.post("/drop-connection", [app, run](const json &body, const httplib::Request &) {
        const auto client = text(body, "client_id");
        return run([=](std::uint32_t) {
            app->dropConnection(client);
            return json();
        });
    });
}
