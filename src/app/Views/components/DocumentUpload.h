#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class WebRequest;

// One upload of a local file into the document centre's current folder: a multipart form
// POST whose file part ("Filedata") is read from disk as it is sent, never held whole in
// memory. An HTTP error status is a failure like a lost connection.
class DocumentUpload : public QObject
{
    Q_OBJECT

public:
    explicit DocumentUpload(QObject *parent = nullptr);
    ~DocumentUpload() override;

    // Starts the upload; a missing or unreadable file fails from the event loop.
    void start(const QString &filePath);
    bool running() const { return !request.isNull(); }
    // Whole percent of the bytes sent, 0 to 100.
    static int percentOf(qint64 sent, qint64 total);

signals:
    void progress(qint64 sent, qint64 total);
    void completed(const QString &answer);
    void failed(const QString &fault);

private:
    QPointer<WebRequest> request;
};
