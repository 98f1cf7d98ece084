/*
 * Splits an rtmp address into host, port and application and keeps the original text; on failure
 * only the error is written and the caller's result keeps its old value.
 */
#include "RtmpUri.h"

#include <QUrl>

bool RtmpUri::parse(const QString &text, RtmpUri *uri, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("rtmp"), Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("not an rtmp address");
        return false;
    }
    if (url.host().isEmpty()) {
        *error = QStringLiteral("no host in the address");
        return false;
    }
    const int port = url.port(defaultPort);
    if (port <= 0 || port > 65535) {
        *error = QStringLiteral("bad port");
        return false;
    }
    RtmpUri result;
    result.host = url.host();
    result.port = quint16(port);
    // A path of "/app/inst/" with the query x=1 becomes "app/inst?x=1": outer slashes go, inner
    // ones and percent-encoding stay.
    QString path = url.path(QUrl::FullyEncoded);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    result.app = url.hasQuery() ? path + QLatin1Char('?') + url.query(QUrl::FullyEncoded) : path;
    result.tcUrl = text;
    *uri = result;
    return true;
}
