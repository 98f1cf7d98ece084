#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// One HTTP request to the web service, used once. The answer body is delivered as text with
// white space (space, tab, CR, LF) removed at both ends; unless failOnHttpError is set, the
// HTTP status is not examined. A network failure or a refused TLS connection is a failure with
// the texts of the web client. Deletes itself after it has finished.
class WebRequest : public QObject
{
    Q_OBJECT

public:
    using Fields = QList<QPair<QString, QString>>;

    explicit WebRequest(QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~WebRequest() override;

    void get(const QUrl &url);
    void postForm(const QUrl &url, const Fields &fields);
    void postMultipart(const QUrl &url, const Fields &fields, const QString &filePath,
                       const QString &fileField);
    // Stops the request; no result is announced afterwards.
    void abort();
    // An answer with an HTTP status of 400 or above is a failure ("IO_ERROR : HTTP <status>
    // ..."), not an answer. Set before the request starts.
    void setFailOnHttpError(bool fail) { failOnHttpError = fail; }

    // The HTTP status of the answer, valid while `completed` is being announced; 0 when the
    // server sent none.
    int httpStatus() const { return status; }

    // "IO_ERROR : text" or "SECURITY_ERROR : text".
    static QString faultText(QNetworkReply::NetworkError error, const QString &text);
    static QString trimAnswer(const QString &body);
    // application/x-www-form-urlencoded body of the fields (UTF-8, %XX, space as %20).
    static QByteArray formBody(const Fields &fields);

    // Longest wait for a request's progress before it fails.
    static constexpr int transferTimeoutMs = 60000;

signals:
    void completed(const QString &answer);
    void failed(const QString &fault);
    // Only with a known total (total > 0).
    void uploadProgress(qint64 sent, qint64 total);

private:
    void start(QNetworkReply *reply);
    void finish();
    void failLater(const QString &fault);

    QNetworkAccessManager *manager;
    QPointer<QNetworkReply> reply;
    bool done = false;
    bool failOnHttpError = false;
    int status = 0;
};
