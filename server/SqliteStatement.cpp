/*
 * Owns one prepared statement and translates SQLite's result codes into C++ values and exceptions.
 * The expected order is to bind, call step() and read columns after each true, then reset() before
 * binding new values. The bind calls return the statement itself so that they can be chained.
 */
#include "SqliteStatement.h"

#include "SqliteError.h"

#include <sqlite3.h>

// Clearing the source keeps the statement from being finalised twice; finalising null does
// nothing.
SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept : db(other.db), stmt(other.stmt)
{
    other.stmt = nullptr;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(stmt);
}

void SqliteStatement::check(int rc) const
{
    if (rc != SQLITE_OK) {
        throw SqliteError(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
}

SqliteStatement &SqliteStatement::bind(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the view may point at a temporary.
    check(sqlite3_bind_text64(stmt, index, value.data(), value.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(stmt, index, value));
    return *this;
}

SqliteStatement &SqliteStatement::bindNull(int index)
{
    check(sqlite3_bind_null(stmt, index));
    return *this;
}

SqliteStatement &SqliteStatement::bindBlob(int index, std::span<const std::uint8_t> bytes)
{
    // A zero-length blob still binds as a blob, not as NULL.
    static const std::uint8_t empty = 0;
    check(sqlite3_bind_blob64(stmt, index, bytes.empty() ? &empty : bytes.data(), bytes.size(),
                              SQLITE_TRANSIENT));
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    throw SqliteError(std::string("sqlite: ") + sqlite3_errmsg(db));
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

void SqliteStatement::reset()
{
    // The result of sqlite3_reset repeats the error of the last step, which step() has already
    // thrown. Clearing the bindings turns a forgotten value into NULL instead of a leftover from
    // the previous run.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

std::string SqliteStatement::text(int column) const
{
    // The text must be fetched before its byte count, because fetching may convert the value.
    // Using the count keeps embedded zero bytes. NULL comes back as an empty string;
    // optionalText() tells the two apart.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    if (!data) {
        return {};
    }
    return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

std::optional<std::string> SqliteStatement::optionalText(int column) const
{
    // The type is asked first, since it is no longer defined after a conversion.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return text(column);
}

std::int64_t SqliteStatement::integer(int column) const
{
    // NULL reads as 0.
    return sqlite3_column_int64(stmt, column);
}

std::vector<std::uint8_t> SqliteStatement::blob(int column) const
{
    // SQLite returns a null pointer for a zero-length blob too, so NULL and empty both give an
    // empty vector.
    const auto *data = static_cast<const std::uint8_t *>(sqlite3_column_blob(stmt, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
    return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}
