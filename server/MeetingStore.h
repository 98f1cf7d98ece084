#pragma once

#include "SqliteDatabase.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Everything the service keeps between runs, in one SQLite file. All members may be called from
// any thread; each call is one short critical section. Slow work (password hashing) stays
// outside: callers fetch hashes here and verify them on their own time.
class MeetingStore
{
public:
    struct Meeting
    {
        std::int64_t id = 0;
        std::string conferenceId;
        std::string title;
        std::string guestLinkToken;
        bool guestLoginsOpen = true;
    };
    struct Host
    {
        std::int64_t userId = 0;
        std::int64_t meetingId = 0;
        std::string conferenceId;
        std::string username;
        std::string passwordHash;
        std::string email;
        std::string name;
        std::string opId;
        bool signedIn = false;
    };
    struct Guest
    {
        std::int64_t userId = 0;
        std::int64_t meetingId = 0;
        std::string conferenceId;
        std::string codeHash;
        std::string label;
        bool banned = false;
        bool guestLoginsOpen = true;
    };
    struct Presentation
    {
        std::int64_t id = 0;
        std::string opId;
        std::string name;
        int totalSlides = 0;
    };
    struct VideoLink
    {
        std::string name;
        std::string url;
    };
    struct Invitation
    {
        std::string name;
        std::string email;
        int daysLeft = 0;
    };
    struct Email
    {
        std::int64_t id = 0;
        std::string kind;
        std::string recipient;
        std::string senderEmail;
        std::string senderName;
        std::string subject;
        std::string body;
        std::int64_t sentAt = 0;
    };
    struct LoginFlag
    {
        std::string userType;
        std::int64_t userId = 0;
        std::int64_t at = 0;
    };
    struct StoredSharedObject
    {
        std::uint32_t version = 0;
        // Slot names and their values as AMF3 bytes, in slot order.
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> slots;
    };
    struct DocumentInfo
    {
        std::string uploader;
        std::int64_t uploadedAt = 0;
    };

    // The key file holds the secret under which guest codes are indexed; it is created when
    // missing. Kept apart from the database, a copy of the database alone does not give the
    // index away.
    MeetingStore(const std::string &path, const std::string &codeKeyPath);

    std::int64_t createMeeting(const std::string &conferenceId, const std::string &title,
                               const std::string &guestLinkToken);
    std::optional<Meeting> meeting(const std::string &conferenceId);
    std::optional<Meeting> meetingByGuestLink(const std::string &token);
    std::vector<Meeting> meetings();
    void setGuestLoginsOpen(std::int64_t meetingId, bool open);

    // Throws SqliteError when the username is taken.
    std::int64_t createHost(std::int64_t meetingId, const std::string &username,
                            const std::string &passwordHash, const std::string &email,
                            const std::string &name, const std::string &opId);
    std::optional<Host> hostByUsername(const std::string &username);
    std::optional<Host> hostByUserId(std::int64_t userId);
    std::vector<Host> hosts(std::int64_t meetingId);
    bool setHostSignedIn(std::int64_t userId, bool signedIn);

    // Hashes the code outside the store's lock. Throws SqliteError when the code is in use by
    // any guest of any meeting: a code alone names its guest.
    std::int64_t createGuest(std::int64_t meetingId, const std::string &code,
                             const std::string &label);
    bool guestCodeTaken(const std::string &code);
    // The one guest whose code this could be; the caller still verifies the code's hash.
    std::optional<Guest> guestByCode(const std::string &code);
    // Guests stored before codes were indexed; each is indexed once its code is seen.
    std::vector<Guest> unindexedGuests();
    void indexGuestCode(std::int64_t userId, const std::string &code);
    std::optional<Guest> guestByUserId(std::int64_t userId);
    bool setGuestBanned(std::int64_t userId, bool banned);

    void recordLoginFlag(std::int64_t meetingId, const std::string &userType, std::int64_t userId);
    std::vector<LoginFlag> loginFlags(std::int64_t meetingId);

    std::int64_t createPresentation(const std::string &opId, const std::string &name,
                                    int totalSlides);
    std::vector<Presentation> presentations(const std::string &opId);
    std::optional<Presentation> presentation(std::int64_t id);
    bool deletePresentation(const std::string &opId, std::int64_t id);

    void addVideoLink(std::int64_t meetingId, const std::string &url, const std::string &name);
    int removeVideoLink(std::int64_t meetingId, const std::string &url);
    std::vector<VideoLink> videoLinks(std::int64_t meetingId);

    // A guest invited again keeps one entry; the new invitation's validity counts from now.
    void inviteGuest(std::int64_t meetingId, const std::string &email, const std::string &name,
                     int days);
    bool removeInvitation(std::int64_t meetingId, const std::string &email);
    std::vector<Invitation> invitations(std::int64_t meetingId);

    void recordEmail(std::int64_t meetingId, const Email &email);
    std::vector<Email> emails(std::int64_t meetingId);

    void addAdminFolder(std::int64_t meetingId, const std::string &name);
    std::vector<std::string> adminFolders(std::int64_t meetingId);

    void setDocumentInfo(const std::string &area, const std::string &path,
                         const DocumentInfo &info);
    std::optional<DocumentInfo> documentInfo(const std::string &area, const std::string &path);
    // Forgets a document, or a folder's documents when the path names a folder.
    void removeDocumentInfo(const std::string &area, const std::string &path);

    std::optional<StoredSharedObject> sharedObject(const std::string &name);
    // Replaces what was stored under the name.
    void saveSharedObject(const std::string &name, const StoredSharedObject &object);

    std::optional<std::string> setting(const std::string &key);
    void setSetting(const std::string &key, const std::string &value);

    static std::int64_t now();

private:
    void createSchema();
    Host readHost(SqliteStatement &statement);
    // A user ID no account has; wide and random, so that knowing one ID tells nothing of others.
    std::int64_t freeUserId();

    std::mutex mutex;
    SqliteDatabase db;
    std::string codeKey;
};
