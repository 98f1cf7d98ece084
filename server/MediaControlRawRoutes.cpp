/*
 * Registers two control operations that carry arbitrary AMF values: writing or removing shared
 * object slots, and calling a method on one client. Each handler parses the request body again,
 * checks and converts everything it needs, and only then hands a task to MediaServer::call, which
 * works on the ConferenceApplication. Input that fails a check ends in a ControlError with status
 * 400 before any task is handed over.
 */
#include "ConferenceApplication.h"
#include "ControlError.h"
#include "ControlService.h"
#include "MediaControlRoutes.h"
#include "MediaServer.h"

#include <JsonForm.h>

using nlohmann::json;

namespace {

// The body again, in order: the JSON form keeps an AMF object's members in the order given,
// which the map-ordered body would lose.
amfcat::JsonForm::Json orderedBody(const httplib::Request &request)
{
    // With exceptions switched off, malformed JSON comes back as a discarded value, so it gets the
    // same 400 answer as a body that is not an object.
    auto body = amfcat::JsonForm::Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        throw ControlError(400, "the body must be a JSON object");
    }
    return body;
}

std::string text(const amfcat::JsonForm::Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string() || it->get<std::string>().size() > 4096) {
        throw ControlError(400, std::string(key) + " must be a string");
    }
    return it->get<std::string>();
}

// Converts a JSON list to AMF values. A FormError becomes a 400 whose text starts with what, so
// the caller learns which part of the body was wrong.
std::vector<rtmp::amf::Value> values(const amfcat::JsonForm::Json &list, const std::string &what)
{
    try {
        return amfcat::JsonForm::fromJson(list);
    } catch (const amfcat::JsonForm::FormError &error) {
        throw ControlError(400, what + ": " + error.what());
    }
}

} // namespace

void MediaControlRoutes::installRaw(ControlService &control, MediaServer &media,
                                    ConferenceApplication &application)
{
    // The handlers keep these pointers after this function returns, so both objects must outlive
    // the registered routes.
    auto *app = &application;
    auto *server = &media;

    // {conference_id, name, slots?: {key: value in JSON form}, remove?: [key]}
    control.post("/shared-object/slots", [app, server](const json &, const httplib::Request &req) {
        const auto body = orderedBody(req);
        const auto conference = text(body, "conference_id");
        const auto name = text(body, "name");
        std::vector<std::pair<std::string, rtmp::amf::Value>> changes;
        if (body.contains("slots")) {
            const auto &slots = body.at("slots");
            if (!slots.is_object()) {
                throw ControlError(400, "slots must be an object");
            }
            for (const auto &[key, value] : slots.items()) {
                // The converter takes a list, so the single value is wrapped in a one-element
                // array and taken out again with front(). One bad slot refuses the whole request,
                // with no slot written.
                auto decoded = values(amfcat::JsonForm::Json::array({value}), "slot " + key);
                changes.emplace_back(key, std::move(decoded.front()));
            }
        }
        std::vector<std::string> removals;
        if (body.contains("remove")) {
            const auto &keys = body.at("remove");
            if (!keys.is_array()) {
                throw ControlError(400, "remove must be a list of slot names");
            }
            for (const auto &key : keys) {
                if (!key.is_string()) {
                    throw ControlError(400, "remove must be a list of slot names");
                }
                removals.push_back(key.get<std::string>());
            }
        }
        // The task holds its own copies of the names and lists, so it does not refer to the
        // handler's local variables. With neither slots nor remove given, both lists are empty.
        return server->call([=](std::uint32_t) {
            app->writeAnySlots(conference, name, changes, removals);
            return json();
        });
    });

    // {client_id, method, args?: [value in JSON form]}
    control.post("/client-call", [app, server](const json &, const httplib::Request &req) {
        const auto body = orderedBody(req);
        const auto client = text(body, "client_id");
        const auto method = text(body, "method");
        std::vector<rtmp::amf::Value> arguments;
        if (body.contains("args")) {
            // Leaving args out means no arguments, but an explicit null is refused.
            if (!body.at("args").is_array()) {
                throw ControlError(400, "args must be a list");
            }
            arguments = values(body.at("args"), "args");
        }
        return server->call([=](std::uint32_t) {
            app->callClient(client, method, arguments);
            return json();
        });
    });
}
