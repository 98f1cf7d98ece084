#pragma once

#include "LoopbackEndpoint.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <thread>

class DocumentLibrary;
class MeetingStore;

// The loopback-only admin interface (HTTP with JSON bodies) through which tests and the demo act
// as the provider's other clients: set up meetings and accounts, open or close guest logins,
// ban guests, mark hosts signed in, and read what the service recorded.
class ControlService
{
public:
    ControlService(MeetingStore &store, DocumentLibrary &documents);
    ~ControlService();

    int bind(const LoopbackEndpoint &endpoint);
    void start();
    void stop();

    using Handler =
        std::function<nlohmann::json(const nlohmann::json &body, const httplib::Request &request)>;
    // Further operations (the media server's) are added by their owners before start().
    void post(const std::string &path, Handler handler);
    void get(const std::string &path, Handler handler);

private:
    httplib::Server::Handler wrap(Handler handler, bool withBody) const;
    void installRoutes();

    MeetingStore &store;
    DocumentLibrary &documents;
    httplib::Server server;
    std::thread thread;
};
