/*
 * Sends one file at a time through a WebRequest and passes that request's progress, completed and
 * failed signals on as its own. Starting again aborts the upload still under way.
 */
#include "Views/components/DocumentUpload.h"

#include "model/proxys/DocumentCenterProxy.h"
#include "model/vocs/WebRequest.h"

#include <QUrl>

DocumentUpload::DocumentUpload(QObject *parent) : QObject(parent) {}

DocumentUpload::~DocumentUpload()
{
    if (request)
        request->abort();
}

void DocumentUpload::start(const QString &filePath)
{
    if (request)
        request->abort();
    request = DocumentCenterProxy::newRequest(this);
    connect(request, &WebRequest::uploadProgress, this, &DocumentUpload::progress);
    connect(request, &WebRequest::completed, this, &DocumentUpload::completed);
    connect(request, &WebRequest::failed, this, &DocumentUpload::failed);
    request->postMultipart(QUrl(DocumentCenterProxy::scriptUrl()),
                           DocumentCenterProxy::uploadFields(), filePath,
                           QStringLiteral("Filedata"));
}

int DocumentUpload::percentOf(qint64 sent, qint64 total)
{
    if (total <= 0 || sent <= 0)
        return 0;
    if (sent >= total)
        return 100;
    // sent is below total here and the division rounds down, so 100 appears only at the end: 999
    // of 1000 gives 99.
    return int(sent * 100 / total);
}
