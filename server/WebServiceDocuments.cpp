// The document centre script: listing, delete, upload and download.
#include "WebService.h"

#include "DocumentLibrary.h"
#include "HttpError.h"
#include "MeetingStore.h"
#include "WebRequest.h"
#include "WebText.h"

#include <algorithm>
#include <fstream>
#include <memory>

namespace {

// Turns an empty result of splitPath into a 400 that names the field, so "folder" gives "unusable
// folder". A path without segments passes; listing and upload take it as the top of the area.
std::vector<std::string> checkedPath(const std::string &text, const std::string &what)
{
    auto segments = DocumentLibrary::splitPath(text);
    if (!segments) {
        throw HttpError(400, "unusable " + what);
    }
    return *segments;
}

// True for exactly 32 characters from 0-9 and a-f; capitals fail. downloadDocument uses it to
// decide whether the first part of a link can stand as an area name. The five letters of "admin"
// can never match, so the two kinds of link stay distinct.
bool isDigestArea(const std::string &name)
{
    return name.size() == 32 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Goes by the ending of the name alone and never looks at the content. "Report.PDF" is lowered to
// "report.pdf" and gives application/pdf; a name with no listed ending falls through to
// application/octet-stream.
std::string contentTypeFor(const std::string &name)
{
    // No ending here is the tail of another (".doc" does not match "a.docx"), so the order of the
    // rows is free. HTML is declared as plain text so that a browser does not render an uploaded
    // page as one of this service's own.
    static const std::pair<const char *, const char *> types[] = {
        {".txt", "text/plain; charset=utf-8"},
        {".csv", "text/csv; charset=utf-8"},
        {".html", "text/plain; charset=utf-8"},
        {".pdf", "application/pdf"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".mp4", "video/mp4"},
        {".doc", "application/msword"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xls", "application/vnd.ms-excel"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".ppt", "application/vnd.ms-powerpoint"},
        {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    };
    std::string lower = name;
    // The parameter is unsigned because std::tolower is undefined for negative values, which the
    // bytes of a non-ASCII name would be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto &[extension, type] : types) {
        if (lower.ends_with(extension)) {
            return type;
        }
    }
    return "application/octet-stream";
}

} // namespace

void WebService::installDocumentRoutes()
{
    const auto script = [this](const WebRequest &request, httplib::Response &res) {
        const auto action = request.required("action");
        if (action == "listDocuments") {
            listDocuments(request, res);
        } else if (action == "deleteFile") {
            deleteDocument(request, res);
        } else if (action == "uploadFile") {
            uploadDocument(request, res);
        } else if (action == "downloadFile") {
            downloadDocument(request, res);
        } else {
            throw HttpError(400, "unknown action");
        }
    };
    server.Post(R"(/cp/doccenter/dc\.php)", wrap(script));
    // The download link is opened in a browser, so the script answers GET as well, but only for
    // downloads: everything that changes data takes a POST.
    get(R"(/cp/doccenter/dc\.php)", [this](const WebRequest &request, httplib::Response &res) {
        // The test comes before any dispatch, so an unknown action sent by GET also gets 405,
        // where a POST would give 400.
        if (request.required("action") != "downloadFile") {
            throw HttpError(405, "this action takes a form POST");
        }
        downloadDocument(request, res);
    });
}

// Answers six lines per entry: name, kind, size, uploader, date and administrator folder. An empty
// field still takes its line, because a reader can only find the entries by counting in sixes.
void WebService::listDocuments(const WebRequest &request, httplib::Response &response)
{
    const auto conferenceId = request.required("conference_id");
    const auto meeting = meetingId(conferenceId);
    const auto folder = checkedPath(request.required("folder"), "folder");
    const auto adminFolder = request.required("adminFolder");
    const auto adminFolders = store.adminFolders(meeting);

    std::string area;
    std::string answer;
    const auto addEntry = [&answer](const std::string &name, bool directory, std::uintmax_t size,
                                    const std::string &uploader, const std::string &date,
                                    const std::string &admin) {
        // A line break within the uploader's name would shift every line after it, hence
        // singleLine.
        for (const auto &line :
             {name, std::string(directory ? "directory" : "file"), std::to_string(size),
              webtext::singleLine(uploader), date, admin}) {
            answer += line;
            answer += '\n';
        }
    };

    // An empty adminFolder selects the meeting's own area. The administrators' folders are mixed
    // in at its top level only, as directories of size 0 whose last line carries the name that the
    // adminFolder field takes.
    if (adminFolder.empty()) {
        area = documents.meetingArea(conferenceId);
        if (folder.empty()) {
            for (const auto &name : adminFolders) {
                addEntry(name, true, 0, "", "", name);
            }
        }
    } else {
        // The name comes from the request, so it must be on this meeting's list before it is
        // turned into an area. Without this check the listing would open for any administrator
        // folder that a caller can name.
        if (std::find(adminFolders.begin(), adminFolders.end(), adminFolder) ==
            adminFolders.end()) {
            throw HttpError(403, "not an administrator folder of this meeting");
        }
        area = DocumentLibrary::adminArea(adminFolder);
    }

    // When the library returns no listing, the answer is not an error: it is empty, or holds just
    // the administrators' folders added above.
    if (const auto entries = documents.list(area, folder)) {
        for (const auto &entry : *entries) {
            auto path = folder;
            path.push_back(entry.name);
            // Records are looked up by area and joined path. An entry without one is still listed,
            // with a blank uploader and the file's own modification time in place of the upload
            // time.
            const auto info = store.documentInfo(area, DocumentLibrary::joinPath(path));
            addEntry(entry.name, entry.directory, entry.size, info ? info->uploader : "",
                     webtext::formatDateTime(info ? info->uploadedAt : entry.modified),
                     adminFolder);
        }
    }
    replyText(response, answer);
}

// Deletes within the meeting's own area and reports a failed removal as "status=0" in a normal
// reply, not as an HTTP error.
void WebService::deleteDocument(const WebRequest &request, httplib::Response &response)
{
    const auto conferenceId = request.required("conference_id");
    meetingId(conferenceId);
    const auto path = checkedPath(request.required("path"), "path");
    const auto area = documents.meetingArea(conferenceId);
    // Administrators' folders are read-only: a path inside one never reaches them, because
    // deletes only look in the meeting's own area.
    if (!documents.remove(area, path)) {
        replyText(response, "status=0");
        return;
    }
    // Done only once the removal has succeeded. listDocuments finds records by path, so one left
    // behind would lend its uploader and date to a later entry of the same name that has no record
    // of its own.
    store.removeDocumentInfo(area, DocumentLibrary::joinPath(path));
    replyText(response, "status=1");
}

// Checks the file and the uploader completely before it touches the library, so a refused request
// leaves neither a folder nor a file behind.
void WebService::uploadDocument(const WebRequest &request, httplib::Response &response)
{
    const auto conferenceId = request.required("conference_id");
    const auto meeting = meetingId(conferenceId);
    const auto userId = request.required("user_id");
    const auto userType = request.required("user_type");
    const auto folder = checkedPath(request.required("folder"), "folder");
    const auto &raw = request.raw();
    // An ordinary form field of this name arrives without a file name, so the second test refuses
    // it as well.
    if (!raw.has_file("Filedata") || raw.get_file_value("Filedata").filename.empty()) {
        throw HttpError(400, "missing file: Filedata");
    }
    const auto file = raw.get_file_value("Filedata");
    if (!DocumentLibrary::isSafeName(file.filename)) {
        throw HttpError(400, "unusable file name");
    }
    // Counts the file alone, without the multipart framing around it. Exactly 52428800 bytes pass;
    // one more gives 413.
    if (file.content.size() > maxUploadBytes) {
        throw HttpError(413, "file too large");
    }

    std::string uploader;
    if (userType == "host") {
        // For a host, user_id is an account number, and the account must belong to the meeting in
        // the request. An unknown number and a host of another meeting get the same 403. The name
        // shown later comes from the stored account, with the username standing in for an empty
        // name.
        const auto host = store.hostByUserId(request.requiredNumber("user_id"));
        if (!host || host->meetingId != meeting) {
            throw HttpError(403, "not a host of this meeting");
        }
        uploader = host->name.empty() ? host->username : host->name;
    } else if (userType == "guest") {
        // For a guest, user_id is itself the text shown as uploader. The limit of 100 counts
        // bytes, so it allows 50 letters of two bytes each.
        if (userId.empty() || userId.size() > 100 || webtext::hasControlCharacters(userId) ||
            !webtext::isValidUtf8(userId)) {
            throw HttpError(400, "unusable user_id");
        }
        uploader = userId;
    } else {
        throw HttpError(400, "unknown user_type");
    }

    const auto area = documents.meetingArea(conferenceId);
    // The top folder of an area may not exist before the first upload, so it is made here. A
    // subfolder is not: storeFile then fails and the answer is 404.
    if (folder.empty()) {
        documents.ensureFolder(area, {});
    }
    if (!documents.storeFile(area, folder, file.filename, file.content)) {
        throw HttpError(404, "no such folder");
    }
    auto path = folder;
    path.push_back(file.filename);
    // Recorded after the file is stored, so a failed store leaves no record. The key must be
    // joined just as in listDocuments and deleteDocument, or they would not find it.
    store.setDocumentInfo(area, DocumentLibrary::joinPath(path), {uploader, MeetingStore::now()});
    replyText(response, "status=1");
}

// Tries several readings of the link in turn and sends the first that leads to a regular file. A
// reading that does not fit is skipped without an error, so the 404 comes only when all have
// failed. A link is either "admin", a folder and a file path, or a 32-digit area and a file path.
void WebService::downloadDocument(const WebRequest &request, httplib::Response &response)
{
    // The link is written with escape(); a browser may pass it on as it is or re-encoded as
    // UTF-8, and Qt's URL parser, meeting "%uXXXX", encodes every "%" once more. The exact
    // reading comes first.
    std::vector<std::string> candidates;
    if (const auto raw = request.rawQueryValue("h")) {
        // The two decoders differ on non-ASCII text: "%u00E9" is one letter to the first, while
        // "%C3%A9" is two characters to it and the bytes of one UTF-8 letter to the second.
        candidates = {webtext::ecmaUnescape(*raw), webtext::percentDecodeBytes(*raw)};
        std::string repaired;
        // Undoes one layer of encoding: "%25u0416" becomes "%u0416", and "%2525" becomes "%25",
        // not "%". Near the end compare() looks at the shorter rest, so it never reads past the
        // string.
        for (std::size_t i = 0; i < raw->size(); ++i) {
            if (raw->compare(i, 3, "%25") == 0) {
                repaired += '%';
                i += 2;
            } else {
                repaired += (*raw)[i];
            }
        }
        if (repaired != *raw) {
            candidates.push_back(webtext::ecmaUnescape(repaired));
        }
    } else {
        candidates = {request.required("h")};
    }

    for (const auto &candidate : candidates) {
        const auto segments = DocumentLibrary::splitPath(candidate);
        if (!segments || segments->size() < 2) {
            continue;
        }
        std::string area;
        std::vector<std::string> file;
        if ((*segments)[0] == "admin") {
            // "admin" and a folder alone name no file. With the minimum of two parts checked
            // above, this leaves at least one segment in `file`, which the calls to back() below
            // rely on.
            if (segments->size() < 3) {
                continue;
            }
            area = DocumentLibrary::adminArea((*segments)[1]);
            file.assign(segments->begin() + 2, segments->end());
        } else if (isDigestArea((*segments)[0])) {
            area = (*segments)[0];
            file.assign(segments->begin() + 1, segments->end());
        } else {
            continue;
        }
        if (const auto path = documents.regularFile(area, file)) {
            sendFile(*path, contentTypeFor(file.back()), file.back(), response);
            return;
        }
    }
    throw HttpError(404, "no such document");
}

void WebService::sendFile(const std::filesystem::path &path, const std::string &contentType,
                          const std::string &downloadName, httplib::Response &response)
{
    // Shared because the content provider runs after this function has returned, and because
    // std::function needs a copyable callable, which a lambda owning the stream itself would not
    // be.
    auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!*stream || ec) {
        throw HttpError(404, "not found");
    }
    if (!downloadName.empty()) {
        // The plain file name is a fallback for readers that ignore "filename*". A quote or
        // backslash would break the quoted string, and each non-ASCII byte becomes "_", so a
        // two-byte letter gives "__". The second form carries the real name.
        std::string ascii;
        for (unsigned char c : downloadName) {
            ascii += (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
        }
        response.set_header("Content-Disposition",
                            "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" +
                                webtext::percentEncodeComponent(downloadName));
    }
    // The status stays unset so that the HTTP layer answers a range request with 206.
    response.set_content_provider(
        size, contentType,
        [stream](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            char buffer[64 * 1024];
            // A read that hits the end of the file sets the fail bit, and seekg() does nothing
            // while it is set. The stream is reused between calls, so it is cleared first.
            stream->clear();
            stream->seekg(static_cast<std::streamoff>(offset));
            // Sends the requested range in pieces of at most 64 KiB: 150000 bytes go out as 65536,
            // 65536 and 18928. If the file has shrunk meanwhile, the read yields nothing and false
            // ends the transfer instead of looping forever.
            while (length > 0) {
                const auto chunk = std::min(length, sizeof buffer);
                stream->read(buffer, static_cast<std::streamsize>(chunk));
                const auto got = static_cast<std::size_t>(stream->gcount());
                if (got == 0 || !sink.write(buffer, got)) {
                    return false;
                }
                length -= got;
            }
            return true;
        });
}
