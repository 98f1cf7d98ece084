#pragma once

#include <filesystem>
#include <optional>
#include <string>

class DocumentLibrary;
class MeetingStore;

// Creates the demo meeting: a host account, a guest access code, invited guests, three slide
// decks with drawn pictures, documents in nested folders with an administrator's folder, video
// links and the short videos they play. The host password and the access code are written to
// DIR/demo-accounts.txt (mode 0600) for the demo script, and nowhere else.
class DemoSeeder
{
public:
    struct Settings
    {
        std::filesystem::path dataDir;
        std::filesystem::path slidesDir;
        std::filesystem::path videosDir;
        std::string ffmpeg;
        std::optional<std::string> hostUser;
        std::optional<std::string> hostPassword;
        std::optional<std::string> guestCode;
    };

    DemoSeeder(MeetingStore &store, DocumentLibrary &documents, Settings settings);

    // Throws std::invalid_argument for unusable demo credentials, std::runtime_error when a file
    // cannot be made. Returns false when the data folder already holds the demo meeting.
    bool seed();

    static std::filesystem::path accountsFile(const std::filesystem::path &dataDir)
    {
        return dataDir / "demo-accounts.txt";
    }

private:
    void checkCredentials(const std::string &user, const std::string &password,
                          const std::string &code) const;
    void seedSlides(const std::string &opId);
    void seedDocuments(std::int64_t meetingId, const std::string &conferenceId);
    void seedVideos(std::int64_t meetingId);
    void writeAccounts(const std::string &conferenceId, const std::string &user,
                       const std::string &password, const std::string &code) const;

    MeetingStore &store;
    DocumentLibrary &documents;
    Settings settings;
};
