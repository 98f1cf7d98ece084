/*
 * Answers HTTP requests for tests from a table of routes and keeps a copy of each one. A single
 * handler serves GET and POST: it turns the request into a Request, records it, copies the route
 * for its path and then waits and answers. Handlers run on the server's threads while the test
 * calls the other methods, so one mutex guards both the routes and the records. Routes may be set
 * or changed while the server runs.
 */
#include "LocalWebServer.h"

#include <httplib.h>

#include <QStringList>

#include <chrono>

namespace {

// Splits first and decodes after, so an encoded "&" or "=" stays part of its value:
// "a=1&b=x%3Dy&c" gives a with "1", b with "x=y" and c with "".
std::vector<std::pair<std::string, std::string>> parseForm(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> fields;
    // Without this, the loop would give one empty field for empty text, since it also runs when
    // start equals the size. That same rule makes "a=1&" end in an empty field.
    if (text.empty())
        return fields;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        const size_t eq = piece.find('=');
        const std::string name = eq == std::string::npos ? piece : piece.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : piece.substr(eq + 1);
        // The flag true also turns "+" into a space, as form encoding requires.
        fields.emplace_back(httplib::detail::decode_url(name, true),
                            httplib::detail::decode_url(value, true));
        start = end + 1;
    }
    return fields;
}

} // namespace

QString LocalWebServer::Request::field(const std::string &name) const
{
    for (const auto &f : fields) {
        if (f.first == name)
            return QString::fromStdString(f.second);
    }
    // Multipart parts are searched only when no form or query field has the name.
    for (const auto &p : parts) {
        if (p.name == name)
            return QString::fromStdString(p.content);
    }
    return {};
}

// Lists form and query fields only, not multipart parts; repeated names are kept.
QStringList LocalWebServer::Request::fieldNames() const
{
    QStringList names;
    for (const auto &f : fields)
        names << QString::fromStdString(f.first);
    return names;
}

LocalWebServer::LocalWebServer() : server(std::make_unique<httplib::Server>())
{
    auto handle = [this](const httplib::Request &req, httplib::Response &res) {
        Request r;
        r.method = req.method;
        r.path = req.path;
        r.body = req.body;
        r.contentType = req.get_header_value("Content-Type");
        if (req.method == "GET") {
            // The path no longer holds the query, so it is cut from the raw target.
            const size_t q = req.target.find('?');
            if (q != std::string::npos)
                r.fields = parseForm(req.target.substr(q + 1));
        } else if (r.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
            // The test above is for a prefix, so a charset after the content type does no harm.
            r.fields = parseForm(req.body);
        }
        for (const auto &file : req.files)
            r.parts.push_back(Part{file.second.name, file.second.content, file.second.filename});

        // The route is copied under the lock and used outside it. A slow answer thus holds up no
        // other call, and a responder may call requests() without a deadlock. An unknown path
        // keeps the default route: status 200 and an empty body.
        Route route;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before the delay, so a test can see a request whose answer is still
            // pending.
            recorded.push_back(r);
            auto it = routes.find(req.path);
            if (it != routes.end())
                route = it->second;
        }
        if (route.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(route.delayMs));
        res.status = route.status;
        res.set_content(route.responder ? route.responder(r) : std::string(),
                        "text/plain; charset=utf-8");
    };
    server->Get(".*", handle);
    server->Post(".*", handle);
    server->set_payload_max_length(64 * 1024 * 1024);
    // Binding happens before the thread starts, so the port is known when the constructor returns.
    serverPort = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    while (!server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalWebServer::~LocalWebServer()
{
    // Ends the accept loop so that join() can return. The thread has to be joined before the
    // members go, as destroying a joinable std::thread ends the process.
    server->stop();
    if (thread.joinable())
        thread.join();
}

QString LocalWebServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort);
}

void LocalWebServer::setAnswer(const std::string &path, const std::string &answer, int delayMs)
{
    setResponder(
        path, [answer](const Request &) { return answer; }, delayMs);
}

void LocalWebServer::setResponder(const std::string &path, Responder responder, int delayMs)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Creates the route if needed. A status set earlier stays, while responder and delay are
    // replaced.
    Route &route = routes[path];
    route.responder = std::move(responder);
    route.delayMs = delayMs;
}

void LocalWebServer::setStatus(const std::string &path, int status)
{
    std::lock_guard<std::mutex> lock(mutex);
    // With no responder set, the path answers this status with an empty body.
    routes[path].status = status;
}

std::vector<LocalWebServer::Request> LocalWebServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

std::vector<LocalWebServer::Request> LocalWebServer::requestsTo(const std::string &path) const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Request> result;
    for (const Request &r : recorded) {
        if (r.path == path)
            result.push_back(r);
    }
    return result;
}

size_t LocalWebServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return recorded.size();
}

void LocalWebServer::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Routes go along with the records, so answers have to be set again afterwards.
    recorded.clear();
    routes.clear();
}
