/*
 * Drives an RTMP session from a test thread without a Qt event loop: bytes move only while one of
 * the methods runs. Received bytes go from the socket through readAvailable into the session,
 * whose events collect in one queue; each typed wait hands waitUntil a test that picks the first
 * fitting event and leaves the others. What the session wants to send, including answers it
 * produces while reading, leaves through flush. A test calls connect first, since the other calls
 * need an open connection. Clients listed in answering are read along during pump and the typed
 * waits.
 */
#pragma once

// A blocking RTMP client for tests of the media server: the engine's client session over a
// QTcpSocket, with waits for the events a test expects.

#include <rtmp/ClientSession.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

// The waits share one queue and remove what they match. Two waits for the same thing therefore
// give two successive events, while waits for different things may come in another order than the
// events did.
class RtmpTestClient
{
public:
    using Value = rtmp::amf::Value;

    explicit RtmpTestClient(int port) : port(port), session(config()) {}

    // The client's five connect arguments: name, meeting, "true"/"false", user, meeting.
    static std::vector<Value> arguments(const std::string &name, const std::string &conference,
                                        bool host, const std::string &userId)
    {
        return {Value(name), Value(conference), Value(host ? "true" : "false"), Value(userId),
                Value(conference)};
    }

    // True when the server accepted; clientId is then set, else rejection holds its info.
    bool connect(std::vector<Value> extraArguments, const std::string &app = "conference")
    {
        // A false from here leaves clientId and rejection untouched, so an empty rejection means
        // that the server gave no reason.
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        if (!socket.waitForConnected(10000)) {
            return false;
        }
        rtmp::ClientSession::ConnectParams params;
        params.app = app;
        params.tcUrl = "rtmp://127.0.0.1:" + std::to_string(port) + "/" + app;
        params.objectEncoding = rtmp::AmfEncoding::Amf3;
        params.extraArguments = std::move(extraArguments);
        // The session only prepares output; nothing reaches the server before flush. Later steps
        // of the exchange are sent by readAvailable while the wait below runs.
        session.connect(std::move(params), now());
        flush();
        // Neither flag is set when the time runs out. A rejection or a closed session sets only
        // answered, which ends the wait at once instead of after 10 s.
        bool accepted = false;
        bool answered = false;
        waitUntil(
            [&](rtmp::SessionEvent &event) {
                if (auto *connected = std::get_if<rtmp::Connected>(&event)) {
                    clientId = connected->info.get("clientid").toText();
                    accepted = answered = true;
                    return true;
                }
                if (auto *rejected = std::get_if<rtmp::ConnectRejected>(&event)) {
                    rejection = rejected->info;
                    answered = true;
                    return true;
                }
                if (std::holds_alternative<rtmp::SessionClosed>(event)) {
                    answered = true;
                    return true;
                }
                return false;
            },
            10000);
        return answered && accepted;
    }

    // Does not wait for a result. A reply is fetched with one of the waits, and may already be
    // queued by then.
    void call(const std::string &method, const Value &argument)
    {
        session.send(method, {argument});
        flush();
    }

    // The next call of the server with that method name (earlier other events stay queued).
    std::optional<rtmp::PeerCall> waitForCall(const std::string &method, int timeoutMs = 10000)
    {
        std::optional<rtmp::PeerCall> found;
        waitUntil(
            [&](rtmp::SessionEvent &event) {
                auto *call = std::get_if<rtmp::PeerCall>(&event);
                if (call && call->method == method) {
                    // Moving out of the queued event is allowed because waitUntil erases it as
                    // soon as the match returns true.
                    found = std::move(*call);
                    return true;
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    // The next message on the shared object whose events include one of that type.
    std::optional<rtmp::SharedObjectMessage> waitForSharedObject(const std::string &name,
                                                                 rtmp::SharedObjectEventType type,
                                                                 int timeoutMs = 10000)
    {
        std::optional<rtmp::SharedObjectMessage> found;
        waitUntil(
            [&](rtmp::SessionEvent &event) {
                auto *so = std::get_if<rtmp::SharedObjectReceived>(&event);
                if (!so || so->message.name != name) {
                    return false;
                }
                // One message can carry several events, and the whole message is returned, so the
                // caller sees the others too. A message without the wanted type stays in the
                // queue.
                for (const auto &e : so->message.events) {
                    if (e.type == type) {
                        found = so->message;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    // The next message on the shared object, whatever it holds.
    std::optional<rtmp::SharedObjectMessage> waitForSharedObjectMessage(const std::string &name,
                                                                        int timeoutMs = 10000)
    {
        std::optional<rtmp::SharedObjectMessage> found;
        waitUntil(
            [&](rtmp::SessionEvent &event) {
                auto *so = std::get_if<rtmp::SharedObjectReceived>(&event);
                if (so && so->message.name == name) {
                    found = so->message;
                    return true;
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    std::optional<rtmp::StatusReceived> waitForStatus(const std::string &code,
                                                      int timeoutMs = 10000)
    {
        // Only the code is compared. Statuses with other codes stay queued, so a test can still
        // ask for them afterwards.
        std::optional<rtmp::StatusReceived> found;
        waitUntil(
            [&](rtmp::SessionEvent &event) {
                auto *status = std::get_if<rtmp::StatusReceived>(&event);
                if (status && status->code() == code) {
                    found = *status;
                    return true;
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    std::optional<rtmp::MediaReceived> waitForMedia(rtmp::MessageType type, int timeoutMs = 10000)
    {
        // Takes the oldest queued message of that type, which may have arrived well before this
        // call.
        std::optional<rtmp::MediaReceived> found;
        waitUntil(
            [&](rtmp::SessionEvent &event) {
                auto *media = std::get_if<rtmp::MediaReceived>(&event);
                if (media && media->type == type) {
                    found = std::move(*media);
                    return true;
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    std::optional<uint32_t> createStream()
    {
        // The transaction number ties the answer to this request. An answer that reports failure
        // does not match, so the wait runs to its end and the result is empty.
        const auto transaction = session.createStream();
        flush();
        std::optional<uint32_t> id;
        waitUntil(
            [&](rtmp::SessionEvent &event) {
                auto *created = std::get_if<rtmp::StreamCreated>(&event);
                if (created && created->transactionId == transaction && created->success) {
                    id = created->streamId;
                    return true;
                }
                return false;
            },
            10000);
        return id;
    }

    // Whether the server ended the connection within the time.
    bool waitForClose(int timeoutMs = 10000)
    {
        // Without an event loop the socket notices the far end closing only inside
        // waitForReadyRead, hence the short waits of 50 ms. Reading goes on meanwhile, so the
        // session can still answer the server and the events are kept. The clients in answering
        // are not read here.
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (socket.state() != QAbstractSocket::ConnectedState) {
                return true;
            }
            // False means either that nothing came in 50 ms or that the connection ended; the
            // state tells the two apart.
            if (!socket.waitForReadyRead(50) && socket.state() != QAbstractSocket::ConnectedState) {
                return true;
            }
            readAvailable();
        }
        return socket.state() != QAbstractSocket::ConnectedState;
    }

    // Reads for a while, keeping every event for later waits.
    void pump(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            socket.waitForReadyRead(20);
            readAvailable();
            for (auto *other : answering) {
                // A wait of 0 ms picks up what has already arrived without delaying this client.
                // The other client's events go into its own queue.
                other->socket.waitForReadyRead(0);
                other->readAvailable();
            }
        }
    }

    // Events received and not yet taken by a wait.
    std::vector<rtmp::SessionEvent> events;
    // Clients that go on reading, and so answering the server's pings, while this one waits:
    // the test thread serves one socket at a time.
    std::vector<RtmpTestClient *> answering;

    // The loop empties the session completely. socket.flush does not block, so what the system
    // does not take at once stays in the socket's buffer and goes out during later waits.
    void flush()
    {
        while (session.hasOutput()) {
            const auto bytes = session.takeOutput();
            socket.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        }
        socket.flush();
    }

    // Goes past the session, which knows nothing of these bytes; meant for input the session would
    // not produce itself. Output still waiting in the session is not sent along.
    void writeRaw(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    const int port;
    rtmp::ClientSession session;
    QTcpSocket socket;
    std::string clientId;
    Value rejection;
    // Everything read from the socket so far.
    qint64 bytesRead = 0;

private:
    // Static because the constructor calls it to initialise session, before the members declared
    // after it exist.
    static rtmp::ClientSession::Config config()
    {
        rtmp::ClientSession::Config c;
        // SHA-256 gives 32 bytes, exactly the size of the returned array.
        c.hmac = [](std::span<const uint8_t> key, std::span<const uint8_t> data) {
            std::array<uint8_t, 32> out{};
            unsigned int length = 0;
            HMAC(EVP_sha256(), key.data(), int(key.size()), data.data(), data.size(), out.data(),
                 &length);
            return out;
        };
        // The fixed seed makes each client produce the same bytes in each run. The engine lives in
        // the mutable lambda, so a second call continues the sequence instead of starting it
        // again.
        c.random = [engine = std::mt19937(7)](std::span<uint8_t> out) mutable {
            for (auto &b : out) {
                b = uint8_t(engine());
            }
        };
        return c;
    }

    // Milliseconds since this client was created, not since it connected. The cast to 32 bits
    // wraps after about 49.7 days.
    uint32_t now() const { return uint32_t(clock.elapsed()); }

    void readAvailable()
    {
        const auto bytes = socket.readAll();
        bytesRead += bytes.size();
        if (!bytes.isEmpty()) {
            session.feed(std::span(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                   size_t(bytes.size())),
                         now());
        }
        // Events are fetched even when no bytes came, as the session may hold some from elsewhere.
        // The flush afterwards sends what feeding the session produced, such as ping answers;
        // without it the server would wait for them.
        for (auto &event : session.takeEvents()) {
            events.push_back(std::move(event));
        }
        flush();
    }

    // The match sees the same queued events again in each round, so it must change nothing unless
    // it returns true. With A, B, C queued and B wanted, B is erased and A and C keep their order.
    // The caller learns of success only through what its match stored.
    void waitUntil(const std::function<bool(rtmp::SessionEvent &)> &match, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (auto it = events.begin(); it != events.end(); ++it) {
                if (match(*it)) {
                    events.erase(it);
                    return;
                }
            }
            // Data may still lie in the socket when the time is up or the server has closed, so it
            // is read and searched once more. With a timeout of 0 this still gives one read.
            if (deadline.hasExpired() || socket.state() != QAbstractSocket::ConnectedState) {
                readAvailable();
                for (auto it = events.begin(); it != events.end(); ++it) {
                    if (match(*it)) {
                        events.erase(it);
                        return;
                    }
                }
                return;
            }
            // The short wait also sets how often the clients in answering get their turn, about
            // every 20 ms while this socket is quiet.
            socket.waitForReadyRead(20);
            readAvailable();
            for (auto *other : answering) {
                other->socket.waitForReadyRead(0);
                other->readAvailable();
            }
        }
    }

    // Starts its timer on construction, so now() has a running clock without a separate start
    // call.
    struct Clock
    {
        Clock() { timer.start(); }
        qint64 elapsed() const { return timer.elapsed(); }
        QElapsedTimer timer;
    } clock;
};
