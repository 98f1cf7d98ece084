#pragma once

#include "model/vocs/WebRequest.h"
#include "mvc/Proxy.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Client of the meeting's document script: listing, the delete chain, upload and the download
// link. Listing and deletion use request objects of their own, not the shared client's queue.
class DocumentCenterProxy : public QObject, public mvc::Proxy
{
    Q_OBJECT

public:
    static constexpr const char *NAME = "documentCenterProxy";
    static constexpr const char *READ_ONLY_TITLE = "Warning";
    static constexpr const char *READ_ONLY_MESSAGE =
        "This folder has been created by an administrator and is read-only.";
    static constexpr const char *READ_ONLY_CLOSE = "OK";

    DocumentCenterProxy();

    // Lists currentFolder; the answer goes out as "populateUploadedFiles". A failure is dropped.
    void getUploadedDocuments();
    // Deletes arrFileIds[count], then the next one after each answer; after the last it
    // requests "updateFilesObject". Inside an administrator folder the first answer ends the
    // chain with the read-only alert. A failure ends the chain silently.
    void deleteFile();
    // Multipart upload of a local file into currentFolder. Reports through the signals below.
    void uploadFile(const QString &filePath);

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

signals:
    void uploadProgress(qint64 sent, qint64 total);
    void uploadCompleted(const QString &answer);
    void uploadFailed(const QString &fault);

private:
    WebRequest *newRequest();
};
