/*
 * Logs control operations as lines of text in operations, while media and data go to sent instead.
 * publish() and play() exclude each other: each clears the other's flag, and close() clears both.
 * No operation brings a status by itself; the test plays the server through emitStatus(),
 * invokeClient() and the other emit methods, which deliver at once.
 */
#include "RecordingNetStream.h"

#include "NetConnection.h"

RecordingNetStream::RecordingNetStream(NetConnection *connection, QObject *parent)
    : NetStream(parent), connection(connection)
{}

void RecordingNetStream::publish(const QString &streamName)
{
    operations.append(QStringLiteral("publish ") + streamName);
    published.append(streamName);
    name = streamName;
    publishing = true;
    playing = false;
}

void RecordingNetStream::play(const QString &streamName)
{
    operations.append(QStringLiteral("play ") + streamName);
    played.append(streamName);
    name = streamName;
    playing = true;
    publishing = false;
}

void RecordingNetStream::close()
{
    operations.append(QStringLiteral("close"));
    ++closeCount;
    // Only the flags are reset; the name of the last publish() or play() is kept.
    publishing = false;
    playing = false;
}

void RecordingNetStream::setBufferTime(double seconds)
{
    // QString::number() writes at most six significant digits, so 1.23456789 is logged as
    // "bufferTime 1.23457" while buffer keeps the value as given.
    operations.append(QStringLiteral("bufferTime ") + QString::number(seconds));
    buffer = seconds;
}

void RecordingNetStream::receiveAudio(bool on)
{
    operations.append(QStringLiteral("receiveAudio ") +
                      (on ? QStringLiteral("true") : QStringLiteral("false")));
    // Kept as booleans too, so a test need not parse the text; receiveVideo() leaves only its line
    // in operations.
    receiveAudioCalls.append(on);
}

void RecordingNetStream::receiveVideo(bool on)
{
    operations.append(QStringLiteral("receiveVideo ") +
                      (on ? QStringLiteral("true") : QStringLiteral("false")));
}

void RecordingNetStream::setClient(Client newClient)
{
    client = std::move(newClient);
}

void RecordingNetStream::sendAudio(quint32 timestampMs, const QByteArray &body)
{
    // Recorded whatever the publishing flag says. Audio, video and data share this one list, which
    // preserves their order across kinds.
    sent.append({Media::Kind::Audio, timestampMs, body});
}

void RecordingNetStream::sendVideo(quint32 timestampMs, const QByteArray &body)
{
    sent.append({Media::Kind::Video, timestampMs, body});
}

void RecordingNetStream::sendData(quint32 timestampMs, const QByteArray &body)
{
    sent.append({Media::Kind::Data, timestampMs, body});
}

void RecordingNetStream::emitStatus(const QString &code, const QString &level,
                                    const QString &description, const rtmp::amf::Value &extraInfo)
{
    emit netStatus(NetStatusEvent::make(code, level, description, extraInfo));
}

bool RecordingNetStream::invokeClient(const QString &handler, const QList<rtmp::amf::Value> &args)
{
    // Calling an empty std::function would throw std::bad_function_call, so a stream without a
    // client reports false instead.
    if (!client)
        return false;
    client(handler, args);
    return true;
}

void RecordingNetStream::emitMetaData(const rtmp::amf::Value &metaData)
{
    // The result is ignored: without a client the metadata is dropped silently.
    invokeClient(QStringLiteral("onMetaData"), {metaData});
}

void RecordingNetStream::emitAudio(quint32 timestampMs, const QByteArray &body)
{
    // The playing flag is not consulted, so a test can deliver media in any state, even after
    // close().
    emit audioReceived(timestampMs, body);
}

void RecordingNetStream::emitVideo(quint32 timestampMs, const QByteArray &body)
{
    emit videoReceived(timestampMs, body);
}
