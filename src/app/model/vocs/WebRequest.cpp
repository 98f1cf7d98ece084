/*
 * Sends a GET, a form or a file upload and turns its outcome into one completed or failed signal.
 * The public request methods build the request and hand the reply to start(), which ties its end
 * to finish(); a file that can't be opened takes the path through failLater() instead. The done
 * flag is shared by finish(), failLater() and abort(), so whichever comes first settles the
 * request and the others stay silent. The object then deletes itself, so callers must not keep
 * using it after a result or after abort().
 */
#include "model/vocs/WebRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Chooses the prefix in faultText(), and in finish() keeps a refused redirect that already carries
// an HTTP status from being delivered as an answer.
bool isSecurityError(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::SslHandshakeFailedError ||
           error == QNetworkReply::InsecureRedirectError;
}

// Form encoding keeps only the unreserved characters; everything else becomes %XX.
QByteArray formEncode(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

// The name ends up between quotes in a header line, where a quote, backslash or line break would
// end or distort the value. For example, a"b\c.pdf becomes a_b_c.pdf.
QString quotedFileName(const QString &name)
{
    QString safe = name;
    safe.replace(QLatin1Char('\\'), QLatin1Char('_'));
    safe.replace(QLatin1Char('"'), QLatin1Char('_'));
    safe.replace(QLatin1Char('\r'), QLatin1Char('_'));
    safe.replace(QLatin1Char('\n'), QLatin1Char('_'));
    return safe;
}

} // namespace

WebRequest::WebRequest(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), manager(manager)
{}

WebRequest::~WebRequest()
{
    if (reply) {
        // abort() makes the reply emit finished at once; without disconnecting first, finish()
        // would be entered on an object that is being destroyed.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void WebRequest::get(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    start(manager->get(request));
}

void WebRequest::postForm(const QUrl &url, const Fields &fields)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    start(manager->post(request, formBody(fields)));
}

void WebRequest::postMultipart(const QUrl &url, const Fields &fields, const QString &filePath,
                               const QString &fileField)
{
    auto *file = new QFile(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString text = file->errorString();
        delete file;
        // Nothing has been sent yet, so no reply exists that could report this failure.
        failLater(faultText(QNetworkReply::ContentNotFoundError, text));
        return;
    }

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &field : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(quotedFileName(field.first)));
        part.setBody(field.second.toUtf8());
        multiPart->append(part);
    }
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentTypeHeader,
                       QByteArrayLiteral("application/octet-stream"));
    filePart.setHeader(
        QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
            .arg(quotedFileName(fileField), quotedFileName(QFileInfo(filePath).fileName())));
    filePart.setBodyDevice(file);
    // Ownership runs from the reply to the multipart to the file. The file is read while the
    // upload is under way, so it must stay open as long as the reply lives.
    file->setParent(multiPart);
    multiPart->append(filePart);

    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply *r = manager->post(request, multiPart);
    multiPart->setParent(r);
    // Qt closes an upload with a (0, 0) report; only reports with a known total are useful.
    connect(r, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (total > 0)
            emit uploadProgress(sent, total);
    });
    start(r);
}

void WebRequest::abort()
{
    // Set first, so that a failure already queued by failLater() finds it and announces nothing.
    done = true;
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    deleteLater();
}

QString WebRequest::faultText(QNetworkReply::NetworkError error, const QString &text)
{
    return (isSecurityError(error) ? QStringLiteral("SECURITY_ERROR : ")
                                   : QStringLiteral("IO_ERROR : ")) +
           text;
}

// Works on four characters rather than on Unicode white space, so a no-break space at either end
// stays. A body of blanks alone gives an empty text, because begin stops at end.
QString WebRequest::trimAnswer(const QString &body)
{
    auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
               c == QLatin1Char('\n');
    };
    qsizetype begin = 0;
    qsizetype end = body.size();
    while (begin < end && blank(body.at(begin)))
        ++begin;
    while (end > begin && blank(body.at(end - 1)))
        --end;
    return body.mid(begin, end - begin);
}

QByteArray WebRequest::formBody(const Fields &fields)
{
    QByteArray body;
    for (const auto &field : fields) {
        // The '=' is added even for an empty name, so the body is empty only before the first
        // field. Fields ("to", "a b") and ("x", "1&2") give to=a%20b&x=1%262.
        if (!body.isEmpty())
            body += '&';
        body += formEncode(field.first);
        body += '=';
        body += formEncode(field.second);
    }
    return body;
}

void WebRequest::start(QNetworkReply *r)
{
    reply = r;
    connect(r, &QNetworkReply::finished, this, &WebRequest::finish);
}

void WebRequest::finish()
{
    if (done || !reply)
        return;
    // Settled before the signals, so a slot that calls abort() finds no reply left to stop.
    done = true;
    QNetworkReply *r = reply;
    reply = nullptr;
    r->deleteLater();

    // A reply that carries an HTTP status came from the server: its body is the answer,
    // whatever the status. Without one the request never got an answer.
    const QVariant code = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool answered = code.isValid();
    status = answered ? code.toInt() : 0;
    // With the flag set, a 404 with the reason "Not Found" fails as "IO_ERROR : HTTP 404 Not
    // Found"; without it, the same reply goes on below and its body is delivered through
    // completed().
    if (failOnHttpError && answered && status >= 400) {
        const QString reason =
            r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        emit failed(faultText(QNetworkReply::UnknownServerError,
                              QStringLiteral("HTTP %1%2")
                                  .arg(status)
                                  .arg(reason.isEmpty() ? QString() : QLatin1Char(' ') + reason)));
        deleteLater();
        return;
    }
    // Qt reports statuses such as 404 as errors too, so an error alone does not mean that there is
    // no answer.
    if (r->error() == QNetworkReply::NoError || (answered && !isSecurityError(r->error()))) {
        const QString answer = trimAnswer(QString::fromUtf8(r->readAll()));
        emit completed(answer);
    } else {
        emit failed(faultText(r->error(), r->errorString()));
    }
    deleteLater();
}

void WebRequest::failLater(const QString &fault)
{
    // Failures are announced from the event loop, as a network failure would be, so that the
    // sender's code after the call runs first.
    QTimer::singleShot(0, this, [this, fault] {
        if (done)
            return;
        done = true;
        emit failed(fault);
        deleteLater();
    });
}
