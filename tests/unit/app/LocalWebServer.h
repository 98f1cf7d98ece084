#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

// A real HTTP server on 127.0.0.1 and a free port, run on its own thread in the test process.
// It records every request (fields decoded, in the order they were sent) and answers each path
// with a text chosen by the test.
class LocalWebServer
{
public:
    struct Part
    {
        std::string name;
        std::string content;
        std::string filename;
    };

    struct Request
    {
        std::string method;
        std::string path;
        std::string body;
        std::string contentType;
        std::vector<std::pair<std::string, std::string>> fields;
        std::vector<Part> parts;

        // The value of the first field of that name; "" when absent.
        QString field(const std::string &name) const;
        QStringList fieldNames() const;
    };

    using Responder = std::function<std::string(const Request &)>;

    LocalWebServer();
    ~LocalWebServer();

    int port() const { return serverPort; }
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;

    void setAnswer(const std::string &path, const std::string &answer, int delayMs = 0);
    void setResponder(const std::string &path, Responder responder, int delayMs = 0);
    void setStatus(const std::string &path, int status);

    std::vector<Request> requests() const;
    std::vector<Request> requestsTo(const std::string &path) const;
    size_t requestCount() const;
    void clear();

private:
    struct Route
    {
        Responder responder;
        int delayMs = 0;
        int status = 200;
    };

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int serverPort = 0;
    mutable std::mutex mutex;
    std::map<std::string, Route> routes;
    std::vector<Request> recorded;
};
