/*
 * Builds the form fields and links for the meeting's document script and runs its list and delete
 * requests. The field builders read the folder, role and login values from the shared session
 * state at the moment they are called, so that state must be set beforehand. Deletion is a chain
 * driven by answers, with its position kept in arrFileIds and count between requests.
 */
#include "model/proxys/DocumentCenterProxy.h"

#include "ApplicationFacade.h"
#include "model/vocs/MyURLService.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/Settings.h"

#include <QCryptographicHash>
#include <QUrl>

namespace {

QString loginValue(const char *key)
{
    return UtilityClass::getInstance()->loginConfiguration().value(QLatin1String(key));
}

} // namespace

DocumentCenterProxy::DocumentCenterProxy() : mvc::Proxy(NAME) {}

QString DocumentCenterProxy::scriptUrl()
{
    return ServicesUrl::url(ServicesUrl::GET_UPLOADED_FILES);
}

WebRequest::Fields DocumentCenterProxy::listFields()
{
    UtilityClass *state = UtilityClass::getInstance();
    return {{QStringLiteral("conference_id"), loginValue("conference_id")},
            {QStringLiteral("action"), QStringLiteral("listDocuments")},
            {QStringLiteral("folder"), state->currentFolder()},
            {QStringLiteral("adminFolder"), state->adminFolder()}};
}

WebRequest::Fields DocumentCenterProxy::deleteFields(const QString &fileName)
{
    UtilityClass *state = UtilityClass::getInstance();
    return {{QStringLiteral("conference_id"), loginValue("conference_id")},
            {QStringLiteral("path"), state->currentFolder() + QLatin1Char('/') + fileName},
            {QStringLiteral("action"), QStringLiteral("deleteFile")}};
}

// A host is identified by the user_id of the login answer, a guest by the user name typed into the
// session state; user_type tells the script which of the two it got.
WebRequest::Fields DocumentCenterProxy::uploadFields()
{
    UtilityClass *state = UtilityClass::getInstance();
    const bool host = state->isHost();
    return {{QStringLiteral("conference_id"), loginValue("conference_id")},
            {QStringLiteral("user_id"), host ? loginValue("user_id") : state->userName()},
            {QStringLiteral("user_type"), host ? QStringLiteral("host") : QStringLiteral("guest")},
            {QStringLiteral("action"), QStringLiteral("uploadFile")},
            {QStringLiteral("folder"), state->currentFolder()}};
}

// The request is only prepared here. Callers connect their handlers first and post afterwards, so
// no outcome can be missed.
WebRequest *DocumentCenterProxy::newRequest(QObject *parent)
{
    auto *request = new WebRequest(MyURLService::getInstance()->networkAccessManager(), parent);
    request->setFailOnHttpError(true);
    return request;
}

void DocumentCenterProxy::getUploadedDocuments()
{
    WebRequest *request = newRequest(this);
    connect(request, &WebRequest::completed, this, [this](const QString &answer) {
        sendNotification(NoticeBoard::POPULATE_UPLOADED_FILES, answer);
    });
    request->postForm(QUrl(scriptUrl()), listFields());
}

void DocumentCenterProxy::deleteFile()
{
    // An empty list or an index outside it ends here, without a request or a notification.
    if (count < 0 || count >= arrFileIds.size())
        return;
    WebRequest *request = newRequest(this);
    connect(request, &WebRequest::completed, this, [this](const QString &) {
        UtilityClass *state = UtilityClass::getInstance();
        // The folder is looked at when the answer arrives, not before sending. The early return
        // leaves count as it was, so no further name is requested.
        if (!state->adminFolder().isEmpty()) {
            state->showAlert(tr(READ_ONLY_TITLE), tr(READ_ONLY_MESSAGE), tr(READ_ONLY_CLOSE));
            return;
        }
        // With three names and count 0, the requests use indexes 0, 1 and 2; the third answer
        // makes count 3, which ends the chain and sends the update.
        ++count;
        if (count < arrFileIds.size())
            deleteFile();
        else
            sendNotification(ApplicationFacade::UPDATE_FILES_OBJECT);
    });
    // count holds the number of answered deletions when the chain began at 0: a failure at index 1
    // means one file is gone, so the update goes out; at index 0 nothing changed.
    connect(request, &WebRequest::failed, this, [this](const QString &) {
        // The other clients must not keep listing files that are already gone.
        if (count > 0)
            sendNotification(ApplicationFacade::UPDATE_FILES_OBJECT);
    });
    request->postForm(QUrl(scriptUrl()), deleteFields(arrFileIds.at(count)));
}

QString DocumentCenterProxy::downloadLink(const QString &fileName,
                                          const QString &adminFolderOfEntry)
{
    UtilityClass *state = UtilityClass::getInstance();
    QString path;
    if (!adminFolderOfEntry.isEmpty()) {
        path = QStringLiteral("admin/") + adminFolderOfEntry + QLatin1Char('/');
    } else {
        // The meeting's folder is named by the MD5 of the meeting ID followed directly by the
        // configured suffix, as 32 lowercase hex digits. Any change to the order, the encoding or
        // the letter case yields another path.
        const QByteArray folderKey =
            (loginValue("conference_id") + Settings::instance().docFolderSuffix()).toUtf8();
        path = QString::fromLatin1(
                   QCryptographicHash::hash(folderKey, QCryptographicHash::Md5).toHex()) +
               QLatin1Char('/');
    }
    // For admin folder "x", current folder "docs" and file "a b.pdf" the path is "admin/x/docs/a
    // b.pdf", and the link ends in "admin/x/docs/a%20b.pdf", since escape() keeps the slashes.
    path += state->currentFolder() + QLatin1Char('/') + fileName;
    return scriptUrl() + QStringLiteral("?action=downloadFile&h=") + escape(path);
}

QString DocumentCenterProxy::escape(const QString &text)
{
    static const QString kept = QStringLiteral("@*_+-./");
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() * 3);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool alnum =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (alnum || (u < 128 && kept.contains(c))) {
            out += c;
        } else if (u < 256) {
            // Two digits, high half first: U+00E9 gives 0xE and 0x9, hence "%E9".
            out += QLatin1Char('%');
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 0xF]);
        } else {
            // Four digits per UTF-16 unit: U+20AC becomes "%u20AC", and a character outside the
            // basic plane becomes two such groups, one for each surrogate.
            out += QStringLiteral("%u");
            out += QLatin1Char(hex[(u >> 12) & 0xF]);
            out += QLatin1Char(hex[(u >> 8) & 0xF]);
            out += QLatin1Char(hex[(u >> 4) & 0xF]);
            out += QLatin1Char(hex[u & 0xF]);
        }
    }
    return out;
}
