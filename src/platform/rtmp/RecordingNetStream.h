/*
 * Lets a test run code that uses a stream without any network. What the code under test asks for
 * ends up in the public members below, in call order, while the emit functions and invokeClient()
 * stand for the server's side. The getters answer from plain private members, so no session is
 * involved.
 */
#pragma once

#include "NetStream.h"

#include <QPointer>

// Test double of NetStream: records every call; the test emits statuses, metadata and media.
class RecordingNetStream : public NetStream
{
    Q_OBJECT
public:
    // An entry made without values is audio at 0 ms with an empty body.
    struct Media
    {
        enum class Kind { Audio, Video, Data };
        Kind kind = Kind::Audio;
        quint32 timestampMs = 0;
        QByteArray body;
    };

    explicit RecordingNetStream(NetConnection *connection, QObject *parent = nullptr);

    void publish(const QString &name) override;
    void play(const QString &name) override;
    void close() override;
    void setBufferTime(double seconds) override;
    double bufferTime() const override { return buffer; }
    void receiveAudio(bool on) override;
    void receiveVideo(bool on) override;
    void setClient(Client client) override;
    QString streamName() const override { return name; }
    bool isPublishing() const override { return publishing; }
    bool isPlaying() const override { return playing; }
    void sendAudio(quint32 timestampMs, const QByteArray &body) override;
    void sendVideo(quint32 timestampMs, const QByteArray &body) override;
    void sendData(quint32 timestampMs, const QByteArray &body) override;

    // What the code under test did, in order: "publish <name>", "play <name>", "close",
    // "bufferTime <s>", "receiveAudio true|false", "receiveVideo true|false".
    QStringList operations;
    QStringList published;
    QStringList played;
    int closeCount = 0;
    QList<bool> receiveAudioCalls;
    // Audio, video and data share this one list, told apart by kind, so a test can check their
    // order relative to one another.
    QList<Media> sent;
    // Turns null by itself when the connection is deleted before the stream.
    QPointer<NetConnection> connection;
    bool hasClient() const { return bool(client); }

    // Playing the server.
    void emitStatus(const QString &code, const QString &level = QStringLiteral("status"),
                    const QString &description = {},
                    const rtmp::amf::Value &extraInfo = rtmp::amf::Value::object());
    bool invokeClient(const QString &handler, const QList<rtmp::amf::Value> &args);
    void emitMetaData(const rtmp::amf::Value &metaData);
    void emitAudio(quint32 timestampMs, const QByteArray &body);
    void emitVideo(quint32 timestampMs, const QByteArray &body);

private:
    QString name;
    // In seconds, so a stream whose buffer time was not set reports 0.1, which is 100 ms.
    double buffer = 0.1; // the player default
    bool publishing = false;
    bool playing = false;
    Client client;
};
