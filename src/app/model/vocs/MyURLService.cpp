/*
 * Sends web requests for many owners and reports each outcome to the handler registered under the
 * same owner and event. send and upload create a WebRequest, and track notes its owner in pending
 * and listens for its end. When it ends, the result fields are filled and announce calls the
 * handler. Handlers take no arguments and the fields are shared by all requests, so a handler must
 * read them before another request finishes. When an owner is destroyed, forgetOwner drops its
 * handlers and aborts its requests.
 */
#include "model/vocs/MyURLService.h"

#include "model/vocs/WebRequest.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QUrl>

MyURLService *MyURLService::getInstance()
{
    static MyURLService *instance = new MyURLService;
    return instance;
}

MyURLService::MyURLService() : manager(new QNetworkAccessManager(this)) {}

void MyURLService::addEventListener(const QString &event, const QObject *owner,
                                    std::function<void()> handler)
{
    if (!owner || !handler)
        return;
    const auto key = std::make_pair(event, owner);
    // The first handler stays in place; to exchange it, call removeEventListener before adding the
    // new one.
    if (listeners.count(key) != 0)
        return;
    listeners.emplace(key, std::move(handler));
    watchOwner(owner);
}

void MyURLService::removeEventListener(const QString &event, const QObject *owner)
{
    listeners.erase(std::make_pair(event, owner));
}

bool MyURLService::hasEventListener(const QString &event, const QObject *owner) const
{
    return listeners.count(std::make_pair(event, owner)) != 0;
}

void MyURLService::send(const QString &url, const QString &query, const QString &method,
                        const QObject *owner)
{
    if (method != QLatin1String(SERVICEMETHOD_GET) && method != QLatin1String(SERVICEMETHOD_POST))
        return;
    auto *request = new WebRequest(manager, this);
    // Tracking comes before the start, so that a result or failure signalled during get or
    // postForm is still heard.
    track(request, owner);
    if (method == QLatin1String(SERVICEMETHOD_GET)) {
        QString target = url;
        if (!query.isEmpty())
            target += QLatin1Char('?') + query;
        request->get(QUrl(target));
    } else {
        request->postForm(QUrl(url), queryToFields(query));
    }
}

void MyURLService::upload(const QString &url, const QList<QPair<QString, QString>> &fields,
                          const QString &filePath, const QString &fileField, const QObject *owner)
{
    auto *request = new WebRequest(manager, this);
    track(request, owner);
    connect(request, &WebRequest::uploadProgress, this, [this, request](qint64 sent, qint64 total) {
        // Progress is passed on only while the request is pending and has an owner. The signal
        // goes to every connected receiver, which can use the owner argument to pick out its own
        // uploads.
        auto it = pending.find(request);
        if (it != pending.end() && it->second)
            emit uploadProgress(it->second, sent, total);
    });
    request->postMultipart(QUrl(url), fields, filePath, fileField);
}

QString MyURLService::encodeURIComponent(const QString &value)
{
    // Qt leaves letters, digits and - . _ ~ alone by itself; the argument adds the other marks
    // that ECMAScript spares. "a b&c" becomes "a%20b%26c".
    return QString::fromLatin1(value.toUtf8().toPercentEncoding(QByteArrayLiteral("!~*'()")));
}

QList<QPair<QString, QString>> MyURLService::queryToFields(const QString &query)
{
    QList<QPair<QString, QString>> fields;
    if (query.isEmpty())
        return fields;
    auto decode = [](const QString &text) {
        // Only %XX sequences are decoded; a "+" stays a plus sign and does not become a blank.
        return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
    };
    for (const QString &piece : query.split(QLatin1Char('&'))) {
        // Later equals signs belong to the value: "a=b=c" gives a with "b=c", and a bare "flag"
        // gives an empty value.
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            fields.append({decode(piece), QString()});
        else
            fields.append({decode(piece.left(eq)), decode(piece.mid(eq + 1))});
    }
    return fields;
}

void MyURLService::track(WebRequest *request, const QObject *owner)
{
    pending[request] = owner;
    if (owner)
        watchOwner(owner);
    connect(request, &WebRequest::completed, this, [this, request](const QString &answer) {
        const QObject *owner = pending[request];
        // The entry goes and the fields are set before the handler runs, because the handler may
        // start a new request or destroy the owner. A failure sets only fault, so resultCol then
        // still holds an earlier answer.
        pending.erase(request);
        resultCol = answer;
        resultStatus = request->httpStatus();
        announce(QLatin1String(EVENT_COMPLETE), owner);
    });
    connect(request, &WebRequest::failed, this, [this, request](const QString &text) {
        const QObject *owner = pending[request];
        pending.erase(request);
        fault = text;
        announce(QLatin1String(EVENT_ERROR), owner);
    });
}

void MyURLService::watchOwner(const QObject *owner)
{
    // One connection per owner serves all its handlers and requests. It stays until the owner is
    // destroyed, even if its handlers are removed earlier.
    if (watchedOwners.count(owner) != 0)
        return;
    watchedOwners[owner] =
        connect(owner, &QObject::destroyed, this, [this, owner] { forgetOwner(owner); });
}

void MyURLService::forgetOwner(const QObject *owner)
{
    // A later object may be made at the same address: nothing of this owner may reach it.
    for (auto it = listeners.begin(); it != listeners.end();)
        it = it->first.second == owner ? listeners.erase(it) : std::next(it);
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->second == owner) {
            WebRequest *request = it->first;
            it = pending.erase(it);
            // Disconnecting first keeps any signal raised by abort from reaching the lambdas in
            // track, whose pending[request] would put the erased entry back.
            request->disconnect(this);
            request->abort();
        } else {
            ++it;
        }
    }
    watchedOwners.erase(owner);
}

void MyURLService::announce(const QString &event, const QObject *owner)
{
    // A request without an owner still updates the result fields, but nobody is notified.
    if (!owner)
        return;
    auto it = listeners.find(std::make_pair(event, owner));
    if (it == listeners.end())
        return;
    // A copy: the handler usually detaches itself first.
    std::function<void()> handler = it->second;
    handler();
}
