/*
 * Runs the web side: it sets up an HTTP or HTTPS listener, puts limits round it and gives the
 * routes a common wrapper. The constructor installs limits and routes; bind must then come before
 * start, and stop ends both threads. For each request the pre-routing handler reports the head to
 * the connection watch and checks the announced length before the body is read. The wrapped
 * handler then runs, reports its start and finish to the watch, and has its exceptions turned into
 * answers.
 */
#include "WebService.h"

#include "ConnectionThreads.h"
#include "HttpError.h"
#include "MeetingStore.h"
#include "SecretHash.h"
#include "WebRequest.h"

#include <iostream>
#include <sys/socket.h>

// The listener is made from this->config because the parameter of the same name has been moved
// from by then.
WebService::WebService(MeetingStore &store, DocumentLibrary &documents, PresenceTracker &presence,
                       Config config)
    : store(store), documents(documents), presence(presence), config(std::move(config)),
      listener(makeListener(this->config)), server(*listener)
{
    // Checking a password of an unknown user against this costs as much as a real check, so the
    // answer time does not tell which usernames exist.
    dummyHash = SecretHash::hash(SecretHash::randomHex(16));
    installLimits();
    installLoginRoutes();
    installSlideRoutes();
    installVideoRoutes();
    installDocumentRoutes();
    installInvitationRoutes();
    installPages();
}

WebService::~WebService()
{
    stop();
}

// Returns the port really bound, which differs from the endpoint's when that is 0. Both ways of
// binding signal failure as port 0 further down, which becomes one exception.
int WebService::bind(const LoopbackEndpoint &endpoint)
{
    int port = endpoint.port;
    if (port == 0) {
        port = server.bind_to_any_port(endpoint.host);
        if (port < 0) {
            port = 0;
        }
    } else if (!server.bind_to_port(endpoint.host, port)) {
        port = 0;
    }
    // The library listens with a backlog of 5: a burst of connections (a meeting's guests, or
    // an attacker's) would see their handshakes dropped and retried a second later.
    if (port > 0 && listenFd >= 0) {
        ::listen(listenFd, 1024);
    }
    // The message uses the endpoint's port, since the local one has been set to 0 on failure.
    if (port <= 0) {
        throw std::runtime_error("cannot listen for HTTP on " + endpoint.urlHost() + ":" +
                                 std::to_string(endpoint.port));
    }
    // start hands this port to the watch, which picks out its sockets by it.
    boundPort = port;
    base = (config.tlsCertificate.empty() ? "http://" : "https://") + endpoint.urlHost() + ":" +
           std::to_string(port) + "/";
    return port;
}

std::unique_ptr<httplib::Server> WebService::makeListener(const Config &config)
{
    if (config.tlsCertificate.empty()) {
        return std::make_unique<httplib::Server>();
    }
    auto secure =
        std::make_unique<httplib::SSLServer>(config.tlsCertificate.c_str(), config.tlsKey.c_str());
    // The constructor of SSLServer does not throw on an unusable certificate or key but leaves the
    // object invalid. Testing here stops the start-up with a clear message.
    if (!secure->is_valid()) {
        throw std::runtime_error("cannot use the TLS certificate " +
                                 config.tlsCertificate.string() + " with the key " +
                                 config.tlsKey.string());
    }
    return secure;
}

// Call after a successful bind. listen_after_bind blocks until the server is stopped, hence the
// thread of its own.
void WebService::start()
{
    thread = std::thread([this] { server.listen_after_bind(); });
    watch.start(boundPort);
}

// The watch goes first, so that it no longer shuts down sockets while the server closes them. The
// joinable test lets the destructor call this again after an explicit stop.
void WebService::stop()
{
    watch.stop();
    server.stop();
    if (thread.joinable()) {
        thread.join();
    }
}

std::filesystem::path WebService::slideFolder(const std::filesystem::path &slidesDir,
                                              std::int64_t presentationId)
{
    return slidesDir / std::to_string(presentationId);
}

void WebService::replyText(httplib::Response &response, const std::string &body)
{
    response.status = 200;
    response.set_content(body, "text/plain; charset=utf-8");
}

// The exception reaches the client as a 404 through wrap, so callers inside a handler need no
// check of their own.
std::int64_t WebService::meetingId(const std::string &conferenceId)
{
    const auto meeting = store.meeting(conferenceId);
    if (!meeting) {
        throw HttpError(404, "unknown conference_id");
    }
    return meeting->id;
}

// The returned function owns the moved handler and refers to this object, which therefore has to
// outlive the server's use of it.
httplib::Server::Handler WebService::wrap(Handler handler)
{
    return
        [this, handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
            // The request is in; what the handler takes is not the client's time.
            watch.handlerStarted(req.remote_addr, req.remote_port);
            // A destructor reports the end on each way out, exceptions included. Without that
            // report the watch would go on treating the connection as busy and would not time its
            // next request.
            struct Finished
            {
                WebConnectionWatch &watch;
                const httplib::Request &req;
                ~Finished() { watch.handlerFinished(req.remote_addr, req.remote_port); }
            } finished{watch, req};
            try {
                // Pre-routing has checked announced lengths already; this catches a chunked body,
                // which announces none.
                if (!req.is_multipart_form_data() && req.body.size() > maxFormBytes) {
                    throw HttpError(413, "request body too large");
                }
                handler(WebRequest(req), res);
            } catch (const HttpError &error) {
                res.status = error.status;
                res.set_content(std::string(error.what()) + "\n", "text/plain; charset=utf-8");
            } catch (const std::exception &error) {
                // The details go to the log, while the client gets a fixed text.
                std::cerr << "meeting-service: " << req.method << " " << req.path
                          << " failed: " << error.what() << std::endl;
                res.status = 500;
                res.set_content("internal error\n", "text/plain; charset=utf-8");
            }
        };
}

// httplib reads a route as a regular expression, so a dot would match any character. "/a.b"
// becomes "/a\.b"; other special characters in the path keep their meaning.
void WebService::post(const std::string &path, Handler handler)
{
    std::string pattern;
    for (char c : path) {
        if (c == '.') {
            pattern += "\\.";
        } else {
            pattern += c;
        }
    }
    server.Post(pattern, wrap(std::move(handler)));
    // This answer bypasses wrap, so the watch hears of no handler. With no body owed, its next
    // pass moves the connection on to awaiting another head.
    server.Get(pattern, [](const httplib::Request &, httplib::Response &res) {
        res.status = 405;
        res.set_header("Allow", "POST");
        res.set_content("this script takes a form POST\n", "text/plain; charset=utf-8");
    });
}

// Unlike post, this takes the pattern as a regular expression unchanged.
void WebService::get(const std::string &pattern, Handler handler)
{
    server.Get(pattern, wrap(std::move(handler)));
}

void WebService::installLimits()
{
    // The extra 1048576 bytes leave room for the boundaries and part headers of a multipart body.
    // The pre-routing check adds the same amount, and the two must agree.
    server.set_payload_max_length(maxUploadBytes + (1u << 20));
    // A client that goes quiet for this long in the middle of its request, or between requests
    // on a kept-alive connection, loses the connection.
    server.set_read_timeout(requestSilenceSeconds);
    server.set_keep_alive_timeout(requestSilenceSeconds);
    server.set_write_timeout(30);
    // Without it, an answer after the first on a connection waits for the client's delayed
    // acknowledgement of the previous one.
    server.set_tcp_nodelay(true);
    // The library calls this when it begins to listen and deletes the queue itself. The queue gets
    // the address of waitingConnections, so that counter must live longer than the queue.
    server.new_task_queue = [this] {
        return new ConnectionThreads(config.maxConnections, &waitingConnections);
    };
    // Setting a callback replaces the library's own socket options, so address reuse has to be set
    // here. The callback runs before the socket is bound, which is how bind finds listenFd filled
    // in when it raises the backlog.
    server.set_socket_options([this](socket_t fd) {
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenFd = fd;
    });
    // Runs once the head is parsed and before the body is read, so an oversized upload is refused
    // without receiving it.
    server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        {
            // The head is in; the body now owes its rate.
            unsigned long long announced = 0;
            if (req.has_header("Content-Length")) {
                try {
                    announced = std::stoull(req.get_header_value("Content-Length"));
                } catch (const std::exception &) {
                    // Refused below.
                }
            }
            watch.headRead(req.remote_addr, req.remote_port, announced);
        }
        if (!req.has_header("Content-Length")) {
            // A body without a length would be read until the client closes.
            const bool chunked =
                req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
            const bool bodyMethod =
                req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
            // A chunked body marks its own end and may go on; its size is bounded by the payload
            // maximum and by the check in wrap.
            if (bodyMethod && !chunked) {
                res.status = 411;
                res.set_content("a request body needs a Content-Length\n",
                                "text/plain; charset=utf-8");
                // The refused body may still be arriving; on a connection kept open its bytes
                // would be read as the next request.
                res.set_header("Connection", "close");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }
        unsigned long long length = 0;
        try {
            // Text without a number, or a number past 64 bits, throws and is answered with 400.
            length = std::stoull(req.get_header_value("Content-Length"));
        } catch (const std::exception &) {
            res.status = 400;
            res.set_content("bad Content-Length\n", "text/plain; charset=utf-8");
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Multipart requests carry uploads and get the large limit; other bodies are held to the
        // size of a form.
        const auto limit =
            req.is_multipart_form_data() ? maxUploadBytes + (1u << 20) : maxFormBytes;
        if (length > limit) {
            res.status = 413;
            res.set_content("request body too large\n", "text/plain; charset=utf-8");
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        // Fills in answers that have no text yet, such as the library's own 404, and leaves those
        // written by wrap or pre-routing as they are.
        if (res.body.empty()) {
            const std::string text = res.status == 404   ? "not found"
                                     : res.status == 413 ? "request body too large"
                                     : res.status == 400 ? "bad request"
                                                         : "request failed";
            res.set_content(text + "\n", "text/plain; charset=utf-8");
        }
    });
    // Covers what wrap does not catch: thrown values that are neither HttpError nor
    // std::exception, and exceptions from handlers installed without wrap.
    server.set_exception_handler(
        [](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            res.status = 500;
            res.set_content("internal error\n", "text/plain; charset=utf-8");
        });
}
