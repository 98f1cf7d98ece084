#include "SqliteStatement.h"

#include "SqliteError.h"

#include <sqlite3.h>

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

std::string SqliteStatement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    if (!data) {
        return {};
    }
    return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

std::optional<std::string> SqliteStatement::optionalText(int column) const
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return text(column);
}

std::int64_t SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(stmt, column);
}
