/*
 * Runs an RTMP client session over a TCP socket and turns its events into statuses, call results
 * and messages for streams and shared objects. Received bytes are fed to the session,
 * processEvents() drains its events and handleEvent() routes them; requests go into the session
 * and leave through flush(). A link ends in teardown(), which returns to Idle, so that connect()
 * can start again. Signals and callbacks can delete or restart the connection while it is still
 * working, which is why a QPointer to itself and the epoch counter are checked after many of them.
 */
#include "RtmpNetConnection.h"

#include "RtmpCrypto.h"
#include "RtmpNetStream.h"
#include "RtmpServices.h"
#include "RtmpSharedObject.h"
#include "SocketTuning.h"

#include <QDateTime>
#include <QTcpSocket>

#include <algorithm>

#include <span>

using rtmp::amf::Value;

namespace {

QList<Value> toList(const std::vector<Value> &values)
{
    return QList<Value>(values.begin(), values.end());
}

std::vector<Value> toVector(const QList<Value> &values)
{
    return std::vector<Value>(values.begin(), values.end());
}

NetStatusEvent connectionStatus(const char *code, const char *level, const QString &description)
{
    return NetStatusEvent::make(QString::fromLatin1(code), QString::fromLatin1(level), description);
}

} // namespace

RtmpNetConnection::RtmpNetConnection(QObject *parent)
    : NetConnection(parent), timeoutMs(RtmpServices::connectTimeoutMs())
{
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, this, &RtmpNetConnection::onTimeout);
    startMs = QDateTime::currentMSecsSinceEpoch();
}

RtmpNetConnection::~RtmpNetConnection()
{
    // No status is emitted here and waiting result handlers are dropped without being run; streams
    // and shared objects are still told that the connection ended.
    teardown();
}

void RtmpNetConnection::setConnectTimeoutMs(int ms)
{
    // Zero or a negative number selects the default. The timer reads the value when connect()
    // starts it, so a change does not move a deadline already running.
    timeoutMs = ms > 0 ? ms : RtmpServices::defaultConnectTimeoutMs;
}

uint32_t RtmpNetConnection::now() const
{
    // Milliseconds since construction, not since connect(), cut to 32 bits: the value wraps to 0
    // after about 49.7 days.
    return uint32_t(QDateTime::currentMSecsSinceEpoch() - startMs);
}

qint64 RtmpNetConnection::pendingOutputBytes() const
{
    // Output waits in two places, the session's queue and then the socket's buffer: 3000 bytes in
    // the first and 1000 in the second give 4000.
    qint64 bytes = socket ? socket->bytesToWrite() : 0;
    if (session)
        bytes += qint64(session->pendingOutput());
    return bytes;
}

bool RtmpNetConnection::soundWaiting() const
{
    return std::any_of(streams.cbegin(), streams.cend(), [](const QPointer<RtmpNetStream> &stream) {
        return stream && stream->soundWaiting();
    });
}

qint64 RtmpNetConnection::wireBacklogBytes() const
{
    qint64 bytes = pendingOutputBytes();
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        bytes += SocketTuning::unsentBytes(socket);
    return bytes;
}

QString RtmpNetConnection::localAddress() const
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return {};
    return socket->localAddress().toString();
}

void RtmpNetConnection::connect(const QString &uri, const QList<Value> &extraArgs)
{
    // A connect on an open connection starts over; the old link ends without a status.
    teardown();
    currentUri = uri;
    connectArgs = extraArgs;
    QString error;
    // An address that cannot be parsed leaves the state Idle. The failure is posted, so the caller
    // gets no signal from inside connect().
    if (!RtmpUri::parse(uri, &target, &error)) {
        postStatus(connectionStatus(netstatus::connectFailed, netstatus::levelError, error));
        return;
    }
    state = State::Connecting;
    // Both are reset for each attempt; otherwise the error of an earlier link would show up in the
    // closing status of this one.
    sessionFailed = false;
    failureText.clear();
    // Not a child: an owner that deletes us from a status handler must not delete the socket
    // inside its own signal; teardown() hands it to deleteLater().
    socket = new QTcpSocket();
    QObject::connect(socket, &QTcpSocket::connected, this, &RtmpNetConnection::onSocketConnected);
    QObject::connect(socket, &QTcpSocket::readyRead, this, &RtmpNetConnection::onReadable);
    QObject::connect(socket, &QTcpSocket::disconnected, this, &RtmpNetConnection::onSocketGone);
    // Room made in the socket pulls the next batch out of the session. Without this, output held
    // back by the backlog limit would wait until something else called flush().
    QObject::connect(socket, &QTcpSocket::bytesWritten, this, &RtmpNetConnection::flush);
    // The text is stored before onSocketGone() runs, because that builds the status from it. An
    // error and a disconnect can both be signalled for one loss.
    QObject::connect(socket, &QTcpSocket::errorOccurred, this,
                     [this](QAbstractSocket::SocketError) {
                         if (socket)
                             failureText = socket->errorString();
                         onSocketGone();
                     });
    // One deadline covers the TCP connection, the handshake and the server's answer to connect; it
    // is stopped only by that answer or by teardown().
    connectTimer.start(timeoutMs);
    socket->connectToHost(target.host, target.port);
}

void RtmpNetConnection::onSocketConnected()
{
    if (!socket || state != State::Connecting)
        return;
    SocketTuning::applyConnected(socket);
    rtmp::ClientSession::Config config;
    config.hmac = RtmpCrypto::hmac();
    config.random = RtmpCrypto::random();
    // The session exists only once TCP is up, so a null session together with the state Connecting
    // means that the socket is still being opened.
    session = std::make_unique<rtmp::ClientSession>(std::move(config));
    rtmp::ClientSession::ConnectParams params;
    params.app = target.app.toStdString();
    params.tcUrl = target.tcUrl.toStdString();
    params.objectEncoding = rtmp::AmfEncoding::Amf3;
    params.extraArguments = toVector(connectArgs);
    session->connect(std::move(params), now());
    flush();
}

void RtmpNetConnection::onReadable()
{
    if (!socket || !session)
        return;
    const QByteArray bytes = socket->readAll();
    SocketTuning::acknowledgePromptly(socket);
    if (bytes.isEmpty())
        return;
    // Counts reads that brought data, not bytes or messages: one read holding three messages adds
    // 1.
    ++arrived;
    session->feed(
        std::span(reinterpret_cast<const uint8_t *>(bytes.constData()), std::size_t(bytes.size())),
        now());
    // A handler run by the events may delete this object, so members are touched again only if the
    // pointer is still set.
    QPointer<RtmpNetConnection> self(this);
    processEvents();
    if (self)
        flush(); // answers and acknowledgements the events caused
}

void RtmpNetConnection::onSocketGone()
{
    // A link already ended by finish() is Idle, so a second signal for the same loss stops here.
    if (state == State::Idle)
        return;
    // The session hears of the loss first, so that events it still holds are delivered. If they
    // include SessionClosed, finish() has already reported the end and the Idle check below
    // prevents a second status.
    if (session && !session->isClosed()) {
        session->transportClosed(now());
        QPointer<RtmpNetConnection> self(this);
        processEvents();
        if (!self || state == State::Idle)
            return;
    }
    const QString text =
        failureText.isEmpty() ? QStringLiteral("the server closed the connection") : failureText;
    // A link that got an answer, even a refusal, is reported as closed; one that was still
    // connecting is reported as failed.
    if (state == State::Connected || state == State::Rejected)
        finish(connectionStatus(netstatus::connectClosed, netstatus::levelStatus, text), false);
    else
        finish(connectionStatus(netstatus::connectFailed, netstatus::levelError, text), false);
}

void RtmpNetConnection::onTimeout()
{
    if (state != State::Connecting)
        return;
    finish(
        connectionStatus(netstatus::connectFailed, netstatus::levelError,
                         QStringLiteral("no answer from the server within %1 ms").arg(timeoutMs)),
        false);
}

void RtmpNetConnection::processEvents()
{
    // teardown() raises epoch, so a changed value means that a handler closed or restarted the
    // connection. The rest of the batch belongs to the old link and is dropped: if the second of
    // five events closes it, three are never handled.
    const quint64 current = epoch;
    QPointer<RtmpNetConnection> self(this);
    while (self && epoch == current && session && session->hasEvents()) {
        // The batch is moved into a local vector, so an event stays valid even when its handler
        // resets the session. The outer loop picks up events that were added meanwhile.
        std::vector<rtmp::SessionEvent> events = session->takeEvents();
        for (auto &event : events) {
            handleEvent(event);
            if (!self || epoch != current || !session)
                return;
        }
    }
}

void RtmpNetConnection::handleEvent(rtmp::SessionEvent &event)
{
    if (auto *connected = std::get_if<rtmp::Connected>(&event)) {
        onConnected(*connected);
    } else if (auto *rejected = std::get_if<rtmp::ConnectRejected>(&event)) {
        // The engine answers a connect that the end of the session overtook the same way; that
        // is a failure to connect, which SessionClosed reports next.
        if (session->isClosed() && rejected->info.get("code").toText() == netstatus::connectFailed)
            return;
        // A refusal is an answer too, so the timeout must not report a failure on top of it.
        connectTimer.stop();
        // The state is set before the signal, so calls and new streams that a status handler makes
        // are already turned away.
        state = State::Rejected;
        NetStatusEvent status = NetStatusEvent::fromInfo(rejected->info);
        const QString description = status.description;
        // The server's own code and level are replaced by the fixed ones, while its description
        // and the other info members are kept.
        status = NetStatusEvent::make(QString::fromLatin1(netstatus::connectRejected),
                                      QString::fromLatin1(netstatus::levelError), description,
                                      status.info);
        const quint64 current = epoch;
        QPointer<RtmpNetConnection> self(this);
        emit netStatus(status);
        // The server refused: the link goes, and Closed follows as an event of its own.
        if (self && epoch == current)
            finish(connectionStatus(netstatus::connectClosed, netstatus::levelStatus, description),
                   true);
    } else if (auto *result = std::get_if<rtmp::CallResult>(&event)) {
        const auto it = pendingCalls.find(result->transactionId);
        if (it != pendingCalls.end()) {
            // Moved out and erased before it runs, because the handler may close the connection,
            // which clears pendingCalls and would invalidate the iterator.
            ResultHandler handler = std::move(it->second);
            pendingCalls.erase(it);
            if (handler)
                handler(result->success, toList(result->values));
        }
    } else if (auto *created = std::get_if<rtmp::StreamCreated>(&event)) {
        const auto it = streamRequests.find(created->transactionId);
        if (it == streamRequests.end())
            return;
        // Null if the stream was deleted while the answer was under way; the request is then just
        // forgotten.
        QPointer<RtmpNetStream> stream = it->second;
        streamRequests.erase(it);
        if (!stream)
            return;
        if (created->success) {
            // The id is entered before the stream hears of it, so that whatever streamCreated()
            // sets off can already rely on the lookup.
            streamsById[created->streamId] = stream;
            stream->streamCreated(created->streamId);
        } else {
            stream->streamRefused(QString::fromStdString(created->error));
        }
    } else if (auto *status = std::get_if<rtmp::StatusReceived>(&event)) {
        // Stream id 0 addresses the connection itself. Any other id goes to its stream, and a
        // status for an unknown stream is dropped.
        if (status->streamId != 0) {
            const auto it = streamsById.find(status->streamId);
            if (it != streamsById.end() && it->second)
                it->second->statusReceived(status->info);
            return;
        }
        const NetStatusEvent connectionEvent = NetStatusEvent::fromInfo(status->info);
        // The connection's own life is told by this layer, not by what a server claims.
        if (!connectionEvent.code.startsWith(QLatin1String("NetConnection.Connect.")))
            emit netStatus(connectionEvent);
    } else if (auto *call = std::get_if<rtmp::PeerCall>(&event)) {
        dispatchPeerCall(*call);
    } else if (auto *so = std::get_if<rtmp::SharedObjectReceived>(&event)) {
        dispatchSharedObject(so->message);
    } else if (auto *media = std::get_if<rtmp::MediaReceived>(&event)) {
        const auto it = streamsById.find(media->streamId);
        if (it != streamsById.end() && it->second)
            it->second->mediaReceived(*media);
    } else if (auto *data = std::get_if<rtmp::DataReceived>(&event)) {
        const auto it = streamsById.find(data->streamId);
        if (it != streamsById.end() && it->second)
            it->second->dataReceived(*data);
    } else if (auto *error = std::get_if<rtmp::SessionError>(&event)) {
        // Nothing is reported yet: the flag and the text wait for the event that ends the session,
        // where the flag turns the level of a Closed status from status into error.
        sessionFailed = true;
        failureText = QString::fromStdString(error->description);
    } else if (std::get_if<rtmp::SessionClosed>(&event)) {
        const QString text =
            failureText.isEmpty() ? QStringLiteral("the session ended") : failureText;
        if (state == State::Connected || state == State::Rejected)
            finish(connectionStatus(netstatus::connectClosed,
                                    sessionFailed ? netstatus::levelError : netstatus::levelStatus,
                                    text),
                   false);
        else
            finish(connectionStatus(netstatus::connectFailed, netstatus::levelError, text), false);
    }
    // HandshakeCompleted, stream control and ping answers need nothing here.
}

void RtmpNetConnection::onConnected(const rtmp::Connected &connected)
{
    connectTimer.stop();
    // Must come before the loops below, since registerStream() sends createStream only in this
    // state.
    state = State::Connected;
    // Shared objects and streams attached while connecting are opened before success is announced,
    // so their requests go out ahead of what a handler of that status sends.
    for (auto &[name, channel] : channels)
        openChannel(name, channel);
    for (const QPointer<RtmpNetStream> &stream : std::as_const(streams)) {
        if (stream && !stream->hasStreamId())
            registerStream(stream);
    }
    flush();
    NetStatusEvent status = NetStatusEvent::fromInfo(connected.info);
    status = NetStatusEvent::make(QString::fromLatin1(netstatus::connectSuccess),
                                  QString::fromLatin1(netstatus::levelStatus), status.description,
                                  status.info);
    // Comes last because a handler may delete the connection; no member is used after it.
    emit netStatus(status);
}

void RtmpNetConnection::dispatchPeerCall(rtmp::PeerCall &call)
{
    if (call.streamId != 0) {
        const auto it = streamsById.find(call.streamId);
        if (it != streamsById.end() && it->second)
            it->second->peerCall(QString::fromStdString(call.method), toList(call.arguments));
        // Answered with null whether or not a stream has that id. For events read by onReadable(),
        // the reply leaves with the flush that follows them.
        if (call.expectsReply() && session)
            session->replyToCall(call.transactionId, true, {Value::null()});
        return;
    }
    // Taken once, so that the answer sent and the decision to run the client agree.
    const bool known = bool(client);
    if (call.expectsReply() && session) {
        // Answered before the client runs, which may close the connection.
        if (known) {
            session->replyToCall(call.transactionId, true, {Value::null()});
        } else {
            session->replyToCall(
                call.transactionId, false,
                {Value::object({{"level", "error"},
                                {"code", "NetConnection.Call.Failed"},
                                {"description", "no client on this connection"}})});
        }
        flush();
    }
    if (known) {
        Client handler = client; // the client may replace itself while it runs
        handler(QString::fromStdString(call.method), toList(call.arguments));
    }
}

void RtmpNetConnection::close()
{
    // Closing twice, or closing a connection that never started, gives no status.
    if (state == State::Idle)
        return;
    // Posted, so the caller is not signalled from inside its own close(); by the time the status
    // arrives, the state is already Idle.
    finish(connectionStatus(netstatus::connectClosed, netstatus::levelStatus,
                            QStringLiteral("closed by the client")),
           true);
}

// The common end of a link. With post the status comes from the event loop, otherwise it is
// emitted before this returns and its handler may delete the connection.
void RtmpNetConnection::finish(const NetStatusEvent &status, bool post)
{
    // Calls still waiting learn that no answer will come, after the status.
    std::map<uint32_t, ResultHandler> orphaned;
    // Taken out before teardown(), which clears the map without answering anyone.
    orphaned.swap(pendingCalls);
    if (session && state == State::Connected && !session->isClosed()) {
        // A polite end when we are the ones leaving; the socket writes it before closing.
        session->close("closed by the client");
        flush();
    }
    // Runs before the status is given, so a handler finds the connection Idle and can call
    // connect() at once.
    teardown();
    if (post) {
        postStatus(status);
    } else {
        QPointer<RtmpNetConnection> self(this);
        emit netStatus(status);
        if (!self)
            return;
    }
    // Each waiting handler hears false with no values from the event loop. With this as the
    // timer's context, none of them runs once the connection is deleted.
    for (auto &entry : orphaned) {
        ResultHandler handler = std::move(entry.second);
        if (handler)
            QTimer::singleShot(0, this, [handler] { handler(false, {}); });
    }
}

void RtmpNetConnection::teardown()
{
    // Marks work begun on the old link as outdated for the loops that compare the epoch after
    // running a handler.
    ++epoch;
    connectTimer.stop();
    state = State::Idle;
    pendingCalls.clear();
    streamRequests.clear();
    streamsById.clear();
    std::map<QString, Channel> oldChannels;
    // Swapped out before anyone is told, so that a callback which attaches or detaches an object
    // cannot change the map while it is being walked. The streams below are treated the same way.
    oldChannels.swap(channels);
    for (auto &entry : oldChannels) {
        for (const QPointer<RtmpSharedObject> &object : std::as_const(entry.second.subscribers)) {
            if (object)
                object->connectionEnded();
        }
    }
    const QList<QPointer<RtmpNetStream>> oldStreams = streams;
    streams.clear();
    for (const QPointer<RtmpNetStream> &stream : oldStreams) {
        if (stream)
            stream->connectionEnded();
    }
    if (socket) {
        QTcpSocket *old = socket;
        // The member is cleared and the signals are cut before the old socket is flushed or
        // aborted, so none of this re-enters onSocketGone() or flush().
        socket = nullptr;
        old->disconnect(this);
        if (old->state() == QAbstractSocket::ConnectedState) {
            // What the session queued last (closeStream, deleteStream) goes out now; a peer
            // that does not read loses the rest rather than keeping the socket alive.
            old->flush();
            old->disconnectFromHost();
            if (old->state() != QAbstractSocket::UnconnectedState)
                old->abort();
        } else {
            old->abort();
        }
        old->deleteLater();
    }
    session.reset();
}

void RtmpNetConnection::postStatus(const NetStatusEvent &status)
{
    // With this as context, the status is dropped if the connection is deleted before the event
    // loop reaches it.
    QTimer::singleShot(0, this, [this, status] { emit netStatus(status); });
}

void RtmpNetConnection::flush()
{
    if (!socket || !session || !session->hasOutput())
        return;
    // A peer that does not read leaves the rest in the engine's queue, whose bound refuses
    // media and finally ends the session: memory stays bounded.
    if (socket->bytesToWrite() >= maxSocketBacklog)
        return;
    // The limit was checked against what the socket already holds, not against this batch, so a
    // single write may go beyond it.
    const std::vector<uint8_t> out = session->takeOutput();
    socket->write(reinterpret_cast<const char *>(out.data()), qint64(out.size()));
}

void RtmpNetConnection::call(const QString &method, const QList<Value> &args)
{
    // Without a connection the call is dropped silently, as this form has no handler to tell.
    if (state != State::Connected || !session)
        return;
    session->send(method.toStdString(), toVector(args));
    flush();
}

void RtmpNetConnection::call(const QString &method, const QList<Value> &args,
                             ResultHandler onResult)
{
    uint32_t id = 0;
    if (state == State::Connected && session)
        id = session->call(method.toStdString(), toVector(args));
    // Id 0 means that nothing was sent. The handler then hears false from the event loop, so it
    // does not run while its caller is still inside call().
    if (id == 0) {
        if (onResult)
            QTimer::singleShot(0, this, [onResult] { onResult(false, {}); });
        return;
    }
    // An empty handler is stored as well; it is tested before use when the result arrives.
    pendingCalls[id] = std::move(onResult);
    flush();
}

void RtmpNetConnection::setClient(Client newClient)
{
    client = std::move(newClient);
}

NetStream *RtmpNetConnection::createStream(QObject *parent)
{
    return new RtmpNetStream(this, parent);
}

rtmp::ClientSession *RtmpNetConnection::activeSession()
{
    // A session still connecting or already refused is withheld, so a caller needs to test only
    // for null.
    return state == State::Connected ? session.get() : nullptr;
}

// May run more than once for a stream: while connecting it only joins the list, and onConnected()
// calls again to ask for the id.
void RtmpNetConnection::registerStream(RtmpNetStream *stream)
{
    if (!streams.contains(stream)) {
        if (state == State::Idle || state == State::Rejected)
            return; // a stream on a closed connection stays without an id
        streams.append(stream);
    }
    if (state != State::Connected || !session)
        return; // asked once the connection is up
    // A stream whose request is still unanswered must not ask again, or the server would be asked
    // for two streams.
    for (const auto &entry : streamRequests) {
        if (entry.second == stream)
            return;
    }
    const uint32_t id = session->createStream();
    if (id == 0) {
        stream->streamRefused(QStringLiteral("createStream could not be sent"));
        return;
    }
    streamRequests[id] = stream;
    flush();
}

void RtmpNetConnection::unregisterStream(RtmpNetStream *stream, uint32_t streamId)
{
    // If the answer to createStream is still under way, handleEvent() finds no request for it and
    // ignores it.
    streams.removeAll(stream);
    for (auto it = streamRequests.begin(); it != streamRequests.end();) {
        if (it->second == stream || !it->second)
            it = streamRequests.erase(it);
        else
            ++it;
    }
    // An id of 0 means that the stream never got one, so there is nothing to delete on the server.
    if (streamId != 0) {
        streamsById.erase(streamId);
        if (state == State::Connected && session) {
            session->deleteStream(streamId);
            flush();
        }
    }
}

bool RtmpNetConnection::attachSharedObject(RtmpSharedObject *object)
{
    if (state != State::Connecting && state != State::Connected)
        return false;
    const QString name = object->name();
    // Looked up before the operator[] below, which creates a missing entry.
    const bool fresh = channels.find(name) == channels.end();
    Channel &channel = channels[name];
    channel.subscribers.removeAll(nullptr);
    if (channel.subscribers.contains(object))
        return true;
    channel.subscribers.append(object);
    if (fresh) {
        // The first object attached under a name decides persistence for the whole channel; later
        // ones share it. While connecting, opening is left to onConnected().
        channel.persistent = object->isPersistent();
        if (state == State::Connected) {
            openChannel(name, channel);
            flush();
        }
        return true;
    }
    // The server is asked for a name only once per channel, so a later object copies the slots of
    // one that already has them. Otherwise it would stay empty until the next change.
    if (channel.synced) {
        for (const QPointer<RtmpSharedObject> &other : std::as_const(channel.subscribers)) {
            if (other && other != object && other->hasServerData()) {
                object->adoptSnapshot(other->slotStore());
                break;
            }
        }
    }
    return true;
}

void RtmpNetConnection::openChannel(const QString &name, Channel &channel)
{
    if (channel.used || !session)
        return;
    // On failure used stays false, so later operations go on being queued and are not sent.
    if (!session->useSharedObject(name.toStdString(), channel.persistent)) {
        for (const QPointer<RtmpSharedObject> &object : std::as_const(channel.subscribers)) {
            if (object)
                object->postAsyncError(QStringLiteral("the shared object could not be opened"));
        }
        return;
    }
    channel.used = true;
    // Requests made before the channel was open are run in the order they were made, with the
    // member already emptied.
    auto queued = std::move(channel.queued);
    channel.queued.clear();
    for (auto &operation : queued)
        operation(*session);
}

void RtmpNetConnection::detachSharedObject(RtmpSharedObject *object)
{
    const auto it = channels.find(object->name());
    if (it == channels.end())
        return;
    Channel &channel = it->second;
    channel.subscribers.removeAll(object);
    channel.subscribers.removeAll(nullptr);
    // Other objects still use the name, so the server keeps sending; only the last one to leave
    // releases it.
    if (!channel.subscribers.isEmpty())
        return;
    if (channel.used && state == State::Connected && session) {
        session->releaseSharedObject(it->first.toStdString());
        flush();
    }
    // Operations still queued go with the entry, and a later attach under this name starts afresh.
    channels.erase(it);
}

void RtmpNetConnection::requestSharedObjectChange(const QString &name, const QString &key,
                                                  const Value &value)
{
    const auto it = channels.find(name);
    if (it == channels.end())
        return;
    const std::string objectName = name.toStdString();
    const std::string slot = key.toStdString();
    // Holds copies of the names and the value, since it may run from the queue long after the
    // arguments are gone. An undefined value asks for removal.
    auto operation = [objectName, slot, value](rtmp::ClientSession &s) {
        if (value.isUndefined())
            s.requestRemove(objectName, slot);
        else
            s.requestChange(objectName, slot, value);
    };
    Channel &channel = it->second;
    if (channel.used && state == State::Connected && session) {
        operation(*session);
        // Kept for openChannel(). The queue takes up to 4096 operations, and one more is dropped
        // without notice.
        flush();
    } else if (channel.queued.size() < 4096) {
        channel.queued.push_back(std::move(operation));
    }
}

void RtmpNetConnection::sendSharedObjectMessage(const QString &name, const QString &handler,
                                                const QList<Value> &args)
{
    const auto it = channels.find(name);
    if (it == channels.end())
        return;
    const std::string objectName = name.toStdString();
    const std::string handlerName = handler.toStdString();
    const std::vector<Value> values = toVector(args);
    auto operation = [objectName, handlerName, values](rtmp::ClientSession &s) {
        s.sendSharedObjectMessage(objectName, handlerName, values);
    };
    Channel &channel = it->second;
    if (channel.used && state == State::Connected && session) {
        operation(*session);
        flush();
    } else if (channel.queued.size() < 4096) {
        // The same queue as for slot changes, so a message sent after a change also goes out after
        // it, and both count towards the limit.
        channel.queued.push_back(std::move(operation));
    }
}

void RtmpNetConnection::dispatchSharedObject(const rtmp::SharedObjectMessage &message)
{
    const auto it = channels.find(QString::fromStdString(message.name));
    if (it == channels.end())
        return;
    for (const auto &event : message.events) {
        // Any of these shows that the server has answered for this name, which
        // attachSharedObject() requires before it offers a snapshot.
        if (event.type == rtmp::SharedObjectEventType::Clear ||
            event.type == rtmp::SharedObjectEventType::Change ||
            event.type == rtmp::SharedObjectEventType::UseSuccess)
            it->second.synced = true;
    }
    // A copy, because a handler may detach its object, which changes the list and can erase the
    // whole channel.
    const QList<QPointer<RtmpSharedObject>> subscribers = it->second.subscribers;
    const quint64 current = epoch;
    QPointer<RtmpNetConnection> self(this);
    for (const QPointer<RtmpSharedObject> &object : subscribers) {
        if (object)
            object->serverMessage(message);
        // The connection was deleted, closed or restarted by a handler; the remaining subscribers
        // must not get a message of the old link.
        if (!self || epoch != current)
            return;
    }
}
