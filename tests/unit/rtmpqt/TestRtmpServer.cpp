/*
 * Accepts RTMP clients on loopback and gives each a ServerSession, addressed everywhere by a peer
 * index. Bytes from a socket go through onReadable() into the session, process() takes the
 * resulting events, and handle() acts on them and records them for the test. Whatever a session
 * queues reaches the wire only through flush(), so each send is followed by one. Publishers,
 * players and shared objects are kept as tables of indexes and stream ids, which onGone() clears
 * of a peer that has left. Peer entries themselves stay in the map with a null socket, so an old
 * index remains valid to look up.
 */
#include "TestRtmpServer.h"

#include "platform/rtmp/RtmpCrypto.h"

#include <QDateTime>

using rtmp::amf::Value;

namespace {

// The engine speaks std::vector, the records and the test's callbacks QList; these two convert
// between them.
QList<Value> toList(const std::vector<Value> &values)
{
    return QList<Value>(values.begin(), values.end());
}

std::vector<Value> toVector(const QList<Value> &values)
{
    return std::vector<Value>(values.begin(), values.end());
}

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

TestRtmpServer::TestRtmpServer(QObject *parent) : QObject(parent)
{
    startMs = QDateTime::currentMSecsSinceEpoch();
    QObject::connect(&server, &QTcpServer::newConnection, this, &TestRtmpServer::onConnection);
}

TestRtmpServer::~TestRtmpServer()
{
    for (auto &entry : peers) {
        if (entry.second->socket) {
            // abort() emits disconnected at once, which would run onGone() and emit peerGone from
            // an object being destroyed.
            entry.second->socket->disconnect(this);
            entry.second->socket->abort();
        }
    }
}

bool TestRtmpServer::listen()
{
    return server.listen(QHostAddress::LocalHost, 0);
}

QString TestRtmpServer::url(const QString &app) const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/%2").arg(port()).arg(app);
}

// Milliseconds since construction, as the session's clock; 32 bits wrap after about 49 days.
uint32_t TestRtmpServer::now() const
{
    return uint32_t(QDateTime::currentMSecsSinceEpoch() - startMs);
}

int TestRtmpServer::livePeers() const
{
    int count = 0;
    // A peer that has left still has its entry, so the socket is what tells the living from the
    // gone.
    for (const auto &entry : peers)
        count += entry.second->socket ? 1 : 0;
    return count;
}

QList<int> TestRtmpServer::peerIndexes() const
{
    QList<int> indexes;
    for (const auto &entry : peers) {
        if (entry.second->socket)
            indexes.append(entry.first);
    }
    return indexes;
}

// Null only for an index that was never given out. For a peer that has left it returns the entry,
// so callers that need the connection must check the socket as well.
TestRtmpServer::Peer *TestRtmpServer::peer(int index)
{
    const auto it = peers.find(index);
    return it == peers.end() ? nullptr : it->second.get();
}

void TestRtmpServer::onConnection()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        auto entry = std::make_unique<Peer>();
        entry->index = nextPeer++;
        entry->clientId = QStringLiteral("client%1").arg(entry->index);
        entry->socket = socket;
        rtmp::ServerSession::Config config;
        config.hmac = RtmpCrypto::hmac();
        config.random = RtmpCrypto::random();
        entry->session = std::make_unique<rtmp::ServerSession>(std::move(config));
        // Taken before entry is moved into the map. The lambdas hold the index rather than a
        // pointer and look the peer up again when they run.
        const int index = entry->index;
        QObject::connect(socket, &QTcpSocket::readyRead, this,
                         [this, index] { onReadable(index); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, index] { onGone(index); });
        peers[index] = std::move(entry);
    }
}

void TestRtmpServer::onReadable(int index)
{
    Peer *p = peer(index);
    // While reading is off the bytes are left in the socket; setReading() calls back here to fetch
    // them.
    if (!p || !p->socket || !p->reading)
        return;
    const QByteArray bytes = p->socket->readAll();
    p->session->feed(
        std::span(reinterpret_cast<const uint8_t *>(bytes.constData()), std::size_t(bytes.size())),
        now());
    process(*p);
}

// Runs from the socket's disconnected signal. process() is not called here, so the peer's
// subscriptions and streams are taken out of the tables by hand.
void TestRtmpServer::onGone(int index)
{
    Peer *p = peer(index);
    if (!p)
        return;
    if (p->session && !p->session->isClosed())
        p->session->transportClosed(now());
    if (p->socket) {
        // The socket is still emitting its signal, so it can't be deleted directly. Clearing the
        // pointer makes flush() and livePeers() treat the peer as gone from here on.
        p->socket->deleteLater();
        p->socket = nullptr;
    }
    for (auto &entry : objects)
        entry.second.subscribers.erase(index);
    for (auto it = publishers.begin(); it != publishers.end();) {
        if (it->second.peer == index) {
            // Copied because erase() destroys the key. The entry goes first, so the name has no
            // publisher by the time its players are told.
            const QString name = it->first;
            it = publishers.erase(it);
            stopPlayers(name);
        } else {
            ++it;
        }
    }
    players.erase(std::remove_if(players.begin(), players.end(),
                                 [index](const StreamRef &r) { return r.peer == index; }),
                  players.end());
    emit peerGone(index);
}

void TestRtmpServer::flush(Peer &p)
{
    // Without a socket the output simply stays in the session, so sending to a peer that has left
    // does no harm.
    if (!p.socket || !p.session->hasOutput())
        return;
    const std::vector<uint8_t> out = p.session->takeOutput();
    p.socket->write(reinterpret_cast<const char *>(out.data()), qint64(out.size()));
}

void TestRtmpServer::process(Peer &p)
{
    const int index = p.index;
    // Handling an event may produce further ones, so batches are taken until the session has none.
    // The peer is looked up anew each time instead of trusting the reference across handlers and
    // signals.
    while (Peer *current = peer(index)) {
        if (!current->session->hasEvents())
            break;
        std::vector<rtmp::SessionEvent> events = current->session->takeEvents();
        for (auto &event : events) {
            Peer *again = peer(index);
            if (!again)
                return;
            handle(*again, event);
        }
    }
    if (Peer *current = peer(index)) {
        // Flushed before the disconnect, which lets queued bytes go out first. This also sends
        // what rejectConnect() left queued, as that branch of handle() doesn't flush.
        flush(*current);
        if (current->session->isClosed() && current->socket)
            current->socket->disconnectFromHost();
    }
}

void TestRtmpServer::handle(Peer &p, rtmp::SessionEvent &event)
{
    if (auto *request = std::get_if<rtmp::ConnectRequested>(&event)) {
        ConnectRecord record{text(request->app), request->commandObject, toList(request->arguments),
                             int(request->objectEncoding)};
        // Recorded before the policy decides, so refused connects are in the list too.
        connects.append(record);
        // The policy gets an object that already holds clientid and may add to it; the same object
        // goes into the acceptance or the rejection.
        Value info = Value::object({{"clientid", p.clientId.toStdString()}});
        const bool accept = connectPolicy ? connectPolicy(record, &info) : true;
        if (accept) {
            p.session->acceptConnect(info);
            // Set before the signal, because callClient() refuses a peer that isn't connected and
            // a slot may want to call straight away. The flush puts the acceptance on the wire
            // ahead of such a call.
            p.connected = true;
            flush(p);
            emit peerConnected(p.index);
        } else {
            p.session->rejectConnect(info);
        }
    } else if (auto *call = std::get_if<rtmp::PeerCall>(&event)) {
        CallRecord record{p.index, call->streamId, text(call->method), toList(call->arguments),
                          call->expectsReply()};
        calls.append(record);
        if (call->expectsReply()) {
            // Starts as the arguments, which makes the default answer an echo. Without callAnswer,
            // "fail" returns them as an error; with it, the callback alone decides the outcome,
            // for "fail" as well.
            QList<Value> values = record.arguments;
            bool ok = record.method != QLatin1String("fail");
            if (callAnswer)
                ok = callAnswer(record, &values);
            p.session->replyToCall(call->transactionId, ok, toVector(values));
        }
        flush(p);
        emit callReceived(record.method);
    } else if (auto *publish = std::get_if<rtmp::PublishRequested>(&event)) {
        const QString name = text(publish->name);
        published.append(name);
        // One publisher per name: publishing a name again replaces the entry.
        publishers[name] = {p.index, publish->streamId, name};
        p.session->startPublish(publish->streamId, publish->name);
        flush(p);
        // Players may have asked for the name before it was published; they are waiting in the
        // list and learn of it here. as_const keeps the loop from detaching the QList.
        for (const StreamRef &player : std::as_const(players)) {
            if (player.name != name)
                continue;
            if (Peer *target = peer(player.peer)) {
                target->session->sendStatus(
                    player.streamId, "status", "NetStream.Play.PublishNotify",
                    (name + QStringLiteral(" is now published")).toStdString());
                flush(*target);
            }
        }
        emit publishStarted(name);
    } else if (auto *play = std::get_if<rtmp::PlayRequested>(&event)) {
        const QString name = text(play->name);
        played.append(name);
        // No publisher is needed: the player is listed either way and gets media once one appears.
        players.append({p.index, play->streamId, name});
        p.session->startPlay(play->streamId, play->name);
        // A player that joins late has missed the publisher's metadata, so the stored copy is
        // sent, after startPlay() and with timestamp 0.
        const auto meta = metaData.find(name);
        if (meta != metaData.end())
            p.session->sendData(play->streamId, 0, meta->second);
        flush(p);
        emit playStarted(name);
    } else if (auto *closed = std::get_if<rtmp::StreamClosed>(&event)) {
        const uint32_t id = closed->streamId;
        // A closed stream may have been publishing or playing, so both tables are searched. The
        // loop must end after erase(), which invalidates the iterator.
        for (auto it = publishers.begin(); it != publishers.end(); ++it) {
            if (it->second.peer == p.index && it->second.streamId == id) {
                const QString name = it->first;
                publishers.erase(it);
                // Forgotten with the stream, so a later player of this name isn't given metadata
                // of a stream that has ended.
                metaData.erase(name);
                stopPlayers(name);
                break;
            }
        }
        players.erase(std::remove_if(players.begin(), players.end(),
                                     [&](const StreamRef &r) {
                                         return r.peer == p.index && r.streamId == id;
                                     }),
                      players.end());
    } else if (auto *deleted = std::get_if<rtmp::StreamDeleted>(&event)) {
        const uint32_t id = deleted->streamId;
        players.erase(std::remove_if(players.begin(), players.end(),
                                     [&](const StreamRef &r) {
                                         return r.peer == p.index && r.streamId == id;
                                     }),
                      players.end());
    } else if (auto *media = std::get_if<rtmp::MediaReceived>(&event)) {
        for (const auto &entry : publishers) {
            // Stream ids are per connection, so two peers may both use id 1; only peer and id
            // together identify the publisher.
            if (entry.second.peer != p.index || entry.second.streamId != media->streamId)
                continue;
            for (const StreamRef &player : std::as_const(players)) {
                if (player.name != entry.first)
                    continue;
                if (Peer *target = peer(player.peer)) {
                    // Timestamp and payload are relayed unchanged, but under the player's own
                    // stream id. What isn't video goes out as audio.
                    if (media->type == rtmp::MessageType::Video)
                        target->session->sendVideo(player.streamId, media->timestamp,
                                                   media->payload);
                    else
                        target->session->sendAudio(player.streamId, media->timestamp,
                                                   media->payload);
                    flush(*target);
                }
            }
        }
    } else if (auto *data = std::get_if<rtmp::DataReceived>(&event)) {
        // A copy, since the leading command name may be cut off before relaying.
        rtmp::DataMessage message = data->data;
        const bool setFrame = !message.values.empty() && message.values[0].isString() &&
                              message.values[0].asString() == "@setDataFrame";
        // ["@setDataFrame", "onMetaData", {...}] becomes ["onMetaData", {...}], the form that
        // players receive.
        if (setFrame)
            message.values.erase(message.values.begin());
        for (const auto &entry : publishers) {
            if (entry.second.peer != p.index || entry.second.streamId != data->streamId)
                continue;
            // Only data sent with @setDataFrame is kept for later players; other data is relayed
            // once and forgotten.
            if (setFrame)
                metaData[entry.first] = message;
            for (const StreamRef &player : std::as_const(players)) {
                if (player.name != entry.first)
                    continue;
                if (Peer *target = peer(player.peer)) {
                    target->session->sendData(player.streamId, data->timestamp, message);
                    flush(*target);
                }
            }
        }
    } else if (auto *so = std::get_if<rtmp::SharedObjectReceived>(&event)) {
        handleSharedObject(p, so->message);
    }
}

// Sends events stamped with the object's present version, so callers that change a slot must raise
// the version first. Does nothing for an unknown peer or object.
void TestRtmpServer::sendSharedObject(int index, const QString &name,
                                      std::vector<rtmp::SharedObjectEvent> events)
{
    Peer *p = peer(index);
    const auto it = objects.find(name);
    if (!p || it == objects.end())
        return;
    rtmp::SharedObjectMessage message{name.toStdString(), it->second.version, it->second.persistent,
                                      std::move(events)};
    p->session->sendSharedObject(message);
    flush(*p);
}

void TestRtmpServer::handleSharedObject(Peer &p, const rtmp::SharedObjectMessage &message)
{
    const QString name = text(message.name);
    const int index = p.index;
    // One message can carry several events; they are applied in order, so a Use followed by a
    // change in the same message already finds the object.
    for (const rtmp::SharedObjectEvent &event : message.events) {
        const QString key = text(event.key);
        switch (event.type) {
        case rtmp::SharedObjectEventType::Use: {
            sharedObjectEvents.append({index, name, QStringLiteral("use"), {}, {}});
            // The first use creates the object, and the persistent flag follows the latest client
            // to use it.
            SharedObjectState &state = objects[name];
            state.persistent = message.persistent;
            state.subscribers.insert(index);
            // The newcomer is told to drop what it holds and is then given each slot. With a=1 and
            // b=2 stored it gets useSuccess, clear, change a, change b.
            std::vector<rtmp::SharedObjectEvent> sync = {rtmp::SharedObjectEvent::useSuccess(),
                                                         rtmp::SharedObjectEvent::clear()};
            for (const auto &member : state.data.data().asObject().members)
                sync.push_back(rtmp::SharedObjectEvent::change(member.first, member.second));
            sendSharedObject(index, name, std::move(sync));
            break;
        }
        case rtmp::SharedObjectEventType::Release:
            sharedObjectEvents.append({index, name, QStringLiteral("release"), {}, {}});
            // Checked first because operator[] would create the object. Slots and version outlive
            // the last subscriber.
            if (objects.count(name))
                objects[name].subscribers.erase(index);
            break;
        case rtmp::SharedObjectEventType::RequestChange: {
            sharedObjectEvents.append(
                {index, name, QStringLiteral("requestChange"), key, event.value});
            auto it = objects.find(name);
            if (it == objects.end())
                break;
            // Refused: the requester alone is sent the server's value, and neither the slot nor
            // the version changes.
            if (lockedSlots.count(key)) {
                sendSharedObject(
                    index, name,
                    {rtmp::SharedObjectEvent::change(event.key, it->second.data.get(event.key))});
                break;
            }
            it->second.data.set(event.key, event.value);
            ++it->second.version;
            // A copy, so the loop stays valid should a send end in onGone(), which erases from the
            // original set. With subscribers 1, 2 and 3 at version 4, a change by 2 raises it to
            // 5; 2 gets success, 1 and 3 get the change.
            const std::set<int> subscribers = it->second.subscribers;
            for (int other : subscribers) {
                if (other == index)
                    sendSharedObject(other, name, {rtmp::SharedObjectEvent::success(event.key)});
                else
                    sendSharedObject(other, name,
                                     {rtmp::SharedObjectEvent::change(event.key, event.value)});
            }
            break;
        }
        case rtmp::SharedObjectEventType::RequestRemove: {
            sharedObjectEvents.append({index, name, QStringLiteral("requestRemove"), key, {}});
            auto it = objects.find(name);
            if (it == objects.end())
                break;
            it->second.data.remove(event.key);
            // Raised even if there was no such slot. Unlike a change, a removal goes to the
            // requester in the same form as to the others, and lockedSlots isn't consulted.
            ++it->second.version;
            const std::set<int> subscribers = it->second.subscribers;
            for (int other : subscribers)
                sendSharedObject(other, name, {rtmp::SharedObjectEvent::remove(event.key)});
            break;
        }
        case rtmp::SharedObjectEventType::SendMessage: {
            sharedObjectEvents.append({index, name, QStringLiteral("send"), key, {}});
            auto it = objects.find(name);
            if (it == objects.end())
                break;
            // The sender gets its own message back if it is subscribed. No slot changes, so the
            // version stays.
            const std::set<int> subscribers = it->second.subscribers;
            for (int other : subscribers)
                sendSharedObject(
                    other, name,
                    {rtmp::SharedObjectEvent::sendMessage(event.key, event.arguments)});
            break;
        }
        // Other event types are neither recorded nor answered.
        default:
            break;
        }
    }
}

// False if the peer is unknown or its connect was never accepted, otherwise the session's own
// result. True doesn't mean that the client has received the call.
bool TestRtmpServer::callClient(int index, const QString &method, const QList<Value> &args)
{
    Peer *p = peer(index);
    if (!p || !p->connected)
        return false;
    const bool sent = p->session->send(method.toStdString(), toVector(args));
    flush(*p);
    return sent;
}

void TestRtmpServer::setSlot(const QString &object, const QString &key, const Value &value)
{
    // Creates the object if no client has used it yet, so a test can fill slots in advance and the
    // first Use will deliver them. lockedSlots binds clients, not this call.
    SharedObjectState &state = objects[object];
    state.data.set(key.toStdString(), value);
    ++state.version;
    const std::set<int> subscribers = state.subscribers;
    for (int index : subscribers)
        sendSharedObject(index, object,
                         {rtmp::SharedObjectEvent::change(key.toStdString(), value)});
}

void TestRtmpServer::removeSlot(const QString &object, const QString &key)
{
    SharedObjectState &state = objects[object];
    state.data.remove(key.toStdString());
    ++state.version;
    const std::set<int> subscribers = state.subscribers;
    // There is no requester here, so each subscriber gets the same remove event.
    for (int index : subscribers)
        sendSharedObject(index, object, {rtmp::SharedObjectEvent::remove(key.toStdString())});
}

Value TestRtmpServer::slotsOf(const QString &object) const
{
    // find() leaves the table alone, so asking for an unknown object returns an empty one without
    // creating it.
    const auto it = objects.find(object);
    return it == objects.end() ? Value::object() : it->second.data.data();
}

bool TestRtmpServer::sendRaw(int index, const QByteArray &bytes)
{
    Peer *p = peer(index);
    if (!p || !p->socket)
        return false;
    // Session output goes first; otherwise the raw bytes would overtake messages queued before
    // them.
    flush(*p);
    p->socket->write(bytes);
    return true;
}

void TestRtmpServer::dropPeer(int index)
{
    Peer *p = peer(index);
    // abort() discards unsent data and emits disconnected directly, so onGone() has run and
    // peerGone has been emitted when this returns.
    if (p && p->socket)
        p->socket->abort();
}

void TestRtmpServer::setReading(int index, bool reading)
{
    Peer *p = peer(index);
    if (!p || !p->socket)
        return;
    // Must be set before the onReadable() call below, which returns early while it is false.
    p->reading = reading;
    // Qt reads ahead into its own buffer; a small bound makes it stop, so the kernel's window
    // closes on the client.
    p->socket->setReadBufferSize(reading ? 0 : 64 * 1024);
    // Bytes that arrived during the pause may bring no new readyRead, so they are fetched here.
    if (reading)
        onReadable(index);
}

// Entries stay in players, so the same clients get PublishNotify and media again if the name is
// published later.
void TestRtmpServer::stopPlayers(const QString &name)
{
    for (const StreamRef &player : std::as_const(players)) {
        if (player.name != name)
            continue;
        if (Peer *target = peer(player.peer)) {
            target->session->sendStatus(
                player.streamId, "status", "NetStream.Play.UnpublishNotify",
                (name + QStringLiteral(" is now unpublished")).toStdString());
            target->session->stopPlay(player.streamId, name.toStdString());
            flush(*target);
        }
    }
}
