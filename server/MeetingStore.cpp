/*
 * Stores meetings, their host and guest accounts and the records around them in an SQLite
 * database. The query and update methods hold one mutex while they use the database, bind their
 * arguments as parameters and copy rows into plain structs, so results stay usable after the lock
 * is released. A guest's code is kept in two derived forms: a hash that can verify it, and a
 * lookup key, made with a secret from a separate file, that finds the guest through an index. The
 * constructor loads that secret and brings the schema up to date before any other method can run.
 */
#include "MeetingStore.h"

#include "SecretHash.h"
#include "SqliteTransaction.h"

#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// Run in this order at every start. IF NOT EXISTS leaves what is there untouched, so a column
// added to a table here does not reach existing databases; that takes an ALTER TABLE in
// createSchema(). The two partial indexes make host usernames unique across all meetings, and
// guest lookup keys unique among the guests that have one.
constexpr std::string_view schema[] = {
    R"(CREATE TABLE IF NOT EXISTS meetings(
        id INTEGER PRIMARY KEY,
        conference_id TEXT NOT NULL UNIQUE,
        title TEXT NOT NULL,
        guest_link_token TEXT NOT NULL UNIQUE,
        guest_logins_open INTEGER NOT NULL DEFAULT 1,
        created_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS accounts(
        user_id INTEGER PRIMARY KEY,
        meeting_id INTEGER NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,
        kind TEXT NOT NULL CHECK(kind IN ('host', 'guest')),
        username TEXT,
        secret_hash TEXT NOT NULL,
        email TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        op_id TEXT NOT NULL DEFAULT '',
        label TEXT NOT NULL DEFAULT '',
        signed_in INTEGER NOT NULL DEFAULT 0,
        banned INTEGER NOT NULL DEFAULT 0,
        code_key TEXT))",
    "CREATE UNIQUE INDEX IF NOT EXISTS accounts_host_username ON accounts(username) "
    "WHERE kind = 'host'",
    R"(CREATE TABLE IF NOT EXISTS login_flags(
        id INTEGER PRIMARY KEY,
        meeting_id INTEGER NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,
        user_type TEXT NOT NULL,
        user_id INTEGER NOT NULL,
        at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS presentations(
        id INTEGER PRIMARY KEY,
        op_id TEXT NOT NULL,
        name TEXT NOT NULL,
        total_slides INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS video_links(
        id INTEGER PRIMARY KEY,
        meeting_id INTEGER NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,
        name TEXT NOT NULL,
        url TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS invitations(
        meeting_id INTEGER NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,
        email TEXT NOT NULL COLLATE NOCASE,
        name TEXT NOT NULL DEFAULT '',
        days INTEGER NOT NULL,
        invited_at INTEGER NOT NULL,
        PRIMARY KEY(meeting_id, email)))",
    R"(CREATE TABLE IF NOT EXISTS emails(
        id INTEGER PRIMARY KEY,
        meeting_id INTEGER NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,
        kind TEXT NOT NULL,
        recipient TEXT NOT NULL,
        sender_email TEXT NOT NULL,
        sender_name TEXT NOT NULL,
        subject TEXT NOT NULL,
        body TEXT NOT NULL,
        sent_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS admin_folders(
        meeting_id INTEGER NOT NULL REFERENCES meetings(id) ON DELETE CASCADE,
        name TEXT NOT NULL,
        PRIMARY KEY(meeting_id, name)))",
    R"(CREATE TABLE IF NOT EXISTS document_info(
        area TEXT NOT NULL,
        path TEXT NOT NULL,
        uploader TEXT NOT NULL,
        uploaded_at INTEGER NOT NULL,
        PRIMARY KEY(area, path)))",
    R"(CREATE TABLE IF NOT EXISTS shared_objects(
        name TEXT PRIMARY KEY,
        version INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS shared_slots(
        name TEXT NOT NULL REFERENCES shared_objects(name) ON DELETE CASCADE,
        position INTEGER NOT NULL,
        slot TEXT NOT NULL,
        value BLOB NOT NULL,
        PRIMARY KEY(name, slot)))",
    "CREATE UNIQUE INDEX IF NOT EXISTS accounts_guest_code ON accounts(code_key) "
    "WHERE kind = 'guest' AND code_key IS NOT NULL",
    R"(CREATE TABLE IF NOT EXISTS settings(
        key TEXT PRIMARY KEY,
        value TEXT NOT NULL))",
};

// readHost() reads these columns by position, so the two must change together. The FROM and JOIN
// are included, and callers append only their WHERE.
constexpr std::string_view hostColumns =
    "a.user_id, a.meeting_id, m.conference_id, a.username, a.secret_hash, a.email, a.name, "
    "a.op_id, a.signed_in FROM accounts a JOIN meetings m ON m.id = a.meeting_id";

// Read by position in readGuest(). guest_logins_open comes from the meeting, so one query tells
// both whether the guest is banned and whether the meeting lets guests in.
constexpr std::string_view guestColumns =
    "a.user_id, a.meeting_id, m.conference_id, a.secret_hash, a.label, a.banned, "
    "m.guest_logins_open FROM accounts a JOIN meetings m ON m.id = a.meeting_id";

// The statement must already stand on a row; this only reads and does not step.
MeetingStore::Guest readGuest(SqliteStatement &s)
{
    MeetingStore::Guest g;
    g.userId = s.integer(0);
    g.meetingId = s.integer(1);
    g.conferenceId = s.text(2);
    g.codeHash = s.text(3);
    g.label = s.text(4);
    // SQLite has no boolean type; flags are stored as 0 or 1.
    g.banned = s.integer(5) != 0;
    g.guestLoginsOpen = s.integer(6) != 0;
    return g;
}

MeetingStore::Meeting readMeeting(SqliteStatement &s)
{
    MeetingStore::Meeting m;
    m.id = s.integer(0);
    m.conferenceId = s.text(1);
    m.title = s.text(2);
    m.guestLinkToken = s.text(3);
    m.guestLoginsOpen = s.integer(4) != 0;
    return m;
}

// Read by position in readMeeting(); callers append a WHERE or an ORDER BY.
constexpr std::string_view meetingColumns =
    "id, conference_id, title, guest_link_token, guest_logins_open FROM meetings";

// The first user IDs that this service handed out were small integers: anyone holding one could
// guess the others.
constexpr std::int64_t lowestUserId = 1'000'000'000'000'000;
// Below 2^53, so that the ID stays exact where a peer reads numbers as doubles.
constexpr std::int64_t userIdRange = 8'000'000'000'000'000;

// Returns the 32 bytes from which the lookup keys of guest codes are made, creating the file if
// there is none. The key must stay the same for the life of the database: with another one, the
// code_key values already stored would match no code.
std::string loadOrCreateKey(const std::string &path)
{
    namespace fs = std::filesystem;
    std::string key;
    if (std::ifstream in(path, std::ios::binary); in) {
        key.assign(std::istreambuf_iterator<char>(in), {});
        if (key.size() == 32) {
            return key;
        }
        // A file of the wrong size stops the start. Replacing it with a new key would quietly cut
        // every indexed guest off from their code.
        throw std::runtime_error("the guest-code key " + path + " is damaged (not 32 bytes)");
    }
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium could not be initialised");
    }
    key.resize(32);
    randombytes_buf(key.data(), key.size());
    // Written beside the final file and then renamed over it, so that the real path never holds
    // half a key. An interrupted start leaves at most the .new file, which the next attempt
    // truncates.
    const auto temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The file is limited to its owner before the key's bytes go in, not after.
        fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace);
        out.write(key.data(), static_cast<std::streamsize>(key.size()));
        // The stream buffers what it is given, so a full disk may show only when it is flushed.
        // The stream is closed at the end of this block, before the rename.
        if (!out.flush()) {
            throw std::runtime_error("cannot write the guest-code key " + path);
        }
    }
    fs::rename(temporary, path);
    return key;
}

} // namespace

// A key that cannot be read or written makes the constructor throw before the schema is touched.
MeetingStore::MeetingStore(const std::string &path, const std::string &codeKeyPath)
    : db(path), codeKey(loadOrCreateKey(codeKeyPath))
{
    createSchema();
}

void MeetingStore::createSchema()
{
    std::lock_guard lock(mutex);
    // The column, the tables and the indexes take effect together, at commit().
    SqliteTransaction transaction(db);
    // Stays true for a new database: it has no accounts table to alter, and CREATE TABLE brings
    // the column along.
    bool hasCodeKey = true;
    {
        auto s =
            db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'accounts'");
        if (s.step()) {
            auto columns = db.prepare("SELECT 1 FROM pragma_table_info('accounts') WHERE name = "
                                      "'code_key'");
            hasCodeKey = columns.step();
        }
    }
    // Has to come before the loop. CREATE TABLE IF NOT EXISTS passes over an old accounts table,
    // and the index on code_key would then fail for want of the column. Guests that were there
    // before get a null, and unindexedGuests() lists them.
    if (!hasCodeKey) {
        db.execute("ALTER TABLE accounts ADD COLUMN code_key TEXT");
    }
    for (auto statement : schema) {
        db.execute(statement);
    }
    transaction.commit();
}

// Whole seconds since the Unix epoch. Wall-clock time, because the values are stored and compared
// after restarts.
std::int64_t MeetingStore::now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The conference ID and the guest link token are both unique columns, so reusing either makes the
// insert fail. guest_logins_open is not given and takes its default of 1: a new meeting lets
// guests in.
std::int64_t MeetingStore::createMeeting(const std::string &conferenceId, const std::string &title,
                                         const std::string &guestLinkToken)
{
    std::lock_guard lock(mutex);
    db.prepare("INSERT INTO meetings(conference_id, title, guest_link_token, created_at) "
               "VALUES(?1, ?2, ?3, ?4)")
        .bind(1, conferenceId)
        .bind(2, title)
        .bind(3, guestLinkToken)
        .bind(4, now())
        .run();
    // Read under the same lock as the insert; otherwise another thread's insert could come between
    // and its ID would be returned.
    return db.lastInsertId();
}

std::optional<MeetingStore::Meeting> MeetingStore::meeting(const std::string &conferenceId)
{
    std::lock_guard lock(mutex);
    auto s = db.prepare(
        std::string("SELECT ").append(meetingColumns).append(" WHERE conference_id = ?1"));
    s.bind(1, conferenceId);
    if (!s.step()) {
        return std::nullopt;
    }
    return readMeeting(s);
}

// The token is unique, so at most one meeting matches; an unknown token gives an empty result.
std::optional<MeetingStore::Meeting> MeetingStore::meetingByGuestLink(const std::string &token)
{
    std::lock_guard lock(mutex);
    auto s = db.prepare(
        std::string("SELECT ").append(meetingColumns).append(" WHERE guest_link_token = ?1"));
    s.bind(1, token);
    if (!s.step()) {
        return std::nullopt;
    }
    return readMeeting(s);
}

std::vector<MeetingStore::Meeting> MeetingStore::meetings()
{
    std::lock_guard lock(mutex);
    auto s = db.prepare(std::string("SELECT ").append(meetingColumns).append(" ORDER BY id"));
    std::vector<Meeting> out;
    while (s.step()) {
        out.push_back(readMeeting(s));
    }
    return out;
}

// An unknown meeting ID changes no row, and the caller is not told.
void MeetingStore::setGuestLoginsOpen(std::int64_t meetingId, bool open)
{
    std::lock_guard lock(mutex);
    db.prepare("UPDATE meetings SET guest_logins_open = ?1 WHERE id = ?2")
        .bind(1, open ? 1 : 0)
        .bind(2, meetingId)
        .run();
}

// Usernames are unique among the hosts of all meetings, not just of this one, so a name already in
// use makes the insert fail. The password arrives already hashed and is stored as it is.
std::int64_t MeetingStore::createHost(std::int64_t meetingId, const std::string &username,
                                      const std::string &passwordHash, const std::string &email,
                                      const std::string &name, const std::string &opId)
{
    std::lock_guard lock(mutex);
    // Chosen and inserted under one lock, so no other thread can take the same ID in between.
    const auto userId = freeUserId();
    // Numbered parameters are bound by their number, not by their place in the text, which is why
    // ?7 can stand first.
    db.prepare("INSERT INTO accounts(user_id, meeting_id, kind, username, secret_hash, email, "
               "name, op_id) VALUES(?7, ?1, 'host', ?2, ?3, ?4, ?5, ?6)")
        .bind(1, meetingId)
        .bind(2, username)
        .bind(3, passwordHash)
        .bind(4, email)
        .bind(5, name)
        .bind(6, opId)
        .bind(7, userId)
        .run();
    return userId;
}

// Draws random IDs until one is not in use. It takes no lock itself, so the caller must hold the
// mutex until its insert is done. Hosts and guests share one table, so an ID is unique across
// both.
std::int64_t MeetingStore::freeUserId()
{
    for (;;) {
        std::uint64_t raw = 0;
        randombytes_buf(&raw, sizeof raw);
        // Gives 1'000'000'000'000'000 up to 8'999'999'999'999'999, always 16 digits. A raw value
        // of 8'000'000'000'000'005 leaves a remainder of 5 and becomes 1'000'000'000'000'005.
        const auto candidate =
            lowestUserId + static_cast<std::int64_t>(raw % static_cast<std::uint64_t>(userIdRange));
        auto s = db.prepare("SELECT 1 FROM accounts WHERE user_id = ?1");
        s.bind(1, candidate);
        if (!s.step()) {
            return candidate;
        }
    }
}

// The positions follow hostColumns, and the statement must already stand on a row.
MeetingStore::Host MeetingStore::readHost(SqliteStatement &s)
{
    Host h;
    h.userId = s.integer(0);
    h.meetingId = s.integer(1);
    h.conferenceId = s.text(2);
    h.username = s.text(3);
    h.passwordHash = s.text(4);
    h.email = s.text(5);
    h.name = s.text(6);
    h.opId = s.text(7);
    h.signedIn = s.integer(8) != 0;
    return h;
}

std::optional<MeetingStore::Host> MeetingStore::hostByUsername(const std::string &username)
{
    std::lock_guard lock(mutex);
    auto s = db.prepare(std::string("SELECT ")
                            .append(hostColumns)
                            .append(" WHERE a.kind = 'host' AND a.username = ?1"));
    s.bind(1, username);
    if (!s.step()) {
        return std::nullopt;
    }
    return readHost(s);
}

// The kind is part of the condition, so a guest's user ID finds nothing here.
std::optional<MeetingStore::Host> MeetingStore::hostByUserId(std::int64_t userId)
{
    std::lock_guard lock(mutex);
    auto s = db.prepare(std::string("SELECT ")
                            .append(hostColumns)
                            .append(" WHERE a.kind = 'host' AND a.user_id = ?1"));
    s.bind(1, userId);
    if (!s.step()) {
        return std::nullopt;
    }
    return readHost(s);
}

std::vector<MeetingStore::Host> MeetingStore::hosts(std::int64_t meetingId)
{
    std::lock_guard lock(mutex);
    auto s =
        db.prepare(std::string("SELECT ")
                       .append(hostColumns)
                       .append(" WHERE a.kind = 'host' AND a.meeting_id = ?1 ORDER BY a.user_id"));
    s.bind(1, meetingId);
    std::vector<Host> out;
    while (s.step()) {
        out.push_back(readHost(s));
    }
    return out;
}

// Returns whether such a host exists, not whether the flag changed: SQLite counts each row an
// UPDATE matches, even if the value was already the same.
bool MeetingStore::setHostSignedIn(std::int64_t userId, bool signedIn)
{
    std::lock_guard lock(mutex);
    db.prepare("UPDATE accounts SET signed_in = ?1 WHERE kind = 'host' AND user_id = ?2")
        .bind(1, signedIn ? 1 : 0)
        .bind(2, userId)
        .run();
    return db.changes() > 0;
}

// The code itself is not stored, only its hash and its lookup key. A code whose key another guest
// already has, in whatever meeting, makes the insert fail on the unique index; guestCodeTaken()
// tells beforehand.
std::int64_t MeetingStore::createGuest(std::int64_t meetingId, const std::string &code,
                                       const std::string &label)
{
    // Both values are worked out before the lock is taken, so other threads do not wait for the
    // hashing.
    const auto codeHash = SecretHash::hash(code);
    const auto key = SecretHash::lookupKey(codeKey, code);
    std::lock_guard lock(mutex);
    const auto userId = freeUserId();
    db.prepare("INSERT INTO accounts(user_id, meeting_id, kind, secret_hash, label, code_key) "
               "VALUES(?4, ?1, 'guest', ?2, ?3, ?5)")
        .bind(1, meetingId)
        .bind(2, codeHash)
        .bind(3, label)
        .bind(4, userId)
        .bind(5, key)
        .run();
    return userId;
}

// Asks the index first, which covers the guests that have a lookup key. The others have only a
// hash, which must be verified against the code one guest at a time. No lock is held across the
// steps, so the answer can be out of date by the time the caller acts on it.
bool MeetingStore::guestCodeTaken(const std::string &code)
{
    if (guestByCode(code)) {
        return true;
    }
    for (const auto &guest : unindexedGuests()) {
        if (SecretHash::verify(guest.codeHash, code)) {
            return true;
        }
    }
    return false;
}

// Searches the guests of all meetings. Banned guests and those of closed meetings are returned as
// well, with both flags set for the caller to judge. A guest without a lookup key is not found,
// because a comparison with NULL is never true in SQL.
std::optional<MeetingStore::Guest> MeetingStore::guestByCode(const std::string &code)
{
    const auto key = SecretHash::lookupKey(codeKey, code);
    std::lock_guard lock(mutex);
    auto s = db.prepare(std::string("SELECT ")
                            .append(guestColumns)
                            .append(" WHERE a.kind = 'guest' AND a.code_key = ?1"));
    s.bind(1, key);
    if (!s.step()) {
        return std::nullopt;
    }
    return readGuest(s);
}

// These guests have no lookup key. It cannot be worked out from the stored hash, so they must wait
// until somebody presents the code itself and indexGuestCode() is called.
std::vector<MeetingStore::Guest> MeetingStore::unindexedGuests()
{
    std::lock_guard lock(mutex);
    auto s = db.prepare(std::string("SELECT ")
                            .append(guestColumns)
                            .append(" WHERE a.kind = 'guest' AND a.code_key IS NULL "
                                    "ORDER BY a.user_id"));
    std::vector<Guest> out;
    while (s.step()) {
        out.push_back(readGuest(s));
    }
    return out;
}

// Gives a guest the lookup key, so that guestByCode() finds them from then on. It does not check
// that the code belongs to the guest; the caller has to have verified that. If another guest
// already holds the key, the update is ignored without an error and this guest stays among the
// unindexed ones.
void MeetingStore::indexGuestCode(std::int64_t userId, const std::string &code)
{
    const auto key = SecretHash::lookupKey(codeKey, code);
    std::lock_guard lock(mutex);
    // Two old guests may share a code; the first one seen keeps it.
    db.prepare("UPDATE OR IGNORE accounts SET code_key = ?1 WHERE kind = 'guest' AND user_id = ?2")
        .bind(1, key)
        .bind(2, userId)
        .run();
}

std::optional<MeetingStore::Guest> MeetingStore::guestByUserId(std::int64_t userId)
{
    std::lock_guard lock(mutex);
    auto s = db.prepare(std::string("SELECT ")
                            .append(guestColumns)
                            .append(" WHERE a.kind = 'guest' AND a.user_id = ?1"));
    s.bind(1, userId);
    if (!s.step()) {
        return std::nullopt;
    }
    return readGuest(s);
}

// Stores the flag and no more; a guest who is connected at the time is not touched here. True when
// the guest exists, even if the flag already had this value.
bool MeetingStore::setGuestBanned(std::int64_t userId, bool banned)
{
    std::lock_guard lock(mutex);
    db.prepare("UPDATE accounts SET banned = ?1 WHERE kind = 'guest' AND user_id = ?2")
        .bind(1, banned ? 1 : 0)
        .bind(2, userId)
        .run();
    return db.changes() > 0;
}

// Adds a row each time, so repeated flags for the same user are all kept.
void MeetingStore::recordLoginFlag(std::int64_t meetingId, const std::string &userType,
                                   std::int64_t userId)
{
    std::lock_guard lock(mutex);
    db.prepare("INSERT INTO login_flags(meeting_id, user_type, user_id, at) VALUES(?1, ?2, ?3, ?4)")
        .bind(1, meetingId)
        .bind(2, userType)
        .bind(3, userId)
        .bind(4, now())
        .run();
}

std::vector<MeetingStore::LoginFlag> MeetingStore::loginFlags(std::int64_t meetingId)
{
    std::lock_guard lock(mutex);
    // Sorted by id, since the time has a resolution of one second and could not order two flags
    // within it.
    auto s = db.prepare(
        "SELECT user_type, user_id, at FROM login_flags WHERE meeting_id = ?1 ORDER BY id");
    s.bind(1, meetingId);
    std::vector<LoginFlag> out;
    while (s.step()) {
        out.push_back({s.text(0), s.integer(1), s.integer(2)});
    }
    return out;
}

// Presentations belong to an op_id and not to a meeting, so the same ones are available to every
// host that carries it, and deleting a meeting does not remove them.
std::int64_t MeetingStore::createPresentation(const std::string &opId, const std::string &name,
                                              int totalSlides)
{
    std::lock_guard lock(mutex);
    db.prepare("INSERT INTO presentations(op_id, name, total_slides) VALUES(?1, ?2, ?3)")
        .bind(1, opId)
        .bind(2, name)
        .bind(3, totalSlides)
        .run();
    return db.lastInsertId();
}

std::vector<MeetingStore::Presentation> MeetingStore::presentations(const std::string &opId)
{
    std::lock_guard lock(mutex);
    auto s = db.prepare(
        "SELECT id, op_id, name, total_slides FROM presentations WHERE op_id = ?1 ORDER BY id");
    s.bind(1, opId);
    std::vector<Presentation> out;
    while (s.step()) {
        // The structs here are filled by position, so the order of the selected columns must match
        // the order of the fields. The count was stored from an int, so it fits one again.
        out.push_back({s.integer(0), s.text(1), s.text(2), static_cast<int>(s.integer(3))});
    }
    return out;
}

// Looks up by ID alone, whatever op_id the presentation has; a caller that cares must compare it.
std::optional<MeetingStore::Presentation> MeetingStore::presentation(std::int64_t id)
{
    std::lock_guard lock(mutex);
    auto s = db.prepare("SELECT id, op_id, name, total_slides FROM presentations WHERE id = ?1");
    s.bind(1, id);
    if (!s.step()) {
        return std::nullopt;
    }
    return Presentation{s.integer(0), s.text(1), s.text(2), static_cast<int>(s.integer(3))};
}

// The op_id is part of the condition: an ID that belongs to another one deletes nothing and
// returns false, just like an ID that does not exist.
bool MeetingStore::deletePresentation(const std::string &opId, std::int64_t id)
{
    std::lock_guard lock(mutex);
    db.prepare("DELETE FROM presentations WHERE op_id = ?1 AND id = ?2")
        .bind(1, opId)
        .bind(2, id)
        .run();
    return db.changes() > 0;
}

// The same URL may be added more than once to a meeting, and each call makes its own row.
void MeetingStore::addVideoLink(std::int64_t meetingId, const std::string &url,
                                const std::string &name)
{
    std::lock_guard lock(mutex);
    db.prepare("INSERT INTO video_links(meeting_id, name, url) VALUES(?1, ?2, ?3)")
        .bind(1, meetingId)
        .bind(2, name)
        .bind(3, url)
        .run();
}

// Removes every link of the meeting with this URL and returns how many there were: 2 if it had
// been added twice, 0 if it was not there. The URL must match exactly.
int MeetingStore::removeVideoLink(std::int64_t meetingId, const std::string &url)
{
    std::lock_guard lock(mutex);
    db.prepare("DELETE FROM video_links WHERE meeting_id = ?1 AND url = ?2")
        .bind(1, meetingId)
        .bind(2, url)
        .run();
    return db.changes();
}

std::vector<MeetingStore::VideoLink> MeetingStore::videoLinks(std::int64_t meetingId)
{
    std::lock_guard lock(mutex);
    auto s = db.prepare("SELECT name, url FROM video_links WHERE meeting_id = ?1 ORDER BY id");
    s.bind(1, meetingId);
    std::vector<VideoLink> out;
    while (s.step()) {
        out.push_back({s.text(0), s.text(1)});
    }
    return out;
}

// Inviting the same address again renews the invitation instead of adding one. After an invitation
// with a name for 7 days, a second with an empty name for 14 keeps the name and runs 14 days from
// now. The email column ignores the case of ASCII letters, so spellings that differ only in that
// are one invitation.
void MeetingStore::inviteGuest(std::int64_t meetingId, const std::string &email,
                               const std::string &name, int days)
{
    std::lock_guard lock(mutex);
    db.prepare("INSERT INTO invitations(meeting_id, email, name, days, invited_at) "
               "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(meeting_id, email) DO UPDATE SET "
               "name = CASE WHEN excluded.name = '' THEN name ELSE excluded.name END, "
               "days = excluded.days, invited_at = excluded.invited_at")
        .bind(1, meetingId)
        .bind(2, email)
        .bind(3, name)
        .bind(4, days)
        .bind(5, now())
        .run();
}

// The comparison uses the column's own collation, so here too the case of ASCII letters does not
// matter.
bool MeetingStore::removeInvitation(std::int64_t meetingId, const std::string &email)
{
    std::lock_guard lock(mutex);
    db.prepare("DELETE FROM invitations WHERE meeting_id = ?1 AND email = ?2")
        .bind(1, meetingId)
        .bind(2, email)
        .run();
    return db.changes() > 0;
}

std::vector<MeetingStore::Invitation> MeetingStore::invitations(std::int64_t meetingId)
{
    std::lock_guard lock(mutex);
    auto s = db.prepare("SELECT name, email, days, invited_at FROM invitations "
                        "WHERE meeting_id = ?1 ORDER BY invited_at, email");
    s.bind(1, meetingId);
    // Taken once, so that all rows are measured against the same moment.
    const auto current = now();
    std::vector<Invitation> out;
    while (s.step()) {
        // Only full days of 86400 seconds count as elapsed. For 7 days granted 2.5 days ago,
        // 216000 / 86400 gives 2, and 5 days are left.
        const auto elapsedDays = (current - s.integer(3)) / 86400;
        const auto left = s.integer(2) - elapsedDays;
        // An expired invitation stays in the list with 0 days; it is not removed here, and the
        // number never goes negative.
        out.push_back({s.text(0), s.text(1), static_cast<int>(left > 0 ? left : 0)});
    }
    return out;
}

// Writes the record only. The ID and the time do not come from the argument: the database numbers
// the row and now() gives the time.
void MeetingStore::recordEmail(std::int64_t meetingId, const Email &email)
{
    std::lock_guard lock(mutex);
    db.prepare("INSERT INTO emails(meeting_id, kind, recipient, sender_email, sender_name, "
               "subject, body, sent_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, meetingId)
        .bind(2, email.kind)
        .bind(3, email.recipient)
        .bind(4, email.senderEmail)
        .bind(5, email.senderName)
        .bind(6, email.subject)
        .bind(7, email.body)
        .bind(8, now())
        .run();
}

std::vector<MeetingStore::Email> MeetingStore::emails(std::int64_t meetingId)
{
    std::lock_guard lock(mutex);
    auto s = db.prepare("SELECT id, kind, recipient, sender_email, sender_name, subject, body, "
                        "sent_at FROM emails WHERE meeting_id = ?1 ORDER BY id");
    s.bind(1, meetingId);
    std::vector<Email> out;
    while (s.step()) {
        // Filled by position, so the selected columns have to stay in the order of the struct's
        // fields.
        out.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5),
                       s.text(6), s.integer(7)});
    }
    return out;
}

void MeetingStore::addAdminFolder(std::int64_t meetingId, const std::string &name)
{
    std::lock_guard lock(mutex);
    // A name the meeting already has is passed over without an error, so adding a folder twice is
    // harmless.
    db.prepare("INSERT OR IGNORE INTO admin_folders(meeting_id, name) VALUES(?1, ?2)")
        .bind(1, meetingId)
        .bind(2, name)
        .run();
}

std::vector<std::string> MeetingStore::adminFolders(std::int64_t meetingId)
{
    std::lock_guard lock(mutex);
    // SQLite compares text byte by byte by default, so names with capital letters come before
    // those in lower case.
    auto s = db.prepare("SELECT name FROM admin_folders WHERE meeting_id = ?1 ORDER BY name");
    s.bind(1, meetingId);
    std::vector<std::string> out;
    while (s.step()) {
        out.push_back(s.text(0));
    }
    return out;
}

// Keeps one record per area and path; storing again replaces the uploader and the time.
void MeetingStore::setDocumentInfo(const std::string &area, const std::string &path,
                                   const DocumentInfo &info)
{
    std::lock_guard lock(mutex);
    db.prepare("INSERT INTO document_info(area, path, uploader, uploaded_at) "
               "VALUES(?1, ?2, ?3, ?4) ON CONFLICT(area, path) DO UPDATE SET "
               "uploader = excluded.uploader, uploaded_at = excluded.uploaded_at")
        .bind(1, area)
        .bind(2, path)
        .bind(3, info.uploader)
        .bind(4, info.uploadedAt)
        .run();
}

std::optional<MeetingStore::DocumentInfo> MeetingStore::documentInfo(const std::string &area,
                                                                     const std::string &path)
{
    std::lock_guard lock(mutex);
    auto s =
        db.prepare("SELECT uploader, uploaded_at FROM document_info WHERE area = ?1 AND path = ?2");
    s.bind(1, area).bind(2, path);
    if (!s.step()) {
        return std::nullopt;
    }
    return DocumentInfo{s.text(0), s.integer(1)};
}

// Removes the record of the path and of everything beneath it. For a/b, the first 4 characters of
// a/b/c.pdf are a/b/ and match, while those of a/bc are a/bc and do not. The prefix is compared
// with substr because LIKE would take % and _ in a path as wildcards.
void MeetingStore::removeDocumentInfo(const std::string &area, const std::string &path)
{
    std::lock_guard lock(mutex);
    db.prepare("DELETE FROM document_info WHERE area = ?1 AND "
               "(path = ?2 OR substr(path, 1, length(?2) + 1) = ?2 || '/')")
        .bind(1, area)
        .bind(2, path)
        .run();
}

// An empty result means that the object was never saved; one saved without slots comes back with
// its version and an empty list. Both queries run under one lock, so no save through this store
// can fall between them.
std::optional<MeetingStore::StoredSharedObject> MeetingStore::sharedObject(const std::string &name)
{
    std::lock_guard lock(mutex);
    auto head = db.prepare("SELECT version FROM shared_objects WHERE name = ?1");
    head.bind(1, name);
    if (!head.step()) {
        return std::nullopt;
    }
    StoredSharedObject object;
    object.version = static_cast<std::uint32_t>(head.integer(0));
    // The position restores the order in which the slots were saved, which the primary key of name
    // and slot would not.
    auto slots =
        db.prepare("SELECT slot, value FROM shared_slots WHERE name = ?1 ORDER BY position");
    slots.bind(1, name);
    while (slots.step()) {
        object.slots.emplace_back(slots.text(0), slots.blob(1));
    }
    return object;
}

// Replaces the stored object as a whole. The transaction ensures that a version is never committed
// without the slots that belong to it.
void MeetingStore::saveSharedObject(const std::string &name, const StoredSharedObject &object)
{
    std::lock_guard lock(mutex);
    SqliteTransaction transaction(db);
    // The head row comes first because the slots refer to it by name.
    db.prepare("INSERT INTO shared_objects(name, version) VALUES(?1, ?2) "
               "ON CONFLICT(name) DO UPDATE SET version = excluded.version")
        .bind(1, name)
        .bind(2, static_cast<std::int64_t>(object.version))
        .run();
    // All old slots go, so that those removed since the last save do not linger and the positions
    // can start again from 0.
    db.prepare("DELETE FROM shared_slots WHERE name = ?1").bind(1, name).run();
    auto insert =
        db.prepare("INSERT INTO shared_slots(name, position, slot, value) VALUES(?1, ?2, ?3, ?4)");
    int position = 0;
    // Slot names must be unique within the object, since name and slot form the primary key; a
    // duplicate makes the insert fail before the commit.
    for (const auto &[slot, value] : object.slots) {
        insert.bind(1, name).bind(2, position++).bind(3, slot).bindBlob(4, value);
        insert.run();
        // SQLite refuses new bindings on a statement that has run and not been reset, so this is
        // needed before the next slot.
        insert.reset();
    }
    transaction.commit();
}

// An empty result means that the key was never set, which differs from a setting stored as an
// empty string.
std::optional<std::string> MeetingStore::setting(const std::string &key)
{
    std::lock_guard lock(mutex);
    auto s = db.prepare("SELECT value FROM settings WHERE key = ?1");
    s.bind(1, key);
    if (!s.step()) {
        return std::nullopt;
    }
    return s.text(0);
}

// Creates the setting or replaces its value; there is one row per key.
void MeetingStore::setSetting(const std::string &key, const std::string &value)
{
    std::lock_guard lock(mutex);
    db.prepare("INSERT INTO settings(key, value) VALUES(?1, ?2) "
               "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        .bind(2, value)
        .run();
}
