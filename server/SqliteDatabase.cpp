/*
 * Opens and configures one SQLite connection and hands out the statements that run on it.
 * execute() is prepare() followed by run(), so failures of either kind surface as SqliteError.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>

SqliteDatabase::SqliteDatabase(const std::string &path)
{
    const int rc = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        // SQLite may return a handle even when opening fails, and the destructor does not run for
        // a throwing constructor. The message is copied first because it belongs to the handle.
        sqlite3_close(db);
        db = nullptr;
        throw SqliteError("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(db, 5000);
    execute("PRAGMA foreign_keys = ON");
    execute("PRAGMA journal_mode = WAL");
    execute("PRAGMA synchronous = NORMAL");
}

SqliteDatabase::~SqliteDatabase()
{
    // The v2 form postpones the real close while statements are still unfinalised.
    sqlite3_close_v2(db);
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql)
{
    sqlite3_stmt *stmt = nullptr;
    // Only the first statement in the text is compiled. The size is passed, so the view needs no
    // terminating zero.
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        throw SqliteError(std::string("prepare failed: ") + sqlite3_errmsg(db));
    }
    return SqliteStatement(db, stmt);
}

void SqliteDatabase::execute(std::string_view sql)
{
    prepare(sql).run();
}

std::int64_t SqliteDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db);
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(db);
}
