#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <utility>

class QNetworkAccessManager;
class WebRequest;

// The one web-service client shared by the proxies. Each request gets its own request object;
// its completion or failure reaches only the handlers that the request's owner attached, after
// resultCol or fault has been set.
class MyURLService : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *EVENT_COMPLETE = "complete";
    static constexpr const char *EVENT_ERROR = "error";
    static constexpr const char *SERVICEMETHOD_GET = "GET";
    static constexpr const char *SERVICEMETHOD_POST = "POST";

    static MyURLService *getInstance();

    // The answer of the request that completed last, white space at both ends removed.
    QString resultCol;
    // The HTTP status that came with resultCol.
    int resultStatus = 0;
    // "IO_ERROR : ..." or "SECURITY_ERROR : ..." of the last failure.
    QString fault;

    // Attaching the same owner and event twice has no further effect.
    void addEventListener(const QString &event, const QObject *owner,
                          std::function<void()> handler);
    void removeEventListener(const QString &event, const QObject *owner);
    bool hasEventListener(const QString &event, const QObject *owner) const;

    // query: name=value pairs joined by "&", values percent-encoded once by the caller.
    // GET appends it after "?" when not empty; POST sends its fields as a form. Other methods
    // do nothing.
    void send(const QString &url, const QString &query, const QString &method,
              const QObject *owner);

    // Multipart form POST of the fields, then the file in the part fileField under its own name.
    void upload(const QString &url, const QList<QPair<QString, QString>> &fields,
                const QString &filePath, const QString &fileField, const QObject *owner);

    // encodeURIComponent of ECMAScript: UTF-8, all but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as %XX.
    static QString encodeURIComponent(const QString &value);
    // Splits a query at "&" and each piece at its first "=", both parts percent-decoded.
    static QList<QPair<QString, QString>> queryToFields(const QString &query);

    QNetworkAccessManager *networkAccessManager() const { return manager; }

signals:
    void uploadProgress(const QObject *owner, qint64 sent, qint64 total);

private:
    MyURLService();
    void track(WebRequest *request, const QObject *owner);
    void watchOwner(const QObject *owner);
    void forgetOwner(const QObject *owner);
    void announce(const QString &event, const QObject *owner);

    QNetworkAccessManager *manager = nullptr;
    std::map<std::pair<QString, const QObject *>, std::function<void()>> listeners;
    std::map<const QObject *, QMetaObject::Connection> watchedOwners;
    std::map<WebRequest *, const QObject *> pending;
};
