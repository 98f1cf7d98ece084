#pragma once

#include "model/vocs/WebRequest.h"
#include "mvc/Proxy.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Client of the meeting's document script: listing, the delete chain, the fields of an upload
// and the download link. Every request has a request object of its own, not the shared
// client's queue, and an answer with an HTTP error status counts as the failure it is.
class DocumentCenterProxy : public QObject, public mvc::Proxy
{
    Q_OBJECT

public:
    static constexpr const char *NAME = "documentCenterProxy";
    // Shown through tr(), so each stands in the translation files under this class.
    static constexpr const char *READ_ONLY_TITLE = QT_TR_NOOP("Warning");
    static constexpr const char *READ_ONLY_MESSAGE =
        QT_TR_NOOP("This folder has been created by an administrator and is read-only.");
    static constexpr const char *READ_ONLY_CLOSE = QT_TR_NOOP("OK");

    DocumentCenterProxy();

    // Lists currentFolder; the answer goes out as "populateUploadedFiles". A failure is dropped.
    void getUploadedDocuments();
    // Deletes arrFileIds[count], then the next one after each answer; after the last it
    // requests "updateFilesObject". Inside an administrator folder the first answer ends the
    // chain with the read-only alert. A failure ends the chain without an alert; when some
    // names were deleted before it, the change marker is still touched for them.
    void deleteFile();

    // The delete chain's state.
    QStringList arrFileIds;
    qint32 count = 0;

    // Link opened in the browser for a file of the current folder; adminFolderOfEntry is the
    // entry's sixth listing line.
    static QString downloadLink(const QString &fileName, const QString &adminFolderOfEntry);
    // ECMAScript escape(): A-Z a-z 0-9 @ * _ + - . / stay, other units below 256 become %XX,
    // the rest %uXXXX.
    static QString escape(const QString &text);

    static WebRequest::Fields listFields();
    static WebRequest::Fields deleteFields(const QString &fileName);
    static WebRequest::Fields uploadFields();
    static QString scriptUrl();

    // A request of the document script, HTTP error statuses failing.
    static WebRequest *newRequest(QObject *parent);
};
