/*
 * Fills an empty data folder with one complete demo meeting. seed() settles the credentials,
 * checks them, stops if the folder is already marked as seeded, and then creates the meeting, its
 * accounts and invitations before the slides, documents and videos that hang on their IDs. The
 * accounts file comes next and the mark last, so the mark stands only for a run that got through
 * every step. The tables at the top hold the content.
 */
#include "DemoSeeder.h"

#include "DocumentLibrary.h"
#include "MeetingStore.h"
#include "SecretHash.h"
#include "SlideRenderer.h"
#include "VideoGenerator.h"
#include "WebService.h"
#include "WebText.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The store setting that marks a seeded folder. seed() tests only whether it exists; its value is
// the meeting's conference ID. With another key, folders seeded earlier would no longer be
// recognised.
constexpr const char *seededKey = "demo_conference_id";

// One slide deck. The slide count is both stored with the presentation and used as the number of
// pictures drawn, so the two agree.
struct Deck
{
    const char *name;
    int slides;
    int hue;
};

constexpr Deck decks[] = {
    {"Quarterly Review", 6, 210},
    {"Product Tour", 4, 20},
    {"Team Offsite", 3, 120},
};

struct Document
{
    // A path with slashes below the base folder that seedDocuments() passes; an empty one puts the
    // file in the base folder itself.
    const char *folder;
    const char *name;
    const char *text;
};

constexpr Document meetingDocuments[] = {
    {"", "Agenda.txt", "1. Welcome\n2. Quarterly review\n3. Product tour\n4. Questions\n"},
    {"", "Budget.csv", "item,amount\nvenue,1200\ncatering,640\ntravel,2300\n"},
    {"Notes", "Minutes.txt", "Minutes of the last meeting.\nAction items are in the archive.\n"},
    {"Notes/Archive", "2023 Summary.txt", "What happened in 2023, in short.\n"},
};

constexpr const char *adminFolder = "Company Policies";

// Paths here are relative to the administrator's folder, so "Forms" ends up as "Company
// Policies/Forms".
constexpr Document adminDocuments[] = {
    {"", "Handbook.txt", "The company handbook.\n"},
    {"Forms", "Expense form.txt", "Name:\nDate:\nAmount:\nReason:\n"},
};

struct Clip
{
    // Must equal the video ID inside the link, because the clip is generated under this ID and
    // looked up by it when the link is opened.
    const char *id;
    // The name of one of ffmpeg's synthetic test sources, so no video has to be shipped.
    const char *source;
    const char *name;
    const char *link;
};

// The links have the video site's form, so the client takes them for its videos; the local
// player page plays the clip of the same ID.
constexpr Clip clips[] = {
    {"demoClip01", "testsrc", "Test pattern", "https://youtu.be/demoClip01"},
    {"demoClip02", "smptebars", "Colour bars", "https://www.youtube.com/watch?v=demoClip02"},
    {"demoClip03", "testsrc2", "Moving pattern", "https://youtu.be/demoClip03"},
};

// False for an empty string, which lets the caller use front() after it.
bool allDigits(const std::string &text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

DemoSeeder::DemoSeeder(MeetingStore &store, DocumentLibrary &documents, Settings settings)
    : store(store), documents(documents), settings(std::move(settings))
{}

void DemoSeeder::checkCredentials(const std::string &user, const std::string &password,
                                  const std::string &code) const
{
    // The limits count bytes, so a name with accented letters reaches 64 sooner.
    if (user.empty() || user.size() > 64 || webtext::hasControlCharacters(user)) {
        throw std::invalid_argument("the demo host user must be 1 to 64 printable characters");
    }
    // The login screen takes a leading "0" or "1" as the choice of the service's address and
    // does not send it, so such a secret could never be typed in.
    if (password.empty() || password.size() > 128 || webtext::hasControlCharacters(password) ||
        password.front() == '0' || password.front() == '1') {
        throw std::invalid_argument("the demo host password must be 1 to 128 printable "
                                    "characters and must not begin with 0 or 1");
    }
    // "2345" passes; "234" is too short and "1234" begins with 1. allDigits() comes first so that
    // front() is never called on an empty code.
    if (!allDigits(code) || code.size() < 4 || code.size() > 32 || code.front() == '0' ||
        code.front() == '1') {
        throw std::invalid_argument("the demo guest code must be 4 to 32 digits and must not "
                                    "begin with 0 or 1");
    }
}

bool DemoSeeder::seed()
{
    // Values that were not configured are generated, and they pass through the same check as the
    // configured ones.
    const auto user = settings.hostUser.value_or("demohost");
    const auto password = settings.hostPassword.value_or(SecretHash::randomPassword(12));
    const auto code = settings.guestCode.value_or(SecretHash::randomDigits(8, 2));
    checkCredentials(user, password, code);
    // Comes after the check, so unusable credentials are reported even for a folder that is
    // already seeded. Values generated in this run are then dropped, and the accounts file keeps
    // those of the run that made the meeting.
    if (store.setting(seededKey)) {
        return false;
    }
    if (store.hostByUsername(user)) {
        throw std::invalid_argument("the user " + user + " already exists in this data folder");
    }

    const auto conferenceId = "demo" + SecretHash::randomHex(6);
    // Ties the slide decks to the host: the same ID goes into the host's account and into each
    // presentation.
    const auto opId = SecretHash::randomDigits(6, 1);
    const auto meetingId =
        store.createMeeting(conferenceId, "Demo meeting", SecretHash::randomHex(16));
    store.createHost(meetingId, user, SecretHash::hash(password), "host@demo.example", "Demo Host",
                     opId);
    store.createGuest(meetingId, code, "demo guests");

    store.inviteGuest(meetingId, "ann@guests.example", "Ann Example", 14);
    store.inviteGuest(meetingId, "bob@guests.example", "", 7);
    store.inviteGuest(meetingId, "carla@guests.example", "Carla Example", 30);

    seedSlides(opId);
    seedDocuments(meetingId, conferenceId);
    seedVideos(meetingId);
    // The store gets only a hash of the password, so this file is where a generated one can still
    // be read. It is written before the mark, because a later run returns early and would not
    // write it.
    writeAccounts(conferenceId, user, password, code);
    store.setSetting(seededKey, conferenceId);
    return true;
}

void DemoSeeder::seedSlides(const std::string &opId)
{
    for (const auto &deck : decks) {
        // The record comes first, since its ID decides the folder the pictures go into.
        const auto id = store.createPresentation(opId, deck.name, deck.slides);
        const auto folder = WebService::slideFolder(settings.slidesDir, id);
        fs::create_directories(folder);
        // Pictures are numbered from 1, so a deck of 6 has Slide1.jpg to Slide6.jpg.
        for (int n = 1; n <= deck.slides; ++n) {
            SlideRenderer::renderSlide(folder / ("Slide" + std::to_string(n) + ".jpg"), deck.name,
                                       n, deck.slides, deck.hue);
        }
    }
}

void DemoSeeder::seedDocuments(std::int64_t meetingId, const std::string &conferenceId)
{
    const auto place = [this](const std::string &area, const std::vector<std::string> &base,
                              const Document &document, const std::string &uploader) {
        // Joins base and document folder: base {"Company Policies"} and "Forms" give the folder
        // {"Company Policies", "Forms"}, and with the name added the record's path is "Company
        // Policies/Forms/Expense form.txt".
        auto folder = base;
        // value() throws if a table entry holds a path that splitPath() refuses, so a bad entry
        // stops the seeding.
        const auto extra = DocumentLibrary::splitPath(document.folder).value();
        folder.insert(folder.end(), extra.begin(), extra.end());
        // storeFile() doesn't create folders and returns false for a missing one, so this has to
        // come first.
        documents.ensureFolder(area, folder);
        documents.storeFile(area, folder, document.name, document.text);
        folder.push_back(document.name);
        store.setDocumentInfo(area, DocumentLibrary::joinPath(folder),
                              {uploader, MeetingStore::now()});
    };

    const auto area = documents.meetingArea(conferenceId);
    documents.ensureFolder(area, {});
    for (const auto &document : meetingDocuments) {
        place(area, {}, document, "Demo Host");
    }
    documents.ensureFolder(area, {"Pictures"});
    documents.storeFile(area, {"Pictures"}, "Team photo.jpg",
                        SlideRenderer::renderPicture("Team photo", 45));
    store.setDocumentInfo(area, "Pictures/Team photo.jpg", {"Demo Host", MeetingStore::now()});

    // An administrator's folder appears at the top of the meeting's listing; inside it, the
    // listing path starts with the folder's own name, and so does its place on disk.
    store.addAdminFolder(meetingId, adminFolder);
    const auto adminArea = DocumentLibrary::adminArea(adminFolder);
    for (const auto &document : adminDocuments) {
        place(adminArea, {adminFolder}, document, "Administrator");
    }
}

void DemoSeeder::seedVideos(std::int64_t meetingId)
{
    fs::create_directories(settings.videosDir);
    const VideoGenerator generator(settings.ffmpeg);
    for (const auto &clip : clips) {
        // The clip is made before its link is added, so if generating throws, no link points to a
        // missing clip.
        generator.generate(settings.videosDir, clip.id, clip.source, 4);
        store.addVideoLink(meetingId, clip.link, clip.name);
    }
}

void DemoSeeder::writeAccounts(const std::string &conferenceId, const std::string &user,
                               const std::string &password, const std::string &code) const
{
    const auto path = accountsFile(settings.dataDir);
    // The mode given here applies only when the file is created; fchmod() below also narrows an
    // existing file, before the password is written to it. O_NOFOLLOW makes the call fail if the
    // path is a symbolic link.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot write " + path.string());
    }
    ::fchmod(fd, 0600);
    const std::string content = "# Demo meeting of the local meeting service. Keep this file "
                                "private.\nconference_id=" +
                                conferenceId + "\nhost_username=" + user +
                                "\nhost_password=" + password + "\nguest_code=" + code + "\n";
    std::size_t written = 0;
    // write() may take fewer bytes than asked. If it takes 120 of 200, the next round starts at
    // offset 120 with the remaining 80.
    while (written < content.size()) {
        const auto n = ::write(fd, content.data() + written, content.size() - written);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path.string());
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
}
